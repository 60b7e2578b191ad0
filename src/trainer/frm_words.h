#pragma once

#include "gui/windowhelpers.h"
#include "trainer/uniformsource.h"
#include "trainer/vocabularyquiz.h"

#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace korvo {

class OfficeSession;
class SpeechVoice;
class Workbook;
class WorkbookSheet;

// The vocabulary trainer: opens a workbook of word lists (one per sheet), asks the meaning of
// a word (or the word for a meaning) with four choices, keeps the score in its caption and
// marks learnt words in column C of the workbook, which reach the file within moments of the
// click while the quiz goes on. Modeless; closing it saves and closes the workbook, but keeps
// the word list and the score for the next opening.
class frm_Words : public QWidget
{
    Q_OBJECT

public:
    // office: the program's office, which holds the workbooks (it is never started or ended
    // here); voiceEntries: the main window's voice list in list order; openFolder: the open
    // dialog's remembered folder (used, never changed).
    frm_Words(OfficeSession& office, std::function<QStringList()> voiceEntries,
              std::function<QString()> openFolder, QWidget* parent = nullptr);
    ~frm_Words() override;

    // Shows the window (again) and brings it to the front.
    void showTrainer();
    // For the main window's shutdown: saves and closes the workbook and unloads the window,
    // each step going on when the one before failed. A failing save is shown once.
    void closeTrainer();

    // Sets the caption, captions and tooltips from the message table in the current language.
    void refreshTexts();

    VocabularyQuiz& quiz();

signals:
    // The learnt marks made so far are in the workbook's file.
    void marksStored();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Trigger { Mouse, Key, Digit };

    void seekDictionary();
    void chooseSheet();
    void loadSheet();
    void askNewQuestion();
    void showQuestion();
    void answerChoice(int choice, Trigger trigger, int key = 0);
    void highlight(int choice);
    void readAloud(const QString& text);
    void reverseDirection();
    void markLearnt();
    bool needsDictionary();
    // Stores the marks made so far without waiting for it.
    void storeMarks();
    // Saves and closes the open workbook; a failing save is shown once.
    void saveAndCloseWorkbook();
    void tellStoreFailure(std::exception_ptr error);
    void unload();
    void runOfficeWork(const std::function<void()>& work);

    std::function<QStringList()> m_voiceEntries;
    std::function<QString()> m_openFolder;

    ClockUniformSource m_random;
    VocabularyQuiz m_quiz;
    std::unique_ptr<Workbook> m_workbook;
    std::unique_ptr<WorkbookSheet> m_sheet;
    std::unique_ptr<SpeechVoice> m_voice;
    bool m_busy = false;
    CloseWhenIdle m_closer{*this};
    bool m_storeFailureTold = false;
    // The highlighted choice, -1 for none.
    int m_highlighted;

    QTextEdit* m_question;
    QPushButton* m_reverse;
    QPushButton* m_remembered;
    std::array<QRadioButton*, 4> m_choices;
    QGroupBox* m_dictionaryBox;
    QPushButton* m_seek;
    QLineEdit* m_path;
    QListWidget* m_sheets;
    QGroupBox* m_voiceBox;
    QComboBox* m_voiceList;
    QCheckBox* m_read;
    QPushButton* m_close;
};

} // namespace korvo
