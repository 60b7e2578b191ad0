/*
 * Owns the main window and connects it to the rest of the program. The constructor builds the
 * window and the adapters for documents, notes, settings, progress and export. Either startUp() or
 * start() then prepares the window and starts the speech; start() defers the speech, settings and
 * office until the first paint. run() carries out each hotspot or hotkey command inside
 * runGuarded. shutDown() finishes the recorder, saves the settings, closes the trainer and ends
 * the office.
 */
#include "app/mainprogram.h"

#include "app/form1.h"
#include "app/maindocumentview.h"
#include "app/mainexporthost.h"
#include "app/mainnoteshost.h"
#include "app/mainprogressdisplay.h"
#include "app/mainreadingview.h"
#include "app/mainsettingstarget.h"
#include "app/qttranslations.h"
#include "app/settingsfile.h"
#include "app/sliderpanel.h"
#include "app/startupvoices.h"
#include "app/textarea.h"
#include "app/voicelist.h"
#include "core/dialogs.h"
#include "core/failure.h"
#include "core/messages.h"
#include "core/systemlocale.h"
#include "documents/documentcommands.h"
#include "documents/notes/pillarnotes.h"
#include "export/exportcommand.h"
#include "export/exportdriver.h"
#include "export/options/frmformat.h"
#include "platform/combinedengine.h"
#include "platform/officesession.h"
#include "platform/pulsesoundsystem.h"
#include "platform/terminationwatch.h"
#include "platform/webbrowser.h"
#include "recorder/recorderwindow.h"
#include "settings/settingswindow.h"
#include "speech/readingcontroller.h"
#include "trainer/trainerwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QTimer>

