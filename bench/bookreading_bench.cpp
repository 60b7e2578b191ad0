// Reading a book in the main window. Texts of 0.1, 1, 4 and 10 MB (UTF-8; English and Chinese
// prose that opens with the same sentences), each size in processes of its own so that the peak
// memory is its own, beside the program with the opening sentences alone. Per size:
// - the paste of the text (Ctrl+V) until the text area has painted it;
// - Ctrl+F1 from the top to the first samples handed to the sound server;
// - the worst lag of the painted sentence highlight, and of the painted word highlight, behind
//   the server's playing of that sentence's or word's first sample;
// - typing a letter at the top and at the end, Ctrl+End and Ctrl+Home until painted, Save (Ctrl+F5)
//   and the export's read of the text;
// - the peak resident memory.
// Every figure is printed with its ratio to the 0.1 MB figure (target <= 1.2, the 10 MB
// highlight lags <= 30 ms); memory beyond the opening sentences' against the text's UTF-16 size.
// Usage: bookreading_bench [rounds] [--one-line]

#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/textarea.h"
#include "app/voicelist.h"
#include "benchdialogs.h"
#include "benchprose.h"
#include "core/dialogs.h"
#include "speech/readingcontroller.h"
#include "speech/speechvoice.h"
#include "speechbench.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

using namespace korvo;

namespace {

const QString kOpening = QStringLiteral(
    "KORVO reads this book aloud, one sentence after the other. 这本书的第一句话不长。 "
    "Each sentence is highlighted while it is heard. 每个句子在朗读时都会高亮显示。 "
    "The words follow one by one, from the first page to the last.");
constexpr int kSentencesMeasured = 5;
constexpr int kWordsMeasured = 30;
constexpr int kWaitLimitMs = 60000;

// Lags of the painted highlight behind the sound: each Sentence or Word event waits, with the
// sample its sound starts at, for the text area's next paint; after that paint the server is
// asked how far the stream has played.
class PaintedHighlight : public QObject
{
public:
    PaintedHighlight(QWidget& viewport, bench::WatchedSound& sound)
        : m_viewport(viewport), m_sound(sound)
    {
        viewport.installEventFilter(this);
    }

    void expect(qint64 sample)
    {
        m_pending.push_back(sample);
    }
    void stopWaiting()
    {
        m_pending.clear();
    }
    void clear()
    {
        m_pending.clear();
        lags.clear();
    }

    std::vector<double> lags;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_viewport || event->type() != QEvent::Paint || m_inside ||
            m_pending.empty())
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(&m_viewport, event);
        m_inside = false;
        const qint64 played = m_sound.latest ? m_sound.latest->serverPlayedSamples() : -1;
        if (played >= 0) {
            for (qint64 sample : m_pending)
                lags.push_back((played - sample) * 1000.0 / m_sound.latest->sampleRate());
        }
        m_pending.clear();
        return true;
    }

private:
    QWidget& m_viewport;
    bench::WatchedSound& m_sound;
    std::vector<qint64> m_pending;
    bool m_inside = false;
};

