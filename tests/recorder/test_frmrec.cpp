/*
 * Drives the recorder window through its named child widgets, against a FakeCaptureBackend whose
 * source list, volumes, ports and availability the tests edit and read directly. Each test works
 * like a user would: it picks a device, clicks Record/Stop or Browse, feeds sample blocks into the
 * backend and calls refreshMeters. It then checks the widgets' texts, visibility and enabled
 * state, the messages and file dialogs logged by RecordingDialogs, and the files written in a
 * temporary export folder. The fixture builds the window in language 1, so expected texts come
 * from LoadMessage(1, ...).
 */
#include "recorder/frmrec.h"

#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/filedialogs.h"
#include "recorder/recorderwindow.h"
#include "recordertesting.h"
#include "support/fakecapturebackend.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace korvo;
using namespace korvo::test;

namespace {

// One fed block in frames: 2560 stereo frames are 5120 interleaved qint16 values, the block size
// the meter tests use.
constexpr int kBufferFrames = 2560;

class FrmRecTest : public ::testing::Test
{
protected:
    FrmRecTest()
    {
        // Set before the window is built so it starts with the language-1 texts. The destructor
        // sets it back to 0 only after the window is gone.
        languageIndex = 1;
        m_folders.exportAudio = m_dir.path();
        auto backend = std::make_unique<FakeCaptureBackend>();
        backend->list = fakeSources();
        // Not owning: the window takes the backend, so this pointer is valid only while m_window
        // lives.
        m_backend = backend.get();
        m_window = std::make_unique<frmRec>(m_folders, nullptr, std::move(backend));
    }
    ~FrmRecTest() override
    {
        // Ending the window here, ahead of the member destructors, runs its teardown before
        // languageIndex is restored and while m_dir, m_folders and m_dialogs all still exist.
        m_window.reset();
        languageIndex = 0;
    }

    // Looks the child up by object name. A missing one records a failure that names it and returns
    // null, so a caller that dereferences the result then crashes.
    template <typename Control = QWidget> Control* control(const char* name)
    {
        auto* found = m_window->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    void chooseDevice(int index)
    {
        control<QComboBox>("cboDev")->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction.
        // Emitting it by hand makes the window react as it would to a choice made with the mouse.
        emit control<QComboBox>("cboDev")->activated(index);
    }
    void clickRecord()
    {
        control<QToolButton>("cmdDo")->click();
    }
    QString path(const QString& name) const
    {
        return m_dir.filePath(name);
    }
    QStringList shownTexts() const
    {
        return test::shownTexts(m_dialogs);
    }
    // Checks every pixel; a null or empty image counts as all black.
    static bool allBlack(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(0, 0, 0))
                    return false;
        return true;
    }
    QImage picture(const char* name)
    {
        QWidget* widget = control(name);
        // grab renders the widget, and the crop to contentsRect leaves out its frame. A missing
        // widget gives a null image, which allBlack treats as black.
        return widget ? widget->grab().toImage().copy(widget->contentsRect()) : QImage();
    }

