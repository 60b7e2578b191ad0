#include "exportbench.h"

namespace korvo::bench {

int NoProgress::fullBarWidth() const
{
    return 1000;
}

void NoProgress::setFrameVisible(bool) {}
void NoProgress::setBarWidth(int) {}
void NoProgress::setBarVisible(bool) {}
void NoProgress::setLabelText(const QString&) {}
void NoProgress::setLabelVisible(bool) {}
void NoProgress::setWindowEnabled(bool) {}

} // namespace korvo::bench
