/*
 * Drives PillarNotes against a test NotesHost that records what the notes do to the window. Notes
 * are made from the clipboard with createNote and stack down a pillar. They are refused with a
 * message when empty, duplicated or too many. A left click shows a note in the text area, and a
 * left double-click removes it. The host passes each text-area change back to the notes, so a
 * shown note follows edits.
 */
#include "core/messages.h"
#include "documents/notes/pillarnotes.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

// The main window's side of the notes, with the design places at 96 dots per inch.
class Host : public NotesHost
{
public:
    // The frame is shown so that notes placed on it can be visible; the 8 by 8 marker starts
    // hidden until a note is shown.
    Host()
    {
        frame.resize(939, 719);
        markerWidget = new QWidget(&frame);
        markerWidget->resize(8, 8);
        markerWidget->hide();
        frame.show();
    }
    QWidget* window() override
    {
        return &frame;
    }
    QRect firstNotePlace(Pillar pillar) const override
    {
        // Both pillars start at y 115 with a 74 by 45 place, and later notes go below the first.
        return pillar == Pillar::Left ? QRect(10, 115, 74, 45) : QRect(854, 115, 74, 45);
    }
    int startButtonMiddle() const override
    {
        return 639;
    }
    QWidget* marker() override
    {
        return markerWidget;
    }
    QString textAreaText() const override
    {
        return text;
    }
    void setTextAreaText(const QString& value) override
    {
        text = value;
        // notes is set only after construction, so earlier changes reach nothing. After that, each
        // text change is passed back as a text area would pass it.
        if (notes)
            notes->textAreaChanged();
    }
    void focusTextArea() override {}
    void recordReadRangeAndCancelReading() override
    {
        // Counts the calls so a test can check that showing a note cancels reading exactly once.
        ++cancels;
    }

    QWidget frame;
    QWidget* markerWidget;
    QString text;
    PillarNotes* notes = nullptr;
    int cancels = 0;
};

// Members are built in declaration order, so host exists before notes, which takes it by
// reference. The constructor body then links host back to notes.
class NotesTest : public ::testing::Test
{
protected:
    NotesTest()
    {
        host.notes = &notes;
    }
    // createNote takes its text from the clipboard, so the text is put there first.
    void paste(Pillar pillar, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        notes.createNote(pillar);
    }
    QStringList texts(Pillar pillar) const
    {
        QStringList result;
        for (const NoteLabel* note : notes.notes(pillar))
            result.append(note->noteText());
        return result;
    }

    test::RecordingDialogs dialogs;
    Host host;
    PillarNotes notes{host};
};

} // namespace

