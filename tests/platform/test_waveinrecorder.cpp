/*
 * Tests WaveInRecorder, which collects 16-bit samples from a capture backend into a ring of
 * fixed-size buffers and announces each filled buffer through GotData, along with its device,
 * mixer-line and volume interface. Most tests drive it through FakeCaptureBackend: feed hands over
 * bytes as the server would, list stands for the server's sources, and processEvents lets queued
 * announcements run. The tests named OnTheServer use a real PulseAudio server. They skip when none
 * is available, load their own sine source with pactl, and look for cuts in the rhythm of the
 * recorded tone.
 */
#include "platform/pulsecapture.h"
#include "platform/waveinrecorder.h"
#include "support/fakecapturebackend.h"
#include "support/privatesoundserver.h"
#include "support/qtprinters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace korvo;

namespace {

// Consecutive 16-bit values from first on, as bytes.
QByteArray counting(int first, int count)
{
    // Sample values run first, first+1 and so on, so the order of what is received can be checked
    // value by value; the bytes are in host order.
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const qint16 value = qint16(first + i);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return bytes;
}

// What GotData announced, each buffer copied during the call.
struct Announced
{
    // The buffer's data address at each call; the same address again means the same ring entry was
    // reused.
    std::vector<const qint16*> arrays;
    std::vector<std::vector<qint16>> buffers;
    std::vector<int> lengths;

    // The connection has no context object, so the lambda runs in whichever thread emits GotData.
    void listen(WaveInRecorder& recorder)
    {
        QObject::connect(&recorder, &WaveInRecorder::GotData,
                         [this](const std::vector<qint16>& buffer, int length) {
                             arrays.push_back(buffer.data());
                             buffers.push_back(buffer);
                             lengths.push_back(length);
                         });
    }
    // The ring entry of each announcement, numbered in the order the entries first appeared.
    std::vector<int> entries() const
    {
        std::vector<const qint16*> seen;
        std::vector<int> order;
        for (const qint16* array : arrays) {
            auto found = std::find(seen.begin(), seen.end(), array);
            if (found == seen.end())
                found = seen.insert(seen.end(), array);
            order.push_back(int(found - seen.begin()));
        }
        return order;
    }
    // All announced buffers joined whole, including the unused tail of a part-full buffer; lengths
    // tells how much of each buffer is in use.
    std::vector<qint16> samples() const
    {
        std::vector<qint16> all;
        for (const auto& buffer : buffers)
            all.insert(all.end(), buffer.begin(), buffer.end());
        return all;
    }
};

std::vector<qint16> range(int first, int count)
{
    std::vector<qint16> values;
    for (int i = 0; i < count; ++i)
        values.push_back(qint16(first + i));
    return values;
}

// A fake source with two channels and volume 65536. Its description is "Description of " followed
// by the name, which the device-name tests compare against.
CaptureSource source(const QString& name, QList<CapturePort> ports = {}, QString active = {})
{
    CaptureSource source;
    source.name = name;
    source.description = QStringLiteral("Description of ") + name;
    source.ports = std::move(ports);
    source.activePort = std::move(active);
    source.channels = 2;
    source.volume = 65536;
    return source;
}

// A recorder on a fake server with one source; 5 entries of 8 bytes (4 samples).
class RecorderRing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<test::FakeCaptureBackend>();
        server = backend.get();
        server->list = {source(QStringLiteral("mic"))};
        recorder = std::make_unique<WaveInRecorder>(std::move(backend));
        // StartRecord checks the buffer size, as the refusal test shows, so it is set before the
        // start.
        recorder->setBufferSize(8);
        announced.listen(*recorder);
        ASSERT_TRUE(recorder->StartRecord(44100, 2));
    }

    void processEvents()
    {
        QCoreApplication::processEvents();
    }

    test::FakeCaptureBackend* server = nullptr;
    std::unique_ptr<WaveInRecorder> recorder;
    Announced announced;
};

