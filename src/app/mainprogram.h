#pragma once

#include "app/hotkeys.h"
#include "core/exportsettings.h"
#include "documents/filedialogs.h"
#include "export/subtitles/smistyle.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace korvo {

class DocumentCommands;
class ExportCommand;
class ExportDriver;
class Form1;
class MainDocumentView;
class MainExportHost;
class MainNotesHost;
class MainProgressDisplay;
class MainReadingView;
class MainSettingsTarget;
class OfficeSession;
class PillarNotes;
class ReadingController;
class SoundSystem;
class StartupVoices;
class SystemShutdown;
class TerminationWatch;
class VoiceList;
class WebBrowser;

// The running program: the main window with the speech, documents, notes, export, settings,
// trainer and recorder wired to it. It owns them, runs the start-up and shutdown sequences and
// carries out the window's commands.
class MainProgram
{
public:
    // voices supplies start-up steps 4 to 6, browser opens web pages and sound plays the
    // installed voices' speech; null for the installed voices, the desktop's browser and its
    // sound server.
    explicit MainProgram(StartupVoices* voices = nullptr, WebBrowser* browser = nullptr,
                         SoundSystem* sound = nullptr);
    ~MainProgram();

    // The start-up sequence; false when the program cannot run (no speech engine, no voice).
    bool startUp();
    // The window on the screen; once it is painted, the speech part of the start-up and the
    // office warming up behind it. failed runs when the speech part fails; without it the
    // event loop ends with 1.
    bool start(std::function<void()> failed = {});

    Form1& window();
    ReadingController& reading();
    // Null before the start-up has made it.
    ReadingController* readingOrNull();
    PillarNotes& notes();
    ExportSettings& exportSettings();
    // Null when the voices are not the installed ones.
    VoiceList* ownVoices();
    QString readRange() const;
    QString settingsPath() const;
    // Replaces the computer's power-off after an export (not owned).
    void setSystemShutdown(SystemShutdown* shutdown);

    // The window's commands; false lets a key through to the text area.
    bool run(Command command, int voiceDigit = 0);
    void openVoicesPage();

    static QString voicesPageAddress();

private:
    // readRange from the text area's selection.
    void recordReadRange();
    QStringList voiceEntries() const;
    // Start-up steps 1 to 3: what the first paint shows.
    bool prepareWindow();
    // Steps 4 to 11: the speech engine with its voices, then the saved settings. Runs once;
    // false when the program cannot run.
    bool startSpeech();
    void shutDown();
    void openSettings();
    void openTrainer();
    void openRecorder();

    std::unique_ptr<Form1> m_window;
    StartupVoices* m_voices;
    std::unique_ptr<VoiceList> m_ownVoices;
    WebBrowser* m_browser;
    std::unique_ptr<WebBrowser> m_ownBrowser;
    std::unique_ptr<MainReadingView> m_readingView;
    std::unique_ptr<MainDocumentView> m_documentView;
    std::unique_ptr<MainNotesHost> m_notesHost;
    std::unique_ptr<MainSettingsTarget> m_settingsTarget;
    std::unique_ptr<MainProgressDisplay> m_progressDisplay;
    std::unique_ptr<MainExportHost> m_exportHost;
    std::unique_ptr<ReadingController> m_reading;
    std::unique_ptr<PillarNotes> m_notes;
    enum class Speech { NotStarted, Ready, Failed };
    Speech m_speech = Speech::NotStarted;

    ExportSettings m_exportSettings;
    SmiStyle m_smiStyle;
    RememberedFolders m_folders;
    QString m_settingsPath;
    // The one office of the run, for documents and the trainer alike.
    std::unique_ptr<OfficeSession> m_office;
    std::unique_ptr<DocumentCommands> m_documents;
    std::unique_ptr<ExportDriver> m_exportDriver;
    std::unique_ptr<ExportCommand> m_exportCommand;

    QPointer<QWidget> m_settings;
    QPointer<QWidget> m_recorder;
    std::unique_ptr<QWidget> m_trainer;
    std::unique_ptr<TerminationWatch> m_termination;
};

} // namespace korvo
