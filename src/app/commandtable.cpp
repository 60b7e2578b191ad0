/*
 * Maps the main window's hotspot names to the commands they send. The window walks the same fixed
 * table to create one hotspot for each entry.
 */
#include "app/commandtable.h"

namespace korvo {

const HotspotCommand kHotspotCommands[15] = {
    {"Image2", Command::Minimise},        {"Image3", Command::Centre},
    {"Image4", Command::Close},           {"Image6", Command::StartReading},
    {"Image7", Command::StopReading},     {"Image8", Command::RepeatReading},
    {"Image20", Command::VoicesPage},     {"Image12", Command::OpenDocument},
    {"Image13", Command::SaveText},       {"Image16", Command::Recorder},
    {"Image9", Command::NoteLeft},        {"Image10", Command::NoteRight},
    {"Image15", Command::Settings},       {"Image23", Command::Trainer},
    {"Image14", Command::ConvertToAudio},
};

std::optional<Command> commandOfHotspot(const QString& hotspot)
{
    // Linear search in table order. The first matching name wins, and a name missing from the
    // table, such as the title strip's, gives no command.
    for (const HotspotCommand& entry : kHotspotCommands) {
        if (hotspot == QLatin1String(entry.hotspot))
            return entry.command;
    }
    return std::nullopt;
}

} // namespace korvo
