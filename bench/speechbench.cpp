/*
 * Helpers the speech benchmarks share: a private sound server, repeatable English prose written to
 * a file, readings of clocks, processor time and peak memory, and timed runs of espeak-ng as the
 * peer. A benchmark's main makes a PrivateSoundServer before its voice; the constructor points
 * PULSE_SERVER at the server, and WatchedSound then hands out outputs of the program's
 * PulseSoundSystem while keeping the newest, so the benchmark can ask the server about that
 * stream.
 */
#include "speechbench.h"

#include "platform/pulsesoundsystem.h"

#include <QFile>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace korvo::bench {

// A server named by PULSE_SERVER is used as it is; m_started stays false, so the destructor leaves
// it running.
PrivateSoundServer::PrivateSoundServer()
{
    m_address = qEnvironmentVariable("PULSE_SERVER");
    if (!m_address.isEmpty())
        return;
    // The script gets the temporary folder; a nonzero exit leaves m_address empty, so isRunning
    // reports false and the benchmarks exit.
    const int result = QProcess::execute(QStringLiteral(SOUND_SERVER_SCRIPT),
                                         {QStringLiteral("start"), m_folder.path()});
    if (result != 0) {
        std::fprintf(stderr, "The private sound server did not start.\n");
        return;
    }
    m_started = true;
    m_address = QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("native"));
    // Exported so sound outputs made later in this process, and programs it starts, reach the
    // socket the script put in the folder.
    qputenv("PULSE_SERVER", m_address.toUtf8());
}

PrivateSoundServer::~PrivateSoundServer()
{
    // m_folder is destroyed only after this body, so the stop script still finds the folder.
    if (m_started)
        QProcess::execute(QStringLiteral(SOUND_SERVER_SCRIPT),
                          {QStringLiteral("stop"), m_folder.path()});
}

bool PrivateSoundServer::isRunning() const
{
    return !m_address.isEmpty();
}

QString PrivateSoundServer::address() const
{
    return m_address;
}

// The indices give repeatable variety: for i = 7 they pick subject 1, verb 7/6 % 6 = 1, object (0
// + 7) % 6 = 1 and ending 49 % 6 = 1, so "A curious student remembered a letter written in green
// ink, and nobody asked why. ". A newline follows every ninth sentence.
QString englishText(int characters)
{
    static const char* const subjects[] = {
        "The old lighthouse keeper", "A curious student",  "Our neighbour",
        "The morning train",         "Every good teacher", "The small river"};
    static const char* const verbs[] = {"watched", "remembered", "described",
                                        "carried", "followed",   "explained"};
    static const char* const objects[] = {
        "the long road through the valley",    "a letter written in green ink",
        "seventeen reasons to stay at home",   "the quiet sound of the evening rain",
        "the history of the northern islands", "a simple way to bake bread"};
    static const char* const endings[] = {
        ".", ", and nobody asked why.", " before sunset.", "? Perhaps.", " with great care.", "!"};
    QString text;
    for (int i = 0; text.size() < characters; ++i) {
        text +=
            QString::fromLatin1("%1 %2 %3%4 ")
                .arg(QLatin1String(subjects[i % 6]), QLatin1String(verbs[(i / 6) % 6]),
                     QLatin1String(objects[(i / 36 + i) % 6]), QLatin1String(endings[(i * 7) % 6]));
        if (i % 9 == 8)
            text += QStringLiteral("\n");
    }
    // The loop stops once the text reaches characters, so truncate cuts the last sentence to the
    // exact length; 0 gives an empty string.
    text.truncate(characters);
    return text;
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

qint64 nowNanoseconds()
{
    return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

std::unique_ptr<SoundOutput> WatchedSound::createOutput(int sampleRate, int volume, bool paused)
{
    auto output = PulseSoundSystem::instance().createOutput(sampleRate, volume, paused);
    // A non-owning pointer into the returned output; null when it is not a PulseSoundOutput.
    latest = dynamic_cast<PulseSoundOutput*>(output.get());
    return output;
}

QString writeText(const QTemporaryDir& folder, const QString& text)
{
    const QString path = folder.filePath(QStringLiteral("text.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

double processorMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // For example 1 s 250,000 µs user plus 500,000 µs system gives 1000 + 250 + 500 = 1750 ms.
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
           usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.simplified().split(' ').value(1).toLong();
    }
    return 0;
}

long peakChildKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Only children already waited for count, so a peer shows up once waitForFinished has
    // returned.
    return usage.ru_maxrss;
}

double runTimed(const QString& program, const QStringList& arguments)
{
    const qint64 start = nowNanoseconds();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
    return (nowNanoseconds() - start) / 1e6;
}

double espeakToWav(const QString& textPath, const QString& wavPath)
{
    return runTimed(QStringLiteral("espeak-ng"),
                    {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wavPath,
                     QStringLiteral("-f"), textPath});
}

} // namespace korvo::bench
