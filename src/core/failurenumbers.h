#pragma once

namespace korvo {

// The numbers a Failure carries, each defined here and nowhere else. Callers tell failures
// apart by these numbers, never by their texts.
namespace FailureNumber {
// A failure with no number of its own.
constexpr long kUnnumbered = 0;
constexpr long kInvalidArgument = 5; // "Invalid procedure call or argument"
constexpr long kOverflow = 6;        // "Overflow"
constexpr long kOutOfMemory = 7;
constexpr long kSubscriptOutOfRange = 9; // "Subscript out of range"
constexpr long kDivisionByZero = 11;
constexpr long kTypeMismatch = 13; // "Type mismatch"
// The program is closing: the operation stopped and nobody is told.
constexpr long kStopped = 18;
constexpr long kInternalError = 51;
constexpr long kFileNotFound = 53;
constexpr long kInputPastEnd = 62; // "Input past end of file"
constexpr long kPermissionDenied = 70;
constexpr long kFileAccess = 75; // "Path/File access error"
constexpr long kPathNotFound = 76;
constexpr long kAlreadyRunning = 90;
constexpr long kObjectNotSet = 91;
constexpr long kInvalidPropertyValue = 380; // "Invalid property value"
constexpr long kIndexOutOfRange = 381;
constexpr long kCannotCreateObject = 429; // a program we need is not installed
// The text-stream layer: an argument it does not know, a file it cannot open or write.
constexpr long kStreamBadArgument = 3001;
constexpr long kStreamCannotOpen = 3002;
constexpr long kStreamCannotWrite = 3004;
// A class's own misuse ("invalid samplerate", "Out Of Bounds!").
constexpr long kApplicationDefined = 32000;
// An outside component failed (the speech engine, the office, a converter).
constexpr long kComponentFailure = 0x80004005;
constexpr long kVoiceNotInstalled = 0x8004503A;
// Text handed to the speech engine is not valid mark-up.
constexpr long kMarkupFailure = 0x80045042;
} // namespace FailureNumber

} // namespace korvo
