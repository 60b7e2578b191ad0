#include "app/form1.h"
#include "app/mainprogram.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "startedprogram.h"
#include "support/exportfakes.h"
#include "support/fakesystemshutdown.h"
#include "support/fakevoicelist.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

class ExportInMainWindow : public ::testing::Test
{
protected:
    QTemporaryDir m_folder;
};

// Calls action on each event of one kind that a widget receives.
class EventWatch : public QObject
{
public:
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> action)
        : m_type(type), m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_action();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};

} // namespace

TEST_F(ExportInMainWindow, ButtonAndHotkeyAskForTheTarget)
{
    test::StartedProgram started;
    ASSERT_TRUE(started.start());
    Form1& window = started.window();
    QPlainTextEdit* text = &started.text();
    text->setPlainText(QStringLiteral("Some text."));

    const std::function<void()> triggers[] = {
        [&] { QTest::keyClick(text, Qt::Key_F6, Qt::ControlModifier); },
        [&] {
            QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("Image14")),
                              Qt::LeftButton);
        },
    };
    for (const auto& trigger : triggers) {
        started.dialogs.fileDialogs.clear();
        trigger(); // the file dialog is cancelled
        ASSERT_EQ(started.dialogs.fileDialogs.size(), 1);
        EXPECT_EQ(started.dialogs.fileDialogs[0][0], LoadMessage(languageIndex, 14));
    }
    // An empty text is refused before any dialog.
    text->clear();
    QTest::keyClick(text, Qt::Key_F6, Qt::ControlModifier);
    ASSERT_EQ(started.dialogs.shown.size(), 1);
    EXPECT_EQ(started.dialogs.shown[0].text, LoadMessage(languageIndex, 12));
}

// Closing the window while an export speaks: the export ends at the next piece with a valid
// file, nothing is shown, the computer stays on, and the window closes once it is over.
TEST_F(ExportInMainWindow, CloseRequestDuringAnExportStopsItAndCloses)
{
    test::StartedProgram started("en_US.UTF-8", -1); // the installed voices
    ASSERT_TRUE(started.start());
    Form1& window = started.window();
    QPlainTextEdit* text = &started.text();
    QString long_;
    for (int i = 0; i < 200; ++i)
        long_ += QStringLiteral("This is sentence number %1 of a long text. ").arg(i);
    text->setPlainText(long_);
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);

    const QString wav = m_folder.filePath(QStringLiteral("talk.wav"));
    started.dialogs.fileNames.append(wav);
    // The options dialog: shut down when done, OK.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("chk_ShutDown"))->setChecked(true);
        dialog->findChild<QAbstractButton*>(QStringLiteral("cmd_OK"))->click();
    });
    // Once a few percent are done, the window manager asks the window to close.
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label3"));
    auto* frame = window.findChild<QWidget*>(QStringLiteral("Shape2"));
    bool closeAsked = false;
    QStringList labelsOutsideTheFrame;
    EventWatch watch(label, QEvent::Move, [&] {
        if (!frame->geometry().contains(label->geometry()))
            labelsOutsideTheFrame.append(label->text());
        if (!closeAsked && label->text().endsWith(QStringLiteral("% [wav]")) &&
            label->text().section(u'%', 0, 0).toInt() >= 5) {
            closeAsked = true;
            EXPECT_TRUE(LongOperation::isRunning());
            window.close();
        }
    });
    QTest::keyClick(text, Qt::Key_F6, Qt::ControlModifier);

    ASSERT_TRUE(closeAsked);
    // Also a short bar's percentage stays on the display, where it can be read.
    EXPECT_TRUE(labelsOutsideTheFrame.isEmpty()) << labelsOutsideTheFrame.join(' ').toStdString();
    EXPECT_TRUE(window.isVisible()); // not while the export still ran
    for (int turn = 0; turn < 10 && window.isVisible(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(started.dialogs.shown.isEmpty())
        << started.dialogs.shown.value(0).text.toStdString();
    EXPECT_EQ(started.shutdown.requests, 0);
    const test::WaveSizes sizes = test::readWaveSizes(wav);
    EXPECT_GT(sizes.dataSize, 0u);
    EXPECT_EQ(sizes.fileSize, 44 + qint64(sizes.dataSize));
    EXPECT_EQ(qint64(sizes.riffSize), sizes.fileSize - 8);
    // The export's sentences did not move the selection.
    EXPECT_EQ(text->textCursor().selectionStart(), 5);
    EXPECT_EQ(text->textCursor().selectionEnd(), 12);
}
