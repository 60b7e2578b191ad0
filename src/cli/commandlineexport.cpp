/*
 * Runs the program without its window. runCommandLine starts an offscreen Qt application, parses
 * the arguments and then prints help, lists the voices or runs a CommandLineExport. run calls
 * prepareSettings, chooseVoices and readInput in that order; each fills part of m_request and
 * returns a nonzero exit code to end the run. ExportDriver then takes the request, with this
 * object supplying the voice, the progress display and the shutdown. A termination signal sets a
 * stop flag and asks the long operation to stop.
 */
#include "cli/commandlineexport.h"

#include "cli/terminaldialogs.h"
#include "core/failure.h"
#include "core/fs.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "core/systemlocale.h"
#include "documents/documentcommands.h"
#include "export/exportcommand.h"
#include "export/exportvoice.h"
#include "export/wavformattable.h"
#include "platform/officesession.h"
#include "platform/systemshutdown.h"
#include "platform/terminationwatch.h"
#include "speech/speechvoice.h"
#include "speech/voicecatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace korvo {

namespace {

// Numbers in the message table for the problems printed below.
constexpr qint32 kNotAudioTarget = 183;
constexpr qint32 kUnknownFormat = 184;
constexpr qint32 kUnknownVoice = 187;
constexpr qint32 kCannotRead = 188;
constexpr qint32 kStopped = 189;
constexpr qint32 kWavKept = 191;
constexpr qint32 kNoFolder = 193;
// Flag values written into the settings: -1 for each subtitle kind asked for, 1 for two voices and
// the left-right layout.
constexpr qint16 kChecked = -1;
constexpr qint16 kChosen = 1;

// Standard input, kept in a file so that it is read as a text file is.
bool copyStandardInput(QTemporaryFile& file)
{
    if (!file.open())
        return false;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return false;
    while (!input.atEnd()) {
        // Read in chunks of 1 MiB. An empty chunk without an error just goes round again until
        // atEnd.
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return false;
        if (file.write(chunk) != chunk.size())
            return false;
    }
    // Flushed so that the bytes are in the file before it is opened again by name for reading.
    return file.flush();
}

QtMessageHandler s_qtMessages = nullptr;

// Qt's platform start looks into the session's runtime folder and says so when there is none
// (ssh, cron, a container). The command line uses no such folder, and its standard error is
// for its own lines.
void withoutRuntimeFolderNotes(QtMsgType type, const QMessageLogContext& context,
                               const QString& message)
{
    // Only warnings that begin with this prefix are dropped; every other message goes on to the
    // handler that was installed before.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    s_qtMessages(type, context, message);
}

} // namespace

CommandLineExport::CommandLineExport(const CommandLineOptions& options)
    : m_options(options), m_shutdown(std::make_unique<SystemctlShutdown>())
{
}

CommandLineExport::~CommandLineExport() = default;

int CommandLineExport::run()
{
    TerminalDialogs messages([this] { m_progress.finishLine(); });
    // Ctrl+C, or a kill: stops as a close request stops the window's export.
    bool stopped = false;
    TerminationWatch termination;
    // The flag is checked only between steps; a stop during a step reaches the running operation
    // through LongOperation.
    QObject::connect(&termination, &TerminationWatch::terminationRequested, [&stopped] {
        stopped = true;
        LongOperation::requestStop();
    });
    // The order matters: the target and settings are checked first, the voice fields go into
    // settings already made, and the input is read last. A stop during a step that still returned
    // 0 is reported after it.
    for (const auto step : {&CommandLineExport::prepareSettings, &CommandLineExport::chooseVoices,
                            &CommandLineExport::readInput}) {
        if (const int code = (this->*step)())
            return code;
        if (stopped) {
            printProblem(messageText(kStopped));
            return kExitStopped;
        }
    }
    return exportFile();
}

