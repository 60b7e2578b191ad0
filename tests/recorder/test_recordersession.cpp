/*
 * Exercises RecorderSession, which captures from a chosen sound source into a WAV file and, for an
 * MP3 target, converts that WAV afterwards; the tests check the state it reports, the message
 * numbers it shows and the bytes it leaves on disk. The RecorderSessionTest fixture builds each
 * session over a FakeCaptureBackend that lists fakeSources(). It keeps a non-owning pointer to
 * that backend so tests can push sound, lose sources or stall the server, and it collects every
 * dialog in m_dialogs. Tests follow the order the session needs: chooseDevice, then recordOrStop
 * with a target to start, sound fed through the backend, and recordOrStop again (or stop()) to
 * end. Failures are staged from outside: a refusing or unreachable backend, a file-size rlimit or
 * /dev/full, a backlog or size limit, and a PATH without a working lame. RecorderOnItsOwnServer
 * repeats the loss cases against a real PulseCapture on a private sound server, waiting in event
 * loops for the session's signals.
 */
#include "recorder/recordersession.h"

#include "core/longoperation.h"
#include "core/messages.h"
#include "platform/pulsecapture.h"
#include "platform/waveinrecorder.h"
#include "recordertesting.h"
#include "support/fakecapturebackend.h"
#include "support/otherprocessworkfolder.h"
#include "support/privatesoundserver.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace korvo;
using namespace korvo::test;

namespace {

// One ring buffer of the recorder: 2560 stereo frames.
constexpr int kBufferFrames = 2560;

// Refuses to capture, as a server that will not open the stream.
class RefusingBackend : public FakeCaptureBackend
{
public:
    // Counts each call and fails every time, so a test can tell that each Record press asks the
    // backend again rather than reusing an earlier failure.
    bool startCapture(const QString&, int, int, CaptureSink*) override
    {
        ++attempts;
        return false;
    }
    int attempts = 0;
};

// Lists its sources but cannot reach any of them.
class UnreachableBackend : public FakeCaptureBackend
{
public:
    // Gives no source for any name, while the list set by makeSession stays, so device names can
    // be listed but choosing one finds nothing.
    std::optional<CaptureSource> source(const QString&) override
    {
        return std::nullopt;
    }
};

// Each test gets a fresh temporary folder and dialog collector; the session itself is built only
// when a test calls makeSession, and the own-server fixture builds its own session instead.
class RecorderSessionTest : public ::testing::Test
{
protected:
    // Sets the global languageIndex to 1 while a test runs, and the destructor puts it back to 0,
    // so the setting does not carry over into tests that run afterwards.
    RecorderSessionTest()
    {
        languageIndex = 1;
    }
    ~RecorderSessionTest() override
    {
        languageIndex = 0;
    }

    // Whatever backend is given, its list is replaced with fakeSources(). The session takes
    // ownership, and m_backend stays a borrowed pointer that is valid only while m_session holds
    // that session. Calling it again inside a loop replaces the previous session, so each case
    // starts idle with no device chosen.
    void makeSession(std::unique_ptr<FakeCaptureBackend> backend = nullptr)
    {
        if (!backend)
            backend = std::make_unique<FakeCaptureBackend>();
        backend->list = fakeSources();
        m_backend = backend.get();
        m_session = std::make_unique<RecorderSession>(std::move(backend));
    }

    QString path(const QString& name) const
    {
        return m_dir.filePath(name);
    }
    QStringList shownTexts() const
    {
        return test::shownTexts(m_dialogs);
    }
    // Texts are compared as LoadMessage(1, number) returns them, so a test checks which message
    // was shown (and, with arg(), the value put into it) rather than a literal string.
    static QString message(int number)
    {
        return LoadMessage(1, number);
    }
    // Records count buffers of a 440 Hz tone into target and stops.
    void record(const QString& target, int buffers = 3)
    {
        // Each buffer is kBufferFrames = 2560 stereo frames, which is 5120 samples or 10240 bytes
        // of 16-bit sound. The tone for buffer i starts at frame i * 2560, so three buffers join
        // into exactly stereoTone(7680, 440, 12000).
        ASSERT_TRUE(m_session->chooseDevice(0));
        m_session->recordOrStop(target);
        ASSERT_EQ(m_session->state(), RecorderSession::State::Recording)
            << shownTexts().join('|').toStdString();
        for (int i = 0; i < buffers; ++i)
            feed(*m_backend, stereoTone(kBufferFrames, 440, 12000, i * kBufferFrames));
        // The second call with the same target is the Stop press; by then every buffer passed
        // through the free feed() helper has been delivered to the session.
        m_session->recordOrStop(target);
    }

