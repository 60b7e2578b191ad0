/*
 * Tests VocabularyQuiz with a scripted random source and an in-memory sheet, and checks the range
 * of ClockUniformSource. ScriptedSource replays listed draws and logs every reseed and draw, so a
 * test can fix which entry, answer slot and distractors are picked and check the order of the
 * calls. FakeSheet serves rows and writes the mark column when a row is marked learnt, throwing
 * for the rows chosen to fail. Each quiz test builds its own source, quiz and sheet, loads the
 * sheet, then asks, answers or marks and checks the question, the four choices, the counts and the
 * marks.
 */
#include "support/qtprinters.h"
#include "trainer/uniformsource.h"
#include "trainer/vocabularyquiz.h"
#include "trainer/wordsheet.h"

#include <QSet>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvo;

namespace {

// Hands out the given numbers in order and logs every reseed and draw.
class ScriptedSource : public UniformSource
{
public:
    void reseed() override
    {
        log.append(QStringLiteral("seed"));
    }
    double next() override
    {
        // Once the list runs out every draw is 0.0, so a test only has to script the draws it
        // cares about.
        const double value = values.isEmpty() ? 0.0 : values.takeFirst();
        log.append(QString::number(value));
        return value;
    }

    QList<double> values;
    QStringList log;
};

// A sheet in memory; rows listed in failingRows cannot be marked.
class FakeSheet : public WordSheet
{
public:
    explicit FakeSheet(QVector<WorkbookRow> rows) : sheetRows(std::move(rows)) {}

    QVector<WorkbookRow> rows() override
    {
        return sheetRows;
    }
    void markLearnt(int row) override
    {
        if (failingRows.contains(row))
            throw std::runtime_error("cannot write");
        // Rows are numbered from 1 here, so row 1 is sheetRows[0]; c is the mark column.
        sheetRows[row - 1].c = QStringLiteral("1");
    }

