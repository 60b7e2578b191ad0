#pragma once

#include <QString>

namespace korvo {

// Turns the computer off once an export is done, when the user asked for it, and leaves a
// note in the system journal for the user to read after the restart.
class SystemShutdown
{
public:
    virtual ~SystemShutdown();
    // Asks the system to power off; false, with its reason in refusal, when it refuses or
    // cannot be asked.
    virtual bool powerOff(QString& refusal) = 0;
    // Writes text to the system journal (tagged "korvo", priority error).
    virtual void writeToJournal(const QString& text) = 0;
};

// systemd's "systemctl poweroff" and util-linux's logger, run as children (no shell). Never
// create this one in tests.
class SystemctlShutdown : public SystemShutdown
{
public:
    bool powerOff(QString& refusal) override;
    void writeToJournal(const QString& text) override;
};

} // namespace korvo