    // One folder serves every case of a test, so its final listing shows what all cases together
    // left behind.
    QTemporaryDir m_dir;
    // Collects each dialog with its text and icon instead of showing it; tests clear it when only
    // the messages that follow matter.
    RecordingDialogs m_dialogs;
    // Not owned: points into the backend held by m_session.
    FakeCaptureBackend* m_backend = nullptr;
    std::unique_ptr<RecorderSession> m_session;
};

TEST_F(RecorderSessionTest, RefusesWhatCannotBeRecordedWithItsMessage)
{
    struct Case
    {
        const char* target; // relative to the test folder unless it starts with '!'
        bool chooseDevice;
        int message;
    };
    // A leading '!' gives the target as written, with no folder: "!" is the empty string and
    // "!a.wa" is a bare four-letter name. The empty target answers 32 even with no device chosen,
    // so it is checked before the device (33). A folder that does not exist answers 34 whatever
    // the extension.
    const Case cases[] = {
        {"!", false, 32},               // empty: checked before the device
        {"!", true, 32},                //
        {"!a.wa", true, 32},            // too short to have an extension
        {"", true, 32},                 // the folder itself
        {"take.wav", false, 33},        // no device chosen
        {"missing/take.wav", true, 34}, // no such folder
        {"missing/song.mp3", true, 34}, //
    };
    for (const Case& c : cases) {
        makeSession();
        m_dialogs.shown.clear();
        // c.target + 1 skips the '!' marker.
        const QString target = c.target[0] == '!' ? QString::fromUtf8(c.target + 1)
                                                  : path(QString::fromUtf8(c.target));
        if (c.chooseDevice)
            m_session->chooseDevice(0);
        m_session->recordOrStop(target);
        EXPECT_EQ(shownTexts(), QStringList{message(c.message)}) << c.target;
        // Each refusal uses the Information icon.
        EXPECT_EQ(m_dialogs.shown.value(0).icon, Dialogs::Icon::Information);
        EXPECT_EQ(m_session->state(), RecorderSession::State::Idle) << c.target;
        EXPECT_FALSE(m_session->isRecording());
    }
    // A refused target must not even create an empty file, so after all seven cases the shared
    // folder is still empty.
    EXPECT_EQ(folderSnapshot(m_dir.path()).size(), 0) << "no file may be left behind";
}

TEST_F(RecorderSessionTest, RecordsTheCapturedSoundIntoTheWavFileItNames)
{
    struct Case
    {
        const char* target;
        const char* written;
    };
    // Only a name that already ends in .wav, in either letter case, is written as given; any other
    // name gets .wav appended. So "take1" becomes take1.wav and "song.ogg" becomes song.ogg.wav,
    // never the song.wav beside it.
    const Case cases[] = {
        {"take.wav", "take.wav"},       {"TAKE2.WAV", "TAKE2.WAV"},
        {"take1", "take1.wav"},         // not "t.wav"
        {"song.ogg", "song.ogg.wav"},   // never an unrelated song.wav
        {"t.wav.bak", "t.wav.bak.wav"}, //
    };
    // t.wav and song.wav are the names that cutting or swapping an extension would give; both must
    // still read "unrelated" after all the cases.
    writeAll(path(QStringLiteral("t.wav")), "unrelated");
    writeAll(path(QStringLiteral("song.wav")), "unrelated");
    for (const Case& c : cases) {
        makeSession();
        m_dialogs.shown.clear();
        record(path(QString::fromUtf8(c.target)));
        EXPECT_TRUE(m_dialogs.shown.isEmpty()) << shownTexts().join('|').toStdString();
        const WavFile wav = readWav(path(QString::fromUtf8(c.written)));
        ASSERT_TRUE(wav.ok) << c.target << ": " << wav.problem.toStdString();
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.samplerate, 44100);
        // The effects chain is off: the sound arrives as captured.
        EXPECT_EQ(wav.samples, stereoTone(3 * kBufferFrames, 440, 12000)) << c.target;
        // With the effects chain off, the file holds the captured samples unchanged, three buffers
        // continuing one tone, and the backend was opened at 44100 Hz stereo.
        EXPECT_EQ(m_backend->capturedRate, 44100);
        EXPECT_EQ(m_backend->capturedChannels, 2);
        // lastBuffer is the most recent buffer delivered, here the third, whose tone starts at
        // frame 2 * 2560 = 5120.
        EXPECT_EQ(m_session->lastBuffer(),
                  stereoTone(kBufferFrames, 440, 12000, 2 * kBufferFrames));
    }
    EXPECT_EQ(readAll(path(QStringLiteral("t.wav"))), "unrelated");
    EXPECT_EQ(readAll(path(QStringLiteral("song.wav"))), "unrelated");
}

TEST_F(RecorderSessionTest, StartsWithASilentBufferAndTheEffectsAtTheCaptureFormat)
{
    makeSession();
    // Before any capture, the display buffer is 1024 zero samples, the effects are set for 44100
    // Hz stereo with none in use, and -1 means no device is chosen.
    EXPECT_EQ(m_session->lastBuffer(), std::vector<qint16>(1024, 0));
    EXPECT_EQ(m_session->effects().samplerate(), 44100);
    EXPECT_EQ(m_session->effects().Channels(), 2);
    EXPECT_EQ(m_session->effects().EffectsUsed(), 0);
    EXPECT_EQ(m_session->chosenDevice(), -1);
}

TEST_F(RecorderSessionTest, AFailedCaptureStartLeavesItIdleAndTriesAgainNextTime)
{
    auto refusing = std::make_unique<RefusingBackend>();
    RefusingBackend* backend = refusing.get();
    makeSession(std::move(refusing));
    m_session->chooseDevice(0);
    // A WAV target and an MP3 target both meet the failing start; each shows 35 and returns to
    // Idle, and attempts reaching 2 shows that the second press called the backend again.
    for (const char* target : {"take.wav", "song.mp3"}) {
        m_dialogs.shown.clear();
        m_session->recordOrStop(path(QString::fromUtf8(target)));
        EXPECT_EQ(shownTexts(), QStringList{message(35)});
        EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    }
    EXPECT_EQ(backend->attempts, 2);
    // The WAV target was created (and is a valid empty WAV); the MP3's temporary file is gone.
    EXPECT_EQ(folderSnapshot(m_dir.path()).keys(), QStringList{QStringLiteral("take.wav")});
    EXPECT_TRUE(readWav(path(QStringLiteral("take.wav"))).ok);
}