TEST_F(RecorderRing, AnnouncesWholeBuffersInQueueOrder)
{
    // Pieces of any size, crossing the buffers' borders.
    const int pieces[] = {6, 10, 2, 14, 4, 8, 12, 2};
    int next = 0;
    for (int round = 0; round < 6; ++round) {
        for (int bytes : pieces) {
            ASSERT_TRUE(server->feed(counting(next, bytes / 2)));
            next += bytes / 2;
            processEvents();
        }
    }
    // The pieces sum to 58 bytes, or 29 samples, per round, so six rounds give 174 samples. That
    // makes whole = 43 buffers of 4 samples; the last 2 samples sit in an entry that never fills
    // and are not announced.
    const int whole = next / 4;
    EXPECT_EQ(announced.samples(), range(0, whole * 4));
    EXPECT_EQ(announced.lengths, std::vector<int>(size_t(whole), 8));
    std::vector<int> ring;
    // Entries are reused in the order 0, 1, 2, 3, 4, 0 and so on, so the announcements follow the
    // ring.
    for (int i = 0; i < whole; ++i)
        ring.push_back(i % 5);
    EXPECT_EQ(announced.entries(), ring);
    for (const auto& buffer : announced.buffers)
        EXPECT_EQ(buffer.size(), 4u);
}

TEST_F(RecorderRing, SoundBeyondAFullRingWaitsAndIsAnnouncedInOrder)
{
    // Seven buffers arrive before the GUI thread gets to the first one.
    server->feed(counting(0, 28));
    processEvents();
    server->feed(counting(28, 4));
    processEvents();

    EXPECT_EQ(announced.samples(), range(0, 32));
    // The two buffers beyond the ring are kept, not dropped, and come out in order as entries 0
    // and 1 are reused.
    EXPECT_EQ(announced.entries(), std::vector<int>({0, 1, 2, 3, 4, 0, 1, 2}));
    EXPECT_EQ(recorder->lostBytes(), 0);
}

TEST_F(RecorderRing, StopAnnouncesWhatWaitsThenNothingMore)
{
    // Two whole buffers wait for the GUI thread, a third is half full.
    server->feed(counting(0, 10));
    // 10 samples fill two buffers and half of a third; StopRecord announces all three at once
    // without processEvents, the third with a length of 4 bytes.
    EXPECT_TRUE(recorder->StopRecord());
    EXPECT_FALSE(recorder->IsRecording());
    std::vector<qint16> expected = range(0, 10);
    expected.insert(expected.end(), 2, 0); // the half-full buffer's rest is silent
    EXPECT_EQ(announced.samples(), expected);
    EXPECT_EQ(announced.lengths, std::vector<int>({8, 8, 4}));

    // Once stopped, feed reports false and nothing more is announced.
    EXPECT_FALSE(server->feed(counting(10, 8)));
    processEvents();
    EXPECT_EQ(announced.buffers.size(), 3u);

    // A new recording starts with an empty ring.
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    // A new recording's first buffer is exactly 50..53, with nothing left over from the earlier
    // half-full entry.
    server->feed(counting(50, 4));
    processEvents();
    expected = range(50, 4);
    EXPECT_EQ(announced.buffers.back(), expected);
}

TEST_F(RecorderRing, AReceiverThatStopsEndsTheAnnouncements)
{
    // Stopping inside the first GotData keeps the other two waiting buffers from being announced:
    // 12 samples make three buffers, but only the first 4 samples arrive.
    QObject::connect(recorder.get(), &WaveInRecorder::GotData, [this] { recorder->StopRecord(); });
    server->feed(counting(0, 12));
    processEvents();
    EXPECT_EQ(announced.samples(), range(0, 4));
}

TEST_F(RecorderRing, StopWhileTheServerThreadDeliversLosesNothing)
{
    std::atomic<bool> done{false};
    std::atomic<int> fed{0};
    // Feeds from a second thread in steps of 6 samples, racing StopRecord; once the stop makes
    // feed fail, the thread leaves and stores in fed how many samples were accepted.
    std::thread serverThread([&] {
        int next = 0;
        while (!done && server->feed(counting(next, 6)))
            next += 6;
        fed = next;
    });
    QEventLoop loop;
    QObject::connect(recorder.get(), &WaveInRecorder::GotData, &loop, [&] {
        // Quitting after 12 buffers makes the stop happen while delivery is still going on.
        if (announced.buffers.size() >= 12)
            loop.quit();
    });
    loop.exec();
    recorder->StopRecord();
    const std::size_t atStop = announced.buffers.size();
    done = true;
    serverThread.join();
    processEvents();
    EXPECT_EQ(announced.buffers.size(), atStop);
    // Everything handed over before the stop, without a gap, the last buffer perhaps part
    // full.
    const std::vector<qint16> all = announced.samples();
    // lengths counts bytes, so length / 2 is the number of samples in use. The sum must equal
    // every accepted sample, so a feed accepted just before the stop still shows up, in the last,
    // possibly partial, buffer.
    int whole = 0;
    for (int length : announced.lengths)
        whole += length / 2;
    EXPECT_EQ(whole, fed.load());
    EXPECT_EQ(std::vector<qint16>(all.begin(), all.begin() + whole), range(0, whole));
}