    // Declared first, so it is destroyed last and the export folder outlives everything that
    // writes to it.
    QTemporaryDir m_dir;
    RememberedFolders m_folders;
    RecordingDialogs m_dialogs;
    FakeCaptureBackend* m_backend = nullptr;
    std::unique_ptr<frmRec> m_window;
};

TEST_F(FrmRecTest, ShowsItsControlsWithTheTextsOfEitherLanguage)
{
    struct Text
    {
        const char* control;
        int message;
    };
    const Text texts[] = {{"lblDev", 96},  {"lblLine", 95},   {"lblVol", 94},
                          {"Label1", 101}, {"lblVUchL", 102}, {"lblVUchR", 103}};
    const Text titles[] = {{"frmInp", 93}, {"frmOut", 97}, {"frmCtl", 99}};
    // Both languages in turn; retranslate must replace every text, not only fill them in once.
    for (qint16 language : {0, 1}) {
        languageIndex = language;
        m_window->retranslate();
        EXPECT_EQ(m_window->windowTitle(), LoadMessage(language, 92));
        for (const Text& text : texts)
            EXPECT_EQ(control<QLabel>(text.control)->text(), LoadMessage(language, text.message))
                << text.control;
        for (const Text& title : titles)
            EXPECT_EQ(control<QGroupBox>(title.control)->title(),
                      LoadMessage(language, title.message))
                << title.control;
        EXPECT_EQ(control("cmdBrowse")->toolTip(), LoadMessage(language, 98));
        EXPECT_EQ(control<QToolButton>("cmdDo")->text(), LoadMessage(language, 31));
        // The format label carries a colon after the message text.
        EXPECT_EQ(control<QLabel>("lblWAVFmt")->text(), LoadMessage(language, 89) + ":");
        EXPECT_EQ(control<QCheckBox>("chkStereo")->text(), LoadMessage(language, 100));
    }

    // isVisible is only true for a shown window, so the visibility checks follow show.
    m_window->show();
    for (const char* hidden :
         {"picOutXP", "cboSamplerate", "chkStereo", "Shape1", "Shape2", "Label3"})
        EXPECT_FALSE(control(hidden)->isVisible()) << hidden;
    for (const char* shown : {"cboDev", "cboRecLine", "sldVol", "txtFile", "cmdBrowse", "picFreq",
                              "picAmpl", "cmdDo", "picVUL", "picVUR"})
        EXPECT_TRUE(control(shown)->isVisible()) << shown;
    auto* rates = control<QComboBox>("cboSamplerate");
    // Nine rates, with 44100 selected, even though the combo box stays hidden.
    ASSERT_EQ(rates->count(), 9);
    EXPECT_EQ(rates->itemText(0), "8000");
    EXPECT_EQ(rates->currentText(), "44100");
    EXPECT_TRUE(control<QCheckBox>("chkStereo")->isChecked());
    auto* tmrVis = m_window->findChild<QTimer*>(QStringLiteral("tmrVis"));
    ASSERT_TRUE(tmrVis);
    EXPECT_TRUE(tmrVis->isActive());
    // The meter timer runs from construction onward, every 25 ms.
    EXPECT_EQ(tmrVis->interval(), 25);
    // The devices are listed, none chosen, no lines yet.
    auto* devices = control<QComboBox>("cboDev");
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->itemText(1), "usb input");
    EXPECT_EQ(devices->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>("cboRecLine")->count(), 0);
}