// The device chosen is the device shown: one that is gone is not replaced by another.
TEST_F(RecorderSessionTest, ADeviceThatCannotBeSelectedIsNotReplacedByAnother)
{
    makeSession(std::make_unique<UnreachableBackend>());
    // Listing first makes index 1 a shown device; chooseDevice(1) then fails with 26 because the
    // backend cannot look it up, and the choice stays -1 instead of falling to another source.
    m_session->deviceNames();
    EXPECT_FALSE(m_session->chooseDevice(1));
    EXPECT_EQ(shownTexts(), QStringList{message(26)});
    EXPECT_EQ(m_session->chosenDevice(), -1);
    // With no device the line list is empty and Record answers 33; capturedRate still 0 shows that
    // startCapture was never reached.
    EXPECT_TRUE(m_session->lineNames().isEmpty());
    m_session->recordOrStop(path(QStringLiteral("take.wav")));
    EXPECT_EQ(shownTexts().last(), message(33));
    EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    EXPECT_EQ(m_backend->capturedRate, 0) << "nothing was recorded";
}

TEST_F(RecorderSessionTest, LineAndVolumeFollowTheMixerAtTheSlidersResolution)
{
    makeSession();
    // Before a device is chosen the slider changes nothing.
    m_session->setVolumePercent(50);
    // Without a chosen device, setVolumePercent has no source to act on, so the fake's starting
    // volume of 1000 stays.
    EXPECT_EQ(m_backend->list[0].volume, 1000u);

    ASSERT_TRUE(m_session->chooseDevice(0));
    EXPECT_EQ(m_session->lineNames(), (QStringList{QStringLiteral("Mic"), QStringLiteral("Line")}));
    // Index 1 is the Line port, which stays the fake source's active port even after the refused
    // change further down.
    EXPECT_EQ(m_session->selectedLine(), 1);
    // 1000 is 1.53 % -> 2 %; choosing leaves the volume itself alone.
    EXPECT_EQ(m_session->chooseLine(1), 2);
    EXPECT_EQ(m_backend->list[0].volume, 1000u);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());

    struct Case
    {
        int percent;
        quint32 volume;
    };
    // Percent maps onto 0..65535 with rounding: 1 % is 655.35 -> 655, and 50 % is 32767.5 ->
    // 32768.
    for (const Case c : {Case{0, 0}, Case{1, 655}, Case{50, 32768}, Case{100, 65535}}) {
        m_session->setVolumePercent(c.percent);
        EXPECT_EQ(m_backend->list[0].volume, c.volume) << c.percent;
    }

    // A source turned up above 100 % shows full on the slider and stays as loud.
    m_backend->list[0].volume = 98304;
    // 98304 is about 150 % of 65535; the slider value is capped at 100, and reading it does not
    // write the volume back, so the source keeps 98304.
    EXPECT_EQ(m_session->chooseLine(1), 100);
    EXPECT_EQ(m_backend->list[0].volume, 98304u);

    // A refused line: message 27, and the volume is still read.
    m_backend->portsRefused = true;
    m_backend->list[0].volume = 40000;
    // With ports refused, chooseLine(0) shows 27 and the port stays analog-input-line, yet the
    // return is still the volume read: 40000 / 65535 is 61.04 %, so 61.
    EXPECT_EQ(m_session->chooseLine(0), 61);
    EXPECT_EQ(shownTexts(), QStringList{message(27)});
    EXPECT_EQ(m_backend->list[0].volume, 40000u);
    EXPECT_EQ(m_backend->list[0].activePort, QStringLiteral("analog-input-line"));
}

