#pragma once

class QWidget;

namespace korvo {

class SettingsTarget;

// Shows the settings dialog, made on first use (open is null) and kept loaded afterwards, so
// its choices stay shown at the next opening. The dialog belongs to owner.
QWidget* showSettingsWindow(SettingsTarget& target, QWidget* owner, QWidget* open);

} // namespace korvo
