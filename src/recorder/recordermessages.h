/*
 * Numbers that RecorderSession passes to LoadMessage to fetch the recorder's texts, together with
 * the window captions.
 */
#pragma once

#include <QtGlobal>

namespace korvo {

// The recorder's texts in the message table, by number.
constexpr qint32 kMsgCannotSelectDevice = 26;
constexpr qint32 kMsgCannotSelectLine = 27;
constexpr qint32 kMsgWriteError = 28;
constexpr qint32 kMsgRecordToFile = 29;
constexpr qint32 kMsgStartRecording = 31;
constexpr qint32 kMsgNoOutputFile = 32;
constexpr qint32 kMsgNoDevice = 33;
constexpr qint32 kMsgEncoderFailed = 34;
constexpr qint32 kMsgCannotStart = 35;
constexpr qint32 kMsgStopRecording = 36;
constexpr qint32 kMsgMp3Done = 37;
constexpr qint32 kMsgWavFormat = 89;
constexpr qint32 kMsgRecorderTitle = 92;
constexpr qint32 kMsgInputGroup = 93;
constexpr qint32 kMsgVolume = 94;
constexpr qint32 kMsgLine = 95;
constexpr qint32 kMsgDevice = 96;
constexpr qint32 kMsgOutputGroup = 97;
constexpr qint32 kMsgChooseOutputFile = 98;
constexpr qint32 kMsgControlGroup = 99;
constexpr qint32 kMsgStereo = 100;
constexpr qint32 kMsgVisualEffect = 101;
constexpr qint32 kMsgLeftChannel = 102;
constexpr qint32 kMsgRightChannel = 103;
// recordingLost ends a recording with this when the device went away, and with kMsgServerGone when
// the server did.
constexpr qint32 kMsgDeviceGone = 140;
// %1: seconds of sound replaced by silence.
constexpr qint32 kMsgSoundLost = 141;
// Becomes the end reason when the encoder reports the file full; it is shown once the recording
// has stopped.
constexpr qint32 kMsgFileFull = 142;
// Followed by the reason and the WAV kept.
constexpr qint32 kMsgMp3Failed = 143;
// Shown by reportStuckServer while the server stalls: once until it recovers, or again when asked.
constexpr qint32 kMsgServerStuck = 144;
constexpr qint32 kMsgServerGone = 145;
constexpr qint32 kMsgChosenDeviceGone = 146;
constexpr qint32 kMsgNoServer = 147;

} // namespace korvo