TEST_F(RecorderSessionTest, AServerThatDoesNotAnswerIsToldWithoutAFlood)
{
    makeSession();
    m_backend->stuck = true;
    // A stuck server gives an empty device list and message 144 once.
    EXPECT_TRUE(m_session->deviceNames().isEmpty());
    EXPECT_EQ(shownTexts(), QStringList{message(144)});
    // Moving the slider does not repeat it; a choice of the user is answered.
    m_session->setVolumePercent(10);
    // Slider moves while the server is stuck stay silent, so only one 144 is counted after two of
    // them; an explicit chooseDevice shows 144 again.
    m_session->setVolumePercent(20);
    EXPECT_EQ(shownTexts().size(), 1);
    EXPECT_FALSE(m_session->chooseDevice(0));
    EXPECT_EQ(shownTexts(), (QStringList{message(144), message(144)}));

    // Answering again, all is as before.
    m_backend->stuck = false;
    m_dialogs.shown.clear();
    // Once the fake answers, both fake sources are listed and choosing works with no dialog, so
    // the stuck state is not remembered.
    EXPECT_EQ(m_session->deviceNames().size(), 2);
    EXPECT_TRUE(m_session->chooseDevice(0));
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(RecorderSessionTest, AWriteErrorStopsTheRecordingAndLeavesAWavOfWholeFrames)
{
    makeSession();
    ASSERT_TRUE(m_session->chooseDevice(0));
    const QString target = path(QStringLiteral("full.wav"));
    m_session->recordOrStop(target);
    ASSERT_EQ(m_session->state(), RecorderSession::State::Recording);

    // The disk fills up in the middle of a frame of the third buffer.
    const rlim_t limit = 46 + 2 * 10240 + 1001;
    // The file-size limit allows the 46-byte header, two whole buffers of 10240 bytes and 1001
    // more bytes, which is 250 stereo frames of 4 bytes plus one byte. Only whole frames are kept,
    // so the WAV ends with 2 * 2560 + 250 frames.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process. The old limit and handler are restored right after feeding, so later writes in this
    // process are not cut off.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Feeding stops as soon as the session leaves Recording, so later buffers are offered only
    // while the take is still running.
    for (int i = 0; i < 4 && m_session->state() == RecorderSession::State::Recording; ++i)
        feed(*m_backend, stereoTone(kBufferFrames, 440, 12000, i * kBufferFrames));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(shownTexts(), QStringList{message(28)});
    EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    EXPECT_FALSE(m_session->isRecording());
    // After the stop the capture is closed: the backend's feed reports false for more sound.
    EXPECT_FALSE(m_backend->feed(bytesOf(stereoTone(10, 440, 100))));
    const WavFile wav = readWav(target);
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    const std::vector<qint16> expected = stereoTone(kBufferFrames * 2 + 250, 440, 12000);
    EXPECT_EQ(wav.samples, expected);
}

TEST_F(RecorderSessionTest, AnOutputThatTakesNothingStopsTheRecordingWithTheWriteError)
{
    makeSession();
    const QString target = path(QStringLiteral("full.wav"));
    // The target is a symbolic link to /dev/full, where writes fail for lack of space; the session
    // still reaches Recording, and the first fed buffer ends the take with 28.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), target));
    ASSERT_TRUE(m_session->chooseDevice(0));
    m_session->recordOrStop(target);
    ASSERT_EQ(m_session->state(), RecorderSession::State::Recording);
    feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
    EXPECT_EQ(shownTexts(), QStringList{message(28)});
    EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    EXPECT_FALSE(m_session->isRecording());
}

TEST_F(RecorderSessionTest, ALostDeviceEndsTheRecordingWithACompleteFile)
{
    makeSession();
    ASSERT_TRUE(m_session->chooseDevice(0));
    const QString target = path(QStringLiteral("lost.wav"));
    m_session->recordOrStop(target);
    feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
    // loseSource reports the source gone, and the session reacts through the event loop, hence
    // processEvents before checking; the take ends with 140, and the buffer already fed is in a
    // readable file.
    m_backend->loseSource();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    EXPECT_EQ(shownTexts(), QStringList{message(140)});
    const WavFile wav = readWav(target);
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    EXPECT_EQ(wav.samples, stereoTone(kBufferFrames, 440, 12000));
    // The device is no longer chosen, and that is not told twice.
    EXPECT_EQ(m_session->chosenDevice(), -1);
    // Dropping the source from the list and refreshing must not show 140 again, since the loss was
    // already told during the take.
    m_backend->list.removeFirst();
    m_session->deviceNames();
    EXPECT_EQ(shownTexts(), QStringList{message(140)});
}

// A device that goes away is told and no other takes its place; when the whole server goes,
// the choice waits for it to come back.
TEST_F(RecorderSessionTest, TheChosenDeviceIsToldWhenItGoesAndWaitsForAServerThatWent)
{
    makeSession();
    m_session->deviceNames();
    ASSERT_TRUE(m_session->chooseDevice(1));
    // A source that comes in front shifts the chosen one in the list, nothing else.
    m_backend->list.prepend(fakeSource(QStringLiteral("new")));
    // A source prepended to the list moves the chosen one from index 1 to 2; the choice follows
    // the source, not the index.
    EXPECT_EQ(m_session->deviceNames().size(), 3);
    EXPECT_EQ(m_session->chosenDevice(), 2);

    // The server goes away and comes back: no message, the same device again.
    m_backend->gone = true;
    // With the whole server gone, the list is empty, the choice reads -1 and Record shows 147.
    // When the server answers again, the same source, still at index 2, is chosen with no dialog.
    EXPECT_TRUE(m_session->deviceNames().isEmpty());
    EXPECT_EQ(m_session->chosenDevice(), -1);
    m_session->recordOrStop(path(QStringLiteral("away.wav")));
    EXPECT_EQ(shownTexts(), QStringList{message(147)});
    m_backend->gone = false;
    m_dialogs.shown.clear();
    m_session->deviceNames();
    EXPECT_EQ(m_session->chosenDevice(), 2);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());

    // The device itself goes: told once, and Record asks for a device.
    m_backend->list.removeLast();
    // Removing the last entry drops the chosen source while the server still answers: two
    // refreshes show 146 only once, and the choice is cleared, so Record asks for a device with
    // 33.
    m_session->deviceNames();
    m_session->deviceNames();
    EXPECT_EQ(shownTexts(), QStringList{message(146)});
    EXPECT_EQ(m_session->chosenDevice(), -1);
    m_session->recordOrStop(path(QStringLiteral("gone.wav")));
    EXPECT_EQ(shownTexts().last(), message(33));
    // Back again, it is the user's to choose.
    m_backend->list.append(fakeSources().last());
    // Unlike after a server loss, the source's return does not restore the choice; capturedRate 0
    // confirms that no capture started anywhere in this test.
    m_session->deviceNames();
    EXPECT_EQ(m_session->chosenDevice(), -1);
    EXPECT_EQ(m_backend->capturedRate, 0) << "nothing was recorded";
}

