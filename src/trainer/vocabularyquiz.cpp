/*
 * Keeps one word list taken from a WordSheet, builds questions with four choices from it, and
 * keeps the score. loadSheet and markLearnt rebuild the entries from the sheet's rows. They keep
 * only rows whose column C is not "1" and whose columns A and B are not all blanks, and both then
 * call askNewQuestion. askNewQuestion reseeds the shared UniformSource, then draws the entry, the
 * place of the right answer and the other three choices. m_direction decides which column is asked
 * and which is answered, and answer compares the chosen text with m_answer.
 */
#include "trainer/vocabularyquiz.h"

#include "trainer/uniformsource.h"
#include "trainer/wordsheet.h"

#include <cmath>
#include <exception>

namespace korvo {

namespace {

// The column C text that keeps a row out of the list; markLearnt writes the same text into the
// rows it marks.
const QString kLearnt = QStringLiteral("1");

// Only blanks count as empty around a side, as the word lists were written.
bool blank(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

} // namespace

VocabularyQuiz::VocabularyQuiz(UniformSource& random) : m_random(random) {}

void VocabularyQuiz::appendUsable(const QString& a, const QString& b, const QString& c)
{
    // The sides are kept apart, so a "|" inside a cell stays part of its side.
    if (c != kLearnt && !blank(a) && !blank(b))
        m_entries.append({a, b});
}

bool VocabularyQuiz::loadSheet(WordSheet& sheet)
{
    m_entries.clear();
    m_hasList = true;
    try {
        for (const WorkbookRow& row : sheet.rows())
            appendUsable(row.a, row.b, row.c);
    } catch (...) {
        // On a throw the flag is reset, so entryCount gives 0, and the exception goes on to the
        // caller.
        m_hasList = false;
        throw;
    }
    // An empty list leaves the previous question, answer and choices as they were.
    if (m_entries.isEmpty()) {
        m_hasList = false;
        return false;
    }
    askNewQuestion();
    return true;
}

int VocabularyQuiz::draw(int count)
{
    const double value = m_random.next();
    // Scales [0, 1) to 0..count-1. For example, 0.74 with count 4 gives floor(2.96) = 2. qBound
    // holds the result at count - 1 should the product round up to count.
    const int index = static_cast<int>(std::floor(value * count));
    return qBound(0, index, count - 1);
}

QString VocabularyQuiz::answerSide(const Entry& entry) const
{
    return m_direction == QLatin1String("0") ? entry.a : entry.b;
}

bool VocabularyQuiz::askNewQuestion()
{
    // Reseeded for each question, even when the list turns out to be empty.
    m_random.reseed();
    const int count = m_hasList ? int(m_entries.size()) : 0;
    if (count == 0)
        return false;
    const Entry& entry = m_entries.at(draw(count));
    const bool normal = m_direction == QLatin1String("0");
    m_question = normal ? entry.b : entry.a;
    m_answer = normal ? entry.a : entry.b;
    // The right answer goes to a random place. The other three are drawn from the whole list one
    // by one, so they can repeat each other or equal the answer, and with a single entry all four
    // are the same text.
    const int place = draw(4);
    m_choices[place] = m_answer;
    for (int index = 0; index < 4; ++index) {
        if (index != place)
            m_choices[index] = answerSide(m_entries.at(draw(count)));
    }
    return true;
}

VocabularyQuiz::Outcome VocabularyQuiz::answer(int choice)
{
    // An empty m_answer means there is no question (before the first load or after clearQuestion).
    // Choices are compared by text, so a drawn choice equal to the answer scores as correct.
    if (m_answer.isEmpty() || choice < 0 || choice > 3)
        return Outcome::NoQuestion;
    ++m_attempts;
    if (m_choices[choice] != m_answer)
        return Outcome::Wrong;
    ++m_correct;
    return Outcome::Correct;
}

bool VocabularyQuiz::reverse()
{
    m_direction = m_direction == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0");
    return askNewQuestion();
}

void VocabularyQuiz::resetDirection()
{
    m_direction = QStringLiteral("0");
}

bool VocabularyQuiz::markLearnt(WordSheet& sheet)
{
    // The column B text of the current entry: the question in direction "0", the answer otherwise.
    const QString key = m_direction == QLatin1String("0") ? m_question : m_answer;
    m_entries.clear();
    m_hasList = true;
    QVector<WorkbookRow> rows;
    // When reading throws, rows stays empty, so the list ends empty and askNewQuestion returns
    // false with the old question kept.
    try {
        rows = sheet.rows();
    } catch (const std::exception&) {
        // Nothing to rebuild from: the list stays empty.
    }
    for (int index = 0; index < rows.size(); ++index) {
        WorkbookRow& row = rows[index];
        if (row.b == key) {
            try {
                // The sheet counts rows from 1 and the vector from 0. A failed write leaves row.c
                // as it was read, so the row goes back into the list.
                sheet.markLearnt(index + 1);
                row.c = kLearnt;
            } catch (const std::exception&) {
            }
        }
        // Every row passes the filter again, so rows marked earlier stay out as well.
        appendUsable(row.a, row.b, row.c);
    }
    return askNewQuestion();
}

void VocabularyQuiz::clearQuestion()
{
    m_question.clear();
    m_answer.clear();
    for (QString& choice : m_choices)
        choice.clear();
}

QString VocabularyQuiz::directionFlag() const
{
    return m_direction;
}

QString VocabularyQuiz::question() const
{
    return m_question;
}

QString VocabularyQuiz::expectedAnswer() const
{
    return m_answer;
}

QString VocabularyQuiz::choice(int index) const
{
    // An index outside 0..3 gives an empty string.
    return index >= 0 && index < 4 ? m_choices[index] : QString();
}

bool VocabularyQuiz::hasList() const
{
    return m_hasList;
}

int VocabularyQuiz::entryCount() const
{
    return m_hasList ? int(m_entries.size()) : 0;
}

qint32 VocabularyQuiz::correctCount() const
{
    return m_correct;
}

qint32 VocabularyQuiz::attemptCount() const
{
    return m_attempts;
}

QString VocabularyQuiz::percentText(qint32 correct, qint32 attempts)
{
    // With no attempts the result is "0", so there is no division by zero.
    if (attempts <= 0)
        return QStringLiteral("0");
    // Whole numbers only: the ratio rounded to two decimals, halves to even.
    const qint64 scaled = qint64(correct) * 100;
    // Integer division, then rounding by the remainder. For example, 2 of 3 gives 66 rest 2; twice
    // the rest is 4, more than 3, so the result is 67. 3 of 8 gives 37 rest 4; twice the rest is
    // 8, equal to 8, and 37 is odd, so the result is 38.
    qint64 percent = scaled / attempts;
    const qint64 twiceRest = (scaled % attempts) * 2;
    if (twiceRest > attempts || (twiceRest == attempts && percent % 2 != 0))
        ++percent;
    return QString::number(percent);
}

QString VocabularyQuiz::progressText(const QString& title) const
{
    return title + QLatin1Char(' ') + QString::number(m_correct) + QStringLiteral(" / ") +
           QString::number(m_attempts) + QStringLiteral(" [") + percentText(m_correct, m_attempts) +
           QStringLiteral("%]");
}

} // namespace korvo
