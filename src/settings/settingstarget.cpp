/*
 * Gives SettingsTarget's virtual destructor its single out-of-line definition.
 */
#include "settings/settingstarget.h"

namespace korvo {

SettingsTarget::~SettingsTarget() = default;

} // namespace korvo