TEST_F(NotesTest, NotesStackDownAPillarAndReuseFreedPlaces)
{
    paste(Pillar::Left, QStringLiteral("one"));
    paste(Pillar::Left, QStringLiteral("two"));
    paste(Pillar::Left, QStringLiteral("three"));
    const auto left = notes.notes(Pillar::Left);
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0]->geometry(), host.firstNotePlace(Pillar::Left));
    // The second note sits 1.1 note heights below the first: 115 + 49.5 = 164.5, which qRound
    // makes 165.
    EXPECT_EQ(left[1]->y(), qRound(115 + 1.1 * 45));
    EXPECT_TRUE(left[1]->isVisible());
    EXPECT_EQ(left[1]->toolTip(), left[0]->toolTip());

    // A removed note is hidden and its place is filled by the next paste, so the texts read one,
    // four, three.
    notes.removeNote(Pillar::Left, 1);
    EXPECT_FALSE(left[1]->isVisible());
    paste(Pillar::Left, QStringLiteral("four"));
    EXPECT_EQ(texts(Pillar::Left), (QStringList{"one", "four", "three"}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(NotesTest, EmptyDuplicateAndFullPillarsAreRefused)
{
    // Messages come from language 1's table. An empty clipboard and a picture each give message 5.
    languageIndex = 1;
    QGuiApplication::clipboard()->clear();
    notes.createNote(Pillar::Left);
    auto* picture = new QMimeData;
    picture->setImageData(QImage(2, 2, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    notes.createNote(Pillar::Right);

    paste(Pillar::Left, QStringLiteral("word"));
    // The same text on the other pillar counts as a duplicate too, giving message 6.
    paste(Pillar::Right, QStringLiteral("word"));
    for (int index = 1; index < 10; ++index)
        paste(Pillar::Left, QStringLiteral("note %1").arg(index));
    EXPECT_EQ(notes.notes(Pillar::Left).size(), 10);
    // Left already holds word plus nine more, ten in all, so an eleventh gives message 7 while the
    // right pillar still takes a note.
    paste(Pillar::Left, QStringLiteral("eleventh"));
    paste(Pillar::Right, QStringLiteral("still room"));

    QStringList shown;
    for (const auto& message : dialogs.shown)
        shown.append(message.text);
    EXPECT_EQ(shown, (QStringList{LoadMessage(1, 5), LoadMessage(1, 5), LoadMessage(1, 6),
                                  LoadMessage(1, 7)}));
    EXPECT_EQ(texts(Pillar::Right), QStringList{"still room"});
}

TEST_F(NotesTest, ShownNotesFollowEditsUntilUnlinked)
{
    paste(Pillar::Right, QStringLiteral("first"));
    paste(Pillar::Right, QStringLiteral("second"));
    // A left click shows the note's text in the text area, sets the link, cancels reading once and
    // puts the marker to the note's left.
    QTest::mouseClick(notes.notes(Pillar::Right)[1], Qt::LeftButton);
    EXPECT_EQ(notes.noteLink(), QStringLiteral("LB2-1"));
    EXPECT_EQ(host.text, QStringLiteral("second"));
    EXPECT_EQ(host.cancels, 1);
    EXPECT_TRUE(host.markerWidget->isVisible());
    EXPECT_LT(host.markerWidget->x(), notes.notes(Pillar::Right)[1]->x());

    // While the note is linked, an edit in the text area rewrites it.
    host.setTextAreaText(QStringLiteral("second, edited"));
    EXPECT_EQ(texts(Pillar::Right), (QStringList{"first", "second, edited"}));

    // Removing another note empties the text area but no other note.
    QTest::mouseDClick(notes.notes(Pillar::Right)[0], Qt::LeftButton);
    EXPECT_EQ(host.text, QString());
    EXPECT_EQ(texts(Pillar::Right), (QStringList{"", "second, edited"}));
    EXPECT_TRUE(notes.noteLink().isEmpty());
    EXPECT_FALSE(host.markerWidget->isVisible());
    // With the link gone, typing no longer reaches any note.
    host.setTextAreaText(QStringLiteral("typed later"));
    EXPECT_EQ(texts(Pillar::Right), (QStringList{"", "second, edited"}));
}

TEST_F(NotesTest, NotesArePlainTextWithTheTextAreasLineBreaksAndTakeOnlyTheLeftButton)
{
    languageIndex = 1;
    // Markup is kept as literal text, not rendered.
    paste(Pillar::Left, QStringLiteral("<h1>BIG</h1> If a < b and b > c"));
    NoteLabel* markup = notes.notes(Pillar::Left)[0];
    EXPECT_EQ(markup->textFormat(), Qt::PlainText);
    EXPECT_EQ(markup->text(), QStringLiteral("<h1>BIG</h1> If a < b and b > c"));

    // A note shown in the text area comes back with its CR LF; the same paste is still known.
    paste(Pillar::Left, QStringLiteral("one\ntwo\rthree"));
    // Both a lone LF and a lone CR become CR LF.
    EXPECT_EQ(texts(Pillar::Left)[1], QStringLiteral("one\r\ntwo\r\nthree"));
    QTest::mouseClick(notes.notes(Pillar::Left)[1], Qt::LeftButton);
    // The text area hands the note back with the same CR LF breaks. Pasting the LF form on the
    // other pillar still matches it as the same text.
    host.setTextAreaText(QStringLiteral("one\r\ntwo\r\nthree"));
    dialogs.shown.clear();
    paste(Pillar::Right, QStringLiteral("one\ntwo\rthree"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, LoadMessage(1, 6));

    // The right button neither shows nor removes a note.
    host.text.clear();
    // host.text was cleared first, so any text that a right click shows would show up in the check
    // below.
    QTest::mouseClick(markup, Qt::RightButton);
    QTest::mouseDClick(markup, Qt::RightButton);
    EXPECT_EQ(host.text, QString());
    EXPECT_EQ(texts(Pillar::Left)[0], QStringLiteral("<h1>BIG</h1> If a < b and b > c"));
}
