/*
 * Maps a key and its modifiers to a main-window command. Ctrl alone covers the digit, letter,
 * function and bracket keys; Alt alone covers the window, volume and speed keys; anything else
 * returns nothing, and the key then goes to the text area.
 */
#include "app/hotkeys.h"

namespace korvo {

std::optional<Hotkey> hotkeyFor(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag only says where a digit or arrow came from.
    modifiers &= ~Qt::KeypadModifier;

    // The comparison is exact, so Ctrl+Shift+V or Ctrl+Alt+F1 return nothing here. Because the
    // keypad flag was cleared above, Ctrl with keypad 3 still matches.
    if (modifiers == Qt::ControlModifier) {
        // Qt::Key_0 to Qt::Key_9 are consecutive codes, so the subtraction gives the digit itself:
        // Ctrl+7 yields SelectVoice with voiceEntry 7.
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return Hotkey{Command::SelectVoice, key - Qt::Key_0};
        switch (key) {
        case Qt::Key_V:
            return Hotkey{Command::Paste};
        case Qt::Key_A:
            return Hotkey{Command::SelectAll};
        case Qt::Key_F1:
            return Hotkey{Command::StartReading};
        case Qt::Key_F2:
            return Hotkey{Command::StopReading};
        case Qt::Key_F3:
            return Hotkey{Command::RepeatReading};
        case Qt::Key_F4:
            return Hotkey{Command::OpenDocument};
        case Qt::Key_F5:
            return Hotkey{Command::SaveText};
        case Qt::Key_F6:
            return Hotkey{Command::ConvertToAudio};
        case Qt::Key_F7:
            return Hotkey{Command::Settings};
        case Qt::Key_F8:
            return Hotkey{Command::Recorder};
        // F9 and the keys above F10 have no case and reach the default.
        case Qt::Key_F10:
            return Hotkey{Command::Trainer};
        case Qt::Key_BracketLeft:
            return Hotkey{Command::NoteLeft};
        case Qt::Key_BracketRight:
            return Hotkey{Command::NoteRight};
        default:
            return std::nullopt;
        }
    }
    if (modifiers == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_F2:
            return Hotkey{Command::Minimise};
        case Qt::Key_F3:
            return Hotkey{Command::Centre};
        case Qt::Key_F4:
            return Hotkey{Command::Close};
        case Qt::Key_Down:
            return Hotkey{Command::VolumeDown};
        case Qt::Key_Up:
            return Hotkey{Command::VolumeUp};
        case Qt::Key_Left:
            return Hotkey{Command::SpeedDown};
        case Qt::Key_Right:
            return Hotkey{Command::SpeedUp};
        default:
            return std::nullopt;
        }
    }
    // This covers no modifier, Shift alone, and any mix of modifiers.
    return std::nullopt;
}

} // namespace korvo
