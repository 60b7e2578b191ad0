#pragma once

#include "benchdialogs.h"
#include "export/progressdisplay.h"

namespace korvo::bench {

// An export without a window: the progress goes nowhere.
class NoProgress : public ProgressDisplay
{
public:
    int fullBarWidth() const override;
    void showFrame() override;
    void show(int, const QString&) override;
    void hide() override;
    void setWindowEnabled(bool) override;
};

} // namespace korvo::bench
