#include "app/form1.h"
#include "app/mainreadingview.h"
#include "app/textarea.h"
#include "speech/readingcontroller.h"
#include "support/fakereading.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

const QString kMarkup = QStringLiteral("<pitch middle='0'/>");

// Reading a book in the main window's text area, with a voice that records what it is given.
class BookReading : public ::testing::Test
{
protected:
    BookReading()
    {
        // Short lines, then one paragraph of numbered sentences long enough for several
        // readings from the cursor, then a last line without a line break after it.
        book = QStringLiteral("A Book\r\n\r\nFirst line.\r\n");
        for (int i = 0; book.size() < 300000; ++i) {
            const QString sentence = i % 3 == 0
                                         ? QStringLiteral("Sentence number %1 is here.").arg(i)
                                         : QStringLiteral("第%1句话在这里。").arg(i);
            sentences.append({int(book.size()), sentence});
            book += sentence + (i % 3 == 0 ? QStringLiteral(" ") : QString());
        }
        book += QStringLiteral("\r\n");
        sentences.append({int(book.size()), QStringLiteral("The end.")});
        book += sentences.last().second;
        area().setText(book);
    }

    TextArea& area()
    {
        return window.textArea();
    }
    // The voice reports sentence i of the book as heard.
    void hear(int i)
    {
        const auto& [at, sentence] = sentences.at(i);
        reading.onSentence(1, 0, int(kMarkup.size()) + at - reading.readStart(),
                           int(sentence.size()));
    }
    // The key-up after a command records the cursor as the next range.
    void keyUp()
    {
        reading.setReadRange(area().selectionStart(), area().selectionLength());
    }

    test::RecordingDialogs dialogs;
    Form1 window;
    MainReadingView view{window};
    test::FakeReadingVoice voice;
    ReadingController reading{voice, view};
    QString book;
    QList<QPair<int, QString>> sentences; // place in the book, text
};

} // namespace

TEST_F(BookReading, StopAndResumeInTheMiddleAfterEditsDuringTheReading)
{
    ASSERT_FALSE(area().softBreakBlocks().empty());
    const int first = int(sentences.size()) / 2;
    area().setSelection(sentences[first].first, 0);
    keyUp();
    reading.Start();
    EXPECT_EQ(reading.readRange(), QStringLiteral("%1|120000").arg(sentences[first].first));
    ASSERT_EQ(voice.spoken.size(), 1);
    EXPECT_EQ(voice.spoken[0].text, kMarkup + book.mid(sentences[first].first, 120000));

    hear(first);
    EXPECT_EQ(area().selectedText(), sentences[first].second);

    // Edits that change the blocks but not the text before the reading position, and edits after
    // it, leave the highlight on the sentence heard.
    const QTextBlock softBlock = area().document()->findBlockByNumber(area().softBreakBlocks()[0]);
    QTextCursor cursor(area().document());
    cursor.setPosition(softBlock.position());
    cursor.deletePreviousChar(); // the soft break: two blocks become one
    cursor.setPosition(area().toDocumentPosition(2));
    cursor.insertText(QStringLiteral("\n"));
    cursor.deletePreviousChar();
    cursor.setPosition(area().toDocumentPosition(int(book.size()) - 3));
    cursor.insertText(QStringLiteral("\nAdded after the reading."));
    EXPECT_EQ(area().text().left(int(book.size()) - 3), book.left(int(book.size()) - 3));
    for (int i = first + 1; i < first + 4; ++i) {
        hear(i);
        EXPECT_EQ(area().selectedText(), sentences[i].second) << i;
    }

    // Stop puts the cursor at the start of the sentence heard; Start reads on from there.
    const int heard = first + 3;
    reading.Stop();
    EXPECT_EQ(area().selectionStart(), sentences[heard].first);
    EXPECT_EQ(area().selectionLength(), 0);
    keyUp();
    reading.Start();
    ASSERT_EQ(voice.spoken.size(), 3);
    EXPECT_TRUE(voice.spoken[2].text.startsWith(kMarkup + sentences[heard].second));
    hear(heard + 1);
    EXPECT_EQ(area().selectedText(), sentences[heard + 1].second);
}

TEST_F(BookReading, TheLastSentenceIsReadHighlightedAndResumed)
{
    const int last = int(sentences.size()) - 1;
    for (const int i : {last - 1, last}) {
        SCOPED_TRACE(i);
        reading.Stop();
        area().setSelection(sentences[i].first, 0);
        keyUp();
        reading.Start();
        EXPECT_EQ(voice.spoken.last().text, kMarkup + book.mid(sentences[i].first));
        hear(i);
        EXPECT_EQ(area().selectedText(), sentences[i].second);
        reading.Stop();
        EXPECT_EQ(area().selectionStart(), sentences[i].first);
    }
    // The cursor at the very end reads from the start again.
    area().setSelection(int(book.size()), 0);
    keyUp();
    reading.Start();
    EXPECT_EQ(voice.spoken.last().text, kMarkup + book.left(120000));
}
