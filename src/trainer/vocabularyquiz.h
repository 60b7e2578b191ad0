#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace korvo {

class UniformSource;
class WordSheet;

// The quiz over one word list: the entries of a sheet (column A and column B of every row not
// marked learnt), the current question with four choices, the score and the direction.
class VocabularyQuiz
{
public:
    enum class Outcome { NoQuestion, Wrong, Correct };

    explicit VocabularyQuiz(UniformSource& random);

    // Reads the usable rows of the sheet into a new list and asks a question. False when the
    // sheet has none: the list is dropped and the question stays. Throws what reading throws
    // (the list is empty then).
    bool loadSheet(WordSheet& sheet);

    // Draws an entry and its four choices. False when there is no entry (the question stays).
    bool askNewQuestion();

    // Counts an attempt at choice 0..3; a correct one is counted too. Nothing is counted
    // before the first question.
    Outcome answer(int choice);

    // Flips the direction ("0" becomes "1", anything else "0") and asks a new question.
    bool reverse();
    // Back to "0", for the next opening of the window.
    void resetDirection();

    // Marks every row whose column B is that of the current entry learnt and rebuilds the list
    // from the sheet; then asks a new question. A mark that cannot be written leaves its row
    // in the list.
    bool markLearnt(WordSheet& sheet);

    // Forgets the question shown (the list and the score stay).
    void clearQuestion();

    // "0" normal (the question shows column B), "1" reversed (column A).
    QString directionFlag() const;
    QString question() const;
    QString expectedAnswer() const;
    QString choice(int index) const;
    bool hasList() const;
    int entryCount() const;
    qint32 correctCount() const;
    qint32 attemptCount() const;

    // title, the score and the rounded percentage: "T 3 / 4 [75%]".
    QString progressText(const QString& title) const;
    // correct / attempts in whole percent, halves to even (1 of 8 gives "12").
    static QString percentText(qint32 correct, qint32 attempts);

private:
    struct Entry
    {
        QString a;
        QString b;
    };

    int draw(int count);
    QString answerSide(const Entry& entry) const;
    void appendUsable(const QString& a, const QString& b, const QString& c);

    UniformSource& m_random;
    QVector<Entry> m_entries;
    bool m_hasList = false;
    qint32 m_correct = 0;
    qint32 m_attempts = 0;
    QString m_direction = QStringLiteral("0");
    QString m_question;
    QString m_answer;
    std::array<QString, 4> m_choices;
};

} // namespace korvo