TEST_F(RecorderRing, ALostSourceEndsTheRecordingAfterWhatCameBefore)
{
    bool lost = false;
    QObject::connect(recorder.get(), &WaveInRecorder::RecordingLost, [&] { lost = true; });
    // 6 samples make one full buffer and half of another; losing the source announces both, the
    // second padded with two zero samples, and emits RecordingLost.
    server->feed(counting(0, 6));
    server->loseSource();
    processEvents();
    EXPECT_TRUE(lost);
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(announced.lengths, std::vector<int>({8, 4}));
    std::vector<qint16> expected = range(0, 6);
    expected.insert(expected.end(), 2, 0);
    EXPECT_EQ(announced.samples(), expected);
    // The window can start again.
    EXPECT_TRUE(recorder->StartRecord(44100, 2));
}

TEST_F(RecorderRing, PastTheBacklogLimitSoundIsLostAsSilenceOfItsLength)
{
    recorder->StopRecord();
    announced = {};
    // 10 ms at 44100 Hz stereo: 1764 bytes, 882 samples may wait.
    recorder->setBacklogLimit(10);
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    // The window is busy: 1000 samples wait, the next 200 arrive past the limit.
    server->feed(counting(1, 1000));
    // Without processEvents the first 1000 samples are kept, and the 200 after them are counted as
    // 400 lost bytes.
    server->feed(counting(1001, 200));
    EXPECT_EQ(recorder->lostBytes(), 400);
    processEvents();
    // The GUI thread catches up; later sound is kept again.
    server->feed(counting(1201, 100));
    recorder->StopRecord();

    std::vector<qint16> expected = range(1, 1000);
    // Lost sound comes back as the same number of zero samples in its place, so the samples after
    // it keep their timing.
    expected.insert(expected.end(), 200, 0);
    const std::vector<qint16> after = range(1201, 100);
    expected.insert(expected.end(), after.begin(), after.end());
    std::vector<qint16> all = announced.samples();
    int whole = 0;
    for (int length : announced.lengths)
        whole += length / 2;
    // Cuts the announced samples to the lengths in use, which drops the padding of the last
    // buffer.
    all.resize(size_t(whole));
    EXPECT_EQ(all, expected);
    EXPECT_EQ(recorder->lostBytes(), 400);

    // The next recording starts counting afresh.
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    // StartRecord resets lostBytes.
    EXPECT_EQ(recorder->lostBytes(), 0);
}

// The server keeps delivering in blocks of blockMs while the window is busy for busyMs: every
// byte is announced, in order, in buffers of BufferSize.
struct BusyCase
{
    int blockMs;
    int busyMs;
};

// Lets gtest show the parameter in failure messages.
void PrintTo(const BusyCase& c, std::ostream* out)
{
    *out << c.blockMs << " ms blocks, busy " << c.busyMs << " ms";
}

class BusyWindow : public ::testing::TestWithParam<BusyCase>
{
};