TEST_F(RecorderSessionTest, AServerLostDuringATakeEndsItWithACompleteFileAndTheNextTakeWorks)
{
    makeSession();
    m_session->deviceNames();
    ASSERT_TRUE(m_session->chooseDevice(0));
    const QString target = path(QStringLiteral("lost.wav"));
    m_session->recordOrStop(target);
    feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
    m_backend->gone = true;
    // Marking the server gone before loseSource(true) makes the session see a lost server, told
    // with 145 rather than the 140 of a single device.
    m_backend->loseSource(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    EXPECT_EQ(shownTexts(), QStringList{message(145)});
    const WavFile wav = readWav(target);
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    EXPECT_EQ(wav.samples, stereoTone(kBufferFrames, 440, 12000));

    // The server is back with the device: it is still the one chosen.
    m_backend->gone = false;
    m_dialogs.shown.clear();
    m_session->deviceNames();
    // With the server back, the device chosen before the loss is chosen again at index 0, and the
    // next take opens the same "mic" source and records with no dialog.
    EXPECT_EQ(m_session->chosenDevice(), 0);
    const QString again = path(QStringLiteral("again.wav"));
    m_session->recordOrStop(again);
    ASSERT_EQ(m_session->state(), RecorderSession::State::Recording);
    feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
    m_session->recordOrStop(again);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << shownTexts().join('|').toStdString();
    EXPECT_EQ(m_backend->capturedSource, QStringLiteral("mic"));
    EXPECT_EQ(readWav(again).samples, stereoTone(kBufferFrames, 440, 12000));
}

// The program ends while recording: no conversion can run, the WAV is complete and kept.
TEST_F(RecorderSessionTest, EndingWhileRecordingLeavesACompleteWav)
{
    struct Case
    {
        const char* target;
        const char* kept;
    };
    // For an MP3 target no conversion can run at exit, so the sound is kept as song.wav beside it;
    // a WAV target is kept under its own name.
    for (const Case c : {Case{"take.wav", "take.wav"}, Case{"song.mp3", "song.wav"}}) {
        makeSession();
        ASSERT_TRUE(m_session->chooseDevice(0));
        m_session->recordOrStop(path(QString::fromUtf8(c.target)));
        feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
        // Captured, but the window had no time for it yet: it is kept too.
        m_backend->feed(bytesOf(stereoTone(1000, 440, 12000, kBufferFrames)));
        // Sound passed to the backend directly has not yet been taken in by the session;
        // destroying the session must still write it, so the file holds 2560 + 1000 frames.
        m_session.reset();
        const WavFile wav = readWav(path(QString::fromUtf8(c.kept)));
        ASSERT_TRUE(wav.ok) << c.target << ": " << wav.problem.toStdString();
        EXPECT_EQ(wav.samples, stereoTone(kBufferFrames + 1000, 440, 12000));
    }
    // One kept file per case and no dialog, so ending quietly leaves no MP3 and no temporary file
    // behind.
    EXPECT_EQ(folderSnapshot(m_dir.path()).size(), 2);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(RecorderSessionTest, AnMp3TargetIsConvertedWithoutTouchingTheUsersWav)
{
    // Conversion runs the external lame program, so the test is skipped without it.
    if (!haveLame())
        GTEST_SKIP() << "needs lame";
    makeSession();
    // A WAV of the user beside the target, with the name the recording once took.
    writeAll(path(QStringLiteral("song.wav")), "the user's own");
    QList<int> percents;
    // Each progressShown must carry the label "N% [mp3]" with its own N; progressHidden and the
    // sequence of stateChanged values are recorded for the checks after the take.
    QObject::connect(m_session.get(), &RecorderSession::progressShown,
                     [&](int percent, const QString& label) {
                         percents.append(percent);
                         EXPECT_EQ(label, QStringLiteral("%1% [mp3]").arg(percent));
                     });
    bool hidden = false;
    QObject::connect(m_session.get(), &RecorderSession::progressHidden, [&] { hidden = true; });
    QList<RecorderSession::State> states;
    QObject::connect(m_session.get(), &RecorderSession::stateChanged,
                     [&](RecorderSession::State state) { states.append(state); });

    // Twenty buffers are 51200 frames, about 1.16 s of tone; the upper-case name Song.MP3 is still
    // treated as an MP3 target.
    record(path(QStringLiteral("Song.MP3")), 20);

    EXPECT_EQ(shownTexts(), QStringList{message(37)});
    // The take passes through Converting before Idle, and the one message shown is 37.
    EXPECT_EQ(states, (QList<RecorderSession::State>{RecorderSession::State::Recording,
                                                     RecorderSession::State::Converting,
                                                     RecorderSession::State::Idle}));
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(percents.isEmpty());
    // Afterwards only the MP3 and the user's song.wav exist, with the user's bytes untouched, so
    // the intermediate WAV had a name of its own and was removed.
    EXPECT_EQ(folderSnapshot(m_dir.path()).keys(),
              (QStringList{QStringLiteral("Song.MP3"), QStringLiteral("song.wav")}));
    EXPECT_EQ(readAll(path(QStringLiteral("song.wav"))), "the user's own");
    EXPECT_TRUE(readAll(path(QStringLiteral("Song.MP3"))).size() > 1000);
}

TEST_F(RecorderSessionTest, AFailedConversionKeepsTheWavAndSaysWhy)
{
    QTemporaryDir programs;
    const QString failingLame = programs.filePath(QStringLiteral("lame"));
    // A shell script named lame that writes an error line to stderr and exits with 1; it is made
    // executable for its owner so a PATH search can run it.
    writeAll(failingLame, "#!/bin/sh\necho 'Could not open the input file' >&2\nexit 1\n");
    QFile::setPermissions(failingLame, QFile::permissions(failingLame) | QFileDevice::ExeOwner);
    QTemporaryDir empty;

    struct Case
    {
        QString path;
        bool songWavTaken;
        QString status;
        const char* kept; // a fresh name when empty
    };
    // A PATH folder with no lame gives "File or command not found."; the script's case gives its
    // stderr line instead. When the user's song.wav is present, the kept WAV gets a fresh name,
    // read back from wavPath().
    const Case cases[] = {
        {empty.path(), false, QStringLiteral("File or command not found."), "song.wav"},
        {empty.path(), true, QStringLiteral("File or command not found."), ""},
        {programs.path(), false, QStringLiteral("Could not open the input file"), "song.wav"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        // PATH holds only c.path while this case runs.
        const ScopedEnvironment path("PATH", c.path.toUtf8());
        makeSession();
        m_dialogs.shown.clear();
        if (c.songWavTaken)
            writeAll(folder.filePath(QStringLiteral("song.wav")), "the user's own");
        ASSERT_TRUE(m_session->chooseDevice(0));
        m_session->recordOrStop(folder.filePath(QStringLiteral("song.mp3")));
        feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
        // An empty target is passed to the stopping call; while recording, the call ends the take
        // whatever its argument.
        m_session->recordOrStop(QString());

        EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
        const QString kept =
            *c.kept ? folder.filePath(QString::fromUtf8(c.kept)) : m_session->wavPath();
        // The message joins text 143, the kept WAV's path and, after a blank line, the reason the
        // conversion gave.
        EXPECT_EQ(shownTexts(),
                  QStringList{message(143) + "\n" + kept + QStringLiteral("\n\n") + c.status});
        const WavFile wav = readWav(kept);
        ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
        EXPECT_EQ(wav.samples, stereoTone(kBufferFrames, 440, 12000));
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("song.mp3"))));
        if (c.songWavTaken) {
            EXPECT_EQ(readAll(folder.filePath(QStringLiteral("song.wav"))), "the user's own");
            // The fresh name starts with song.rec-, leaving the user's song.wav as it was; no MP3
            // remains in any case, so the folder holds one file or, with the user's WAV, two.
            EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("song.rec-")));
        }
        EXPECT_EQ(folderSnapshot(folder.path()).size(), c.songWavTaken ? 2 : 1);
    }
}