int CommandLineExport::prepareSettings()
{
    const QFileInfo output(m_options.output);
    const QString extension = output.suffix().toLower();
    if (extension != QLatin1String("wav") && extension != QLatin1String("mp3")) {
        printProblem(messageText(kNotAudioTarget).arg(m_options.output));
        return kExitUsage;
    }
    if (!output.absoluteDir().exists()) {
        printProblem(messageText(kNoFolder).arg(Fs::shown(output.absolutePath())));
        return kExitUsage;
    }
    m_request.target = output.absoluteFilePath();
    // Made beside the target: a stopped or failed export leaves nothing half-written under the
    // target's name, and the user's old file stays until the new one is complete.
    m_request.replaceWhenComplete = true;
    // Without a pitch option the pitch is 0.
    m_request.pitchValue = qint16(m_options.pitch.value_or(0));
    ExportSettings& settings = m_request.settings;
    // The extension was lowered above, so "Book.MP3" also gives an MP3.
    settings.outputMp3 = extension == QLatin1String("mp3") ? 1 : 0;
    if (!m_options.format.isEmpty()) {
        // The text given is tried first as it appears in the format list, then as a format name;
        // when neither matches, it is a usage problem.
        int format = WavFormatTable::indexOfListText(m_options.format);
        if (format < 0)
            format = WavFormatTable::indexOfName(m_options.format);
        if (format < 0) {
            printProblem(messageText(kUnknownFormat).arg(m_options.format));
            return kExitUsage;
        }
        settings.wavFormat = qint16(format);
    }
    if (m_options.quality)
        settings.mp3Quality = QStringLiteral("-V%1").arg(*m_options.quality);
    settings.exportLrc = m_options.lrc ? kChecked : 0;
    settings.exportSmi = m_options.smi ? kChecked : 0;
    settings.exportSrt = m_options.srt ? kChecked : 0;
    settings.exportVtt = m_options.vtt ? kChecked : 0;
    return kExitDone;
}

int CommandLineExport::chooseVoices()
{
    try {
        m_voice = std::make_unique<SpeechVoice>();
        QStringList ids;
        for (const SpeechVoiceToken& token : m_voice->GetVoices())
            ids.append(token.Id);
        m_entries = voiceListEntries(ids);
    } catch (const std::exception& error) {
        printProblem(describeFailure(error));
        return kExitFailed;
    }
    // As the voice list finds them: the first name that contains the text.
    const auto entry = [this](const QString& name) -> std::optional<QString> {
        // With no voice given, the locale's entry is used, or entry 0 when none suits. If there
        // are no voices at all, index 0 is not below size 0, so the unknown-voice problem is
        // printed.
        const int index = name.isEmpty() ? std::max(localeVoiceEntry(m_entries), 0)
                                         : FindVoiceEntry(m_entries, name);
        if (index < 0 || index >= m_entries.size()) {
            printProblem(messageText(kUnknownVoice).arg(name));
            return std::nullopt;
        }
        return m_entries[index];
    };
    const std::optional<QString> first = entry(m_options.voice);
    if (!first)
        return kExitVoice;
    m_request.voiceName = *first;
    if (!m_options.voice2.isEmpty()) {
        const std::optional<QString> second = entry(m_options.voice2);
        if (!second)
            return kExitVoice;
        m_request.settings.twoVoices = kChosen;
        m_request.settings.voice1Name = m_request.voiceName;
        m_request.settings.voice2Name = *second;
        m_request.settings.leftRightLayout =
            m_options.layout == QLatin1String("left-right") ? kChosen : qint16(0);
        // Without a separator option the separator is empty.
        m_request.settings.separator = m_options.separator.value_or(QString());
    }
    const int rate = m_options.rate.value_or(0);
    m_voice->setRate(rate);
    // The same rate goes to the voice itself and to both voice slots of the settings.
    m_request.settings.voice1Rate = m_request.settings.voice2Rate = qint16(rate);
    m_exportVoice = std::make_unique<SpeechExportVoice>(*m_voice);
    return kExitDone;
}