TEST_P(BusyWindow, LosesNothing)
{
    const BusyCase c = GetParam();
    auto backend = std::make_unique<test::FakeCaptureBackend>();
    test::FakeCaptureBackend* server = backend.get();
    WaveInRecorder recorder(std::move(backend));
    std::vector<int> lengths;
    std::vector<qint16> received;
    QObject::connect(
        &recorder, &WaveInRecorder::GotData, [&](const std::vector<qint16>& buffer, int length) {
            lengths.push_back(length);
            received.insert(received.end(), buffer.begin(), buffer.begin() + length / 2);
        });
    ASSERT_TRUE(recorder.StartRecord(44100, 2));

    // The server's thread hands over a block at each tick of its clock until the window is
    // free again.
    const int blockSamples = 44100 * 2 * c.blockMs / 1000;
    std::mutex mutex;
    std::condition_variable windowFree;
    bool free = false;
    int fed = 0;
    // The server thread holds the mutex except while it waits, and feeds one block per tick until
    // free is set. Waiting until a fixed deadline that moves by blockMs keeps the ticks from
    // drifting.
    std::thread serverThread([&] {
        auto tick = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        // The do-while feeds at least one block even if the window is already free.
        do {
            server->feed(counting(fed, blockSamples));
            fed += blockSamples;
            tick += std::chrono::milliseconds(c.blockMs);
        } while (!windowFree.wait_until(lock, tick, [&] { return free; }));
    });
    // The window is busy: no event runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.busyMs));
    {
        std::lock_guard lock(mutex);
        free = true;
    }
    windowFree.notify_all();
    serverThread.join();

    // While recording, only whole buffers of 5120 samples (10240 bytes, the default size) are
    // announced. For example, fed = 176400 gives whole = 174080, which is 34 buffers.
    const int whole = fed / 5120 * 5120;
    QEventLoop loop;
    QTimer limit;
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&recorder, &WaveInRecorder::GotData, &loop, [&] {
        if (int(received.size()) >= whole)
            loop.quit();
    });
    limit.start(30000);
    // If everything has already arrived, exec would wait for a GotData that never comes, so it is
    // skipped.
    if (int(received.size()) < whole)
        loop.exec();
    EXPECT_EQ(int(received.size()), whole);
    // StopRecord then announces the partial remainder, so the count reaches fed exactly.
    recorder.StopRecord();

    ASSERT_EQ(int(received.size()), fed);
    EXPECT_TRUE(received == std::vector<qint16>(range(0, fed))) << "a sample lost or moved";
    // Every buffer but the last must be full.
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
        ASSERT_EQ(lengths[i], 10240) << i;
    EXPECT_EQ(recorder.lostBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BusyWindow,
                         ::testing::Values(BusyCase{20, 100}, BusyCase{20, 1000},
                                           BusyCase{20, 5000}, BusyCase{370, 100},
                                           BusyCase{370, 1000}, BusyCase{370, 5000},
                                           BusyCase{2000, 100}, BusyCase{2000, 1000},
                                           BusyCase{2000, 5000}),
                         [](const ::testing::TestParamInfo<BusyCase>& info) {
                             return "Blocks" + std::to_string(info.param.blockMs) + "msBusy" +
                                    std::to_string(info.param.busyMs) + "ms";
                         });

TEST(WaveInRecorder, RefusesFormatsAndRingsItCannotRecord)
{
    struct Case
    {
        int rate;
        qint16 channels;
        int count;
        int size;
    };
    // Refused are rate 0, 3 or 0 channels, no buffers, size 0, and a size of 10241 bytes, which is
    // not a whole number of 16-bit samples; 10240 bytes works elsewhere.
    const Case cases[] = {{0, 2, 5, 10240},     {44100, 3, 5, 10240}, {44100, 0, 5, 10240},
                          {44100, 2, 0, 10240}, {44100, 2, 5, 0},     {44100, 2, 5, 10241}};
    for (const Case& c : cases) {
        auto backend = std::make_unique<test::FakeCaptureBackend>();
        WaveInRecorder recorder(std::move(backend));
        recorder.setBufferCount(c.count);
        recorder.setBufferSize(c.size);
        EXPECT_FALSE(recorder.StartRecord(c.rate, c.channels))
            << c.rate << " " << c.channels << " " << c.count << " " << c.size;
        EXPECT_FALSE(recorder.IsRecording());
    }
    // And a second start while recording.
    WaveInRecorder recorder(std::make_unique<test::FakeCaptureBackend>());
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // A second start is refused while already recording.
    EXPECT_FALSE(recorder.StartRecord(22050, 1));
}

