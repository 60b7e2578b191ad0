#include "core/failure.h"
#include "core/messages.h"
#include "documents/filedialogs.h"
#include "platform/officesession.h"
#include "platform/workbook.h"
#include "support/officetest.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"
#include "trainer/frm_words.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

const QList<test::TestSheet> kWorkbook = {
    {QStringLiteral("Words"),
     {
         {QStringLiteral("big"), QStringLiteral("groß"), QString()},
         {QStringLiteral("small"), QStringLiteral("klein"), QString()},
         {QStringLiteral("tall"), QStringLiteral("groß"), QString()},
         {QStringLiteral("red"), QStringLiteral("rot"), QString()},
         {QStringLiteral("green"), QStringLiteral("grün"), QString()},
         {QStringLiteral("#n:42"), QStringLiteral("zweiundvierzig"), QString()},
     }},
    {QStringLiteral("Learnt"),
     {
         {QStringLiteral("old"), QStringLiteral("alt"), QStringLiteral("1")},
         {QStringLiteral("  "), QStringLiteral("leer"), QString()},
     }},
};

class TrainerWindowTest : public test::OfficeTest
{
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        m_language = languageIndex;
        languageIndex = 1;
        m_window = std::make_unique<frm_Words>(
            office(), [this] { return m_voices; }, [] { return QString(); });
    }
    void TearDown() override
    {
        languageIndex = m_language;
    }

    QString makeWorkbook(const QString& name)
    {
        return OfficeTest::makeWorkbook(name, kWorkbook);
    }

    template <typename Control> Control* control(const char* name)
    {
        auto* found = m_window->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QList<QRadioButton*> choices()
    {
        return m_window->findChildren<QRadioButton*>(QStringLiteral("rdo_Choice"));
    }
    QString question()
    {
        return control<QTextEdit>("Label1")->toPlainText();
    }
    void openWorkbook(const QString& path)
    {
        m_dialogs.fileNames.append(path);
        QTest::mouseClick(control<QPushButton>("cmd_SeekDict"), Qt::LeftButton);
    }
    int choiceShowing(bool right)
    {
        for (int index = 0; index < 4; ++index) {
            if ((choices().at(index)->text() == m_window->quiz().expectedAnswer()) == right)
                return index;
        }
        return -1;
    }

    // The one choice painted in the highlight colour, or -1.
    int highlighted()
    {
        int found = -1;
        for (int index = 0; index < 4; ++index) {
            QRadioButton* choice = choices().at(index);
            const QColor painted =
                choice->grab().toImage().pixelColor(choice->width() - 2, choice->height() / 2);
            if (painted == QColor(255, 255, 192))
                found = found == -1 ? index : -2;
        }
        return found;
    }
    // Draws questions until the wanted one is asked (reversing twice keeps the direction).
    bool askFor(const QString& wanted)
    {
        for (int tries = 0; tries < 100 && question() != wanted; ++tries) {
            QTest::mouseClick(control<QPushButton>("btn_Reverse"), Qt::LeftButton);
            QTest::mouseClick(control<QPushButton>("btn_Reverse"), Qt::LeftButton);
        }
        return question() == wanted;
    }
    // Column C of the word list as stored in the file.
    QStringList storedMarks(const QString& path)
    {
        Workbook workbook(office());
        workbook.open(path);
        QStringList marks;
        for (const WorkbookRow& row : workbook.readRows(QStringLiteral("Words"), 6))
            marks.append(row.c);
        return marks;
    }
    // Every cell of both sheets as stored in the file.
    QList<QStringList> storedCells(const QString& path)
    {
        Workbook workbook(office());
        workbook.open(path);
        QList<QStringList> cells;
        for (const QString& sheet : workbook.sheetNames()) {
            for (const WorkbookRow& row : workbook.readRows(sheet, workbook.lastUsedRow(sheet)))
                cells.append({sheet, row.a, row.b, row.c});
        }
        return cells;
    }

    // Where every control of the window is, once its layout has settled.
    QList<QRect> childGeometries()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QRect> geometries;
        for (const QWidget* child : m_window->findChildren<QWidget*>()) {
            if (child->window() == m_window.get() && child->isVisible())
                geometries.append(QRect(child->mapTo(m_window.get(), QPoint(0, 0)), child->size()));
        }
        return geometries;
    }

    // Presses a digit key of the window's own.
    void pressDigit(const QString& digit)
    {
        for (QShortcut* shortcut : m_window->findChildren<QShortcut*>()) {
            if (shortcut->key() == QKeySequence(digit))
                emit shortcut->activated();
        }
    }

    test::RecordingDialogs m_dialogs;
    qint16 m_language = 0;
    QStringList m_voices{QStringLiteral("No such voice")};
    std::unique_ptr<frm_Words> m_window;
};