TEST_F(RecorderSessionTest, SoundLostPastTheBacklogIsSilenceOfItsLengthAndToldAfterStop)
{
    makeSession();
    ASSERT_TRUE(m_session->chooseDevice(0));
    // Two seconds may wait; the window is busy for three.
    m_session->recorder().setBacklogLimit(2000);
    // The backlog allows 2000 ms of captured sound to wait for the session; three seconds are fed
    // straight to the backend with no event loop running, so one second goes past it.
    const QString target = path(QStringLiteral("busy.wav"));
    m_session->recordOrStop(target);
    for (int second = 0; second < 3; ++second)
        m_backend->feed(bytesOf(stereoTone(44100, 440, 12000, second * 44100)));
    m_session->recordOrStop(target);

    // Stop reports the lost time, 1.0 seconds, through message 141 once the take has ended.
    EXPECT_EQ(shownTexts(), QStringList{message(141).arg(QStringLiteral("1.0"))});
    const WavFile wav = readWav(target);
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    // The lost second is written as silence of the same length, 2 * 44100 zero samples or one
    // stereo second, after the two seconds of tone, so what follows keeps its place in time.
    std::vector<qint16> expected = stereoTone(2 * 44100, 440, 12000);
    expected.resize(expected.size() + 2 * 44100, 0);
    EXPECT_EQ(wav.samples, expected) << "the timing is kept";
}

TEST_F(RecorderSessionTest, AWavStopsAtItsSizeLimitWithAMessageAndAWholeHeader)
{
    // The limit is met while recording, or by the sound that still waits when Stop is pressed.
    for (const bool atStop : {false, true}) {
        makeSession();
        m_dialogs.shown.clear();
        ASSERT_TRUE(m_session->chooseDevice(0));
        const QString target = path(QStringLiteral("full.wav"));
        m_session->recordOrStop(target);
        // As if the 4 GiB were reached after a buffer and a half.
        m_session->encoder().setMaxFileSize(46 + 10240 + 5122);
        // The cap is the 46-byte header, one buffer of 10240 bytes and 5122 more bytes. 5120 of
        // those bytes are 1280 whole frames, half a buffer, and the 2 bytes left over do not make
        // a frame, so the file ends at 3840 frames.
        for (int i = 0; i < 3; ++i) {
            const std::vector<qint16> sound =
                stereoTone(kBufferFrames, 440, 12000, i * kBufferFrames);
            // With atStop, all three buffers only reach the backend and meet the cap when Stop
            // drains them; otherwise feeding stops once the cap has ended the recording.
            if (atStop)
                m_backend->feed(bytesOf(sound)); // waits: the window has had no time for it
            else if (m_session->isRecording())
                feed(*m_backend, sound);
        }
        if (atStop)
            m_session->recordOrStop(target);
        EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
        EXPECT_EQ(shownTexts(), QStringList{message(142)}) << atStop;
        const WavFile wav = readWav(target);
        ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
        // Either way the result is message 142, Idle, and a WAV whose header matches its 1.5
        // buffers of tone.
        EXPECT_EQ(wav.samples, stereoTone(kBufferFrames + kBufferFrames / 2, 440, 12000));
    }
}

// A program that is killed leaves a WAV that plays up to about a second before.
TEST_F(RecorderSessionTest, TheHeaderKeepsUpWithTheRecording)
{
    makeSession();
    ASSERT_TRUE(m_session->chooseDevice(0));
    const QString target = path(QStringLiteral("live.wav"));
    m_session->recordOrStop(target);
    // 30 buffers are 76800 frames, about 1.74 s.
    const int frames = 30 * kBufferFrames; // 1.7 s
    feed(*m_backend, stereoTone(frames, 440, 12000));

    const QByteArray bytes = readAll(target);
    // Without any stop, the file is already as long as all the sound fed: 46 header bytes plus 4
    // bytes per stereo frame.
    ASSERT_EQ(bytes.size(), 46 + 4 * frames);
    const quint32 riffSize = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint32 dataSize = qFromLittleEndian<quint32>(bytes.constData() + 42);
    // The RIFF size sits at offset 4 and the data size at offset 42, both little-endian; the RIFF
    // size counts the file minus its first 8 bytes, so it is data + 38. The header is updated
    // during the take: it must cover at least one second (4 * 44100 bytes) in whole 4-byte frames,
    // though not necessarily everything written.
    EXPECT_EQ(riffSize, dataSize + 38);
    EXPECT_GE(dataSize, 4u * 44100) << "the header describes the first second";
    EXPECT_EQ(dataSize % 4, 0u);
    // stop() ends the take and leaves a WAV that reads back.
    m_session->stop();
    EXPECT_TRUE(readWav(target).ok);
}