TEST(WaveInRecorder, RecordsFromTheSelectedSourceOrTheDefault)
{
    auto backend = std::make_unique<test::FakeCaptureBackend>();
    test::FakeCaptureBackend* server = backend.get();
    server->list = {source(QStringLiteral("a")), source(QStringLiteral("b"))};
    WaveInRecorder recorder(std::move(backend));

    EXPECT_EQ(recorder.DeviceCount(), 2);
    EXPECT_EQ(recorder.DeviceName(1), QStringLiteral("Description of b"));
    // Index 2 is past the two devices and gives an empty name.
    EXPECT_EQ(recorder.DeviceName(2), QString());
    for (int index : {-1, 2})
        EXPECT_FALSE(recorder.SelectDevice(index));
    // -1 means no device is selected, and the failed selections leave it that way.
    EXPECT_EQ(recorder.SelectedDevice(), -1);

    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // With nothing selected, capture is started with an empty source name, the default.
    EXPECT_EQ(server->capturedSource, QString());
    recorder.StopRecord();

    ASSERT_TRUE(recorder.SelectDevice(1));
    // A failed SelectDevice keeps the earlier selection, 1.
    EXPECT_FALSE(recorder.SelectDevice(5));
    EXPECT_EQ(recorder.SelectedDevice(), 1);
    ASSERT_TRUE(recorder.StartRecord(22050, 1));
    EXPECT_EQ(server->capturedSource, QStringLiteral("b"));
    EXPECT_EQ(server->capturedRate, 22050);
    EXPECT_EQ(server->capturedChannels, 1);
}

TEST(WaveInRecorder, SelectsTheSourceAsListedWhateverTheServerChangedSince)
{
    auto backend = std::make_unique<test::FakeCaptureBackend>();
    test::FakeCaptureBackend* server = backend.get();
    server->list = {source(QStringLiteral("a")), source(QStringLiteral("b"))};
    WaveInRecorder recorder(std::move(backend));
    ASSERT_EQ(recorder.DeviceCount(), 2);

    // A source comes in front of the others after the list was shown.
    server->list.prepend(source(QStringLiteral("new")));
    EXPECT_EQ(recorder.DeviceName(1), QStringLiteral("Description of b"));
    ASSERT_TRUE(recorder.SelectDevice(1));
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    EXPECT_EQ(server->capturedSource, QStringLiteral("b"));
    recorder.StopRecord();

    // The source shown goes away: nothing else is selected in its place.
    server->list.removeLast();
    // With b gone, selecting index 1 fails, and the previous selection is cleared to -1 rather
    // than kept.
    EXPECT_FALSE(recorder.SelectDevice(1));
    EXPECT_EQ(recorder.SelectedDevice(), -1);
    // A new listing shows what is there now.
    ASSERT_EQ(recorder.DeviceCount(), 2);
    EXPECT_EQ(recorder.DeviceName(0), QStringLiteral("Description of new"));
}