TEST_F(TrainerWindowTest, QuizOverAWorkbookMarksLearntWordsInTheFile)
{
    const QString path = makeWorkbook(QStringLiteral("Vokabeln 词.xls"));
    m_window->showTrainer();
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("KORVO Zuri Zirezu"));

    // Nothing open yet: a choice asks for a dictionary first and counts nothing.
    QTest::mousePress(choices().at(2), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown.at(0).text, QStringLiteral("Open a dictionary file first."));
    EXPECT_EQ(m_window->quiz().attemptCount(), 0);
    m_dialogs.shown.clear();

    // The first question moves nothing in the window.
    const QList<QRect> layout = childGeometries();
    openWorkbook(path);
    EXPECT_EQ(childGeometries(), layout);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.shown.value(0).text.toStdString();
    EXPECT_EQ(m_dialogs.fileDialogs.value(0).value(0), QStringLiteral("Open File"));
    EXPECT_EQ(m_dialogs.fileDialogs.value(0).value(2),
              Module1::qtFilter(QStringLiteral("(*.xls)|*.xls")));
    EXPECT_EQ(control<QLineEdit>("FlatEdit1")->text(), path);
    auto* sheets = control<QListWidget>("ListBox1");
    ASSERT_EQ(sheets->count(), 2);
    EXPECT_EQ(sheets->item(0)->text(), QStringLiteral("Words"));
    EXPECT_EQ(sheets->item(1)->text(), QStringLiteral("Learnt"));
    EXPECT_EQ(control<QComboBox>("ComboBox1")->currentText(), QStringLiteral("No such voice"));
    EXPECT_EQ(m_window->quiz().entryCount(), 6);
    EXPECT_FALSE(question().isEmpty());
    EXPECT_EQ(question(), m_window->quiz().question());

    // A question with a wrong choice on show (a new one is drawn by reversing twice).
    for (int tries = 0; tries < 100 && choiceShowing(false) < 0; ++tries) {
        QTest::mouseClick(control<QPushButton>("btn_Reverse"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>("btn_Reverse"), Qt::LeftButton);
    }
    EXPECT_EQ(control<QPushButton>("btn_Reverse")->property("Tag"), QStringLiteral("0"));
    const int wrong = choiceShowing(false);
    ASSERT_GE(wrong, 0);
    const QString asked = question();
    QTest::mousePress(choices().at(wrong), Qt::LeftButton);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("KORVO Zuri Zirezu 0 / 1 [0%]"));
    EXPECT_EQ(question(), asked);
    EXPECT_EQ(highlighted(), wrong);

    // Space on the right choice: counted, read aloud (the voice is gone, which is told), and
    // the next question comes.
    control<QCheckBox>("chk_Read")->setChecked(true);
    QTest::keyClick(choices().at(choiceShowing(true)), Qt::Key_Space);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("KORVO Zuri Zirezu 1 / 2 [50%]"));
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown.at(0).text,
              QStringLiteral("Cannot create instance for the voice enginee."));
    EXPECT_EQ(m_dialogs.shown.at(0).icon, Dialogs::Icon::Information);
    control<QCheckBox>("chk_Read")->setChecked(false);
    m_dialogs.shown.clear();

    // A sheet with nothing to learn says so.
    sheets->setCurrentRow(1);
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown.at(0).text, QStringLiteral("Nothing To Learn in this sheet."));
    m_dialogs.shown.clear();

    // Back on the word list: mark the meaning groß learnt, in both rows that have it.
    sheets->setCurrentRow(0);
    EXPECT_EQ(m_window->quiz().entryCount(), 6);
    ASSERT_TRUE(askFor(QStringLiteral("groß")));
    QTest::mouseClick(control<QPushButton>("cmd_Remembered"), Qt::LeftButton);
    EXPECT_EQ(m_window->quiz().entryCount(), 4);
    EXPECT_NE(question(), QStringLiteral("groß"));

    // Closing saves into the file and leaves nothing else beside it.
    QTest::mouseClick(control<QPushButton>("btn_Close"), Qt::LeftButton);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.shown.value(0).text.toStdString();
    EXPECT_EQ(test::folderSnapshot(m_folder.path()).keys(),
              QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(storedMarks(path), (QStringList{"1", "", "1", "", "", ""}));

    // Opened again: empty, the normal direction, the score and the list kept.
    m_window->showTrainer();
    EXPECT_TRUE(question().isEmpty());
    EXPECT_EQ(control<QListWidget>("ListBox1")->count(), 0);
    EXPECT_EQ(control<QPushButton>("btn_Reverse")->property("Tag"), QStringLiteral("0"));
    EXPECT_EQ(m_window->quiz().attemptCount(), 2);
    EXPECT_EQ(m_window->quiz().entryCount(), 4);
    // "3" picks the third choice; without a question nothing is counted or asked for.
    pressDigit(QStringLiteral("3"));
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(m_window->quiz().attemptCount(), 2);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    m_window->close();
}

