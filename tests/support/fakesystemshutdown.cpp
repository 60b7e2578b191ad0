#include "support/fakesystemshutdown.h"

namespace korvo::test {

bool FakeSystemShutdown::powerOff()
{
    ++requests;
    return startable;
}

} // namespace korvo::test