int CommandLineExport::readInput()
{
    QString path = m_options.input;
    // The temporary file is removed when it goes out of scope at the end of readInput, after the
    // document has been read from it.
    QTemporaryFile piped(QDir::temp().filePath(QStringLiteral("korvo-input-XXXXXX.txt")));
    if (path == QLatin1String("-")) {
        if (!copyStandardInput(piped)) {
            printProblem(messageText(kCannotRead).arg(QStringLiteral("-"), piped.errorString()));
            return kExitInput;
        }
        path = piped.fileName();
    } else if (!QFileInfo(path).isFile()) {
        // A path that is missing or is not a regular file is reported with the system's text for
        // ENOENT.
        printProblem(messageText(kCannotRead)
                         .arg(Fs::shown(path), QString::fromLocal8Bit(std::strerror(ENOENT))));
        return kExitInput;
    }
    try {
        LongOperation reading;
        OfficeSession office;
        // A stop during reading arrives as OperationStopped and gives the stopped exit code rather
        // than an input failure.
        m_request.text = DocumentCommands::shownForm(DocumentCommands::readDocument(path, office));
    } catch (const OperationStopped&) {
        printProblem(messageText(kStopped));
        return kExitStopped;
    } catch (const std::exception& error) {
        printProblem(
            messageText(kCannotRead).arg(Fs::shown(m_options.input), describeFailure(error)));
        return kExitInput;
    }
    // A nonzero result is the number of the message that says why the text cannot be exported.
    if (const qint32 problem = exportTextProblem(m_request.text)) {
        printProblem(messageText(problem));
        return kExitInput;
    }
    return kExitDone;
}

int CommandLineExport::exportFile()
{
    ExportDriver driver(*this);
    const ExportDriver::Outcome outcome = driver.run(m_request);
    // The progress line is ended before any outcome is printed.
    m_progress.finishLine();
    switch (outcome) {
    case ExportDriver::Outcome::Stopped:
        printProblem(messageText(kStopped));
        return kExitStopped;
    case ExportDriver::Outcome::Succeeded:
        return kExitDone;
    case ExportDriver::Outcome::Failed:
        break;
    }
    // Of the failures, only an encoder failure has its own exit code; it also names the WAV file
    // when one was kept.
    if (!driver.encoderFailed())
        return kExitFailed;
    if (!driver.keptWav().isEmpty())
        printProblem(messageText(kWavKept).arg(Fs::shown(driver.keptWav())));
    return kExitEncoder;
}

int CommandLineExport::listVoices()
{
    TerminalDialogs messages;
    try {
        SpeechVoice voice;
        QStringList ids;
        for (const SpeechVoiceToken& token : voice.GetVoices())
            ids.append(token.Id);
        for (const QString& name : voiceListEntries(ids))
            std::printf("%s\n", name.toUtf8().constData());
        // Standard output is flushed before the left-out voices are printed, so in a shared
        // terminal the list comes first.
        std::fflush(stdout);
        printLeftOutVoices(voice.leftOutVoices());
    } catch (const std::exception& error) {
        printProblem(describeFailure(error));
        return kExitFailed;
    }
    return kExitDone;
}

ExportVoice* CommandLineExport::exportVoice()
{
    return m_exportVoice.get();
}

ProgressDisplay& CommandLineExport::progressDisplay()
{
    return m_progress;
}

SystemShutdown& CommandLineExport::systemShutdown()
{
    return *m_shutdown;
}

int runCommandLine(int argc, char* argv[])
{
    // No display is needed: the subtitle writers' fonts and colours come from a screen that
    // exists only in memory.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    s_qtMessages = qInstallMessageHandler(withoutRuntimeFolderNotes);
    QGuiApplication application(argc, argv);
    // Only while Qt starts: what it says later may be news.
    qInstallMessageHandler(s_qtMessages);
    // Set before anything is printed, so problems and help appear in the locale's language.
    languageIndex = languageIndexForLocale(systemLocaleHex());
    const CommandLineOptions options = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (!options.problem.isEmpty()) {
        printProblem(options.problem);
        return kExitUsage;
    }
    switch (options.action) {
    case CommandLineOptions::Action::Help:
        std::fputs(commandLineHelp(languageIndex).toUtf8().constData(), stdout);
        return kExitDone;
    case CommandLineOptions::Action::ListVoices:
        return CommandLineExport::listVoices();
    case CommandLineOptions::Action::Export:
        return CommandLineExport(options).run();
    // The Window action, like any other action not handled above, ends with the help printed as a
    // usage problem.
    case CommandLineOptions::Action::Window:
        break;
    }
    printProblem(commandLineHelp(languageIndex));
    return kExitUsage;
}

} // namespace korvo