TEST_F(TrainerWindowTest, AFailingSaveIsShownOnceAndTheWindowStillCloses)
{
    const QString folder = m_folder.filePath(QStringLiteral("lists"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString made = makeWorkbook(QStringLiteral("Words.xls"));
    const QString path = folder + QStringLiteral("/Words.xls");
    ASSERT_TRUE(QFile::rename(made, path));
    m_window->showTrainer();
    // Without a mark the workbook is not written at all.
    const QByteArray unmarked = test::readAll(path);
    openWorkbook(path);
    ASSERT_FALSE(question().isEmpty());
    QTest::keyClick(choices().at(choiceShowing(true)), Qt::Key_Space);
    QTest::mouseClick(control<QPushButton>("btn_Close"), Qt::LeftButton);
    EXPECT_EQ(test::readAll(path), unmarked);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());

    m_window->showTrainer();
    openWorkbook(path);
    ASSERT_FALSE(question().isEmpty());
    // The workbook's folder goes away behind the office's back: the mark cannot be stored, in
    // the background or at the close.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QTest::mouseClick(control<QPushButton>("cmd_Remembered"), Qt::LeftButton);

    QTest::mouseClick(control<QPushButton>("btn_Close"), Qt::LeftButton);
    EXPECT_FALSE(m_window->isVisible());
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown.at(0).icon, Dialogs::Icon::Critical);
    EXPECT_TRUE(m_dialogs.shown.at(0).text.contains(QStringLiteral("Cannot save ") + path))
        << m_dialogs.shown.at(0).text.toStdString();
}

