#pragma once

#include "export/exportdriver.h"
#include "export/exportvoice.h"
#include "platform/espeakengine.h"
#include "speech/speechvoice.h"
#include "support/exportfakes.h"
#include "support/fakesoundsystem.h"
#include "support/recordingdialogs.h"

#include <QTemporaryDir>

#include <memory>

namespace korvo::test {

// The export driver over real espeak-ng voices (the sound card faked) and real lame, writing
// into a temporary folder: the window's export without the window.
struct RealExportFixture
{
    RealExportFixture()
    {
        driver.setVoiceSources(
            [this] {
                return std::make_unique<SpeechExportVoice>(
                    std::make_unique<SpeechVoice>(EspeakEngine::instance(), sound));
            },
            {});
    }

    RecordingDialogs dialogs;
    FakeSoundSystem sound;
    SpeechVoice main{EspeakEngine::instance(), sound};
    SpeechExportVoice mainVoice{main};
    RecordingProgress progress;
    ExportTestHost host{mainVoice, progress};
    ExportDriver driver{host};
    QTemporaryDir folder;
};

} // namespace korvo::test