// One source's ports and active port, whether the fake refuses a port change, the expected line
// names, the line selected at first, a line to select, whether that works, and the selection
// afterwards.
struct LineCase
{
    const char* name;
    QList<CapturePort> ports;
    QString activePort;
    bool portsRefused;
    QStringList lineNames;
    int selectedLine;
    int lineToSelect;
    bool selects;
    int selectedAfter;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class MixerLines : public ::testing::TestWithParam<LineCase>
{
};

// Four ports, each an identifier with a description, which becomes the line name.
const QList<CapturePort> kCardPorts = {
    {QStringLiteral("analog-input-mic"), QStringLiteral("Microphone")},
    {QStringLiteral("analog-input-linein"), QStringLiteral("Line In")},
    {QStringLiteral("analog-input-front-mic"), QStringLiteral("Front Microphone")},
    {QStringLiteral("analog-input-aux"), QStringLiteral("Aux")},
};

TEST_P(MixerLines, AreThePortsOfTheSelectedSource)
{
    const LineCase& c = GetParam();
    auto backend = std::make_unique<test::FakeCaptureBackend>();
    test::FakeCaptureBackend* server = backend.get();
    server->list = {source(QStringLiteral("card"), c.ports, c.activePort)};
    server->portsRefused = c.portsRefused;
    WaveInRecorder recorder(std::move(backend));
    ASSERT_TRUE(recorder.SelectDevice(0));

    QStringList names;
    for (int line = 0; line < recorder.MixerLineCount(); ++line)
        names.append(recorder.MixerLineName(line));
    EXPECT_EQ(names, c.lineNames);
    EXPECT_EQ(recorder.SelectedMixerLine(), c.selectedLine);
    EXPECT_EQ(recorder.SelectMixerLine(c.lineToSelect), c.selects);
    EXPECT_EQ(recorder.SelectedMixerLine(), c.selectedAfter);
}

// With no active port, the last line counts as selected. A source without ports shows one line
// named by the source's description, and a refused or out-of-range selection leaves the old line
// selected.
INSTANTIATE_TEST_SUITE_P(
    Sources, MixerLines,
    ::testing::Values(
        LineCase{"PortsWithTheFirstActive",
                 kCardPorts,
                 QStringLiteral("analog-input-mic"),
                 false,
                 {"Microphone", "Line In", "Front Microphone", "Aux"},
                 0,
                 2,
                 true,
                 2},
        LineCase{"NoActivePortShowsTheLast",
                 kCardPorts,
                 QString(),
                 false,
                 {"Microphone", "Line In", "Front Microphone", "Aux"},
                 3,
                 1,
                 true,
                 1},
        LineCase{"ServerRefusesThePort",
                 kCardPorts,
                 QStringLiteral("analog-input-aux"),
                 true,
                 {"Microphone", "Line In", "Front Microphone", "Aux"},
                 3,
                 0,
                 false,
                 3},
        LineCase{"LineOutOfRange",
                 kCardPorts,
                 QStringLiteral("analog-input-mic"),
                 false,
                 {"Microphone", "Line In", "Front Microphone", "Aux"},
                 0,
                 4,
                 false,
                 0},
        LineCase{"NoPortsIsOneLine", {}, QString(), false, {"Description of card"}, 0, 0, true, 0},
        LineCase{"NoPortsHasNoSecondLine",
                 {},
                 QString(),
                 false,
                 {"Description of card"},
                 0,
                 1,
                 false,
                 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(WaveInRecorder, LineVolumeIsTheSourceVolumeInSixteenBits)
{
    auto backend = std::make_unique<test::FakeCaptureBackend>();
    test::FakeCaptureBackend* server = backend.get();
    server->list = {source(QStringLiteral("card"))};
    WaveInRecorder recorder(std::move(backend));

    // Nothing is asked or changed before a device is chosen.
    recorder.setMixerLineVolume(1000);
    // Before a device is chosen, every mixer query gives 0, an empty name or -1, and
    // setMixerLineVolume leaves the source's 65536 untouched.
    EXPECT_EQ(recorder.MixerLineVolume(), 0);
    EXPECT_EQ(recorder.MixerLineCount(), 0);
    EXPECT_EQ(recorder.MixerLineName(0), QString());
    EXPECT_EQ(recorder.MixerLineType(0), 0);
    EXPECT_EQ(recorder.SelectedMixerLine(), -1);
    EXPECT_FALSE(recorder.SelectMixerLine(0));
    EXPECT_EQ(server->list[0].volume, 65536u);

    ASSERT_TRUE(recorder.SelectDevice(0));
    // The server's 65536 reads as 65535, the top of 16 bits.
    EXPECT_EQ(recorder.MixerLineVolume(), 65535); // full volume
    // Writes are clamped to 0..65535 and stored as they are: 40000 stays 40000, 70000 becomes
    // 65535 and -5 becomes 0.
    const std::pair<int, quint32> writes[] = {{40000, 40000}, {70000, 65535}, {-5, 0}};
    for (const auto& [written, stored] : writes) {
        recorder.setMixerLineVolume(written);
        EXPECT_EQ(server->list[0].volume, stored) << written;
        EXPECT_EQ(recorder.MixerLineVolume(), int(stored)) << written;
    }
}

// --- the test sound server ---------------------------------------------------------------

bool haveTestServer()
{
    // Tests against the real server skip unless PULSE_SERVER names one.
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

// Runs pactl to the end, expects exit code 0 and shows its standard error otherwise; it returns
// the trimmed standard output, which for load-module is the module index later used to unload it.
QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A sine source of this test's own, told apart from the others by its frequency (which
// names it), so that nothing else on the server is touched.
class TestTone
{
public:
    // The frequency is 600 plus the process id modulo 3000, so between 600 and 3599 Hz; this
    // separates runs in different processes and never equals the server's own 440 Hz tone.
    TestTone() : m_frequency(600 + int(QCoreApplication::applicationPid() % 3000))
    {
        m_module = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                          QStringLiteral("source_name=korvo_tone_%1").arg(m_frequency),
                          QStringLiteral("frequency=%1").arg(m_frequency)});
    }
    ~TestTone()
    {
        remove();
    }
    // Unloads only once; clearing m_module makes the destructor's later call do nothing.
    void remove()
    {
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
        m_module.clear();
    }
    QString description() const
    {
        return sineDescription(m_frequency);
    }
    // The description a sine source has, which the tests match against DeviceName.
    static QString sineDescription(int frequency)
    {
        return QStringLiteral("Sine source at %1 Hz").arg(frequency);
    }

private:
    int m_frequency;
    QString m_module;
};

// Returns -1 when no device has that name, and SelectDevice refuses -1.
int deviceNamed(WaveInRecorder& recorder, const QString& name)
{
    for (int i = 0; i < recorder.DeviceCount(); ++i) {
        if (recorder.DeviceName(i) == name)
            return i;
    }
    return -1;
}

// Runs the event loop until the condition holds or the sound server has had seconds to
// make it so.
bool waitFor(const std::function<bool()>& condition, int seconds, WaveInRecorder& recorder)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The condition is checked again at each GotData and RecordingLost, and the single-shot guard
    // ends the loop if neither makes it true in time.
    QObject::connect(&recorder, &WaveInRecorder::GotData, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QObject::connect(&recorder, &WaveInRecorder::RecordingLost, &loop, [&] {
        if (condition())
            loop.quit();
    });
    guard.start(seconds * 1000);
    // A condition that already holds skips the loop entirely.
    if (!condition())
        loop.exec();
    return condition();
}

TEST(WaveInRecorderOnTheServer, WithoutAServerThereAreNoDevices)
{
    QTemporaryDir nowhere;
    // A socket path in an empty temporary folder has no server behind it.
    WaveInRecorder recorder(std::make_unique<PulseCapture>(
        QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("native"))));
    EXPECT_EQ(recorder.DeviceCount(), 0);
    EXPECT_EQ(recorder.DeviceName(0), QString());
    EXPECT_FALSE(recorder.SelectDevice(0));
    EXPECT_FALSE(recorder.StartRecord(44100, 2));
    EXPECT_FALSE(recorder.IsRecording());
}

TEST(WaveInRecorderOnTheServer, ListsSourcesAndMonitorsAndSetsTheVolume)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    TestTone tone;
    WaveInRecorder recorder;
    QStringList names;
    for (int i = 0; i < recorder.DeviceCount(); ++i)
        names.append(recorder.DeviceName(i));
    EXPECT_TRUE(names.contains(tone.description())) << names.join(", ").toStdString();
    // The test server is expected to offer a monitor of a null output besides the sine sources.
    EXPECT_TRUE(names.contains(QStringLiteral("Monitor of Null Output")))
        << names.join(", ").toStdString();

    ASSERT_TRUE(recorder.SelectDevice(deviceNamed(recorder, tone.description())));
    EXPECT_EQ(recorder.MixerLineCount(), 1);
    EXPECT_EQ(recorder.MixerLineName(0), tone.description());
    EXPECT_EQ(recorder.SelectedMixerLine(), 0);
    EXPECT_TRUE(recorder.SelectMixerLine(0));
    // On the real server, 16-bit volumes come back unchanged.
    for (int volume : {40000, 65535, 0}) {
        recorder.setMixerLineVolume(volume);
        EXPECT_EQ(recorder.MixerLineVolume(), volume);
    }
}

// The server's own 440 Hz tone at half scale, recorded for 3 s: all of it, without a cut.
TEST(WaveInRecorderOnTheServer, RecordsTheToneOfTheSelectedSourceWithoutACut)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    WaveInRecorder recorder;
    ASSERT_TRUE(recorder.SelectDevice(deviceNamed(recorder, TestTone::sineDescription(440))));
    Announced announced;
    announced.listen(recorder);
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // The user presses Stop after 3 s.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    recorder.StopRecord();
    const std::size_t atStop = announced.buffers.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.buffers.size(), atStop);

    std::vector<qint16> left;
    for (std::size_t i = 0; i < atStop; ++i) {
        // Default buffers hold 5120 samples, and every one but the last is 10240 bytes in use;
        // even indices are the left channel of the interleaved stereo.
        ASSERT_EQ(announced.buffers[i].size(), 5120u);
        if (i + 1 < atStop) {
            ASSERT_EQ(announced.lengths[i], 10240) << i;
        }
        for (int sample = 0; sample < announced.lengths[i] / 2; sample += 2)
            left.push_back(announced.buffers[i][size_t(sample)]);
    }
    // Allows three seconds of left-channel samples less the 2560 frames of one buffer, for the
    // part that had not filled when Stop came.
    EXPECT_GE(left.size(), 3u * 44100 - 2560) << "3 s less one buffer";
    // A 440 Hz tone rises through zero every 100.2 samples; a cut or a gap breaks the rhythm.
    std::vector<std::size_t> rises;
    int peak = 0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        if (left[i - 1] < 0 && left[i] >= 0)
            rises.push_back(i);
        peak = std::max(peak, std::abs(int(left[i])));
    }
    ASSERT_GT(rises.size(), 1000u);
    for (std::size_t i = 1; i < rises.size(); ++i) {
        const std::size_t period = rises[i] - rises[i - 1];
        ASSERT_TRUE(period >= 99 && period <= 102)
            << "cut near sample " << rises[i] << " (" << double(rises[i]) / 44100 << " s)";
    }
    // Half of 16-bit full scale is 16384; the peak must lie within 2000 of it.
    EXPECT_NEAR(peak, 16384, 2000);
    EXPECT_EQ(recorder.lostBytes(), 0);
}

