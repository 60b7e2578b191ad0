/*
 * Tests subtitlePath, which derives the path of each subtitle kind from the audio path. It
 * replaces the extension with the kind's own, unless the audio already has that extension in any
 * letter case, in which case it appends it: talk.SMI becomes talk.SMI.smi. A dot in the folder
 * name is not an extension, so /d.x/talk gives /d.x/talk.lrc.
 */
#include "export/subtitles/subtitlepath.h"

#include <gtest/gtest.h>

using namespace korvo;

// Whatever the audio file is called, no subtitle file takes its name, nor another's.
TEST(SubtitlePath, NeverTheAudioFileNorEachOther)
{
    // The expected path for each of the four kinds, given one audio path.
    const struct
    {
        const char* audio;
        const char* lrc;
        const char* smi;
        const char* srt;
        const char* vtt;
    } cases[] = {
        {"/d/talk.wav", "/d/talk.lrc", "/d/talk.smi", "/d/talk.srt", "/d/talk.vtt"},
        {"/d/talk.smi", "/d/talk.lrc", "/d/talk.smi.smi", "/d/talk.srt", "/d/talk.vtt"},
        {"/d/talk.SMI", "/d/talk.lrc", "/d/talk.SMI.smi", "/d/talk.srt", "/d/talk.vtt"},
        {"/d/talk.lrc", "/d/talk.lrc.lrc", "/d/talk.smi", "/d/talk.srt", "/d/talk.vtt"},
        {"/d/talk.Srt", "/d/talk.lrc", "/d/talk.smi", "/d/talk.Srt.srt", "/d/talk.vtt"},
        {"/d/talk.vtt", "/d/talk.lrc", "/d/talk.smi", "/d/talk.srt", "/d/talk.vtt.vtt"},
        {"/d.x/talk", "/d.x/talk.lrc", "/d.x/talk.smi", "/d.x/talk.srt", "/d.x/talk.vtt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audio);
        const QString audio = QString::fromUtf8(c.audio);
        EXPECT_EQ(subtitlePath(audio, SubtitleKind::Lrc), QString::fromUtf8(c.lrc));
        EXPECT_EQ(subtitlePath(audio, SubtitleKind::Smi), QString::fromUtf8(c.smi));
        EXPECT_EQ(subtitlePath(audio, SubtitleKind::Srt), QString::fromUtf8(c.srt));
        EXPECT_EQ(subtitlePath(audio, SubtitleKind::Vtt), QString::fromUtf8(c.vtt));
    }
}
