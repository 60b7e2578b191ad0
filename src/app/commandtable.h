#pragma once

#include "app/hotkeys.h"

#include <QString>

#include <optional>

namespace korvo {

// The command behind each hotspot of the main window: the same commands the hotkeys reach.
struct HotspotCommand
{
    const char* hotspot;
    Command command;
};

extern const HotspotCommand kHotspotCommands[15];

// The hotspot's command; none for the title strip, which drags the window.
std::optional<Command> commandOfHotspot(const QString& hotspot);

} // namespace korvo
