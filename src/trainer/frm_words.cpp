/*
 * A window that quizzes vocabulary from a workbook sheet with four choices, reads correct answers
 * aloud and stores learnt marks back through the office session. seekDictionary opens a workbook,
 * fills the sheet and voice lists and loads the first sheet into m_quiz. Answers arrive from
 * mouse, keys and digit shortcuts and pass through eventFilter into answerChoice. Office work runs
 * inside runOfficeWork, whose m_busy flag makes the commands return at once, and a close request
 * meanwhile is deferred through m_closer. m_sheet is built on *m_workbook, so it is reset before
 * the workbook is closed or destroyed.
 */
#include "trainer/frm_words.h"
#include "trainer/trainerwindow.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/filedialogs.h"
#include "gui/windowhelpers.h"
#include "platform/officesession.h"
#include "platform/workbook.h"
#include "speech/speechvoice.h"
#include "speech/voicelookup.h"
#include "trainer/wordsheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace korvo {

namespace {

const char* const kFilter = "(*.xls)|*.xls";
// Message numbers passed to messageText.
constexpr qint32 kOpenTitle = 8;
constexpr qint32 kVoiceTitle = 42;
constexpr qint32 kClose = 104;
constexpr qint32 kReverse = 123;
constexpr qint32 kRemembered = 124;
constexpr qint32 kChooseDictionary = 125;
constexpr qint32 kReverseTip = 126;
constexpr qint32 kRememberedTip = 127;
constexpr qint32 kSeek = 128;
constexpr qint32 kRead = 129;
constexpr qint32 kDictionaryTitle = 130;
constexpr qint32 kTitle = 131;
constexpr qint32 kNothingToLearn = 132;
constexpr qint32 kNoVoice = 133;
// The workbook is open elsewhere or may not be written: marks will not be kept.
constexpr qint32 kReadOnlyMessage = 134;
const QColor kHighlight(0xFF, 0xFF, 0xC0);
// No choice has a colour of ours yet.
constexpr int kNotStyled = -2;
// Object names of the four numbered labels, indexed by choice.
const char* const kChoiceLabels[] = {"lbl_A1", "Label3", "Label4", "Label5"};

// Runs a step of an operation that goes on when the step fails.
void quietly(const std::function<void()>& step)
{
    // Only std::exception is swallowed; any other thrown type still reaches the caller.
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

// m_highlighted starts at kNotStyled, so the highlight(-1) at the end styles all four choices
// once.
frm_Words::frm_Words(OfficeSession& office, std::function<QStringList()> voiceEntries,
                     std::function<QString()> openFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_voiceEntries(std::move(voiceEntries)),
      m_openFolder(std::move(openFolder)), m_quiz(m_random),
      m_workbook(std::make_unique<Workbook>(office)), m_highlighted(kNotStyled)
{
    setObjectName(QStringLiteral("frm_Words"));
    resize(640, 430);

    m_question = named(new QTextEdit(this), "Label1");
    m_question->setReadOnly(true);
    m_question->setFocusPolicy(Qt::NoFocus);
    QFont questionFont = m_question->font();
    questionFont.setPointSizeF(questionFont.pointSizeF() * 1.5);
    m_question->setFont(questionFont);
    // Three lines of the enlarged font plus 12 pixels, so the question area keeps one height
    // whatever it holds.
    m_question->setFixedHeight(m_question->fontMetrics().lineSpacing() * 3 + 12);

    m_reverse = named(new QPushButton(this), "btn_Reverse");
    // Tag mirrors the quiz direction; reverseDirection and unload set it from directionFlag.
    m_reverse->setProperty("Tag", QStringLiteral("0"));
    // Reached by Tab only: a click must not move the focus on while the button is pressed.
    m_reverse->setFocusPolicy(Qt::TabFocus);
    // The filter sends any focus arriving here on to the first choice.
    m_reverse->installEventFilter(this);
    m_remembered = named(new QPushButton(this), "cmd_Remembered");
    for (QPushButton* button : {m_reverse, m_remembered})
        button->setFixedWidth(button->fontMetrics().height() * 3);

    auto* choices = new QGridLayout;
    for (int index = 0; index < 4; ++index) {
        auto* label =
            named(new QLabel(QStringLiteral("(%1)").arg(index + 1), this), kChoiceLabels[index]);
        // All four buttons share one object name; eventFilter tells them apart by the Index
        // property.
        m_choices[index] = named(new QRadioButton(this), "rdo_Choice");
        m_choices[index]->setProperty("Index", index);
        // Mouse tracking lets MouseMove events arrive with no button held, so hovering highlights
        // a choice.
        m_choices[index]->setMouseTracking(true);
        m_choices[index]->installEventFilter(this);
        // As tall empty as with a caption: the first question moves nothing.
        m_choices[index]->setText(QStringLiteral("Xg\u732B"));
        m_choices[index]->setMinimumHeight(m_choices[index]->sizeHint().height());
        m_choices[index]->setText(QString());
        choices->addWidget(label, index, 0);
        choices->addWidget(m_choices[index], index, 1);
        // Keys 1 to 4 answer choices 0 to 3. Trigger::Digit skips the key check that answerChoice
        // applies to Trigger::Key.
        auto* digit = new QShortcut(QKeySequence(Qt::Key_1 + index), this);
        connect(digit, &QShortcut::activated, this,
                [this, index] { answerChoice(index, Trigger::Digit); });
    }
    choices->setColumnStretch(1, 1);

    m_dictionaryBox = named(new QGroupBox(this), "GroupBox3");
    m_seek = named(new QPushButton(m_dictionaryBox), "cmd_SeekDict");
    m_path = named(new QLineEdit(m_dictionaryBox), "FlatEdit1");
    m_path->setReadOnly(true);
    m_sheets = named(new QListWidget(m_dictionaryBox), "ListBox1");
    auto* dictionary = new QGridLayout(m_dictionaryBox);
    dictionary->addWidget(m_seek, 0, 0);
    dictionary->addWidget(m_path, 0, 1);
    dictionary->addWidget(m_sheets, 1, 0, 1, 2);

    m_voiceBox = named(new QGroupBox(this), "GroupBox4");
    m_voiceList = named(new QComboBox(m_voiceBox), "ComboBox1");
    m_read = named(new QCheckBox(m_voiceBox), "chk_Read");
    auto* voice = new QVBoxLayout(m_voiceBox);
    voice->addWidget(m_voiceList);
    voice->addWidget(m_read);
    voice->addStretch();
    m_close = named(new QPushButton(this), "btn_Close");

    auto* top = new QHBoxLayout;
    top->addWidget(m_question, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_reverse);
    buttons->addWidget(m_remembered);
    buttons->addStretch();
    top->addLayout(buttons);
    auto* side = new QVBoxLayout;
    side->addWidget(m_voiceBox, 1);
    side->addWidget(m_close, 0, Qt::AlignRight);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_dictionaryBox, 3);
    bottom->addLayout(side, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(choices);
    layout->addLayout(bottom, 1);

    setTabOrder(m_reverse, m_choices[0]);
    for (int index = 0; index < 3; ++index)
        setTabOrder(m_choices[index], m_choices[index + 1]);

    // Runs each button and list action through runGuarded with the information icon, so a failure
    // is handled there instead of escaping the slot.
    const auto guarded = [this](auto action) {
        return [this, action] {
            runGuarded(this, Dialogs::Icon::Information, action);
        };
    };
    connect(m_seek, &QPushButton::clicked, this, guarded([this] { seekDictionary(); }));
    // This also fires when the row changes in code, which is why seekDictionary and unload block
    // the list's signals first.
    connect(m_sheets, &QListWidget::currentRowChanged, this, guarded([this] { chooseSheet(); }));
    connect(m_reverse, &QPushButton::clicked, this, guarded([this] { reverseDirection(); }));
    connect(m_remembered, &QPushButton::clicked, this, guarded([this] { markLearnt(); }));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    highlight(-1);
    refreshTexts();
}

frm_Words::~frm_Words()
{
    // Without storing: a workbook still open here was not closed through the window.
    m_sheet.reset();
    // Reset after m_sheet, which was built on *m_workbook.
    m_workbook.reset();
}

VocabularyQuiz& frm_Words::quiz()
{
    return m_quiz;
}

void frm_Words::refreshTexts()
{
    setWindowTitle(messageText(kTitle));
    m_reverse->setText(messageText(kReverse));
    m_reverse->setToolTip(messageText(kReverseTip));
    m_remembered->setText(messageText(kRemembered));
    m_remembered->setToolTip(messageText(kRememberedTip));
    m_dictionaryBox->setTitle(messageText(kDictionaryTitle));
    m_seek->setText(messageText(kSeek));
    m_voiceBox->setTitle(messageText(kVoiceTitle));
    m_read->setText(messageText(kRead));
    m_close->setText(messageText(kClose));
}

void frm_Words::showTrainer()
{
    refreshTexts();
    show();
    raise();
    activateWindow();
}

void frm_Words::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Texts are read again each time the window becomes active, so they follow whatever
    // messageText returns at that moment.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshTexts();
}

// Office work keeps the windows painted but lets no other command of the trainer start.
void frm_Words::runOfficeWork(const std::function<void()>& work)
{
    // The program's guard: wait cursor, no input queued meanwhile, a close request stops it.
    std::optional<LongOperation> busy;
    // When a LongOperation is already running, it covers this work; only an outermost call starts
    // one.
    if (!LongOperation::isRunning())
        busy.emplace();
    m_busy = true;
    // Done's destructor also runs when work throws, so m_busy is still cleared and m_closer is
    // told that the work is over.
    struct Done
    {
        frm_Words& window;
        ~Done()
        {
            window.m_busy = false;
            window.m_closer.idle();
        }
    } done{*this};
    work();
}

void frm_Words::seekDictionary()
{
    if (m_busy)
        return;
    const QString path =
        Module1::ShowOpen(this, QString::fromLatin1(kFilter), messageText(kOpenTitle), QString(),
                          m_openFolder ? m_openFolder() : QString())
            .trimmed();
    // A blank path leaves the open workbook and both lists as they are.
    if (path.isEmpty())
        return;
    runOfficeWork([&] {
        // Each step runs even when an earlier one failed.
        const auto step = [this](const std::function<void()>& action) {
            runGuarded(this, Dialogs::Icon::Information, action);
        };
        m_path->setText(path);
        // The previous workbook is stored and closed before the new one opens. Clearing
        // m_storeFailureTold lets the new workbook's first store failure be told.
        saveAndCloseWorkbook();
        m_storeFailureTold = false;
        step([&] { m_workbook->open(m_path->text()); });
        // Blocks currentRowChanged for the rest of this work, so clearing the list and selecting
        // row 0 do not run chooseSheet; the sheet for row 0 is made here instead.
        const QSignalBlocker quiet(m_sheets);
        m_sheets->clear();
        step([&] {
            if (m_workbook->isOpen())
                m_sheets->addItems(m_workbook->sheetNames());
        });
        // When opening failed, the list stays empty and m_sheet stays null after
        // saveAndCloseWorkbook, so loadSheet does nothing.
        if (m_sheets->count() > 0) {
            m_sheets->setCurrentRow(0);
            m_sheet = std::make_unique<WorkbookSheet>(*m_workbook, m_sheets->item(0)->text());
        }
        // A voice that cannot be created stays null, and readAloud tries again later.
        quietly([&] {
            if (!m_voice)
                m_voice = std::make_unique<SpeechVoice>();
        });
        m_voiceList->clear();
        if (m_voiceEntries)
            m_voiceList->addItems(m_voiceEntries());
        // Selects the first voice entry, or none when the list is empty.
        m_voiceList->setCurrentIndex(m_voiceList->count() > 0 ? 0 : -1);
        loadSheet();
    });
    // Told after runOfficeWork has returned, so m_busy is already false when the message shows.
    if (m_workbook->isOpen() && m_workbook->isReadOnly())
        dialogs().message(this, LoadMessage(languageIndex, kReadOnlyMessage),
                          Dialogs::Icon::Information);
}

void frm_Words::chooseSheet()
{
    // Ignored during office work, with no open workbook, or with no selected sheet.
    if (m_busy || !m_workbook->isOpen() || !m_sheets->currentItem())
        return;
    m_sheet = std::make_unique<WorkbookSheet>(*m_workbook, m_sheets->currentItem()->text());
    runOfficeWork([this] { loadSheet(); });
}

void frm_Words::loadSheet()
{
    if (!m_sheet)
        return;
    bool usable = false;
    // read is false when loading threw, and then this adds no message of its own. A sheet that was
    // read but holds nothing to learn gets kNothingToLearn.
    const bool read =
        runGuarded(this, Dialogs::Icon::Information, [&] { usable = m_quiz.loadSheet(*m_sheet); });
    if (usable)
        showQuestion();
    else if (read)
        dialogs().message(this, messageText(kNothingToLearn), Dialogs::Icon::Information);
}

void frm_Words::askNewQuestion()
{
    if (m_quiz.askNewQuestion())
        showQuestion();
    else
        setWindowTitle(QStringLiteral("No Data to study."));
}

void frm_Words::showQuestion()
{
    m_question->setPlainText(m_quiz.question());
    m_question->setAlignment(Qt::AlignCenter);
    for (int index = 0; index < 4; ++index)
        m_choices[index]->setText(m_quiz.choice(index));
}

bool frm_Words::needsDictionary()
{
    // An empty question box means no sheet has been loaded yet. Callers go on after the message
    // either way.
    if (!m_question->toPlainText().isEmpty())
        return false;
    dialogs().message(this, messageText(kChooseDictionary), Dialogs::Icon::Information);
    m_seek->setFocus();
    return true;
}

void frm_Words::highlight(int choice)
{
    // Every mouse move lands here: only choices whose colour changes are styled again.
    if (choice == m_highlighted)
        return;
    // A style sheet: styles paint radio buttons over their palette's background.
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Example: with choice 1 styled and choice 3 asked for, 1 gets the button face and 3 the
    // highlight, while 0 and 2 are skipped. From kNotStyled, all four are styled.
    for (int index = 0; index < 4; ++index) {
        if (m_highlighted != kNotStyled && index != choice && index != m_highlighted)
            continue;
        const QColor colour = index == choice ? kHighlight : face;
        m_choices[index]->setStyleSheet(
            QStringLiteral("QRadioButton { background-color: %1; }").arg(colour.name()));
    }
    m_highlighted = choice;
}

void frm_Words::answerChoice(int choice, Trigger trigger, int key)
{
    if (m_busy)
        return;
    // Only a mouse click reminds the user to choose a dictionary; keys and digits do not.
    if (trigger == Trigger::Mouse)
        needsDictionary();
    highlight(choice);
    if (m_quiz.expectedAnswer().isEmpty())
        return;
    // Keyboard events answer only for Space, Return or Enter; other keys just move the highlight.
    if (trigger == Trigger::Key && key != Qt::Key_Space && key != Qt::Key_Return &&
        key != Qt::Key_Enter)
        return;
    // A wrong answer leaves the question in place, and the title shows progress either way.
    if (m_quiz.answer(choice) == VocabularyQuiz::Outcome::Correct) {
        readAloud(m_quiz.expectedAnswer());
        askNewQuestion();
    }
    setWindowTitle(m_quiz.progressText(messageText(kTitle)));
}

void frm_Words::readAloud(const QString& text)
{
    if (!m_read->isChecked())
        return;
    // The voice is found by the selected entry's text. With no match, kNoVoice is shown and the
    // voice already set still speaks; an empty selection matches the first token.
    const auto token = FindVoiceToken(m_voiceList->currentText(), this, messageText(kNoVoice));
    quietly([&] {
        if (!m_voice)
            m_voice = std::make_unique<SpeechVoice>();
    });
    if (!m_voice)
        return;
    // Each setting runs on its own, so a failing one stops neither the others nor Speak.
    if (token)
        quietly([&] { m_voice->setVoice(*token); });
    quietly([&] { m_voice->setVolume(100); });
    quietly([&] { m_voice->setRate(0); });
    quietly([&] { m_voice->setPriority(2); });
    quietly([&] { m_voice->Speak(text, SpeechVoice::SVSFlagsAsync); });
}

void frm_Words::reverseDirection()
{
    if (m_busy)
        return;
    needsDictionary();
    // Tag follows the new direction even when no question could be asked.
    const bool asked = m_quiz.reverse();
    m_reverse->setProperty("Tag", m_quiz.directionFlag());
    if (asked)
        showQuestion();
    else
        setWindowTitle(QStringLiteral("No Data to study."));
}

void frm_Words::markLearnt()
{
    if (m_busy)
        return;
    needsDictionary();
    if (!m_sheet)
        return;
    // The rows are at hand and the marks go to the office in the background: the next question
    // never waits for the office.
    const bool asked = m_quiz.markLearnt(*m_sheet);
    storeMarks();
    if (asked)
        showQuestion();
    else
        setWindowTitle(QStringLiteral("No Data to study."));
}

void frm_Words::storeMarks()
{
    // There is nothing to store for a closed, read-only or unchanged workbook.
    if (!m_workbook->isOpen() || m_workbook->isReadOnly() || !m_workbook->isModified())
        return;
    // An office crash then loses no more than the marks of the last moments.
    quietly([this] {
        // The callback runs when the background store ends: a failure goes to tellStoreFailure,
        // and success emits marksStored. A failure to schedule the store is dropped by quietly.
        m_workbook->storeLater([this](std::exception_ptr error) {
            if (error)
                tellStoreFailure(error);
            else
                emit marksStored();
        });
    });
}

void frm_Words::tellStoreFailure(std::exception_ptr error)
{
    try {
        // OperationStopped is dropped without a message.
        std::rethrow_exception(error);
    } catch (const OperationStopped&) {
    } catch (const std::exception& failure) {
        // The marks are in danger: told, not swallowed, but once for a workbook.
        if (!m_storeFailureTold) {
            m_storeFailureTold = true;
            dialogs().message(this, describeFailure(failure), Dialogs::Icon::Critical);
        }
    }
}

void frm_Words::saveAndCloseWorkbook()
{
    // Dropped first, while the workbook it was made from still exists.
    m_sheet.reset();
    if (!m_workbook->isOpen())
        return;
    // An unmarked workbook is left as it is rather than written again through the office.
    if (m_workbook->isModified() && !m_workbook->isReadOnly()) {
        try {
            // Stored synchronously here, unlike in storeMarks. A failure is told through
            // tellStoreFailure, and the workbook is still closed.
            m_workbook->store();
        } catch (const std::exception&) {
            tellStoreFailure(std::current_exception());
        }
    }
    quietly([this] { m_workbook->close(); });
}

void frm_Words::unload()
{
    // Returns the window to its empty state after closing. The quiz question and direction are
    // reset, and the sheet list's signals are blocked so clearing it does not run chooseSheet.
    m_question->clear();
    m_quiz.clearQuestion();
    m_quiz.resetDirection();
    m_reverse->setProperty("Tag", m_quiz.directionFlag());
    for (QRadioButton* choice : m_choices)
        choice->setText(QString());
    highlight(-1);
    m_path->clear();
    const QSignalBlocker quiet(m_sheets);
    m_sheets->clear();
    m_voiceList->clear();
}

void frm_Words::closeTrainer()
{
    // A visible window goes through closeEvent, which stores and unloads. A hidden one only has
    // its workbook stored and closed.
    if (isVisible()) {
        close();
        return;
    }
    runOfficeWork([this] { saveAndCloseWorkbook(); });
}

void frm_Words::closeEvent(QCloseEvent* event)
{
    // Closed once the office work in progress is over.
    if (m_closer.defer(event, m_busy)) {
        // Asks the running operation to stop; the Done guard in runOfficeWork calls
        // m_closer.idle() once that work ends.
        LongOperation::requestStop();
        return;
    }
    // Stored before unload clears the lists and the quiz.
    runOfficeWork([this] { saveAndCloseWorkbook(); });
    unload();
    event->accept();
}

bool frm_Words::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_reverse) {
        // A zero timer lets the focus change under way finish before focus moves to the first
        // choice.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_choices[0], [this] { m_choices[0]->setFocus(); });
        return QWidget::eventFilter(watched, event);
    }
    // A choice is a child of this window with an Index property that is also the button at that
    // index in m_choices. Anything else goes straight to the base filter.
    const int choice = watched->property("Index").isValid() && watched->parent() == this
                           ? watched->property("Index").toInt()
                           : -1;
    if (choice < 0 || watched != m_choices[choice])
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        answerChoice(choice, Trigger::Mouse);
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is ignored, so holding a key answers once.
        if (!key->isAutoRepeat())
            answerChoice(choice, Trigger::Key, key->key());
        break;
    }
    case QEvent::FocusIn:
    case QEvent::Enter:
    case QEvent::MouseMove:
        highlight(choice);
        break;
    default:
        break;
    }
    // Events are never consumed, so the buttons still get their presses and keys.
    return QWidget::eventFilter(watched, event);
}

} // namespace korvo

namespace korvo {

QWidget* showTrainerWindow(QWidget* open, OfficeSession& office,
                           std::function<QStringList()> voiceEntries,
                           std::function<QString()> openFolder)
{
    // An open trainer is reused. Anything else, including null, gives a new window with no parent.
    auto* trainer = qobject_cast<frm_Words*>(open);
    if (!trainer)
        trainer = new frm_Words(office, std::move(voiceEntries), std::move(openFolder));
    trainer->showTrainer();
    return trainer;
}

void closeTrainerWindow(QWidget* window)
{
    // Does nothing for a window that is not a trainer.
    if (auto* trainer = qobject_cast<frm_Words*>(window))
        trainer->closeTrainer();
}

} // namespace korvo
