/*
 * Drives the main window through MainProgram with real voices: reading aloud with repeat, the
 * Enter key in the voice list, and where focus goes after the voice list is used. Each test builds
 * its own MainProgram and must see startUp() succeed before it looks up controls by object name:
 * Combo1 for the voice list and RTB for the text. The fixture's RecordingDialogs collects every
 * dialog shown, so a test can check that none appeared.
 */
#include "app/form1.h"
#include "app/mainprogram.h"
#include "speech/readingcontroller.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvo;

// Real espeak-ng voices and the test sound server (or the silent output without one).
class ReadingAloud : public ::testing::Test
{
protected:
    test::UserEnvironment m_user{"en_US.UTF-8"};
    test::RecordingDialogs m_dialogs;
};

TEST_F(ReadingAloud, TheSelectionFollowsTheSentencesAndARepeatStartsAgain)
{
    MainProgram program;
    Form1& window = program.window();
    ASSERT_TRUE(program.startUp());
    window.show();
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    // Under the en_US locale, the voice chosen at start-up is expected to be an English one.
    EXPECT_TRUE(combo->currentText().startsWith(QStringLiteral("EN_")));
    auto* text = window.findChild<QPlainTextEdit*>(QStringLiteral("RTB"));
    text->setPlainText(QStringLiteral("One two.\nThree four!\nFive."));

    // Record each selection the reading makes, and the time of each repetition's start.
    QStringList selections;
    // Only non-empty selections are kept, so clearing the selection between sentences adds no
    // entries.
    QObject::connect(text, &QPlainTextEdit::selectionChanged, [&] {
        const QString selected = text->textCursor().selectedText();
        if (!selected.isEmpty())
            selections.append(selected);
    });
    ReadingController& reading = program.reading();
    // The repeat timer's timeout marks the end of the pause, when the next repetition begins.
    QSignalSpy ends(&reading.repeatTimer(), &QTimer::timeout);

    QTest::keyClick(text, Qt::Key_F3, Qt::ControlModifier); // repeat, pause 0 = one second
    // The first reading, its pause and the start of the second.
    ASSERT_TRUE(ends.wait(20000));
    EXPECT_EQ(selections, (QStringList{"One two.", "Three four!", "Five."}));
    QSignalSpy moves(text, &QPlainTextEdit::selectionChanged);
    // The fourth selection, the first of the second reading, may come after the timeout; each wait
    // allows up to ten seconds for another selection change.
    while (selections.size() < 4 && moves.wait(10000)) {
    }
    ASSERT_GE(selections.size(), 4);
    EXPECT_EQ(selections.at(3), QStringLiteral("One two."));

    // Ctrl+F2 stops the reading, and it must also leave repeat mode and stop the timer so that no
    // further repetition begins.
    QTest::keyClick(text, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_FALSE(reading.repeatMode());
    EXPECT_FALSE(reading.repeatTimer().isActive());
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(ReadingAloud, EnterInTheVoiceListMovesToTheNextVoiceAndWraps)
{
    MainProgram program;
    Form1& window = program.window();
    ASSERT_TRUE(program.startUp());
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    ASSERT_GT(combo->count(), 1);
    // From the second-to-last voice, two presses of Enter go to the last voice and then wrap to
    // the first.
    combo->setCurrentIndex(combo->count() - 2);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(combo->currentIndex(), combo->count() - 1);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(ReadingAloud, TheHotkeysWorkAgainAfterEveryUseOfTheVoiceList)
{
    MainProgram program;
    Form1& window = program.window();
    ASSERT_TRUE(program.startUp());
    window.show();
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    auto* text = window.findChild<QWidget*>(QStringLiteral("RTB"));
    // A second pass delivers events that were posted while the first pass was being handled.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };

    // Opened and closed with Escape.
    combo->setFocus();
    combo->showPopup();
    combo->hidePopup();
    settle();
    // Closing the popup hands focus back to the text, so the Ctrl hotkeys reach it again.
    EXPECT_EQ(window.focusWidget(), text);

    // The same voice picked again: nothing changes but the focus.
    combo->setFocus();
    // Emitting activated with the current index stands for the user choosing the voice that is
    // already selected.
    emit combo->activated(combo->currentIndex());
    settle();
    EXPECT_EQ(window.focusWidget(), text);
}
