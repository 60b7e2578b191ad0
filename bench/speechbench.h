#pragma once

#include "benchstats.h"

#include "platform/pulsesoundoutput.h"
#include "platform/soundsystem.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace korvo::bench {

// The private test sound server, started for the run unless PULSE_SERVER names one already.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    bool isRunning() const;
    QString address() const;

private:
    QTemporaryDir m_folder;
    bool m_started = false;
    QString m_address;
};

// The program's sound server, keeping the newest stream it handed out so that a benchmark can
// ask the server about it.
class WatchedSound : public SoundSystem
{
public:
    std::unique_ptr<SoundOutput> createOutput(int sampleRate, int volume, bool paused) override;

    PulseSoundOutput* latest = nullptr;
};

// Writes text as UTF-8 into folder and returns the file's path.
QString writeText(const QTemporaryDir& folder, const QString& text);

// Plain English prose of about the given length, the same in every run.
QString englishText(int characters);
double maximum(const std::vector<double>& values);
// Steady clock, nanoseconds.
qint64 nowNanoseconds();
// Processor time (user and system) of this process (RUSAGE_SELF) or of its finished children
// (RUSAGE_CHILDREN), in ms.
double processorMs(int who);
// The peak resident memory of this process, in kB.
long peakKilobytes();
// The peak resident memory of the largest finished child or grandchild, in kB.
long peakChildKilobytes();
// Runs a program (a peer) to its end and returns its wall time in ms; a failure is printed.
double runTimed(const QString& program, const QStringList& arguments);
// The peer of every export: `espeak-ng -v en-us -w wavPath -f textPath`, its wall time in ms.
double espeakToWav(const QString& textPath, const QString& wavPath);

} // namespace korvo::bench