    QVector<WorkbookRow> sheetRows;
    QSet<int> failingRows;
};

const QVector<WorkbookRow> kThree = {
    {"apple", "Apfel", ""},
    {"bread", "Brot", ""},
    {"cheese", "Käse", ""},
};

QStringList choices(const VocabularyQuiz& quiz)
{
    return {quiz.choice(0), quiz.choice(1), quiz.choice(2), quiz.choice(3)};
}

TEST(VocabularyQuiz, DrawsEntryThenPlaceThenDistractorsAfterAReseed)
{
    const struct
    {
        bool reversed;
        QList<double> draws;
        QString question;
        QStringList choices;
    } cases[] = {
        // entry 0.5 -> row 2; place 0.8 -> choice 4; distractors rows 1, 2, 3.
        {false, {0.5, 0.8, 0.0, 0.34, 0.99}, "Brot", {"apple", "bread", "cheese", "bread"}},
        {true, {0.5, 0.8, 0.0, 0.34, 0.99}, "bread", {"Apfel", "Brot", "Käse", "Brot"}},
        // the answer in the first place; the distractors fill the other three in order.
        {false, {0.99, 0.0, 0.4, 0.7, 0.1}, "Käse", {"cheese", "bread", "cheese", "apple"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.question.toStdString());
        ScriptedSource random;
        VocabularyQuiz quiz(random);
        FakeSheet sheet(kThree);
        if (row.reversed) {
            // Scripts zeros in case reverse draws, so those draws cannot use up the values meant
            // for loadSheet.
            random.values = {0, 0, 0, 0, 0};
            quiz.reverse();
        }
        random.values = {0, 0, 0, 0, 0};
        ASSERT_TRUE(quiz.loadSheet(sheet));
        random.values = row.draws;
        // Clears the log so that it holds only what askNewQuestion calls.
        random.log.clear();
        ASSERT_TRUE(quiz.askNewQuestion());
        // The reseed must come before any draw.
        EXPECT_EQ(random.log.first(), QStringLiteral("seed"));
        // One reseed plus five draws: entry, place and three distractors. In the first case, 0.34
        // × 3 rows gives index 1, which is row 2.
        EXPECT_EQ(random.log.size(), 6) << random.log.join(' ').toStdString();
        // The flag is "1" only after reverse.
        EXPECT_EQ(quiz.directionFlag(), QString::fromLatin1(row.reversed ? "1" : "0"));
        EXPECT_EQ(quiz.question(), row.question);
        EXPECT_EQ(choices(quiz), row.choices);
    }
}

TEST(VocabularyQuiz, OnlyRowsWithBothSidesAndNoMarkAreAsked)
{
    ScriptedSource random;
    VocabularyQuiz quiz(random);
    FakeSheet sheet({
        {"learnt", "gelernt", "1"},
        {"  ", "leer", ""},
        {"empty", "", ""},
        {"to be|not", " sein|nicht ", "0"},
        {"", "", ""},
    });
    ASSERT_TRUE(quiz.loadSheet(sheet));
    // Only row 4 counts. Row 1 is marked, the blank side of row 2 counts as empty, row 3 has no
    // second side and row 5 is empty. A mark of "0" does not count as learnt.
    EXPECT_EQ(quiz.entryCount(), 1);
    // A bar inside a cell stays inside its side; the sides keep their blanks.
    EXPECT_EQ(quiz.question(), QStringLiteral(" sein|nicht "));
    EXPECT_EQ(quiz.expectedAnswer(), QStringLiteral("to be|not"));
    // One entry: four times the same text, each of them right.
    EXPECT_EQ(choices(quiz), QStringList(4, QStringLiteral("to be|not")));
    for (int choice = 0; choice < 4; ++choice) {
        EXPECT_EQ(quiz.answer(choice), VocabularyQuiz::Outcome::Correct);
        // A right answer does not replace the question by itself, so each choice is answered
        // against a new question.
        quiz.askNewQuestion();
    }
    EXPECT_EQ(quiz.correctCount(), 4);
    EXPECT_EQ(quiz.attemptCount(), 4);
}

TEST(VocabularyQuiz, ASheetWithNothingToLearnDropsTheListButKeepsTheQuestion)
{
    ScriptedSource random;
    VocabularyQuiz quiz(random);
    FakeSheet words(kThree);
    ASSERT_TRUE(quiz.loadSheet(words));
    const QString question = quiz.question();
    // Row 1 is learnt and row 2 has only blanks on both sides, so this sheet leaves nothing to
    // ask.
    FakeSheet learnt({{"apple", "Apfel", "1"}, {" ", " ", ""}});
    EXPECT_FALSE(quiz.loadSheet(learnt));
    EXPECT_FALSE(quiz.hasList());
    EXPECT_FALSE(quiz.askNewQuestion());
    EXPECT_FALSE(quiz.reverse());
    // The failed load keeps the question from the first sheet.
    EXPECT_EQ(quiz.question(), question);
    // The question still answers; the score counts on.
    EXPECT_NE(quiz.answer(0), VocabularyQuiz::Outcome::NoQuestion);
}

TEST(VocabularyQuiz, AnswersCountOnlyOnceAQuestionWasAsked)
{
    ScriptedSource random;
    VocabularyQuiz quiz(random);
    EXPECT_EQ(quiz.answer(0), VocabularyQuiz::Outcome::NoQuestion);
    FakeSheet sheet(kThree);
    // Entry 0.0 gives row 1, place 0.0 gives slot 0, and each 0.5 × 3 gives index 1, which is
    // bread.
    random.values = {0.0, 0.0, 0.5, 0.5, 0.5}; // apple in choice 1, bread elsewhere
    ASSERT_TRUE(quiz.loadSheet(sheet));
    // A wrong answer counts as an attempt but not as a correct one.
    EXPECT_EQ(quiz.answer(1), VocabularyQuiz::Outcome::Wrong);
    EXPECT_EQ(quiz.question(), QStringLiteral("Apfel")) << "a wrong choice keeps the question";
    EXPECT_EQ(quiz.answer(0), VocabularyQuiz::Outcome::Correct);
    EXPECT_EQ(quiz.correctCount(), 1);
    EXPECT_EQ(quiz.attemptCount(), 2);
    // The score outlives the question and the list.
    quiz.clearQuestion();
    EXPECT_EQ(quiz.answer(0), VocabularyQuiz::Outcome::NoQuestion);
    EXPECT_EQ(quiz.attemptCount(), 2);
    EXPECT_EQ(quiz.entryCount(), 3);
}

TEST(VocabularyQuiz, MarkingLearntMarksEveryRowOfTheSameMeaning)
{
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "normal");
        ScriptedSource random;
        VocabularyQuiz quiz(random);
        if (reversed)
            quiz.reverse();
        FakeSheet sheet({
            {"big", "groß", ""},
            {"tall", "groß", ""},
            {"small", "klein", ""},
            {"large", "groß", ""},
        });
        sheet.failingRows = {4};
        // 0.3 × 4 rows gives index 1. The draws after it come back as 0.0.
        random.values = {0.3}; // the entry of row 2
        ASSERT_TRUE(quiz.loadSheet(sheet));
        ASSERT_EQ(quiz.question(), QString::fromUtf8(reversed ? "tall" : "groß"));
        // Both directions mark the rows whose second side is groß. A row that fails to write does
        // not make markLearnt return false.
        ASSERT_TRUE(quiz.markLearnt(sheet));
        QStringList marks;
        for (const WorkbookRow& row : sheet.sheetRows)
            marks.append(row.c);
        EXPECT_EQ(marks, (QStringList{"1", "1", "", ""})) << "row 4 could not be written";
        // Left in the list: small, and large, whose mark could not be written.
        EXPECT_EQ(quiz.entryCount(), 2);

        // Marking what is left ends the list.
        sheet.failingRows.clear();
        random.values = {0.0};
        quiz.askNewQuestion();
        quiz.markLearnt(sheet);
        random.values = {0.0};
        quiz.askNewQuestion();
        // Marking the last entry empties the list, and then markLearnt returns false.
        EXPECT_FALSE(quiz.markLearnt(sheet));
        EXPECT_EQ(quiz.entryCount(), 0);
    }
}