TEST(WaveInRecorderOnTheServer, ASourceThatGoesAwayEndsTheRecording)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    TestTone tone;
    WaveInRecorder recorder;
    ASSERT_TRUE(recorder.SelectDevice(deviceNamed(recorder, tone.description())));
    bool lost = false;
    QObject::connect(&recorder, &WaveInRecorder::RecordingLost, [&] { lost = true; });
    Announced announced;
    announced.listen(recorder);
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // Waits for sound first, so the source goes away during an active recording.
    ASSERT_TRUE(waitFor([&] { return !announced.buffers.empty(); }, 20, recorder));

    tone.remove();
    ASSERT_TRUE(waitFor([&] { return lost; }, 20, recorder));
    EXPECT_FALSE(recorder.IsRecording());
    // Once its source is gone, no mixer lines remain.
    EXPECT_EQ(recorder.MixerLineCount(), 0);
}

} // namespace

TEST(WaveInRecorderOnTheServer, AServerThatStopsAnsweringHoldsNothingUp)
{
    test::PrivateSoundServer server;
    if (!server.running())
        GTEST_SKIP() << "needs pulseaudio to start a server of its own";
    WaveInRecorder recorder(std::make_unique<PulseCapture>(server.address()));
    ASSERT_TRUE(recorder.SelectDevice(deviceNamed(recorder, TestTone::sineDescription(440))));
    Announced announced;
    announced.listen(recorder);
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    ASSERT_TRUE(waitFor([&] { return !announced.buffers.empty(); }, 20, recorder));
    EXPECT_FALSE(recorder.serverStalled());

    // From here on, each query must give up within a time limit instead of hanging.
    server.freeze();
    // Stopping asks the server nothing; what came before is kept.
    const std::size_t before = announced.buffers.size();
    EXPECT_TRUE(recorder.StopRecord());
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_GE(announced.buffers.size(), before);
    // Questions give up after the time limit, and then at once for a while.
    EXPECT_EQ(recorder.DeviceCount(), 0);
    // serverStalled turns true once a query has given up.
    EXPECT_TRUE(recorder.serverStalled());
    EXPECT_EQ(recorder.MixerLineCount(), 0);
    recorder.setMixerLineVolume(1000);
    EXPECT_FALSE(recorder.StartRecord(44100, 2));
    // During the stall StartRecord fails without waiting, and the stall is still reported.
    EXPECT_TRUE(recorder.serverStalled());
}