// Another window's export holds the long-operation guard: Stop still ends the recording at
// once; an MP3 is made when the export is done.
TEST_F(RecorderSessionTest, StopsWhileAnotherLongOperationRuns)
{
    makeSession();
    ASSERT_TRUE(m_session->chooseDevice(0));
    const QString wavTarget = path(QStringLiteral("during.wav"));
    {
        // A LongOperation held for this scope occupies the guard, yet a WAV take still stops at
        // once and is complete.
        auto other = std::make_unique<LongOperation>();
        m_session->recordOrStop(wavTarget);
        feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
        m_session->recordOrStop(wavTarget);
        EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
        EXPECT_TRUE(readWav(wavTarget).ok);
    }
    // Without lame, only the WAV half runs, and the test returns early.
    if (!haveLame())
        return;
    const QString mp3Target = path(QStringLiteral("during.mp3"));
    auto other = std::make_unique<LongOperation>();
    m_session->recordOrStop(mp3Target);
    feed(*m_backend, stereoTone(10 * kBufferFrames, 440, 12000));
    m_session->recordOrStop(mp3Target);
    // For an MP3 target the WAV is already finished, but the conversion waits for the guard: the
    // session stays Converting, not recording, even after events are processed.
    EXPECT_EQ(m_session->state(), RecorderSession::State::Converting);
    EXPECT_FALSE(m_session->isRecording());
    EXPECT_TRUE(readWav(m_session->wavPath()).ok) << "the WAV is complete already";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_session->state(), RecorderSession::State::Converting);

    // Releasing the guard lets the conversion go ahead; the loop waits for the next stateChanged,
    // bounded at 60 s, and then expects Idle, message 37 and an MP3 larger than 1000 bytes.
    other.reset();
    QEventLoop loop;
    QObject::connect(m_session.get(), &RecorderSession::stateChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(m_session->state(), RecorderSession::State::Idle);
    EXPECT_EQ(shownTexts(), QStringList{message(37)});
    EXPECT_GT(readAll(mp3Target).size(), 1000);
}

// The test server's 440 Hz sine source, recorded for real.
TEST_F(RecorderSessionTest, RecordsTheSineSourceOfTheSoundServer)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    // A session built with no backend argument captures from the real sound server; the fixture's
    // m_session and fake backend are not used here.
    RecorderSession session;
    const int sine = int(session.deviceNames().indexOf(QStringLiteral("Sine source at 440 Hz")));
    ASSERT_GE(sine, 0) << session.deviceNames().join(", ").toStdString();
    ASSERT_TRUE(session.chooseDevice(sine));
    const QString target = path(QStringLiteral("sine.wav"));
    int buffers = 0;
    qint64 bytes = 0;
    // Counts each GotData and sums its length; the later check against twice the sample count
    // shows that length is in bytes.
    QObject::connect(&session.recorder(), &WaveInRecorder::GotData,
                     [&](const std::vector<qint16>&, int length) {
                         ++buffers;
                         bytes += length;
                     });
    session.recordOrStop(target);
    ASSERT_EQ(session.state(), RecorderSession::State::Recording);
    // Records until ten buffers have arrived, within the bound passed to waitForSound.
    ASSERT_TRUE(waitForSound(
        &session.recorder(), [&] { return buffers >= 10; }, 20));
    session.recordOrStop(target);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());

    const WavFile wav = readWav(target);
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samplerate, 44100);
    // Every buffer announced is in the file, and nothing else.
    EXPECT_EQ(qint64(wav.samples.size()) * 2, bytes);
    EXPECT_NEAR(leftFrequency(wav.samples, 44100), 440, 5);
    // A peak above 8000 shows the tone arrived at a real level and not as near silence.
    int peak = 0;
    for (qint16 sample : wav.samples)
        peak = std::max(peak, std::abs(int(sample)));
    EXPECT_GT(peak, 8000);
}

} // namespace

namespace {

// The recorder on a sound server of the test's own, which the test kills and starts again, or
// whose sources it unloads and loads, while the list of devices follows as in the window.
class RecorderOnItsOwnServer : public RecorderSessionTest
{
protected:
    void SetUp() override
    {
        // Skipped when PrivateSoundServer could not start pulseaudio; otherwise the session
        // captures through PulseCapture at that server's address.
        if (!server.running())
            GTEST_SKIP() << "needs pulseaudio to start a server of its own";
        session =
            std::make_unique<RecorderSession>(std::make_unique<PulseCapture>(server.address()));
        // names follows devicesChanged as the window's list would, so the indexes passed to
        // chooseDevice come from the latest list.
        QObject::connect(session.get(), &RecorderSession::devicesChanged,
                         [this] { names = session->deviceNames(); });
        QObject::connect(&session->recorder(), &WaveInRecorder::GotData,
                         [this](const std::vector<qint16>&, int) { ++buffers; });
        names = session->deviceNames();
    }
    // Runs the event loop until done() holds, waking on whatever the recorder does.
    bool waitFor(const std::function<bool()>& done)
    {
        // Checks done() at the start and again on each GotData, devicesChanged or stateChanged.
        // The last two are queued, so the check runs after the emitting code, including the names
        // update connected in SetUp, has finished.
        QEventLoop loop;
        const auto look = [&] {
            if (done())
                loop.quit();
        };
        WaveInRecorder& recorder = session->recorder();
        QObject::connect(&recorder, &WaveInRecorder::GotData, &loop, look);
        QObject::connect(session.get(), &RecorderSession::devicesChanged, &loop, look,
                         Qt::QueuedConnection);
        QObject::connect(session.get(), &RecorderSession::stateChanged, &loop, look,
                         Qt::QueuedConnection);
        // A 20 s timer ends the wait regardless, and the result is done() at that moment, so a
        // timeout shows up as false.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // If done() already holds, no signal is awaited, so a condition met before the loop starts
        // does not block.
        if (!done())
            loop.exec();
        return done();
    }
    // A take of some buffers from the chosen device, left running.
    void startTake(const QString& target)
    {
        // Resets the count so the five buffers awaited belong to this take.
        buffers = 0;
        session->recordOrStop(target);
        ASSERT_EQ(session->state(), RecorderSession::State::Recording)
            << shownTexts().join('|').toStdString();
        ASSERT_TRUE(waitFor([this] { return buffers >= 5; }));
    }
    bool listed(const QString& name) const
    {
        return names.contains(name);
    }

