#pragma once

#include <Qt>
#include <optional>

namespace korvo {

// The main window's commands, reachable from the text area's keys and the hotspots.
enum class Command {
    Paste,
    SelectAll,
    StartReading,
    StopReading,
    RepeatReading,
    OpenDocument,
    SaveText,
    ConvertToAudio,
    Settings,
    Recorder,
    Trainer,
    SelectVoice,
    NoteLeft,
    NoteRight,
    Minimise,
    Centre,
    Close,
    VolumeDown,
    VolumeUp,
    SpeedDown,
    SpeedUp,
    VoicesPage, // a hotspot only
};

struct Hotkey
{
    Command command;
    int voiceEntry = 0; // for SelectVoice: the digit
};

// The command of a key pressed with Ctrl alone or Alt alone; any other combination (none,
// Shift, Ctrl+Shift ...) is no hotkey and passes to the text area.
std::optional<Hotkey> hotkeyFor(int key, Qt::KeyboardModifiers modifiers);

} // namespace korvo