TEST_F(FrmRecTest, ChoosingADeviceListsItsLinesAndShowsTheLinesVolume)
{
    // The slider before any device: no volume changes.
    control<QSlider>("sldVol")->setValue(70);
    // With no device chosen, moving the slider leaves the backend's volume at its start value.
    EXPECT_EQ(m_backend->list[0].volume, 1000u);

    chooseDevice(0);
    auto* lines = control<QComboBox>("cboRecLine");
    ASSERT_EQ(lines->count(), 2);
    EXPECT_EQ(lines->itemText(0), "Mic");
    // The line the mixer has selected stays selected.
    EXPECT_EQ(lines->currentIndex(), 1);
    EXPECT_EQ(m_backend->list[0].activePort, "analog-input-line");
    // The slider shows the volume as a share of 65536: 1000 is about 1.5 percent, shown as 2, and
    // 50 gives back 32768.
    EXPECT_EQ(control<QSlider>("sldVol")->value(), 2);
    EXPECT_EQ(m_backend->list[0].volume, 1000u) << "only the slider sets the volume";

    // Choosing a line writes its port to the source straight away.
    lines->setCurrentIndex(0);
    EXPECT_EQ(m_backend->list[0].activePort, "analog-input-mic");
    control<QSlider>("sldVol")->setValue(50);
    EXPECT_EQ(m_backend->list[0].volume, 32768u);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(FrmRecTest, RecordAndStopSwitchTheWindowAndTheMeters)
{
    m_window->show();
    // Record/Stop checks the path before the device.
    clickRecord();
    EXPECT_EQ(shownTexts(), QStringList{LoadMessage(1, 32)});
    control<QLineEdit>("txtFile")->setText(path(QStringLiteral("take.wav")));
    clickRecord();
    // A path but no device gives a second, different message.
    EXPECT_EQ(shownTexts().value(1), LoadMessage(1, 33));

    chooseDevice(0);
    m_window->refreshMeters();
    // While idle the amplitude picture stays black even after a refresh.
    EXPECT_TRUE(allBlack(picture("picAmpl"))) << "idle: the meters are not drawn";
    clickRecord();
    // The remaining checks assume a recording is running, so stop here if not.
    ASSERT_EQ(m_window->session().state(), RecorderSession::State::Recording);
    EXPECT_EQ(control<QToolButton>("cmdDo")->text(), LoadMessage(1, 36));
    EXPECT_FALSE(control("frmInp")->isEnabled());
    EXPECT_FALSE(control("frmOut")->isEnabled());
    EXPECT_FALSE(control("cboDev")->isEnabled());
    // Only the control frame and the Record/Stop button stay usable, so the recording can still be
    // stopped.
    EXPECT_TRUE(control("frmCtl")->isEnabled());
    EXPECT_TRUE(control("cmdDo")->isEnabled());

    // A full-scale square wave fills both level bars in red; the waveform and the spectrum
    // show something.
    std::vector<qint16> square;
    for (int i = 0; i < kBufferFrames; ++i) {
        // Full-scale square wave with 50-sample half periods, written the same to the left and
        // right channel.
        const qint16 value = (i / 50) % 2 ? 32767 : -32767;
        square.insert(square.end(), {value, value});
    }
    feed(*m_backend, square);
    // Three refreshes let the level bars' three-value smoother fill with full-scale peaks, as in
    // the LevelBars meter test.
    for (int refresh = 0; refresh < 3; ++refresh)
        m_window->refreshMeters();
    EXPECT_FALSE(allBlack(picture("picAmpl")));
    EXPECT_FALSE(allBlack(picture("picFreq")));
    for (const char* bar : {"picVUL", "picVUR"}) {
        const QImage level = picture(bar);
        // A pixel just inside the right edge at mid height is red only when the bar reaches full
        // scale.
        EXPECT_EQ(level.pixelColor(level.width() - 2, level.height() / 2), QColor(255, 0, 0))
            << bar;
    }

    clickRecord();
    EXPECT_EQ(m_window->session().state(), RecorderSession::State::Idle);
    EXPECT_EQ(control<QToolButton>("cmdDo")->text(), LoadMessage(1, 31));
    EXPECT_TRUE(control("frmInp")->isEnabled());
    EXPECT_TRUE(control("frmOut")->isEnabled());
    const WavFile wav = readWav(path(QStringLiteral("take.wav")));
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    EXPECT_EQ(wav.samples, square);
    // Only the two messages from before; recording and stopping add none.
    EXPECT_EQ(m_dialogs.shown.size(), 2);
}

// An export in the main window holds the long-operation guard, which drops user input: a click
// on Stop still ends the recording.
TEST_F(FrmRecTest, StopAnswersWhileAnotherWindowRunsALongOperation)
{
    m_window->show();
    // The click below goes through the window handle as a real input event, which needs the window
    // mapped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    chooseDevice(0);
    const QString target = path(QStringLiteral("take.wav"));
    control<QLineEdit>("txtFile")->setText(target);
    clickRecord();
    ASSERT_EQ(m_window->session().state(), RecorderSession::State::Recording);
    feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));

    // The guard lives until the end of the test, so the click arrives while it is held.
    LongOperation exporting;
    QWidget* stop = control("cmdDo");
    // Unlike click(), this sends a mouse event through the event system, where the guard's input
    // dropping applies. The button's centre is mapped to window coordinates.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                      stop->mapTo(m_window.get(), stop->rect().center()));
    EXPECT_EQ(m_window->session().state(), RecorderSession::State::Idle);
    EXPECT_EQ(control<QToolButton>("cmdDo")->text(), LoadMessage(1, 31));
    const WavFile wav = readWav(target);
    ASSERT_TRUE(wav.ok) << wav.problem.toStdString();
    EXPECT_EQ(wav.samples, stereoTone(kBufferFrames, 440, 12000));
}

