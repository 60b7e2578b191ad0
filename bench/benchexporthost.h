#pragma once

#include "exportbench.h"

#include "benchdialogs.h"

#include "export/exportdriver.h"
#include "export/exportrequest.h"
#include "export/exportvoice.h"
#include "platform/systemshutdown.h"
#include "speech/speechvoice.h"

namespace korvo::bench {

// The computer of a benchmark stays on.
class StaysOn : public SystemShutdown
{
public:
    bool powerOff(QString& refusal) override;
    void writeToJournal(const QString&) override;
};

// The running program of a benchmark: no window, the voice given, no progress shown.
class BenchExportHost : public ExportHost
{
public:
    explicit BenchExportHost(ExportVoice& voice);

    ExportVoice* exportVoice() override;
    ProgressDisplay& progressDisplay() override;
    SystemShutdown& systemShutdown() override;

private:
    ExportVoice& m_voice;
    NoProgress m_progress;
    StaysOn m_shutdown;
};

// The window's export of a text read by a voice of the list (EN_US_English unless named), in
// a WAV format (22 kHz 16-bit mono, as espeak-ng writes, unless given) and MP3 -V0, made in
// this process without a window.
class WindowExport
{
public:
    explicit WindowExport(const QString& text,
                          const QString& voiceName = QStringLiteral("EN_US_English"),
                          qint16 wavFormat = 18);
    // Exports into target.
    void convert(const QString& target);
    // Render worker processes for a long text; 0 speaks it in this process.
    void setRenderWorkers(int workers);

private:
    SpeechVoice m_voice;
    SpeechExportVoice m_exportVoice{m_voice};
    BenchExportHost m_host{m_exportVoice};
    ExportDriver m_driver{m_host};
    ExportRequest m_request;
};

} // namespace korvo::bench
