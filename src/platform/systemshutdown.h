#pragma once

namespace korvo {

// Turns the computer off once an export is done, when the user asked for it.
class SystemShutdown
{
public:
    virtual ~SystemShutdown();
    // Starts the power-off and returns without waiting for it; false when it could not be
    // started.
    virtual bool powerOff() = 0;
};

// systemd's "systemctl poweroff", started as a detached child (no shell). Never create this
// one in tests.
class SystemctlShutdown : public SystemShutdown
{
public:
    bool powerOff() override;
};

} // namespace korvo
