#pragma once

#include "core/longoperation.h"

class QObject;
class QWidget;

namespace korvo {

class InputBlocker;

// The windows while a long operation runs: a wait cursor, and user input to them dropped rather
// than queued for afterwards. A message box opened during the operation still takes its own
// input, and so do the controls let through.
class BusyWindows : public LongOperationPresence
{
public:
    ~BusyWindows() override;

    void operationStarted() override;
    void operationEnded() override;

    // Every long operation from now on shows on the windows.
    static void install();
    // User input to control is never dropped: a control that must answer whatever else runs
    // (the recorder's Stop during an export). Its window shows no wait cursor.
    static void letThrough(QWidget* control);

private:
    InputBlocker* m_blocker = nullptr;
};

} // namespace korvo
