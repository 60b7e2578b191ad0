/*
 * Progress display for exports without a window: every call does nothing, and the bar width is
 * 1000.
 */
#include "exportbench.h"

namespace korvo::bench {

int NoProgress::fullBarWidth() const
{
    return 1000;
}

void NoProgress::showFrame() {}
void NoProgress::show(int, const QString&) {}
void NoProgress::hide() {}
void NoProgress::setWindowEnabled(bool) {}

} // namespace korvo::bench