TEST(VocabularyQuiz, ProgressTextRoundsThePercentageHalfToEven)
{
    const struct
    {
        qint32 correct;
        qint32 attempts;
        const char* percent;
    } cases[] = {
        {2, 3, "67"}, {1, 8, "12"},  {3, 8, "38"},  {3, 4, "75"},  {1, 3, "33"},
        {0, 5, "0"},  {5, 5, "100"}, {1, 200, "0"}, {3, 200, "2"}, {2147483647, 2147483647, "100"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.correct << " of " << row.attempts);
        // Halves go to the even neighbour: 12.5 becomes 12, 37.5 becomes 38, 0.5 becomes 0 and 1.5
        // becomes 2. With both counts at the largest qint32 the result must still be 100, although
        // correct × 100 would overflow 32 bits.
        EXPECT_EQ(VocabularyQuiz::percentText(row.correct, row.attempts),
                  QString::fromLatin1(row.percent));
    }

    ScriptedSource random;
    VocabularyQuiz quiz(random);
    FakeSheet sheet({{"one", "eins", ""}});
    ASSERT_TRUE(quiz.loadSheet(sheet));
    // With one entry every slot is right, and each answer to the same question counts, which gives
    // 3 of 3.
    quiz.answer(0);
    quiz.answer(1);
    quiz.answer(2);
    // The text is the given prefix, then correct / attempts, then the rounded percentage in
    // brackets.
    EXPECT_EQ(quiz.progressText(QStringLiteral("KORVO Zuri Zirezu")),
              QStringLiteral("KORVO Zuri Zirezu 3 / 3 [100%]"));
}

TEST(ClockUniformSource, StaysBelowOneAndSpreads)
{
    ClockUniformSource source;
    QSet<int> tenths;
    for (int draw = 0; draw < 1000; ++draw) {
        const double value = source.next();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        tenths.insert(int(value * 10));
    }
    // Over 1000 draws each tenth of [0, 1) must be hit at least once.
    EXPECT_EQ(tenths.size(), 10);
}

} // namespace
