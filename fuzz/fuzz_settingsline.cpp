// The first line of setting.dat, whatever it holds.
#include "app/settingsfile.h"
#include "core/failure.h"
#include "fuzzinput.h"

using namespace korvo;
using korvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr int kVoices = 4;
    ExportSettings settings;
    int voice = -1;
    const auto select = [&](int index) {
        check(index >= 0 && index < kVoices, "only listed voices are selected");
        voice = index;
    };
    try {
        SettingsFile::applyLine(line, kVoices, select, settings);
    } catch (const Failure& failure) {
        check(failure.number() == 6 || failure.number() == 13, "Overflow or Type mismatch");
    }
    check(settings.wavFormat <= 35, "format at most 35");
    check(settings.mp3Quality.startsWith(QLatin1String("-V")), "quality switch");

    // What is written back on close reads back as the same settings. A negative format or
    // output kind (reachable only after empty leading fields) puts a minus sign after the
    // start, which makes the written line one the reader ignores.
    const QByteArray written = SettingsFile::formatLine(voice, settings);
    check(written.endsWith("\r\n"), "CR LF");
    if (written.indexOf('-', 1) >= 0)
        return 0;
    ExportSettings again;
    int voiceAgain = -1;
    SettingsFile::applyLine(
        written.chopped(2), kVoices, [&](int index) { voiceAgain = index; }, again);
    check(voiceAgain == voice, "voice survives");
    check(again.wavFormat == settings.wavFormat, "format survives");
    check(again.mp3Quality.right(1) == settings.mp3Quality.right(1), "quality digit survives");
    check(again.outputMp3 == settings.outputMp3, "output kind survives");
    return 0;
}