// Runs the event loop until done() holds or the limit has passed.
void waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(kWaitLimitMs, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!done())
        loop.exec();
}

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// One process: the program with the opening and, unless bytes is 0, prose up to bytes of UTF-8.
int measure(qint64 bytes, bool oneLine)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", config.filePath(QStringLiteral("cache")).toLocal8Bit());
    QString text =
        bytes > 0 ? bench::Prose().text(kOpening, bytes) : kOpening + QStringLiteral("\n");
    if (oneLine)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    bench::PrintedDialogs dialogs;
    dialogs.saveTarget = config.filePath(QStringLiteral("saved.txt"));
    setDialogs(&dialogs);

    bench::WatchedSound sound;
    MainProgram program(nullptr, nullptr, &sound);
    if (!program.startUp())
        return 1;
    Form1& window = program.window();
    window.show();
    TextArea& area = window.textArea();
    area.setFocus();
    SpeechVoice& voice = *program.ownVoices()->voice();
    ReadingController& reading = program.reading();
    PaintedHighlight painted(*area.viewport(), sound);
    QApplication::processEvents();

    // Each timed action ends with the text area painted.
    const auto timed = [&](const std::function<void()>& action) {
        QElapsedTimer timer;
        timer.start();
        action();
        area.viewport()->repaint();
        return elapsedMs(timer);
    };
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&area, Qt::Key(code), modifiers);
    };

    // The text comes from the clipboard alone, as from another program.
    const qsizetype characters = text.size();
    QGuiApplication::clipboard()->setText(std::exchange(text, QString()));
    const double paste = timed([&] { key(Qt::Key_V, Qt::ControlModifier); });
    QGuiApplication::clipboard()->clear();

    int sentences = 0, words = 0;
    QObject::connect(&voice, &SpeechVoice::Sentence, &painted, [&](long, qint64 position) {
        ++sentences;
        if (reading.highlight() == ReadingController::Highlight::Sentence)
            painted.expect(position / 2);
    });
    QObject::connect(&voice, &SpeechVoice::Word, &painted, [&](long, qint64 position) {
        ++words;
        if (reading.highlight() == ReadingController::Highlight::Word)
            painted.expect(position / 2);
    });
    // From the top until enough is heard; the time from the key to the first samples sent.
    const auto read = [&](ReadingController::Highlight highlight,
                          const std::function<bool()>& enough) {
        key(Qt::Key_Home, Qt::ControlModifier);
        reading.setHighlight(highlight);
        sound.latest = nullptr;
        sentences = words = 0;
        painted.clear();
        const qint64 pressed = bench::nowNanoseconds();
        key(Qt::Key_F1, Qt::ControlModifier);
        waitFor(enough);
        const qint64 sent = sound.latest ? sound.latest->firstSentNanoseconds() : -1;
        // Stop ends the stream: nothing more is measured on it.
        painted.stopWaiting();
        sound.latest = nullptr;
        key(Qt::Key_F2, Qt::ControlModifier);
        return sent < 0 ? -1.0 : (sent - pressed) / 1e6;
    };
    // The first reading of a process opens the stream to the server.
    read(ReadingController::Highlight::Sentence, [&] { return sentences >= 1; });
    const double firstSentence = read(ReadingController::Highlight::Sentence, [&] {
        return int(painted.lags.size()) >= kSentencesMeasured;
    });
    const double sentenceLag = bench::maximum(painted.lags);
    const double firstWord = read(ReadingController::Highlight::Word,
                                  [&] { return int(painted.lags.size()) >= kWordsMeasured; });
    const double wordLag = bench::maximum(painted.lags);
    reading.setHighlight(ReadingController::Highlight::Sentence);

    key(Qt::Key_Home, Qt::ControlModifier);
    const double typeTop = timed([&] { key(Qt::Key_A); });
    const double toEnd = timed([&] { key(Qt::Key_End, Qt::ControlModifier); });
    const double typeEnd = timed([&] { key(Qt::Key_A); });
    const double toTop = timed([&] { key(Qt::Key_Home, Qt::ControlModifier); });
    const double save = timed([&] { key(Qt::Key_F5, Qt::ControlModifier); });
    QElapsedTimer timer;
    timer.start();
    const QString exported = area.text();
    const double exportRead = elapsedMs(timer);
    setDialogs(nullptr);
    if (dialogs.shown.size() != 1 || exported.size() != area.textLength())
        std::fprintf(stderr, "the save did not go as planned\n");
    // The program's peak, before the floors' copies of the text.
    const double peakMB = bench::peakKilobytes() / 1024.0;
    // Floors: a copy of a string of the text's size, and that copy in UTF-8 written to a file.
    timer.restart();
    const QString copied(exported.constData(), exported.size());
    const double copyFloor = elapsedMs(timer);
    timer.restart();
    {
        QFile file(config.filePath(QStringLiteral("floor.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write(copied.toUtf8()) < 0)
            std::fprintf(stderr, "cannot write the floor's file\n");
    }
    const double writeFloor = elapsedMs(timer);

    std::printf("RESULT characters=%lld paste=%.2f first=%.2f firstWord=%.2f sentenceLag=%.2f "
                "wordLag=%.2f typeTop=%.2f toEnd=%.2f typeEnd=%.2f toTop=%.2f save=%.2f "
                "exportRead=%.2f copyFloor=%.2f writeFloor=%.2f peakMB=%.1f\n",
                static_cast<long long>(characters), paste, firstSentence, firstWord, sentenceLag,
                wordLag, typeTop, toEnd, typeEnd, toTop, save, exportRead, copyFloor, writeFloor,
                peakMB);
    std::fflush(stdout);
    return 0;
}

using Figures = std::map<QString, double>;

Figures runChild(const QString& program, qint64 bytes, bool oneLine)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QStringLiteral("--size"), QString::number(bytes)};
    if (oneLine)
        arguments.append(QStringLiteral("--one-line"));
    child.start(program, arguments);
    child.waitForFinished(10 * 60 * 1000);
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray& pair : line.mid(7).split(' ')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0)
                figures[QString::fromLatin1(pair.left(equals))] = pair.mid(equals + 1).toDouble();
        }
    }
    if (figures.empty())
        std::fprintf(stderr, "the run of %lld bytes gave no figures\n",
                     static_cast<long long>(bytes));
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() > 2 && arguments[1] == QLatin1String("--size"))
        return measure(arguments[2].toLongLong(), arguments.contains(QLatin1String("--one-line")));

    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // The prose in paragraphs, one a line; or, with --one-line, as one line of the whole size.
    const bool oneLine = arguments.contains(QLatin1String("--one-line"));
    bench::PrivateSoundServer server;
    if (!server.isRunning())
        return 1;
    constexpr qint64 kMB = 1000 * 1000;
    const std::vector<std::pair<const char*, qint64>> sizes = {{"opening", 0},
                                                               {"0.1 MB", kMB / 10},
                                                               {"1 MB", kMB},
                                                               {"4 MB", 4 * kMB},
                                                               {"10 MB", 10 * kMB}};
    // Rounds take turns over the sizes, so that a busy spell of the machine hits them alike.
    std::vector<std::vector<Figures>> runs(sizes.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t size = 0; size < sizes.size(); ++size)
            runs[size].push_back(
                runChild(application.applicationFilePath(), sizes[size].second, oneLine));
    }

    // One figure of every round of a size, in order.
    const auto valuesOf = [&](size_t size, const QString& name) {
        std::vector<double> values;
        for (const Figures& figures : runs[size]) {
            const auto found = figures.find(name);
            if (found != figures.end())
                values.push_back(found->second);
        }
        std::sort(values.begin(), values.end());
        return values;
    };
    const auto medianOf = [&](size_t size, const QString& name) {
        const std::vector<double> values = valuesOf(size, name);
        return values.empty() ? 0.0 : bench::median(values);
    };
    const auto spreadOf = [&](size_t size, const QString& name) {
        const std::vector<double> values = valuesOf(size, name);
        return values.empty() ? QString()
                              : QStringLiteral("%1-%2")
                                    .arg(values.front(), 0, 'f', 1)
                                    .arg(values.back(), 0, 'f', 1);
    };
    const std::vector<std::pair<QString, const char*>> rows = {
        {QStringLiteral("first"), "Ctrl+F1 to the first sound (ms)"},
        {QStringLiteral("firstWord"), "the same under the word highlight (ms)"},
        {QStringLiteral("sentenceLag"), "worst sentence highlight lag (ms)"},
        {QStringLiteral("wordLag"), "worst word highlight lag (ms)"},
        {QStringLiteral("paste"), "paste until painted (ms)"},
        {QStringLiteral("typeTop"), "type a letter at the top (ms)"},
        {QStringLiteral("typeEnd"), "type a letter at the end (ms)"},
        {QStringLiteral("toEnd"), "Ctrl+End (ms)"},
        {QStringLiteral("toTop"), "Ctrl+Home (ms)"},
        {QStringLiteral("save"), "Save (ms)"},
        {QStringLiteral("writeFloor"), "  floor: the text in UTF-8 to a file (ms)"},
        {QStringLiteral("exportRead"), "the export's read of the text (ms)"},
        {QStringLiteral("copyFloor"), "  floor: a copy of the text (ms)"},
        {QStringLiteral("peakMB"), "peak memory (MB)"},
    };
    std::printf("sound server: %s; text %s; %d rounds, median and spread (lowest-highest) per "
                "size; ratio to the 0.1 MB median in brackets\n",
                qPrintable(server.address()), oneLine ? "in one line" : "in paragraphs, one a line",
                rounds);
    std::printf("%-40s", "size (characters)");
    for (size_t size = 0; size < sizes.size(); ++size)
        std::printf(" | %7s %9.0f", sizes[size].first,
                    medianOf(size, QStringLiteral("characters")));
    std::printf("\n");
    for (const auto& [name, label] : rows) {
        std::printf("%-40s", label);
        const double base = medianOf(1, name);
        for (size_t size = 0; size < sizes.size(); ++size) {
            const double value = medianOf(size, name);
            std::printf(" | %7.1f (%5.2f) %-11s", value, base > 0 ? value / base : 0.0,
                        qPrintable(spreadOf(size, name)));
        }
        std::printf("\n");
    }
    const double opening = medianOf(0, QStringLiteral("peakMB"));
    for (size_t size = 1; size < sizes.size(); ++size) {
        const double utf16 = medianOf(size, QStringLiteral("characters")) * 2 / 1048576.0;
        std::printf("%s: memory beyond the opening sentences' %.1f MB = %.2f times the text's "
                    "UTF-16 size (%.1f MB)\n",
                    sizes[size].first, medianOf(size, QStringLiteral("peakMB")) - opening,
                    (medianOf(size, QStringLiteral("peakMB")) - opening) / utf16, utf16);
    }
    std::printf("targets: every ratio <= 1.2 (memory excepted: a few times the UTF-16 size); "
                "10 MB highlight lags <= 30 ms: sentence %.1f ms, word %.1f ms\n",
                medianOf(4, QStringLiteral("sentenceLag")), medianOf(4, QStringLiteral("wordLag")));
    return 0;
}
