/*
 * Drives the main window, the trainer and the skin renderer through gtest. Each MainWindowTest
 * case starts a fresh StartedProgram with a fake voice list of the given size and with NoBrowser,
 * which records the addresses it is asked for and reports failure. The cases send keys and mouse
 * events with QTest and then inspect the fake voice, the recorded dialogs and widgets found by
 * object name. The SkinShape and SkinCache tests work on SvgPicture alone, and SkinCache points
 * XDG_CACHE_HOME at a temporary folder for its run.
 */
#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/startupvoices.h"
#include "app/svgpicture.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/notes/pillarnotes.h"
#include "platform/officesession.h"
#include "platform/webbrowser.h"
#include "speech/readingcontroller.h"
#include "startedprogram.h"
#include "support/fakevoicelist.h"
#include "support/officetest.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"
#include "support/userenvironment.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Records every address and returns false, which the program reports as a failed browser in
// EmptyVoiceListAndMissingBrowserAreReported.
class NoBrowser : public WebBrowser
{
public:
    bool open(const QString& address) override
    {
        opened.append(address);
        return false;
    }
    QStringList opened;
};

class MainWindowTest : public ::testing::Test
{
protected:
    // The raw pointers point into m_started and stay valid while it lives. text() is looked up
    // before start(), so it depends on the window and its RTB already existing once MainProgram is
    // built.
    Form1* start(int voices)
    {
        m_started = std::make_unique<test::StartedProgram>("en_US.UTF-8", voices, -1, &m_browser);
        m_program = m_started->program.get();
        m_voices = m_started->voices.get();
        m_text = &m_started->text();
        EXPECT_TRUE(m_started->start());
        return &m_started->window();
    }
    // Gives null for an unknown name, and callers dereference the result directly.
    QWidget* control(Form1& window, const char* name)
    {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    }