// The source chosen went away after the list was filled: the list shows what there is now,
// and nothing is recorded from another source.
TEST_F(FrmRecTest, ASourceThatWentAwayIsNotRecordedAndTheListIsRenewed)
{
    // The window listed this source at construction; removing it now leaves index 0 of the list
    // pointing at a source that is no longer there.
    m_backend->list.removeFirst();
    chooseDevice(0);
    // One message; the list is refilled with the one remaining source, and none is chosen.
    EXPECT_EQ(shownTexts(), QStringList{LoadMessage(1, 26)});
    auto* devices = control<QComboBox>("cboDev");
    EXPECT_EQ(devices->count(), 1);
    EXPECT_EQ(devices->itemText(0), "usb input");
    EXPECT_EQ(devices->currentIndex(), -1);
    control<QLineEdit>("txtFile")->setText(path(QStringLiteral("take.wav")));
    clickRecord();
    // With no device chosen, Record fails with the same message as in the record test, and no
    // session starts.
    EXPECT_EQ(shownTexts().last(), LoadMessage(1, 33));
    EXPECT_EQ(m_window->session().state(), RecorderSession::State::Idle);
}

// Sources come and go while the window is open: the list follows, the chosen device stays
// chosen while it is there, one that goes is told, and without a server the list says so.
TEST_F(FrmRecTest, TheDeviceListFollowsTheSourcesAndKeepsTheChoice)
{
    auto* devices = control<QComboBox>("cboDev");
    auto* lines = control<QComboBox>("cboRecLine");
    chooseDevice(0);
    ASSERT_EQ(lines->count(), 2);
    // Announces a change and runs the pending events, so the window's reaction has happened before
    // the checks.
    const auto changed = [this] {
        m_backend->announceChange();
        QCoreApplication::processEvents();
    };

    // A source added in front moves the others down; the choice follows the name mic input, not
    // the old index.
    m_backend->list.prepend(fakeSource(QStringLiteral("new")));
    changed();
    EXPECT_EQ(devices->count(), 3);
    EXPECT_EQ(devices->currentText(), QStringLiteral("mic input"));
    EXPECT_EQ(lines->count(), 2);

    // With gone set, the list is emptied and shows a placeholder text instead of a message box.
    m_backend->gone = true;
    changed();
    EXPECT_EQ(devices->count(), 0);
    EXPECT_EQ(devices->placeholderText(), LoadMessage(1, 147));
    m_backend->gone = false;
    changed();
    // When the sources return, the earlier choice and its lines come back without any dialog.
    EXPECT_EQ(devices->currentText(), QStringLiteral("mic input"));
    EXPECT_EQ(lines->count(), 2);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << shownTexts().join('|').toStdString();

    // The list is now new, mic input, usb input, so this removes the chosen source. One message is
    // shown, two devices remain, none is chosen and the lines are cleared.
    m_backend->list.removeAt(1);
    changed();
    EXPECT_EQ(shownTexts(), QStringList{LoadMessage(1, 146)});
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->currentIndex(), -1);
    EXPECT_EQ(lines->count(), 0);
}

TEST_F(FrmRecTest, BrowsingOffersMp3AndWavInTheExportFolder)
{
    auto* file = control<QLineEdit>("txtFile");
    file->setText(QStringLiteral("kept"));
    // m_dialogs.fileNames is still empty, so this dialog counts as cancelled and the text is kept.
    control<QPushButton>("cmdBrowse")->click(); // cancelled
    EXPECT_EQ(file->text(), "kept");
    m_dialogs.fileNames = {path(QStringLiteral("new.mp3"))};
    control<QPushButton>("cmdBrowse")->click();
    EXPECT_EQ(file->text(), path(QStringLiteral("new.mp3")));
    // Each click logs the dialog's title, start path and filter. The path is Untitled in the
    // export folder, and the filter is the pipe-separated mp3/wav list passed through qtFilter.
    ASSERT_EQ(m_dialogs.fileDialogs.size(), 2);
    EXPECT_EQ(m_dialogs.fileDialogs[1],
              (QStringList{LoadMessage(1, 29), QDir(m_dir.path()).filePath("Untitled"),
                           Module1::qtFilter(QStringLiteral("(*.mp3)|*.mp3|(*.wav)|*.wav"))}));
}

