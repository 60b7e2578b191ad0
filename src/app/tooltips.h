#pragma once

class QWidget;

namespace korvo {

// Sets the main window's tooltips from the message table in the interface language.
void refreshMainWindowTooltips(QWidget& window);

} // namespace korvo
