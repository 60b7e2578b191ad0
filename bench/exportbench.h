#pragma once

#include "benchdialogs.h"
#include "export/progressdisplay.h"

namespace korvo::bench {

// An export without a window: the progress goes nowhere.
class NoProgress : public ProgressDisplay
{
public:
    int fullBarWidth() const override;
    void setFrameVisible(bool) override;
    void setBarWidth(int) override;
    void setBarVisible(bool) override;
    void setLabelText(const QString&) override;
    void setLabelVisible(bool) override;
    void setWindowEnabled(bool) override;
};

} // namespace korvo::bench
