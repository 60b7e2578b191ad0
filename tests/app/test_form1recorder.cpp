/*
 * Drives the recorder window that the main window opens from its Image16 hotspot, and checks that
 * a recording under way is finished without any message when the main window closes or the process
 * gets SIGTERM. The helpers pick the test sound server's 440 Hz sine device, type a target and
 * press the record button. Each test then waits in a local event loop, bounded by a guard timer,
 * for recorded data or for the recorder window's destruction. The written file is checked through
 * its RIFF header: the data length at byte 42 must match the bytes after the 46-byte header.
 */
#include "app/form1.h"
#include "app/hotspot.h"
#include "app/mainprogram.h"
#include "core/messages.h"
#include "mp3/runencoder.h"
#include "platform/waveinrecorder.h"
#include "recorder/frmrec.h"
#include "startedprogram.h"
#include "support/fakevoicelist.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace korvo;

namespace {

// Recorder windows are found by object name among all descendants of the main window, so comparing
// this list shows whether a second window appeared.
QList<frmRec*> recorderWindows(Form1& window)
{
    return window.findChildren<frmRec*>(QStringLiteral("frmRec"));
}

// Record/Stop on the test server's 440 Hz source into target.
void startRecordingTheSine(frmRec& recorder, const QString& target)
{
    auto* devices = recorder.findChild<QComboBox*>(QStringLiteral("cboDev"));
    // findText gives -1 when the device is absent; the ASSERT then leaves only this helper, so
    // callers check isRecording() afterwards.
    const int sine = devices->findText(QStringLiteral("Sine source at 440 Hz"));
    ASSERT_GE(sine, 0);
    devices->setCurrentIndex(sine);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted by hand to make the recorder react as to a pick from the list.
    emit devices->activated(sine);
    recorder.findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(target);
    recorder.findChild<QToolButton*>(QStringLiteral("cmdDo"))->click();
}

// Closing the main window closes the recorder window; a recording that runs is finished without
// a message (nobody is there to answer it), an MP3 target converted.
void closeWhileRecording(const QString& target, const QStringList& left)
{
    test::StartedProgram started;
    Form1& window = started.window();
    ASSERT_TRUE(started.start());

    emit window.findChild<Hotspot*>(QStringLiteral("Image16"))->clicked();
    ASSERT_EQ(recorderWindows(window).size(), 1);
    // QPointer turns null once the window is deleted, which is how the test sees that the recorder
    // window went away.
    QPointer<frmRec> recorder = recorderWindows(window).first();
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_TRUE(recorder->isWindow());
    EXPECT_EQ(recorder->windowTitle(), LoadMessage(1, 92));
    // Ctrl+F8 brings the same window back.
    recorder->showMinimized();
    auto* text = window.findChild<QPlainTextEdit*>(QStringLiteral("RTB"));
    QTest::keyClick(text, Qt::Key_F8, Qt::ControlModifier);
    EXPECT_EQ(recorderWindows(window), QList<frmRec*>{recorder.data()});
    EXPECT_FALSE(recorder->isMinimized());

    startRecordingTheSine(*recorder, target);
    ASSERT_TRUE(recorder->session().isRecording());
    QEventLoop loop;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Queued, so quit arrives through the loop's own event processing; the first data block, or
    // the 20 second guard, ends the wait, so the close comes after recording has produced data.
    QObject::connect(&recorder->session().recorder(), &WaveInRecorder::GotData, &loop,
                     &QEventLoop::quit, Qt::QueuedConnection);
    guard.start(20000);
    loop.exec();

    window.close();
    // Deletions posted with deleteLater run only from the event loop; flushing them here lets the
    // QPointer show whether the window was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(recorder) << "the recorder window goes with the main window";
    EXPECT_TRUE(started.dialogs.shown.isEmpty());
    const QDir folder = QFileInfo(target).dir();
    // Exactly the listed files, hidden ones included, must remain: for an MP3 target only the MP3
    // file, with nothing else beside it.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), left);
    QFile file(folder.filePath(left.value(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 1000);
    // Only a WAV has a RIFF header; its data length field at byte 42 must count every byte after
    // the 46-byte header.
    if (bytes.startsWith("RIFF")) {
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 42), quint32(bytes.size() - 46));
    }
}

TEST(Form1Recorder, ClosingTheProgramFinishesTheRecording)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    QTemporaryDir folder;
    closeWhileRecording(folder.filePath(QStringLiteral("take.wav")), {QStringLiteral("take.wav")});
    // Without a lame program the MP3 case cannot be converted, so only the WAV case runs.
    if (findLameProgram().isEmpty())
        return;
    // A fresh folder keeps the first run's take.wav out of the second file listing.
    QTemporaryDir other;
    closeWhileRecording(other.filePath(QStringLiteral("take.mp3")), {QStringLiteral("take.mp3")});
}

// Logout or kill while recording: the WAV holds the recording up to the signal, with a
// header that says so.
TEST(Form1Recorder, SigtermFinishesTheRecordingUpToTheSignal)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    test::UserEnvironment user{"en_US.UTF-8"};
    test::RecordingDialogs dialogs;
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("take.wav"));
    test::FakeVoiceList voices(2);
    MainProgram program(&voices);
    ASSERT_TRUE(program.start());
    Form1& window = program.window();
    emit window.findChild<Hotspot*>(QStringLiteral("Image16"))->clicked();
    ASSERT_EQ(recorderWindows(window).size(), 1);
    QPointer<frmRec> recorder = recorderWindows(window).first();
    QElapsedTimer recording;
    startRecordingTheSine(*recorder, target);
    // The clock starts after the record button was pressed, so its reading at the signal is no
    // more than the recording's real length.
    recording.start();
    ASSERT_TRUE(recorder->session().isRecording());

    // Three seconds into the recording the session ends.
    double secondsAtSignal = 0;
    QEventLoop loop;
    // Runs inside loop.exec below; the process signals itself, and the loop ends when the recorder
    // window is destroyed or after the 30 second guard.
    QTimer::singleShot(3000, [&] {
        secondsAtSignal = double(recording.elapsed()) / 1000;
        ::kill(::getpid(), SIGTERM);
    });
    QObject::connect(recorder.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    loop.exec();
    EXPECT_FALSE(recorder) << "the recorder window goes with the program";
    EXPECT_TRUE(dialogs.shown.isEmpty());

    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GT(wav.size(), 46);
    // The RIFF size at byte 4 counts everything after the first 8 bytes; it and the data length
    // must both match the file as it was left at the signal.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 42), quint32(wav.size() - 46));
    // Data bytes over 44100 frames of 4 bytes each per second; for example 529200 data bytes give
    // 3.0 seconds, which must be at least secondsAtSignal less 0.1.
    const double seconds = double(wav.size() - 46) / (44100 * 4);
    // The sine source hands its sound over ahead of time: all of it up to the signal is there.
    EXPECT_GE(seconds, secondsAtSignal - 0.1) << "the recording up to the signal";
}

} // namespace