    // Declared before m_started, so it is destroyed after the program that holds its address.
    NoBrowser m_browser;
    std::unique_ptr<test::StartedProgram> m_started;
    MainProgram* m_program = nullptr;
    test::FakeVoiceList* m_voices = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace

TEST_F(MainWindowTest, HotkeysOnTheTextArea)
{
    // Four fake voices, so entries 0 to 3 exist for the digit hotkeys below.
    auto window = start(4);
    m_text->setPlainText(QStringLiteral("Hello world. Second."));
    auto& voice = m_voices->voice;

    QTest::keyClick(m_text, Qt::Key_F1); // F1 alone: nothing
    // Ctrl+Shift+F1 is not treated as Ctrl+F1, so nothing is spoken.
    QTest::keyClick(m_text, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(voice.spoken.isEmpty());

    QTest::keyClick(m_text, Qt::Key_F1, Qt::ControlModifier);
    ASSERT_EQ(voice.spoken.size(), 1);
    // The text reaches the voice behind the pitch tag for the current pitch, which is 0 at start.
    EXPECT_EQ(voice.spoken[0].text, QStringLiteral("<pitch middle='0'/>Hello world. Second."));
    EXPECT_TRUE(control(*window, "Line1")->isVisible());
    EXPECT_FALSE(control(*window, "Image6")->isEnabled());
    // While reading, Line1 is shown at Image6's x and Image6 is disabled.
    EXPECT_EQ(control(*window, "Line1")->x(), control(*window, "Image6")->x());

    QTest::keyClick(m_text, Qt::Key_F2, Qt::ControlModifier);
    // Ctrl+F2 leaves flags 2 on the last spoken call and enables Image6 again.
    EXPECT_EQ(voice.spoken.last().flags, 2);
    EXPECT_TRUE(control(*window, "Image6")->isEnabled());
    QTest::keyClick(m_text, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_TRUE(m_program->reading().repeatMode());

    // Ctrl with a digit picks a voice: past the list's end, the last one.
    const std::pair<Qt::Key, int> digits[] = {
        {Qt::Key_2, 2}, {Qt::Key_7, 3}, {Qt::Key_0, 0}, {Qt::Key_3, 3}, {Qt::Key_1, 1}};
    // 7 is past the four entries, so the last entry, 3, is picked; 0 picks the first.
    for (const auto& [key, entry] : digits) {
        QTest::keyClick(m_text, key, Qt::ControlModifier);
        EXPECT_EQ(m_voices->selectedEntry(), entry) << key;
    }
    // A keypad digit counts as well, and 5 is past the end, so it also gives entry 3.
    QTest::keyClick(m_text, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(m_voices->selectedEntry(), 3);

    QTest::keyClick(m_text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_text->textCursor().selectedText(), m_text->toPlainText());
    // None of these hotkeys shows a dialog.
    EXPECT_TRUE(m_started->dialogs.shown.isEmpty());
}

TEST_F(MainWindowTest, SpeedAndVolumeSteps)
{
    auto window = start(1);
    auto& voice = m_voices->voice;
    const double speedLeft = window->twips(QStringLiteral("Image19")).left();

    QTest::keyClick(m_text, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(voice.rate, 1);
    // A rate step pauses the voice, sets the rate and resumes, in that order, and moves the speed
    // thumb right.
    EXPECT_EQ(voice.controls, (QStringList{"Pause", "Rate 1", "Resume"}));
    EXPECT_GT(window->twips(QStringLiteral("Image19")).left(), speedLeft);

    voice.rate = -10;
    voice.controls.clear();
    const double before = window->twips(QStringLiteral("Image19")).left();
    // At the lowest rate, -10, Alt+Left sends no control and moves no thumb.
    QTest::keyClick(m_text, Qt::Key_Left, Qt::AltModifier); // at -10: nothing at all
    EXPECT_TRUE(voice.controls.isEmpty());
    EXPECT_EQ(window->twips(QStringLiteral("Image19")).left(), before);

    // Volume 95: unchanged, but the thumb still steps (or stays at the right end).
    voice.volume = 95;
    const QRectF volumeThumb = window->twips(QStringLiteral("Image17"));
    // At 95, Alt+Up leaves the volume unchanged, and Alt+Down then lowers it by 10 to 85.
    QTest::keyClick(m_text, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(voice.volume, 95);
    QTest::keyClick(m_text, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(voice.volume, 85);
    EXPECT_LE(window->twips(QStringLiteral("Image17")).left(), volumeThumb.left());
}

TEST_F(MainWindowTest, DraggingThumbsSetsTheirValues)
{
    auto window = start(1);
    auto& voice = m_voices->voice;
    QWidget* speed = control(*window, "Image19");
    QWidget* volume = control(*window, "Image17");
    QWidget* pitch = control(*window, "Image21");
    QWidget* label = control(*window, "LB_Value");

    QTest::mousePress(speed, Qt::LeftButton, {}, QPoint(2, 2));
    // A drag far to the right clamps the rate at 10. LB_Value shows the number only while the
    // button is held.
    QTest::mouseMove(speed, QPoint(2000, 2));
    EXPECT_EQ(voice.rate, 10);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(label)->text(), QStringLiteral("10"));
    QTest::mouseRelease(speed, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(label->isVisible());

    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(2, 2));
    // A drag far to the left takes the volume down to 0.
    QTest::mouseMove(volume, QPoint(-3000, 2));
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(voice.volume, 0);

    // Pitch reaches the voice only with the next reading.
    QTest::mousePress(pitch, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(pitch, QPoint(-3000, 2));
    QTest::mouseRelease(pitch, Qt::LeftButton, {}, QPoint(2, 2));
    // A drag far to the left clamps the pitch at -10, and the voice has spoken nothing yet.
    EXPECT_EQ(m_program->reading().pitchValue(), -10);
    EXPECT_TRUE(voice.spoken.isEmpty());
    m_text->setPlainText(QStringLiteral("Hi."));
    QTest::keyClick(m_text, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(voice.spoken.last().text.startsWith(QStringLiteral("<pitch middle='-10'/>")));
}

TEST_F(MainWindowTest, EmptyVoiceListAndMissingBrowserAreReported)
{
    start(1);
    // The fake list is emptied after start, so Ctrl+0 fails with exactly one dialog.
    m_voices->count = 0;
    QTest::keyClick(m_text, Qt::Key_0, Qt::ControlModifier);
    ASSERT_EQ(m_started->dialogs.shown.size(), 1);
    EXPECT_EQ(m_started->dialogs.shown[0].text, QStringLiteral("Invalid property value"));

    m_program->openVoicesPage();
    EXPECT_EQ(m_browser.opened, QStringList{MainProgram::voicesPageAddress()});
    ASSERT_EQ(m_started->dialogs.shown.size(), 2);
    // The browser's false result gives a second dialog: two table messages joined by CRLF.
    EXPECT_EQ(m_started->dialogs.shown[1].text,
              LoadMessage(1, 3) + QStringLiteral("\r\n") + LoadMessage(1, 4));
}

TEST_F(MainWindowTest, ClipboardWithoutTextIsNotPastedAndRightClickClearsIt)
{
    start(1);
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    m_text->setPlainText(QStringLiteral("abc"));
    // Ctrl+V with only an image on the clipboard leaves both the text and the clipboard as they
    // were.
    QTest::keyClick(m_text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_text->toPlainText(), QStringLiteral("abc"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());

    // A right click on the viewport clears the clipboard; either null data or data without an
    // image passes.
    QTest::mouseClick(m_text->viewport(), Qt::RightButton);
    const QMimeData* left = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!left || !left->hasImage());
}

TEST_F(MainWindowTest, SelectionByKeysBecomesTheReadRange)
{
    start(1);
    m_text->setPlainText(QStringLiteral("one two three"));
    QTextCursor cursor = m_text->textCursor();
    cursor.setPosition(4);
    m_text->setTextCursor(cursor);
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(m_text, Qt::Key_Right, Qt::ShiftModifier);
    // Three Shift+Right steps from position 4 select "two". readRange is start|length, here 4|3,
    // and Ctrl+F1 then reads only that range.
    EXPECT_EQ(m_program->readRange(), QStringLiteral("4|3"));
    QTest::keyClick(m_text, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(m_voices->voice.spoken.last().text, QStringLiteral("<pitch middle='0'/>two"));
}

TEST_F(MainWindowTest, ShapeFollowsTheSkinOutline)
{
    auto window = start(1);
    for (Form1::Skin skin : {Form1::Skin::Blue, Form1::Skin::Pink, Form1::Skin::Green}) {
        window->setSkin(skin);
        const QRegion shape = window->windowShape();
        // For each skin, both corners fall outside the window shape, while the centres of RTB and
        // Image6 fall inside it.
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_FALSE(shape.contains(QPoint(window->width() - 1, window->height() - 1)));
        EXPECT_TRUE(shape.contains(control(*window, "RTB")->geometry().center()));
        EXPECT_TRUE(shape.contains(control(*window, "Image6")->geometry().center()));
    }
}

TEST_F(MainWindowTest, LayoutPutsTheVoiceListOnItsRule)
{
    auto window = start(1);
    const QRectF rule = window->twips(QStringLiteral("LB_Rule"));
    const QRectF list = window->twips(QStringLiteral("Combo1"));
    // Combo1 sits at LB_Rule's top-left, both in design twips and in widget pixels.
    EXPECT_EQ(list.topLeft(), rule.topLeft());
    EXPECT_EQ(control(*window, "Combo1")->pos(), control(*window, "LB_Rule")->pos());
    // The window keeps the design's proportions of its controls.
    const QRectF text = window->twips(QStringLiteral("RTB"));
    EXPECT_LT(text.right(), window->windowTwips().width());
    EXPECT_LT(text.bottom(), window->windowTwips().height());
}

TEST_F(MainWindowTest, NotesFromTheClipboardHangOnThePillars)
{
    auto window = start(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("serendipity"));
    // Ctrl+[ and a click on Image10 each hang the clipboard text as a note; each pillar then has a
    // visible first note.
    QTest::keyClick(m_text, Qt::Key_BracketLeft, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("今天的单词"));
    QTest::mouseClick(control(*window, "Image10"), Qt::LeftButton);

    const auto left = m_program->notes().notes(Pillar::Left);
    const auto right = m_program->notes().notes(Pillar::Right);
    ASSERT_TRUE(left[0]->isVisible());
    ASSERT_TRUE(right[0]->isVisible());
    EXPECT_LT(left[0]->x(), control(*window, "RTB")->x());
    EXPECT_GT(right[0]->x(), control(*window, "RTB")->geometry().right());
    EXPECT_EQ(left[0]->toolTip(), LoadMessage(1, 41));

    // A click on a note loads its text into RTB and shows Shape3. Typing then edits the note, so
    // "!" at the start gives "!今天的单词".
    QTest::mouseClick(right[0], Qt::LeftButton);
    EXPECT_EQ(m_text->toPlainText(), QStringLiteral("今天的单词"));
    EXPECT_TRUE(control(*window, "Shape3")->isVisible());
    QTest::keyClicks(m_text, QStringLiteral("!"));
    EXPECT_EQ(right[0]->noteText(), QStringLiteral("!今天的单词"));
}

TEST_F(MainWindowTest, OpenAndSaveThroughTheirHotkeys)
{
    start(1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // UTF-16 little-endian with its mark.
    file.write("\xFF\xFE");
    // The eight UTF-16 units of the text, two bytes each, after the byte-order mark.
    file.write(reinterpret_cast<const char*>(QStringLiteral("你好 world").utf16()), 2 * 8);
    file.close();

    m_started->dialogs.fileNames = {path};
    QTest::keyClick(m_text, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(m_text->toPlainText(), QStringLiteral("你好 world"));
    EXPECT_EQ(m_voices->voice.skips, QList<int>{8}); // the reading of the old text ended

    const QString saved = dir.filePath(QStringLiteral("copy.txt"));
    m_started->dialogs.fileNames = {saved};
    QTest::keyClick(m_text, Qt::Key_F5, Qt::ControlModifier);
    QFile copy(saved);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy is written as UTF-8 without a mark, and the last dialog is the confirmation
    // message.
    EXPECT_EQ(copy.readAll(), QStringLiteral("你好 world").toUtf8());
    EXPECT_EQ(m_started->dialogs.shown.last().text, LoadMessage(1, 11));
}

TEST_F(MainWindowTest, TrainerOpensFromItsHotspotAndHotkeyAndClosesWithTheProgram)
{
    auto window = start(3);
    // Searches all top-level widgets by object name, so it also finds a hidden trainer.
    const auto trainer = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("frm_Words"))
                return top;
        }
        return static_cast<QWidget*>(nullptr);
    };
    EXPECT_EQ(trainer(), nullptr) << "made on first use";
    QTest::mouseClick(control(*window, "Image23"), Qt::LeftButton);
    ASSERT_NE(trainer(), nullptr);
    EXPECT_TRUE(trainer()->isVisible());
    EXPECT_TRUE(window->isVisible()) << "the trainer is modeless";
    // Closing hides the trainer, and Ctrl+F10 later shows it again.
    trainer()->close();
    EXPECT_FALSE(trainer()->isVisible());

    QTest::keyClick(m_text, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_TRUE(trainer()->isVisible());
    // Closing the main window hides the trainer too, and no dialog appears.
    window->close();
    EXPECT_FALSE(trainer()->isVisible());
    EXPECT_TRUE(m_started->dialogs.shown.isEmpty());
}

// The office started for a Word document also holds the trainer's workbook: one office a run,
// ended with the program.
TEST_F(MainWindowTest, DocumentsAndTheTrainerShareOneOffice)
{
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("Letter.doc"));
    const QString words = folder.filePath(QStringLiteral("Words.xls"));
    {
        QTemporaryDir scratch;
        const QString letter = scratch.filePath(QStringLiteral("letter.txt"));
        const QString list = scratch.filePath(QStringLiteral("words.fods"));
        test::writeAll(letter, "Dear reader,\n");
        test::writeAll(list, test::flatSpreadsheet({{QStringLiteral("Words"),
                                                     {{"big", "groß", ""}, {"red", "rot", ""}}}}));
        OfficeSession maker;
        maker.storeCopy(letter, document, QStringLiteral("MS Word 97"));
        maker.storeCopy(list, words, QStringLiteral("MS Excel 97"));
    }
    ASSERT_TRUE(test::officesOfThisProgram().isEmpty());

    auto window = start(3);
    // The recording dialogs answer the first file request with the document and the second with
    // the workbook.
    m_started->dialogs.fileNames = {document, words};
    QTest::mouseClick(control(*window, "Image12"), Qt::LeftButton);
    EXPECT_TRUE(m_text->toPlainText().contains(QStringLiteral("Dear reader")));
    const QList<qint64> offices = test::officesOfThisProgram();
    ASSERT_EQ(offices.size(), 1);

    QTest::keyClick(m_text, Qt::Key_F10, Qt::ControlModifier);
    QWidget* trainer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("frm_Words"))
            trainer = top;
    }
    ASSERT_NE(trainer, nullptr);
    // Seeking the dictionary opens the workbook in the office that is already running and fills
    // Label1 with a question, so the office list stays the same.
    QTest::mouseClick(trainer->findChild<QWidget*>(QStringLiteral("cmd_SeekDict")), Qt::LeftButton);
    EXPECT_FALSE(trainer->findChild<QTextEdit*>(QStringLiteral("Label1"))->toPlainText().isEmpty());
    EXPECT_EQ(test::officesOfThisProgram(), offices);

    window->close();
    // Closing the program ends the shared office.
    EXPECT_TRUE(test::officesOfThisProgram().isEmpty());
    EXPECT_TRUE(m_started->dialogs.shown.isEmpty())
        << m_started->dialogs.shown.value(0).text.toStdString();
}

TEST_F(MainWindowTest, ACloseDuringALongOperationStopsItAndClosesOnceItEnded)
{
    auto window = start(2);
    {
        // While a LongOperation exists, close only requests a stop, and the flag clears when the
        // operation ends.
        LongOperation busy;
        window->close();
        EXPECT_TRUE(window->isVisible()) << "closed in the middle of the operation";
        EXPECT_TRUE(LongOperation::stopRequested());
        window->close(); // a second request changes nothing
    }
    EXPECT_FALSE(LongOperation::stopRequested());
    // The end is announced, then the close runs.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(m_program->settingsPath())) << "the close ran its shutdown";
}

// The shape made with the rendering, on its thread or here, is the skin outside the colour key
// to the pixel: the same region the image's own mask gives.
TEST(SkinShape, IsTheSkinOutsideTheKeyColour)
{
    SvgPicture picture(QStringLiteral("Image1"), nullptr);
    picture.setPicture(QStringLiteral(":/korvo/skins/pink.svg"));
    const QSize prerendered(939, 719), renderedHere(733, 562);
    // Only the larger size is prerendered, so one size takes the prerendered path and the other is
    // rendered here.
    picture.prerender(prerendered);
    for (const QSize size : {prerendered, renderedHere}) {
        SCOPED_TRACE(size.width());
        const QRegion shape = picture.shapeAt(size);
        const QImage image = picture.renderedAt(size);
        const QRegion outline(
            QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 255), Qt::MaskInColor)));
        EXPECT_FALSE(shape.isEmpty());
        // An empty XOR means the two regions match pixel for pixel.
        EXPECT_TRUE((shape ^ outline).isEmpty());
    }
}

// The skin rendered for the window is kept for the next start, one file per skin, with its
// shape; a cached file that does not fit (cut short, another size, a shape out of the picture)
// is rendered anew and replaced.
TEST(SkinCache, TheNextStartShowsTheKeptRenderingAndADamagedOneIsRenderedAnew)
{
    QTemporaryDir cache;
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    // Points the cache at a temporary folder; the old value is put back at the end.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QDir folder(cache.filePath(QStringLiteral("korvo/pictures")));
    struct Shown
    {
        QImage image;
        QRegion shape;
    };
    const auto rendered = [](const char* skin, const QSize& size) {
        SvgPicture picture(QStringLiteral("Image1"), nullptr);
        picture.setPicture(QStringLiteral(":/korvo/skins/%1.svg").arg(QLatin1String(skin)));
        picture.prerender(size);
        return Shown{picture.renderedAt(size), picture.shapeAt(size)};
    };
    const auto files = [&] {
        return folder.entryList(QDir::Files);
    };
    const auto rewrite = [](const QString& path, qint64 at, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const QSize size(939, 719);

    const Shown first = rendered("blue", size);
    ASSERT_EQ(files().size(), 1);
    const QString kept = folder.filePath(files().constFirst());
    const qint64 keptSize = QFileInfo(kept).size();
    // The file size is the raw image bytes, a 4-byte field and 16 bytes for each shape rectangle.
    EXPECT_EQ(keptSize, first.image.sizeInBytes() + 4 + 16 * first.shape.rectCount());

    // What is in the file is what the next start shows, shape and all.
    const QRgb marked = qRgb(1, 2, 3);
    // The offset of pixel (10, 10) at 4 bytes per pixel, with the image data at the very start of
    // the file.
    rewrite(kept, (10 * size.width() + 10) * 4,
            QByteArray(reinterpret_cast<const char*>(&marked), sizeof(marked)));
    const Shown again = rendered("blue", size);
    EXPECT_EQ(again.image.pixel(10, 10), marked);
    EXPECT_TRUE((again.shape ^ first.shape).isEmpty());

    // Cut short, or a shape reaching out of the picture: rendered again, and the file made whole.
    const qint32 outside[4] = {size.width() - 1, 0, 2, 1};
    // Three damages in turn: cut to 1000 bytes, one rectangle short, and a shape rewritten right
    // after the image and its 4-byte field. Each must be rendered anew, and the file must get back
    // its full size.
    const std::function<void()> damages[] = {
        [&] { ASSERT_TRUE(QFile::resize(kept, 1000)); },
        [&] { ASSERT_TRUE(QFile::resize(kept, keptSize - 16)); },
        [&] {
            rewrite(kept, first.image.sizeInBytes() + 4,
                    QByteArray(reinterpret_cast<const char*>(outside), sizeof(outside)));
        },
    };
    for (const auto& damage : damages) {
        damage();
        const Shown anew = rendered("blue", size);
        EXPECT_EQ(anew.image, first.image);
        EXPECT_TRUE((anew.shape ^ first.shape).isEmpty());
        EXPECT_EQ(QFileInfo(kept).size(), keptSize);
    }

    // Another size replaces the skin's file; another skin has its own.
    rendered("blue", QSize(733, 562));
    rendered("pink", size);
    EXPECT_EQ(files().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(kept));

    qputenv("XDG_CACHE_HOME", before);
}

TEST_F(MainWindowTest, TheKeyColourShowsNowhereButInTheCutOutArea)
{
    const QRgb key = qRgb(0, 0, 255);
    auto window = start(2);
    // The backgrounds of the window, RTB and Combo1 must all differ from the key blue.
    for (const QWidget* widget :
         {static_cast<QWidget*>(window), control(*window, "RTB"), control(*window, "Combo1")})
        EXPECT_NE(widget->palette().color(QPalette::Window).rgb(), key)
            << widget->objectName().toStdString();

    // Scaled skins have a hard outline: next to the key colour there is only the art's own
    // colour, never a blend of the two.
    const auto bluish = [](QRgb pixel) {
        // Strong blue: at least 128, and more than 60 above both red and green.
        return qBlue(pixel) >= 128 && qBlue(pixel) > qRed(pixel) + 60 &&
               qBlue(pixel) > qGreen(pixel) + 60;
    };
    for (const char* skin : {"blue", "pink", "green"}) {
        SvgPicture picture(QStringLiteral("Image1"), nullptr);
        picture.setPicture(QStringLiteral(":/korvo/skins/%1.svg").arg(QLatin1String(skin)));
        for (const QSize size :
             {QSize(733, 562), QSize(939, 719), QSize(1174, 958), QSize(1760, 1011)}) {
            SCOPED_TRACE(std::string(skin) + " " + std::to_string(size.width()));
            const QImage image = picture.renderedAt(size).convertToFormat(QImage::Format_RGB32);
            int keyed = 0, fringe = 0;
            // Border pixels are skipped, so every pixel checked has four neighbours.
            for (int y = 1; y + 1 < image.height(); ++y) {
                for (int x = 1; x + 1 < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if (pixel == key) {
                        ++keyed;
                        continue;
                    }
                    const bool edge = image.pixel(x - 1, y) == key ||
                                      image.pixel(x + 1, y) == key ||
                                      image.pixel(x, y - 1) == key || image.pixel(x, y + 1) == key;
                    // A bluish pixel next to a key pixel counts as a blended fringe.
                    if (edge && bluish(pixel))
                        ++fringe;
                }
            }
            // Each skin and size needs some cut-out area and no fringe at all.
            EXPECT_GT(keyed, 0);
            EXPECT_EQ(fringe, 0);
        }
    }
}