// While lame runs the window shows its progress, keeps Record/Stop disabled and waits with a
// close until the MP3 is made.
TEST_F(FrmRecTest, StoppingAnMp3RecordingShowsTheConversionAndClosingWaitsForIt)
{
    if (!haveLame())
        GTEST_SKIP() << "needs lame";
    m_window->show();
    chooseDevice(0);
    control<QLineEdit>("txtFile")->setText(path(QStringLiteral("song.mp3")));
    clickRecord();
    // Twenty blocks of one continuous tone; the last argument advances one block per call.
    for (int i = 0; i < 20; ++i)
        feed(*m_backend, stereoTone(kBufferFrames, 440, 12000, i * kBufferFrames));

    int reports = 0;
    // Connected after recording starts, so the lambda runs only for the conversion reports, inside
    // the second clickRecord.
    QObject::connect(&m_window->session(), &RecorderSession::progressShown,
                     [&](int percent, const QString& label) {
                         ++reports;
                         EXPECT_TRUE(control("Shape2")->isVisible());
                         EXPECT_TRUE(control("Shape1")->isVisible());
                         EXPECT_EQ(control<QLabel>("Label3")->text(), label);
                         // The bar's width is percent of the frame's inner width, frame width
                         // minus 2: at 50 percent of a 202-wide frame it is 100.
                         EXPECT_EQ(control("Shape1")->width(),
                                   percent * (control("Shape2")->width() - 2) / 100);
                         EXPECT_FALSE(control("cmdDo")->isEnabled());
                         EXPECT_EQ(control<QToolButton>("cmdDo")->text(), LoadMessage(1, 36));
                         // A close asked for during the conversion is not carried out yet; the
                         // window must stay visible.
                         m_window->close();
                         EXPECT_TRUE(m_window->isVisible()) << "the MP3 is made first";
                     });
    clickRecord();
    EXPECT_GT(reports, 0);
    EXPECT_EQ(shownTexts(), QStringList{LoadMessage(1, 37)});
    EXPECT_TRUE(readAll(path(QStringLiteral("song.mp3"))).size() > 1000);
    // Only the MP3 is left in the folder; no other file from the recording remains.
    EXPECT_EQ(folderSnapshot(m_dir.path()).keys(), QStringList{QStringLiteral("song.mp3")});
    for (const char* hidden : {"Shape1", "Shape2", "Label3"})
        EXPECT_FALSE(control(hidden)->isVisible()) << hidden;
    // The close requested during the conversion happens once the pending events run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->isVisible()) << "the close asked for during the conversion";
}

TEST_F(FrmRecTest, ClosingWhileRecordingToMp3MakesTheMp3BeforeTheWindowGoes)
{
    if (!haveLame())
        GTEST_SKIP() << "needs lame";
    m_window->show();
    // The second source this time, so recording is not tied to the first entry.
    chooseDevice(1);
    control<QLineEdit>("txtFile")->setText(path(QStringLiteral("closing.mp3")));
    clickRecord();
    feed(*m_backend, stereoTone(kBufferFrames, 440, 12000));
    // close itself finishes the MP3 and returns true, with one message and only the MP3 in the
    // folder.
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(shownTexts(), QStringList{LoadMessage(1, 37)});
    EXPECT_EQ(folderSnapshot(m_dir.path()).keys(), QStringList{QStringLiteral("closing.mp3")});
}

TEST(RecorderWindow, OpeningAgainBringsTheOpenWindowToTheFront)
{
    RememberedFolders folders;
    QWidget owner;
    // A null second argument makes a new window; passing the open one back gives that same window
    // again.
    QPointer<QWidget> first = showRecorderWindow(&owner, nullptr, folders);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), "frmRec");
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    first->showMinimized();
    // Opening again returns the existing window and restores it from minimized.
    EXPECT_EQ(showRecorderWindow(&owner, first, folders), first.data());
    EXPECT_FALSE(first->isMinimized());
    // Closing it ends it; the next opening makes a new one.
    first->close();
    // Closing schedules deletion; flushing DeferredDelete events destroys the window, and the
    // QPointer goes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
}

} // namespace
