#include "app/form1.h"

#include "app/qttranslations.h"
#include "app/settingsfile.h"
#include "app/startupvoices.h"
#include "core/failure.h"
#include "core/messages.h"
#include "core/systemlocale.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

namespace korvo {

namespace {

// Design size of the window in pixels at 96 dots per inch.
constexpr int kDesignWidth = 939;
constexpr int kDesignHeight = 719;

struct Tooltip
{
    const char* control;
    qint32 message;
};

const Tooltip kTooltips[] = {
    {"Label1", 41},  {"Label2", 41},   {"Combo1", 42},  {"Image21", 44}, {"Image20", 45},
    {"Image19", 46}, {"Image17", 47},  {"Image16", 48}, {"Image15", 49}, {"Image14", 50},
    {"Image13", 51}, {"Image12", 52},  {"Image10", 53}, {"Image9", 54},  {"Image4", 55},
    {"Image3", 56},  {"Image2", 57},   {"Image8", 58},  {"Image7", 59},  {"Image6", 60},
    {"Image5", 61},  {"Image23", 122},
};

} // namespace

StartupVoices::~StartupVoices() = default;

Form1::Form1(StartupVoices* voices, QWidget* parent)
    : QWidget(parent), m_voices(voices), m_text(new QPlainTextEdit(this)),
      m_voiceList(new QComboBox(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KORVO"));
    m_text->setObjectName(QStringLiteral("RTB"));
    m_voiceList->setObjectName(QStringLiteral("Combo1"));
    resize(kDesignWidth, kDesignHeight);
    m_text->setGeometry(60, 60, kDesignWidth - 120, kDesignHeight - 180);
    m_voiceList->setGeometry(184, 668, 300, m_voiceList->sizeHint().height());
}

Form1::~Form1() = default;

bool Form1::startUp()
{
    languageIndex = languageIndexForLocale(systemLocaleHex());
    applyQtTranslations(languageIndex);
    adaptLayout();

    // Steps 3 to 8 must succeed for the program to run; a failure after them leaves the
    // values reached so far.
    int step = 3;
    const bool completed = runGuarded(this, Dialogs::Icon::Information, [&] {
        applyWindowShape();
        step = 4;
        if (m_voices) {
            m_voices->createVoiceAndFillList();
            step = 5;
            m_voices->selectEntry(0);
            step = 6;
            m_voices->preselectForLocale();
        }
        step = 7;
        m_progressFullWidth = 0;
        step = 8;
        m_readRange = QStringLiteral("0|0");
        step = 9;
        m_exportSettings = ExportSettings{};
        step = 10;
        m_settingsPath = SettingsFile::defaultPath();
        LoadSettingsFile(
            m_settingsPath, m_voices ? m_voices->entryCount() : 0,
            [this](int index) { m_voices->selectEntry(index); }, m_exportSettings);
        step = 11;
        m_openFolder.clear();
        m_saveTextFolder.clear();
        m_saveAudioFolder.clear();
    });
    return completed || step >= 9;
}

void Form1::adaptLayout()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    move(available.center() - rect().center());
}

void Form1::applyWindowShape() {}

void Form1::refreshTooltips()
{
    for (const Tooltip& tip : kTooltips) {
        const QString text = LoadMessage(languageIndex, tip.message);
        const QString name = QString::fromLatin1(tip.control);
        for (QWidget* control : findChildren<QWidget*>(name))
            control->setToolTip(text);
    }
}

ExportSettings& Form1::exportSettings()
{
    return m_exportSettings;
}

QString Form1::readRange() const
{
    return m_readRange;
}

QString Form1::settingsPath() const
{
    return m_settingsPath;
}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshTooltips();
}

void Form1::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
}

void Form1::shutDown()
{
    runGuarded(this, Dialogs::Icon::Information, [&] {
        hide();
        SaveSettingsFile(m_settingsPath, m_voices ? m_voices->selectedEntry() : -1,
                         m_exportSettings);
    });
}

} // namespace korvo
