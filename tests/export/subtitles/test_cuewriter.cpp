#include "export/subtitles/cuewriter.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Each cue runs until the next piece starts, the last until the end of the audio; hours and
// milliseconds keep their fields; texts keep to one cue.
TEST(CueWriter, SrtAndWebVttCuesFollowThePieces)
{
    const std::vector<TimedText> pieces = {
        {0, utf8("good morning")},
        {1500, utf8("我很好 <b> & fine\r\n")},
        {3000, QString()}, // no text: no cue, but the one before ends here
        {3600000 + 61001, utf8("line one\r\n\r\nline two")},
    };
    const qint64 audioMs = 3600000 + 62000;
    EXPECT_EQ(srtText(pieces, audioMs),
              utf8("1\r\n00:00:00,000 --> 00:00:01,500\r\ngood morning\r\n\r\n"
                   "2\r\n00:00:01,500 --> 00:00:03,000\r\n我很好 <b> & fine\r\n\r\n"
                   "3\r\n01:01:01,001 --> 01:01:02,000\r\nline one\r\nline two\r\n\r\n"));
    EXPECT_EQ(webVttText(pieces, audioMs),
              utf8("WEBVTT\r\n\r\n"
                   "00:00:00.000 --> 00:00:01.500\r\ngood morning\r\n\r\n"
                   "00:00:01.500 --> 00:00:03.000\r\n我很好 &lt;b&gt; &amp; fine\r\n\r\n"
                   "01:01:01.001 --> 01:01:02.000\r\nline one\r\nline two\r\n\r\n"));
    EXPECT_EQ(srtText({}, 1000), QString());
    EXPECT_EQ(webVttText({}, 1000), utf8("WEBVTT\r\n\r\n"));
}