namespace korvo {

namespace {
// These are message numbers passed to LoadMessage.
constexpr qint32 kNoBrowser = 3;
constexpr qint32 kVoicesPageAddress = 4;
// %1: why the server cannot be reached.
constexpr qint32 kNoSoundServer = 148;
} // namespace

// A null voices or browser argument makes the program create and own its own. sound is used only
// by the voice list the program makes itself.
MainProgram::MainProgram(StartupVoices* voices, WebBrowser* browser, SoundSystem* sound)
    : m_voices(voices), m_browser(browser)
{
    // The sound server connection gets ready on its own thread while the window is built.
    if (!m_voices)
        PulseSoundSystem::instance();
    m_window = std::make_unique<Form1>();
    if (!m_voices) {
        m_ownVoices =
            std::make_unique<VoiceList>(m_window->voiceList(), m_window->textArea(), sound);
        m_voices = m_ownVoices.get();
        // Enter in the voice list collapses the text selection to its start, with length 0.
        QObject::connect(m_ownVoices.get(), &VoiceList::enterPressed, m_window.get(), [this] {
            TextArea& text = m_window->textArea();
            text.setSelection(text.selectionStart(), 0);
        });
    }
    if (!m_browser) {
        m_ownBrowser = std::make_unique<DesktopBrowser>();
        m_browser = m_ownBrowser.get();
    }
    m_readingView = std::make_unique<MainReadingView>(*m_window);
    // m_notes and m_reading are still null here. The adapters hold references to these pointers,
    // so they see the objects once prepareWindow and startSpeech create them.
    m_documentView = std::make_unique<MainDocumentView>(*m_window, m_notes, m_reading);
    m_notesHost = std::make_unique<MainNotesHost>(*m_window, m_reading);
    m_settingsTarget = std::make_unique<MainSettingsTarget>(*m_window, m_notes, m_reading);
    m_progressDisplay = std::make_unique<MainProgressDisplay>(*m_window);
    // m_ownVoices is null when the voices came from outside; the export host's exportVoice then
    // returns null.
    m_exportHost = std::make_unique<MainExportHost>(*m_window, *m_progressDisplay,
                                                    m_ownVoices.get(), m_reading);
    m_office = std::make_unique<OfficeSession>();
    m_documents = std::make_unique<DocumentCommands>(*m_documentView, m_folders, *m_office);
    m_exportDriver = std::make_unique<ExportDriver>(*m_exportHost);
    m_exportCommand = std::make_unique<ExportCommand>(
        *m_exportDriver, showExportOptions, m_exportSettings, m_smiStyle, m_folders.exportAudio);

    // The handlers are given in the order of Handlers: command, selection changed, closing.
    m_window->setHandlers({[this](Command command, int digit) { return run(command, digit); },
                           [this] { recordReadRange(); },
                           [this] {
                               shutDown();
                           }});
    // Edits reach the notes only after prepareWindow has created them.
    QObject::connect(&m_window->textArea(), &QPlainTextEdit::textChanged, m_window.get(), [this] {
        if (m_notes)
            m_notes->textAreaChanged();
    });
}

MainProgram::~MainProgram() = default;

bool MainProgram::startUp()
{
    // The short-circuit skips the speech when the window could not be prepared.
    return prepareWindow() && startSpeech();
}

bool MainProgram::prepareWindow()
{
    // The language index set here is the one every later LoadMessage call uses.
    languageIndex = languageIndexForLocale(systemLocaleHex());
    applyQtTranslations(languageIndex);
    m_window->AdaptLayout();
    // The notes are made after AdaptLayout, so the notes host reads places from the adapted
    // layout.
    m_notes = std::make_unique<PillarNotes>(*m_notesHost);
    m_window->refreshTooltips();
    // Step 3 must succeed for the program to run.
    return runGuarded(m_window.get(), Dialogs::Icon::Information,
                      [&] { m_window->applyWindowShape(); });
}

bool MainProgram::startSpeech()
{
    // Only the first call runs the steps. Later calls return the recorded outcome, so a failed
    // start is not retried.
    if (m_speech != Speech::NotStarted)
        return m_speech == Speech::Ready;
    // Steps 4 to 8 must succeed for the program to run; a failure after them leaves the values
    // reached so far.
    int step = 4;
    const bool completed = runGuarded(m_window.get(), Dialogs::Icon::Information, [&] {
        m_voices->createVoiceAndFillList();
        // m_reading exists from here on. Any Ready outcome lies past this line, so reading() is
        // non-null after a successful startSpeech.
        m_reading = std::make_unique<ReadingController>(*m_voices->readingVoice(), *m_readingView);
        m_window->sliders().setReading(m_reading.get());
        if (m_ownVoices)
            m_ownVoices->connectEvents(*m_reading);
        step = 5;
        m_voices->selectEntry(0);
        step = 6;
        m_voices->preselectForLocale();
        step = 8;
        m_reading->setReadRange(0, 0);
        step = 9;
        m_exportSettings = ExportSettings{};
        step = 10;
        m_settingsPath = SettingsFile::defaultPath();
        LoadSettingsFile(
            m_settingsPath, m_voices->entryCount(),
            [this](int index) { m_voices->selectEntry(index); }, m_exportSettings);
        step = 11;
        m_folders = RememberedFolders{};
    });
    // A failure thrown at step 9, 10 or 11 still gives Ready. A failure while step is 8 or lower
    // gives Failed.
    m_speech = completed || step >= 9 ? Speech::Ready : Speech::Failed;
    return m_speech == Speech::Ready;
}

bool MainProgram::start(std::function<void()> failed)
{
    // The alternative to startUp(): it shows the window first and starts the speech after the
    // first paint.
    if (!prepareWindow())
        return false;
    // Reading on without sound would look like a fault of the program: say why, once each
    // time the server is missing.
    Form1* window = m_window.get();
    PulseSoundSystem::instance().setUnavailableNotice([window](const QString& problem) {
        // A single shot with the window as context runs the dialog on the window's thread. It does
        // not run if the window is gone by then.
        QTimer::singleShot(0, window, [window, problem] {
            dialogs().message(window, LoadMessage(languageIndex, kNoSoundServer).arg(problem),
                              Dialogs::Icon::Warning);
        });
    });
    // What the first paint does not need comes after it: the speech engine with its voices
    // and the saved settings (a command given earlier starts them itself), the icon of the
    // task bar, and the office, which starts in the background while the engine reads its
    // voices; a missing office is reported when a document needs it.
    if (!failed)
        failed = [] {
            // The default reaction to a failed start ends the event loop with exit code 1.
            QCoreApplication::exit(1);
        };
    m_window->setFirstPaintHandler([this, failed = std::move(failed)] {
        if (m_ownVoices)
            CombinedEngine::instance();
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvo/korvo.svg")));
        try {
            // A failed warm-up is ignored here.
            m_office->warmUp();
        } catch (const std::exception&) {
        }
        // A command given before the first paint may already have run startSpeech; the call then
        // only returns that result.
        if (!startSpeech())
            failed();
    });
    m_window->show();
    // Logout or kill: the same shutdown as a close, so no work or office is left behind.
    m_termination = std::make_unique<TerminationWatch>();
    // Termination requests are connected only after the window is shown.
    QObject::connect(m_termination.get(), &TerminationWatch::terminationRequested, m_window.get(),
                     &QWidget::close);
    return true;
}

void MainProgram::shutDown()
{
    // A running recording is finished first.
    closeRecorderWindow(m_recorder);
    // Closed before the speech started: no voice was chosen, and none is saved.
    const bool started = m_speech == Speech::Ready;
    // Marking the speech as failed makes any later startSpeech return false, so no command starts
    // the engine during or after the shutdown.
    if (m_speech == Speech::NotStarted)
        m_speech = Speech::Failed;
    // The window is hidden before saving. The settings are saved only when the speech had reached
    // Ready.
    runGuarded(m_window.get(), Dialogs::Icon::Information, [&] {
        m_window->hide();
        if (started)
            SaveSettingsFile(m_settingsPath, m_voices->selectedEntry(), m_exportSettings);
    });
    // The trainer saves its marks whatever happened above; then the office ends.
    if (m_trainer)
        closeTrainerWindow(m_trainer.get());
    m_office->shutDown();
}

bool MainProgram::run(Command command, int voiceDigit)
{
    // Paste and SelectAll never start the speech. Any other command starts it first; if it failed,
    // the command is dropped and still reported as consumed.
    if (command != Command::Paste && command != Command::SelectAll && !startSpeech())
        return true;
    // Only Paste and SelectAll set this to false, so the window passes those keys to the text
    // area.
    bool consumed = true;
    runGuarded(m_window.get(), Dialogs::Icon::Information, [&] {
        switch (command) {
        case Command::Paste:
        case Command::SelectAll:
            // The text area's own.
            consumed = false;
            break;
        case Command::StartReading:
            // reading() dereferences without a check; the startSpeech test above ensures the
            // controller exists.
            reading().Start();
            break;
        case Command::StopReading:
            reading().Stop();
            break;
        case Command::RepeatReading:
            reading().Repeat();
            break;
        case Command::SelectVoice:
            m_voices->selectEntryForDigit(voiceDigit);
            break;
        case Command::Minimise:
            m_window->minimiseWindow();
            break;
        case Command::Centre:
            m_window->centreWindow();
            break;
        case Command::Close:
            m_window->close();
            break;
        case Command::VolumeDown:
        case Command::VolumeUp:
            reading().stepVolume(command == Command::VolumeUp);
            break;
        case Command::SpeedDown:
        case Command::SpeedUp:
            reading().stepRate(command == Command::SpeedUp);
            break;
        case Command::OpenDocument:
            m_documents->Open();
            break;
        case Command::SaveText:
            m_documents->Save();
            break;
        case Command::Settings:
            openSettings();
            break;
        case Command::ConvertToAudio:
            // The export starts from the window's text, voice and pitch, and it is given every
            // voice entry in list order.
            m_exportCommand->ExportAudio(m_exportHost->draft(), voiceEntries(), m_window.get());
            break;
        case Command::Recorder:
            openRecorder();
            break;
        case Command::Trainer:
            openTrainer();
            break;
        case Command::NoteLeft:
            notes().createNote(Pillar::Left);
            break;
        case Command::NoteRight:
            notes().createNote(Pillar::Right);
            break;
        case Command::VoicesPage:
            openVoicesPage();
            break;
        }
    });
    return consumed;
}

void MainProgram::recordReadRange()
{
    // Before the speech has started, a selection change records nothing.
    if (m_reading) {
        const TextArea& text = m_window->textArea();
        m_reading->setReadRange(text.selectionStart(), text.selectionLength());
    }
}

QString MainProgram::voicesPageAddress()
{
    return QStringLiteral("https://github.com/espeak-ng/espeak-ng/blob/master/docs/languages.md");
}

void MainProgram::openVoicesPage()
{
    // Only when the browser cannot be opened are both messages and the address shown in an input
    // box.
    if (m_browser->open(voicesPageAddress()))
        return;
    dialogs().input(m_window.get(), applicationTitle(),
                    LoadMessage(languageIndex, kNoBrowser) + QStringLiteral("\r\n") +
                        LoadMessage(languageIndex, kVoicesPageAddress),
                    voicesPageAddress());
}

void MainProgram::openSettings()
{
    // The previous settings window is passed in, and the one returned is kept for the next call.
    m_settings = showSettingsWindow(*m_settingsTarget, m_window.get(), m_settings);
}

void MainProgram::openRecorder()
{
    m_recorder = showRecorderWindow(m_window.get(), m_recorder, m_folders);
}

// The vocabulary trainer is made on first use and kept, with its word list and score, until
// the program ends.
void MainProgram::openTrainer()
{
    // The lambdas read the voice entries and the open folder each time they are called, not when
    // the trainer is made.
    QWidget* trainer = showTrainerWindow(
        m_trainer.get(), *m_office, [this] { return voiceEntries(); },
        [this] { return m_folders.open; });
    // On the first call the returned window is taken into ownership; later calls pass the kept one
    // back in.
    if (!m_trainer)
        m_trainer.reset(trainer);
}

Form1& MainProgram::window()
{
    return *m_window;
}

ReadingController& MainProgram::reading()
{
    // This must only be called after startSpeech has created the controller.
    return *m_reading;
}

ReadingController* MainProgram::readingOrNull()
{
    return m_reading.get();
}

PillarNotes& MainProgram::notes()
{
    return *m_notes;
}

ExportSettings& MainProgram::exportSettings()
{
    return m_exportSettings;
}

QStringList MainProgram::voiceEntries() const
{
    const QComboBox& list = m_window->voiceList();
    QStringList entries;
    for (int index = 0; index < list.count(); ++index)
        entries.append(list.itemText(index));
    return entries;
}

VoiceList* MainProgram::ownVoices()
{
    return m_ownVoices.get();
}

QString MainProgram::readRange() const
{
    // Before the speech has started, this is an empty string.
    return m_reading ? m_reading->readRange() : QString();
}

QString MainProgram::settingsPath() const
{
    return m_settingsPath;
}

void MainProgram::setSystemShutdown(SystemShutdown* shutdown)
{
    // Passing null makes the export host fall back to the program's own power-off.
    m_exportHost->setSystemShutdown(shutdown);
}

} // namespace korvo
