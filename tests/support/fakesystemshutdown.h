#pragma once

#include "platform/systemshutdown.h"

namespace korvo::test {

// Stands in for the computer's power-off: remembers the requests and turns nothing off.
class FakeSystemShutdown : public SystemShutdown
{
public:
    bool powerOff() override;

    int requests = 0;
    bool startable = true; // what powerOff answers
};

} // namespace korvo::test