// Marks reach the file while the quiz goes on, so an office that crashes afterwards takes none
// of them along; the workbook opens as before, changed in the marked cells only.
TEST_F(TrainerWindowTest, MarksReachTheFileAtOnceAndSurviveAnOfficeCrash)
{
    const QString path = makeWorkbook(QStringLiteral("Vokabeln.xls"));
    auto expected = storedCells(path);
    expected[0][3] = expected[2][3] = QStringLiteral("1");
    m_window->showTrainer();
    openWorkbook(path);
    ASSERT_TRUE(askFor(QStringLiteral("groß")));

    QSignalSpy stored(m_window.get(), &frm_Words::marksStored);
    QTest::mouseClick(control<QPushButton>("cmd_Remembered"), Qt::LeftButton);
    EXPECT_NE(question(), QStringLiteral("groß"));
    EXPECT_EQ(m_window->quiz().entryCount(), 4);
    // Within a few seconds of the click.
    ASSERT_TRUE(stored.count() > 0 || stored.wait(5000));
    test::killOffice(office().processId());

    // The trainer lets go of the workbook that went with its office: no lock stays.
    QTest::mouseClick(control<QPushButton>("btn_Close"), Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.shown.value(0).text.toStdString();
    EXPECT_EQ(test::folderSnapshot(m_folder.path()).keys(), QStringList{"Vokabeln.xls"});
    EXPECT_EQ(storedCells(path), expected);

    m_window->showTrainer();
    openWorkbook(path);
    EXPECT_EQ(m_window->quiz().entryCount(), 4);
    EXPECT_FALSE(question().isEmpty());
    m_window->close();
}

// A workbook that a live office holds is quizzed read-only, and the user is told that marks are
// not kept; the lock of an office that died is cleared and the workbook marked as usual.
TEST_F(TrainerWindowTest, AWorkbookOpenElsewhereIsReadOnlyUnlessItsOfficeDied)
{
    const QString path = makeWorkbook(QStringLiteral("Words.xls"));
    const QString lock = this->path(QStringLiteral(".~lock.Words.xls#"));
    OfficeSession other;
    Workbook holder(other);
    const struct
    {
        const char* holder;
        bool alive;
    } cases[] = {{"a live office", true}, {"an office that died", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.holder);
        m_dialogs.shown.clear();
        holder.open(path);
        if (!row.alive)
            test::killOffice(other.processId());
        const QByteArray lockBefore = test::readAll(lock);
        const QStringList marksBefore = storedMarks(path);

        m_window->showTrainer();
        openWorkbook(path);
        EXPECT_FALSE(question().isEmpty());
        if (row.alive) {
            ASSERT_EQ(m_dialogs.shown.size(), 1);
            EXPECT_EQ(m_dialogs.shown.at(0).text,
                      QStringLiteral("This dictionary file is open in another program or by "
                                     "another user, or may not be written, so it was opened "
                                     "read-only: words marked as learnt will not be saved."));
            EXPECT_EQ(m_dialogs.shown.at(0).icon, Dialogs::Icon::Information);
            m_dialogs.shown.clear();
        } else {
            EXPECT_TRUE(m_dialogs.shown.isEmpty());
        }
        QSignalSpy stored(m_window.get(), &frm_Words::marksStored);
        ASSERT_TRUE(askFor(QStringLiteral("klein")));
        QTest::mouseClick(control<QPushButton>("cmd_Remembered"), Qt::LeftButton);
        if (!row.alive) {
            EXPECT_TRUE(stored.count() > 0 || stored.wait(5000));
        }
        m_window->close();
        EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.shown.value(0).text.toStdString();

        if (row.alive) {
            EXPECT_EQ(test::readAll(lock), lockBefore) << "the holder's lock was touched";
            EXPECT_EQ(storedMarks(path), marksBefore);
            holder.close();
        } else {
            EXPECT_EQ(storedMarks(path).at(1), QStringLiteral("1"));
            try {
                holder.close();
            } catch (const Failure&) {
                // its office was killed
            }
        }
        EXPECT_EQ(test::folderSnapshot(m_folder.path()).keys(), QStringList{"Words.xls"});
    }
}

TEST_F(TrainerWindowTest, AFileTheOfficeCannotOpenIsNamedAndAsksNothing)
{
    const QString path = m_folder.filePath(QStringLiteral("Broken.xls"));
    QByteArray noise(4096, '\0');
    for (int index = 0; index < noise.size(); ++index)
        noise[index] = char((index * 7919) % 251);
    test::writeAll(path, noise);
    m_window->showTrainer();
    openWorkbook(path);
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_TRUE(m_dialogs.shown.at(0).text.contains(path))
        << m_dialogs.shown.at(0).text.toStdString();
    EXPECT_EQ(control<QLineEdit>("FlatEdit1")->text(), path);
    EXPECT_EQ(control<QListWidget>("ListBox1")->count(), 0);
    EXPECT_TRUE(question().isEmpty());
    EXPECT_EQ(test::readAll(path), noise);
    m_window->close();
    EXPECT_EQ(m_dialogs.shown.size(), 1);
}

} // namespace
