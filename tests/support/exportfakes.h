#pragma once

#include "core/exportsettings.h"
#include "export/exportdriver.h"
#include "export/exportrequest.h"
#include "export/exportvoice.h"
#include "export/progressdisplay.h"
#include "export/renderers.h"
#include "export/subtitles/smistyle.h"
#include "support/fakesystemshutdown.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace korvo::test {

// What the fake voices of one export spoke, in order.
struct SpokenPiece
{
    QString voice; // the voice object's label
    QString text;  // as handed to Speak
    int rate;
    qint64 bytes; // audio bytes it put into the file
};

// A voice object that writes silence into its output stream for each text: as many bytes as
// audioBytes gives for the text without its mark-up (by default 2 per character, rounded to
// whole sample frames). Broken mark-up is refused as the engine refuses it.
class FakeExportVoice : public ExportVoice
{
public:
    FakeExportVoice(QString label, QList<SpokenPiece>* log);

    QString voiceName() const override;
    void setVoice(const SpeechVoiceToken& token) override;
    int Rate() const override;
    void setRate(int rate) override;
    void setPriority(int priority) override;
    void setAudioOutputStream(SpeechFileStream* stream) override;
    long Speak(const QString& text, int flags) override;
    bool WaitUntilDone(int milliseconds) override;

    QString label;
    QString name = QStringLiteral("EN_US_English");
    int rate = 0;
    int priority = 0;
    SpeechFileStream* stream = nullptr;
    std::function<qint64(const QString& plainText)> audioBytes;
    // Every Speak flags value seen.
    QList<int> flags;

private:
    QList<SpokenPiece>* m_log;
    long m_streams = 0;
};

// Hands out fake voices labelled "new 1", "new 2", ... sharing one log.
class FakeVoiceFactory
{
public:
    explicit FakeVoiceFactory(QList<SpokenPiece>* log);
    std::unique_ptr<ExportVoice> operator()();

    int created = 0;
    // Applied to every voice made.
    std::function<qint64(const QString& plainText)> audioBytes;

private:
    QList<SpokenPiece>* m_log;
};

// The sizes a WAV file's header gives, against the file's own size.
struct WaveSizes
{
    qint64 fileSize = 0;
    quint32 riffSize = 0;
    quint32 dataSize = 0;
    quint32 byteRate = 0;
};
WaveSizes readWaveSizes(const QString& path);

// A token for a voice name, as the lookup finds it: "korvo\espeak-ng\" and the name.
SpeechVoiceToken fakeToken(const QString& name);

// The main window's progress display, remembered.
class RecordingProgress : public ProgressDisplay
{
public:
    int fullBarWidth() const override;
    void showFrame() override;
    void show(int width, const QString& text) override;
    void hide() override;
    void setWindowEnabled(bool enabled) override;

    int fullWidth = 1000;
    bool frameVisible = false;
    int barWidth = 1000;
    bool barVisible = false;
    QString label;
    bool labelVisible = false;
    bool windowEnabled = true;
    QStringList labels;
    QList<int> barWidths;
    // The window's enabled state at each change, in order.
    QList<bool> windowStates;
};

// An export with fake voices: the main voice (label "main", voice EN_US_English), new voices
// from the factory, the recorded progress display, a lookup that finds every name, a job at
// 16 kHz 16-bit mono and a temporary folder.
struct FakeExport
{
    FakeExport();

    QString path(const QString& name) const;
    // The texts spoken, without the pitch prefix, and the voices that spoke them.
    QStringList texts() const;
    QStringList voices() const;

    QTemporaryDir folder;
    QList<SpokenPiece> log;
    FakeExportVoice mainVoice{QStringLiteral("main"), &log};
    FakeVoiceFactory factory{&log};
    RecordingProgress progress;
    ExportContext context{mainVoice, progress};
    ExportRequest job;
    QStringList lookups;
    QStringList markups;
};

// The main window as the export sees it, over the fake voices of FakeExport or real ones, with
// the window's state the convert command starts from.
class ExportTestHost : public ExportHost
{
public:
    ExportTestHost(ExportVoice& voice, ProgressDisplay& progress);

    // The window's text, voice and pitch.
    ExportRequest draft() const;
    // The window's export into target with the settings as they are.
    ExportRequest request(const QString& target) const;

    QWidget* exportWindow() override;
    ExportVoice* exportVoice() override;
    ProgressDisplay& progressDisplay() override;
    void setExporting(bool exporting) override;
    void setPitchMarkup(const QString& markup) override;
    SystemShutdown& systemShutdown() override;

    ExportVoice& voice;
    ProgressDisplay& progress;
    QString text = QStringLiteral("Hello world. This is a test.");
    QString pitchMarkup;
    QStringList events;
    bool highlight = true;
    ExportSettings settings;
    SmiStyle style;
    QString folder;
    FakeSystemShutdown shutdown;
};

} // namespace korvo::test
