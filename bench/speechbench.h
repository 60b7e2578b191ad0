#pragma once

#include <QString>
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

// Plain English prose of about the given length, the same in every run.
QString englishText(int characters);
double median(std::vector<double> values);
double maximum(const std::vector<double>& values);
// Steady clock, nanoseconds.
qint64 nowNanoseconds();

} // namespace korvo::bench