    // Started for each test; kill() and start() let a test take the server away and bring it back.
    test::PrivateSoundServer server;
    std::unique_ptr<RecorderSession> session;
    QStringList names;
    int buffers = 0;
};

// Device names looked up in names; the 700 Hz one is present only while the module a test loads is
// in place.
const QString kTone440 = QStringLiteral("Sine source at 440 Hz");
const QString kTone700 = QStringLiteral("Sine source at 700 Hz");

} // namespace

TEST_F(RecorderOnItsOwnServer, ATakeAcrossALossOfTheServerIsSavedAndTheNextTakeWorks)
{
    ASSERT_TRUE(session->chooseDevice(int(names.indexOf(kTone440))));
    const QString first = path(QStringLiteral("first.wav"));
    startTake(first);
    // Killing the server during a take must end it with 145 and leave a readable WAV of the 440 Hz
    // tone, holding at least the five buffers awaited (5 * 5120 samples).
    ASSERT_TRUE(server.kill());
    ASSERT_TRUE(waitFor([this] { return session->state() == RecorderSession::State::Idle; }));
    EXPECT_EQ(shownTexts(), QStringList{message(145)});
    const WavFile saved = readWav(first);
    ASSERT_TRUE(saved.ok) << saved.problem.toStdString();
    EXPECT_GE(saved.samples.size(), 5u * 5120);
    EXPECT_NEAR(leftFrequency(saved.samples, 44100), 440, 5);

    // Back again: the same device is chosen, and it records.
    ASSERT_TRUE(server.start());
    // After the restart the session lists devices again and chooses the same 440 Hz source by
    // itself, and the next take records with no dialog.
    ASSERT_TRUE(waitFor([this] { return session->chosenDevice() >= 0; }));
    EXPECT_EQ(names.value(session->chosenDevice()), kTone440);
    m_dialogs.shown.clear();
    const QString second = path(QStringLiteral("second.wav"));
    startTake(second);
    session->recordOrStop(second);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << shownTexts().join('|').toStdString();
    const WavFile again = readWav(second);
    ASSERT_TRUE(again.ok) << again.problem.toStdString();
    EXPECT_NEAR(leftFrequency(again.samples, 44100), 440, 5);
}

TEST_F(RecorderOnItsOwnServer, ADeviceUnloadedDuringATakeEndsItAndIsChosenAgainWhenItIsBack)
{
    const QStringList tone = {QStringLiteral("source_name=korvo_take_tone"),
                              QStringLiteral("frequency=700")};
    // Loads a 700 Hz sine source named korvo_take_tone and waits until it appears in the list; the
    // value loadModule returns is what unload-module is given afterwards.
    const QString module = server.loadModule(QStringLiteral("module-sine-source"), tone);
    ASSERT_TRUE(waitFor([this] { return listed(kTone700); }));
    ASSERT_TRUE(session->chooseDevice(int(names.indexOf(kTone700))));
    const QString take = path(QStringLiteral("take.wav"));
    startTake(take);

    // Unloading the module during a take ends it with 140 and keeps a WAV of the 700 Hz tone; once
    // the list drops the source, nothing is chosen and 140 is not repeated.
    server.pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(waitFor([this] { return session->state() == RecorderSession::State::Idle; }));
    EXPECT_EQ(shownTexts(), QStringList{message(140)});
    const WavFile saved = readWav(take);
    ASSERT_TRUE(saved.ok) << saved.problem.toStdString();
    EXPECT_NEAR(leftFrequency(saved.samples, 44100), 700, 8);
    // The list has it no more, nothing else is chosen in its place, and it is told once.
    ASSERT_TRUE(waitFor([this] { return !listed(kTone700); }));
    EXPECT_EQ(session->chosenDevice(), -1);
    EXPECT_EQ(shownTexts(), QStringList{message(140)});

    // Loaded again, it is listed; the user chooses it and records.
    server.loadModule(QStringLiteral("module-sine-source"), tone);
    // Loaded again, the source is listed but not chosen; after the user chooses it, it records,
    // and 140 is still the only message shown.
    ASSERT_TRUE(waitFor([this] { return listed(kTone700); }));
    EXPECT_EQ(session->chosenDevice(), -1);
    ASSERT_TRUE(session->chooseDevice(int(names.indexOf(kTone700))));
    const QString again = path(QStringLiteral("again.wav"));
    startTake(again);
    session->recordOrStop(again);
    const WavFile next = readWav(again);
    ASSERT_TRUE(next.ok) << next.problem.toStdString();
    EXPECT_NEAR(leftFrequency(next.samples, 44100), 700, 8);
    EXPECT_EQ(shownTexts(), QStringList{message(140)});
}

// A recording clears what a killed export or recording left in its folder, and nothing else.
TEST_F(RecorderSessionTest, WorkFoldersOfKilledRunsAreClearedByTheNextRecording)
{
    // A work folder with the parts prefix whose process is then killed, next to one with the
    // export prefix whose process keeps running.
    OtherProcessFolder killed(m_dir.path(), WorkFolder::kPartsPrefix);
    OtherProcessFolder running(m_dir.path(), WorkFolder::kExportPrefix);
    killed.kill();
    makeSession();
    m_session->chooseDevice(0);
    // Starting a recording in that folder removes the killed process's folder, while the running
    // one's directory stays in place.
    m_session->recordOrStop(path(QStringLiteral("take.wav")));
    EXPECT_EQ(m_session->state(), RecorderSession::State::Recording);
    m_session->stop();
    EXPECT_FALSE(QFileInfo::exists(killed.path()));
    EXPECT_TRUE(QFileInfo(running.path()).isDir());
}
