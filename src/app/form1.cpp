#include "app/form1.h"

#include "app/hotkeys.h"
#include "app/hotspot.h"
#include "app/layoutscale.h"
#include "app/qttranslations.h"
#include "app/settingsfile.h"
#include "app/skinlayout.h"
#include "app/startupvoices.h"
#include "app/svgpicture.h"
#include "app/textarea.h"
#include "app/voicelist.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "core/systemlocale.h"
#include "export/exportvoice.h"
#include "platform/systemshutdown.h"
#include "platform/webbrowser.h"
#include "recorder/recorderwindow.h"
#include "settings/frmsetting.h"
#include "speech/readingcontroller.h"
#include "speech/readingvoice.h"
#include "trainer/frm_words.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace korvo {

namespace {

// Design size of the window in twips: 939 x 719 pixels at 96 dots per inch.
const QRectF kDesignWindow(0, 0, 14085, 10785);
const QColor kKeyColour(0, 0, 255);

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

const char* const kHotspots[] = {"Image2",  "Image3",  "Image4",  "Image5",  "Image6",  "Image7",
                                 "Image8",  "Image9",  "Image10", "Image12", "Image13", "Image14",
                                 "Image15", "Image16", "Image20", "Image23"};

QString skinResource(Form1::Skin skin)
{
    switch (skin) {
    case Form1::Skin::Pink:
        return QStringLiteral(":/korvo/skins/pink.svg");
    case Form1::Skin::Green:
        return QStringLiteral(":/korvo/skins/green.svg");
    case Form1::Skin::Blue:
        break;
    }
    return QStringLiteral(":/korvo/skins/blue.svg");
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

template <typename Control> Control* named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

bool clipboardHoldsText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

StartupVoices::~StartupVoices() = default;

Form1::Form1(StartupVoices* voices, WebBrowser* browser, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_voices(voices), m_browser(browser),
      m_documents(static_cast<DocumentView&>(*this), m_folders)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KORVO"));
    // The skin covers the whole window. The key colour stays out of the palette: children
    // would inherit it (blue scroll strips, navy frames).
    setAttribute(Qt::WA_NoSystemBackground);

    m_skinPicture = place(new SvgPicture(QStringLiteral("Image1"), this));
    m_skinPicture->setPicture(skinResource(m_skin));
    // The skin renders on another thread while the rest of the window is built, at the size
    // the layout adaptation will give it.
    if (const QScreen* screen = this->screen()) {
        const QSize pixels = screen->geometry().size();
        const double dpiX = screen->logicalDotsPerInchX(), dpiY = screen->logicalDotsPerInchY();
        const QRectF skin = scaled(m_twips.value(m_skinPicture),
                                   layoutScale(pixelsToTwips(pixels.width(), dpiX),
                                               pixelsToTwips(pixels.height(), dpiY), dpiX, dpiY));
        m_skinPicture->prerender(QSize(qRound(twipsToPixels(skin.width(), dpiX)),
                                       qRound(twipsToPixels(skin.height(), dpiY))) *
                                 screen->devicePixelRatio());
    }
    m_skinPicture->installEventFilter(this);

    m_text = place(new TextArea(this));
    m_text->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
    m_text->installEventFilter(this);
    m_text->viewport()->installEventFilter(this);

    m_rule = place(named(new QLabel(this), "LB_Rule"));
    m_voiceList = new QComboBox(this);
    m_voiceList->setObjectName(QStringLiteral("Combo1"));
    QPalette listColours = m_voiceList->palette();
    listColours.setColor(QPalette::Base, QColor(128, 255, 128));
    listColours.setColor(QPalette::Button, QColor(128, 255, 128));
    m_voiceList->setPalette(listColours);
    m_twips.insert(m_voiceList, SkinLayout::design().place(QStringLiteral("Combo1")));

    for (const char* name : kHotspots) {
        auto* hotspot = place(new Hotspot(QString::fromLatin1(name), this));
        m_hotspots.insert(hotspot->objectName(), hotspot);
    }
    m_hotspots.value(QStringLiteral("Image5"))->installEventFilter(this);

    m_track = place(named(new QWidget(this), "Image18"));
    m_track->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_speedThumb = place(new SvgPicture(QStringLiteral("Image19"), this));
    m_pitchThumb = place(new SvgPicture(QStringLiteral("Image21"), this));
    m_volumeThumb = place(new SvgPicture(QStringLiteral("Image17"), this));
    for (SvgPicture* thumb : {m_speedThumb, m_pitchThumb, m_volumeThumb}) {
        thumb->setCursor(Hotspot::programCursor());
        thumb->installEventFilter(this);
    }
    m_speedThumb->setPicture(QStringLiteral(":/korvo/skins/thumb-speed.svg"));
    m_pitchThumb->setPicture(QStringLiteral(":/korvo/skins/thumb-pitch.svg"));
    m_volumeThumb->setPicture(QStringLiteral(":/korvo/skins/thumb-volume.svg"));

    m_valueLabel = place(named(new QLabel(QStringLiteral("0"), this), "LB_Value"));
    m_valueLabel->setAlignment(Qt::AlignCenter);
    m_valueLabel->setStyleSheet(QStringLiteral(
        "background: #fffbe6; color: #333; border: 1px solid #b8a86a; border-radius: 3px;"));
    m_valueLabel->hide();

    m_underline = place(named(new QFrame(this), "Line1"));
    m_underline->setStyleSheet(QStringLiteral("background: #ff7a00;"));
    m_underline->hide();

    m_progressFrame = place(named(new QFrame(this), "Shape2"));
    m_progressFrame->setStyleSheet(QStringLiteral("border: 1px solid #30506a; background: white;"));
    m_progressBar = place(named(new QFrame(this), "Shape1"));
    m_progressBar->setStyleSheet(QStringLiteral("background: #3fa34d;"));
    m_progressLabel = place(named(new QLabel(this), "Label3"));
    // The window is disabled while an export runs; the percentage stays readable.
    m_progressLabel->setStyleSheet(
        QStringLiteral("color: #10283a; background: transparent; font-weight: bold;"));
    m_marker = place(named(new QFrame(this), "Shape3"));
    m_marker->setStyleSheet(QStringLiteral("background: #e02020; border: 1px solid #7a0000;"));
    m_marker->hide();
    m_noteTwips[0] = SkinLayout::design().place(QStringLiteral("Label1"));
    m_noteTwips[1] = SkinLayout::design().place(QStringLiteral("Label2"));
    for (QWidget* hidden :
         {static_cast<QWidget*>(m_progressFrame), static_cast<QWidget*>(m_progressBar),
          static_cast<QWidget*>(m_progressLabel)})
        hidden->hide();

    // Painting order: the skin at the back, hotspots and thumbs over it.
    m_skinPicture->lower();
    m_text->raise();
    m_voiceList->raise();
    for (SvgPicture* thumb : {m_speedThumb, m_pitchThumb, m_volumeThumb})
        thumb->raise();
    m_valueLabel->raise();
    m_underline->raise();

    m_windowTwips = kDesignWindow;
    applyGeometry();

    if (!m_voices) {
        m_ownVoices = std::make_unique<VoiceList>(*m_voiceList, *m_text);
        m_voices = m_ownVoices.get();
        connect(m_ownVoices.get(), &VoiceList::enterPressed, this,
                [this] { m_text->setSelection(m_text->selectionStart(), 0); });
    }
    if (!m_browser) {
        m_ownBrowser = std::make_unique<DesktopBrowser>();
        m_browser = m_ownBrowser.get();
    }

    const auto connectHotspot = [this](const char* name, auto action) {
        connect(m_hotspots.value(QString::fromLatin1(name)), &Hotspot::clicked, this,
                [this, action] { runGuarded(this, Dialogs::Icon::Information, action); });
    };
    connectHotspot("Image2", [this] { minimiseWindow(); });
    connectHotspot("Image3", [this] { centreWindow(); });
    connectHotspot("Image4", [this] { close(); });
    connectHotspot("Image6", [this] { m_reading->Start(); });
    connectHotspot("Image7", [this] { m_reading->Stop(); });
    connectHotspot("Image8", [this] { m_reading->Repeat(); });
    connectHotspot("Image20", [this] { openVoicesPage(); });
    connectHotspot("Image12", [this] { m_documents.Open(); });
    connectHotspot("Image13", [this] { m_documents.Save(); });
    connectHotspot("Image16", [this] { openRecorder(); });
    connectHotspot("Image9", [this] { m_notes->createNote(Pillar::Left); });
    connectHotspot("Image10", [this] { m_notes->createNote(Pillar::Right); });
    connectHotspot("Image15", [this] { openSettings(); });
    connectHotspot("Image23", [this] { openTrainer(); });
    connectHotspot("Image14", [this] { convertToAudio(); });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_notes)
            m_notes->textAreaChanged();
    });

    m_screenWatch.setObjectName(QStringLiteral("Timer1"));
    connect(&m_screenWatch, &QTimer::timeout, this, &Form1::watchScreen);
}

Form1::~Form1() = default;

template <typename Control> Control* Form1::place(Control* control)
{
    m_twips.insert(control, SkinLayout::design().place(control->objectName()));
    return control;
}

bool Form1::startUp()
{
    languageIndex = languageIndexForLocale(systemLocaleHex());
    applyQtTranslations(languageIndex);
    AdaptLayout();
    m_notes = std::make_unique<PillarNotes>(static_cast<NotesHost&>(*this));
    refreshTooltips();

    // Steps 3 to 8 must succeed for the program to run; a failure after them leaves the
    // values reached so far.
    int step = 3;
    const bool completed = runGuarded(this, Dialogs::Icon::Information, [&] {
        applyWindowShape();
        step = 4;
        m_voices->createVoiceAndFillList();
        m_reading = std::make_unique<ReadingController>(*m_voices->readingVoice(),
                                                        static_cast<ReadingView&>(*this));
        if (m_ownVoices)
            m_ownVoices->connectEvents(*m_reading);
        step = 5;
        m_voices->selectEntry(0);
        step = 6;
        m_voices->preselectForLocale();
        step = 7;
        m_progressFullWidth = m_progressBar->width();
        step = 8;
        m_reading->setReadRange(0, 0);
        step = 9;
        m_exportSettings = ExportSettings{};
        step = 10;
        m_settingsPath = SettingsFile::defaultPath();
        LoadSettingsFile(
            m_settingsPath, m_voices->entryCount(),
            [this](int index) { m_voices->selectEntry(index); }, m_exportSettings);
        step = 11;
        m_folders = RememberedFolders{};
    });
    return completed || step >= 9;
}

double Form1::dpiX() const
{
    const QScreen* screen = this->screen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double Form1::dpiY() const
{
    const QScreen* screen = this->screen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

QString Form1::screenSizeText(const QScreen* screen) const
{
    if (!screen)
        return QString();
    const QSize size = screen->geometry().size();
    return QStringLiteral("%1|%2")
        .arg(qRound(pixelsToTwips(size.width(), screen->logicalDotsPerInchX())))
        .arg(qRound(pixelsToTwips(size.height(), screen->logicalDotsPerInchY())));
}

void Form1::AdaptLayout()
{
    runGuarded(this, Dialogs::Icon::Information, [&] {
        QScreen* screen = this->screen();
        if (!screen)
            throw Failure(0, QStringLiteral("No screen to place the window on"));
        m_watchedScreen = screen;
        m_screenSize = screenSizeText(screen);
        m_screenWatch.start(3000);

        const QSize pixels = screen->geometry().size();
        const LayoutScale target =
            layoutScale(pixelsToTwips(pixels.width(), dpiX()),
                        pixelsToTwips(pixels.height(), dpiY()), dpiX(), dpiY());
        // Everything is placed relative to the scale already applied, so adapting again (another
        // resolution, another monitor) gives the same layout as adapting once: it never grows.
        const LayoutScale scale{target.e / m_scale.e, target.f / m_scale.f};
        m_scale = target;
        m_windowTwips = scaled(m_windowTwips, scale);
        for (auto control = m_twips.begin(); control != m_twips.end(); ++control) {
            QWidget* widget = control.key();
            if (widget == m_voiceList || widget == m_progressLabel || widget == m_underline)
                continue;
            if (widget == m_rule) {
                control->moveTo(control->left() * scale.e, control->top() * scale.f);
                continue;
            }
            *control = scaled(*control, scale);
        }
        for (QRectF& note : m_noteTwips)
            note = scaled(note, scale);
        if (m_notes) {
            for (Pillar pillar : {Pillar::Left, Pillar::Right}) {
                for (NoteLabel* note : m_notes->notes(pillar)) {
                    const QRect at = note->geometry();
                    note->setGeometry(qRound(at.x() * scale.e), qRound(at.y() * scale.f),
                                      qRound(at.width() * scale.e), qRound(at.height() * scale.f));
                }
            }
        }
        QRectF& list = m_twips[m_voiceList];
        list = QRectF(m_twips.value(m_rule).topLeft(), QSizeF(list.width() * scale.e, 0));
        applyGeometry();
        centreWindow();
    });
}

void Form1::applyGeometry()
{
    // The layout decides the size; a window manager's resize would only crop the skin.
    setFixedSize(qRound(twipsToPixels(m_windowTwips.width(), dpiX())),
                 qRound(twipsToPixels(m_windowTwips.height(), dpiY())));
    for (auto control = m_twips.cbegin(); control != m_twips.cend(); ++control)
        applyGeometry(control.key());
}

QRect Form1::toPixels(const QRectF& place) const
{
    return QRect(qRound(twipsToPixels(place.left(), dpiX())),
                 qRound(twipsToPixels(place.top(), dpiY())),
                 qRound(twipsToPixels(place.width(), dpiX())),
                 qRound(twipsToPixels(place.height(), dpiY())));
}

void Form1::applyGeometry(QWidget* control)
{
    const QRect pixels = toPixels(m_twips.value(control));
    if (control == m_voiceList) {
        // The list's height is its own.
        control->setGeometry(pixels.left(), pixels.top(), pixels.width(),
                             control->sizeHint().height());
        return;
    }
    control->setGeometry(pixels);
}

void Form1::watchScreen()
{
    // The screen the layout was made for: moving the window to another monitor is no change
    // of resolution.
    const QScreen* watched = m_watchedScreen ? m_watchedScreen.data() : screen();
    if (screenSizeText(watched) == m_screenSize)
        return;
    m_screenWatch.stop();
    dialogs().message(this, LoadMessage(languageIndex, 21), Dialogs::Icon::Information);
    AdaptLayout();
    applyWindowShape();
}

QRegion Form1::windowShape()
{
    const QImage skin = m_skinPicture->renderedAt(m_skinPicture->size());
    const QImage transparent = skin.createMaskFromColor(kKeyColour.rgb(), Qt::MaskInColor);
    QRegion shape(QBitmap::fromImage(transparent));
    return shape.translated(m_skinPicture->pos());
}

void Form1::applyWindowShape()
{
    setMask(windowShape());
}

void Form1::setSkin(Skin skin)
{
    m_skin = skin;
    m_skinPicture->setPicture(skinResource(skin));
    applyWindowShape();
}

Form1::Skin Form1::skin() const
{
    return m_skin;
}

QRectF Form1::windowTwips() const
{
    return m_windowTwips;
}

QRectF Form1::twips(const QString& control) const
{
    for (auto place = m_twips.cbegin(); place != m_twips.cend(); ++place) {
        if (place.key()->objectName() == control)
            return place.value();
    }
    return {};
}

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

ReadingController& Form1::reading()
{
    return *m_reading;
}

PillarNotes& Form1::notes()
{
    return *m_notes;
}

QWidget* Form1::window()
{
    return this;
}

void Form1::setText(const QString& text)
{
    m_text->setText(text);
}

void Form1::clearNoteLink()
{
    m_notes->clearNoteLink();
}

void Form1::hideNoteMarker()
{
    m_marker->hide();
}

void Form1::cancelReading()
{
    m_reading->CancelReading();
}

QRect Form1::firstNotePlace(Pillar pillar) const
{
    return toPixels(m_noteTwips[pillar == Pillar::Left ? 0 : 1]);
}

int Form1::startButtonMiddle() const
{
    const QWidget* start = m_hotspots.value(QStringLiteral("Image6"));
    return start->y() + start->height() / 2;
}

QWidget* Form1::marker()
{
    return m_marker;
}

QString Form1::textAreaText() const
{
    return m_text->text();
}

void Form1::setTextAreaText(const QString& text)
{
    m_text->setText(text);
}

void Form1::focusTextArea()
{
    m_text->setFocus();
}

void Form1::recordReadRangeAndCancelReading()
{
    recordReadRange();
    m_reading->CancelReading();
}

QString Form1::readRange() const
{
    return m_reading ? m_reading->readRange() : QString();
}

QString Form1::settingsPath() const
{
    return m_settingsPath;
}

int Form1::progressFullWidth() const
{
    return m_progressFullWidth;
}

void Form1::minimiseWindow()
{
    showMinimized();
}

void Form1::centreWindow()
{
    // A Wayland compositor places windows itself.
    const QScreen* screen = this->screen();
    if (onWayland() || !screen)
        return;
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

QString Form1::voicesPageAddress()
{
    return QStringLiteral("https://github.com/espeak-ng/espeak-ng/blob/master/docs/languages.md");
}

void Form1::openVoicesPage()
{
    if (m_browser->open(voicesPageAddress()))
        return;
    dialogs().input(this, applicationTitle(),
                    LoadMessage(languageIndex, 3) + QStringLiteral("\r\n") +
                        LoadMessage(languageIndex, 4),
                    voicesPageAddress());
}

void Form1::selectVoiceByDigit(int digit)
{
    const int count = m_voices->entryCount();
    m_voices->selectEntry(digit == 0 ? 0 : (count > digit ? digit : count - 1));
}

SliderTrack Form1::track(const QString& thumb) const
{
    const QRectF rail = m_twips.value(m_track);
    return {rail.left(), rail.width(), twips(thumb).width()};
}

void Form1::moveThumb(QWidget* thumb, double left)
{
    m_twips[thumb].moveLeft(left);
    applyGeometry(thumb);
}

void Form1::speedStep(bool up)
{
    ReadingVoice* voice = m_voices->readingVoice();
    const int rate = voice->Rate();
    if (up ? rate > 9 : rate < -9)
        return;
    m_text->setSelection(m_text->selectionStart(), 0);
    voice->Pause();
    voice->setRate(rate + (up ? 1 : -1));
    moveThumb(m_speedThumb,
              track(QStringLiteral("Image19")).step(m_twips[m_speedThumb].left(), up));
    voice->Resume();
}

void Form1::volumeStep(bool up)
{
    ReadingVoice* voice = m_voices->readingVoice();
    const int volume = voice->Volume();
    if (up && volume <= 90)
        voice->setVolume(volume + 10);
    else if (!up && volume > 9)
        voice->setVolume(volume - 10);
    moveThumb(m_volumeThumb,
              track(QStringLiteral("Image17")).step(m_twips[m_volumeThumb].left(), up));
}

void Form1::placeValueLabel(QWidget* thumb)
{
    const QRectF place = m_twips.value(thumb);
    QRectF& label = m_twips[m_valueLabel];
    label.moveTo(place.left() + place.width() / 2 - label.width() / 2,
                 place.top() - label.height());
    applyGeometry(m_valueLabel);
}

namespace {

bool isMouseDrag(const QEvent* event)
{
    const QEvent::Type type = event->type();
    return type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
           type == QEvent::MouseButtonRelease;
}

} // namespace

bool Form1::dragThumb(QObject* watched, QEvent* event)
{
    if (!isMouseDrag(event))
        return false;
    auto* thumb = static_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_draggedThumb = thumb;
        m_thumbDragStart = pixelsToTwips(mouse->position().x(), dpiX());
        placeValueLabel(thumb);
        return true;
    case QEvent::MouseMove: {
        if (m_draggedThumb != thumb)
            return true;
        const SliderTrack rail = track(thumb->objectName());
        const double pointer = pixelsToTwips(mouse->position().x(), dpiX());
        moveThumb(thumb, rail.dragTo(m_twips[thumb].left(), pointer - m_thumbDragStart));
        const double left = m_twips[thumb].left();
        const int value =
            thumb == m_volumeThumb ? volumeValue(rail, left) : speedOrPitchValue(rail, left);
        m_valueLabel->setText(QString::number(value));
        placeValueLabel(thumb);
        m_valueLabel->show();
        runGuarded(this, Dialogs::Icon::Information, [&] {
            ReadingVoice* voice = m_voices->readingVoice();
            if (thumb == m_speedThumb) {
                voice->Pause();
                voice->setRate(value);
                voice->Resume();
            } else if (thumb == m_pitchThumb) {
                m_reading->setPitchValue(static_cast<qint16>(value));
            } else {
                voice->setVolume(value);
            }
        });
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_draggedThumb = nullptr;
        m_valueLabel->hide();
        return true;
    default:
        return false;
    }
}

bool Form1::dragWindow(QObject*, QEvent* event)
{
    if (!isMouseDrag(event))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (onWayland() && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
        m_dragging = true;
        m_dragStart = mouse->globalPosition();
        return true;
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPointF now = mouse->globalPosition();
            move(pos() + (now - m_dragStart).toPoint());
            m_dragStart = now;
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

void Form1::recordReadRange()
{
    if (m_reading)
        m_reading->setReadRange(m_text->selectionStart(), m_text->selectionLength());
}

bool Form1::handleTextKey(QKeyEvent* event)
{
    const auto hotkey = hotkeyFor(event->key(), event->modifiers());
    if (!hotkey)
        return false;
    bool consumed = true;
    runGuarded(this, Dialogs::Icon::Information, [&] {
        switch (hotkey->command) {
        case Command::Paste:
            consumed = !clipboardHoldsText();
            break;
        case Command::SelectAll:
            m_text->setSelection(0, m_text->textLength());
            break;
        case Command::StartReading:
            m_reading->Start();
            break;
        case Command::StopReading:
            m_reading->Stop();
            break;
        case Command::RepeatReading:
            m_reading->Repeat();
            break;
        case Command::SelectVoice:
            selectVoiceByDigit(hotkey->voiceEntry);
            break;
        case Command::Minimise:
            minimiseWindow();
            break;
        case Command::Centre:
            centreWindow();
            break;
        case Command::Close:
            close();
            break;
        case Command::VolumeDown:
        case Command::VolumeUp:
            volumeStep(hotkey->command == Command::VolumeUp);
            break;
        case Command::SpeedDown:
        case Command::SpeedUp:
            speedStep(hotkey->command == Command::SpeedUp);
            break;
        case Command::OpenDocument:
            m_documents.Open();
            break;
        case Command::SaveText:
            m_documents.Save();
            break;
        case Command::Settings:
            openSettings();
            break;
        case Command::ConvertToAudio:
            convertToAudio();
            break;
        case Command::Recorder:
            openRecorder();
            break;
        case Command::Trainer:
            openTrainer();
            break;
        case Command::NoteLeft:
            m_notes->createNote(Pillar::Left);
            break;
        case Command::NoteRight:
            m_notes->createNote(Pillar::Right);
            break;
        }
    });
    return consumed;
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::KeyPress)
            return handleTextKey(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyRelease)
            recordReadRange();
        return false;
    }
    if (watched == m_text->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            // After the text area has moved its cursor.
            QMetaObject::invokeMethod(this, &Form1::recordReadRange, Qt::QueuedConnection);
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
                   !clipboardHoldsText()) {
            QGuiApplication::clipboard()->clear();
        }
        return false;
    }
    if (watched == m_skinPicture && event->type() == QEvent::Paint && m_warmOfficeOnPaint) {
        // Once the window is on the screen, the office starts in the background; a missing
        // office is reported when a document needs it.
        m_warmOfficeOnPaint = false;
        QTimer::singleShot(0, this, [this] {
            try {
                m_documents.warmUpOffice();
            } catch (const std::exception&) {
            }
        });
    }
    if (watched == m_skinPicture || watched == m_hotspots.value(QStringLiteral("Image5")))
        return dragWindow(watched, event);
    if (watched == m_speedThumb || watched == m_pitchThumb || watched == m_volumeThumb)
        return dragThumb(watched, event);
    return QWidget::eventFilter(watched, event);
}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshTooltips();
}

void Form1::warmUpOfficeWhenShown()
{
    m_warmOfficeOnPaint = true;
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (LongOperation::isRunning()) {
        // The running operation stops at once and cleans up; the close comes back after it.
        event->ignore();
        if (!m_closePending) {
            m_closePending = true;
            connect(
                LongOperation::notifier(), &LongOperationNotifier::ended, this, &QWidget::close,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        LongOperation::requestStop();
        return;
    }
    shutDown();
    event->accept();
}

void Form1::openRecorder()
{
    m_recorderWindow = showRecorderWindow(this, m_recorderWindow, m_folders);
}

void Form1::shutDown()
{
    // A running recording is finished first.
    closeRecorderWindow(m_recorderWindow);
    runGuarded(this, Dialogs::Icon::Information, [&] {
        hide();
        SaveSettingsFile(m_settingsPath, m_voices->selectedEntry(), m_exportSettings);
    });
    // The trainer saves its marks and ends its office whatever happened above.
    if (m_trainer)
        m_trainer->closeTrainer();
    m_documents.shutDownOffice();
}

// The vocabulary trainer is made on first use and kept, with its word list and score, until
// the program ends.
void Form1::openTrainer()
{
    if (!m_trainer) {
        m_trainer = std::make_unique<frm_Words>(
            [this] {
                QStringList entries;
                for (int index = 0; index < m_voiceList->count(); ++index)
                    entries.append(m_voiceList->itemText(index));
                return entries;
            },
            [this] { return m_folders.open; });
    }
    m_trainer->showTrainer();
}

QString Form1::text() const
{
    return m_text->text();
}

int Form1::selectionStart() const
{
    return m_text->selectionStart();
}

int Form1::selectionLength() const
{
    return m_text->selectionLength();
}

void Form1::setSelection(int start, int length)
{
    m_text->setSelection(start, length);
}

void Form1::setStartAndRepeatEnabled(bool enabled)
{
    m_hotspots.value(QStringLiteral("Image6"))->setEnabled(enabled);
    m_hotspots.value(QStringLiteral("Image8"))->setEnabled(enabled);
}

void Form1::moveUnderlineUnder(Button button)
{
    const char* name = button == Button::Start  ? "Image6"
                       : button == Button::Stop ? "Image7"
                                                : "Image8";
    const QRectF under = twips(QString::fromLatin1(name));
    QRectF& line = m_twips[m_underline];
    line = QRectF(under.left(), under.top() + under.height(), under.width(), line.height());
    applyGeometry(m_underline);
    m_underline->show();
}

void Form1::hideUnderline()
{
    m_underline->hide();
}

// The settings dialog's side of the window.

namespace {

void setPaletteColour(QWidget& control, QPalette::ColorRole role, const QColor& colour)
{
    QPalette colours = control.palette();
    colours.setColor(role, colour);
    control.setPalette(colours);
}

} // namespace

void Form1::openSettings()
{
    if (!m_settings)
        m_settings = new frmSetting(static_cast<SettingsTarget&>(*this), this);
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

QFont Form1::textFont() const
{
    return m_text->font();
}

void Form1::setTextFont(const QFont& font)
{
    m_text->setFont(font);
}

QColor Form1::textColour() const
{
    return m_text->palette().color(QPalette::Text);
}

void Form1::setTextColour(const QColor& colour)
{
    setPaletteColour(*m_text, QPalette::Text, colour);
}

QColor Form1::textBackground() const
{
    return m_text->palette().color(QPalette::Base);
}

void Form1::setTextBackground(const QColor& colour)
{
    setPaletteColour(*m_text, QPalette::Base, colour);
}

int Form1::textLength() const
{
    return m_text->textLength();
}

void Form1::setNotesFont(const QFont& font)
{
    if (m_notes)
        m_notes->setNotesFont(font);
}

void Form1::setLanguage(qint16 language)
{
    languageIndex = language;
    applyQtTranslations(language);
    refreshTooltips();
}

int Form1::repeatIntervalSeconds() const
{
    return m_reading ? m_reading->repeatIntervalSeconds() : 0;
}

void Form1::setRepeatIntervalSeconds(int seconds)
{
    if (m_reading)
        m_reading->setRepeatIntervalSeconds(seconds);
}

// The export command and what it needs of the window.

void Form1::convertToAudio()
{
    m_exportDriver.ExportAudio();
}

void Form1::setSystemShutdown(SystemShutdown* shutdown)
{
    m_shutdown = shutdown;
}

QWidget* Form1::exportWindow()
{
    return this;
}

QString Form1::exportText() const
{
    return m_text->text();
}

QStringList Form1::voiceEntries() const
{
    QStringList entries;
    for (int index = 0; index < m_voiceList->count(); ++index)
        entries.append(m_voiceList->itemText(index));
    return entries;
}

QString Form1::selectedVoiceEntry() const
{
    return m_voiceList->currentText();
}

ExportVoice* Form1::exportVoice()
{
    SpeechVoice* voice = m_ownVoices ? m_ownVoices->voice() : nullptr;
    if (!voice)
        return nullptr;
    if (voice != m_exportVoiceOf) {
        m_exportVoice = std::make_unique<SpeechExportVoice>(*voice);
        m_exportVoiceOf = voice;
    }
    return m_exportVoice.get();
}

qint16 Form1::exportPitchValue() const
{
    return m_reading ? m_reading->pitchValue() : 0;
}

void Form1::setExportPitchMarkup(const QString& markup)
{
    if (m_reading)
        m_reading->setPitchMarkup(markup);
}

void Form1::CancelReading()
{
    if (m_reading)
        m_reading->CancelReading();
}

void Form1::setSentenceHighlight(bool on)
{
    if (m_reading)
        m_reading->setSentenceHighlight(on);
}

ProgressDisplay& Form1::progressDisplay()
{
    return *this;
}

SmiStyle& Form1::smiStyle()
{
    return m_smiStyle;
}

QString& Form1::exportFolder()
{
    return m_folders.exportAudio;
}

SystemShutdown& Form1::systemShutdown()
{
    if (!m_shutdown) {
        m_ownShutdown = std::make_unique<SystemctlShutdown>();
        m_shutdown = m_ownShutdown.get();
    }
    return *m_shutdown;
}

int Form1::fullBarWidth() const
{
    return m_progressFullWidth;
}

void Form1::setFrameVisible(bool visible)
{
    m_progressFrame->setVisible(visible);
    if (visible) {
        m_progressFrame->raise();
        m_progressBar->raise();
        m_progressLabel->raise();
    }
}

void Form1::setBarWidth(int width)
{
    m_progressBar->resize(width, m_progressBar->height());
    setLabelText(m_progressLabel->text());
}

void Form1::setBarVisible(bool visible)
{
    m_progressBar->setVisible(visible);
}

void Form1::setLabelText(const QString& text)
{
    m_progressLabel->setText(text);
    m_progressLabel->adjustSize();
    const QRect bar = m_progressBar->geometry();
    const QRect frame = m_progressFrame->geometry();
    // Centred on the bar, but never out of the frame: on the dark skin beside it a short
    // bar's "0% [wav]" could not be read.
    const int centred = bar.left() + (bar.width() - m_progressLabel->width()) / 2;
    const int left =
        std::max(frame.left() + 2, std::min(centred, frame.right() - 1 - m_progressLabel->width()));
    m_progressLabel->move(left, bar.top() + (bar.height() - m_progressLabel->height()) / 2);
}

void Form1::setLabelVisible(bool visible)
{
    m_progressLabel->setVisible(visible);
    if (visible)
        m_progressLabel->raise();
}

void Form1::setWindowEnabled(bool enabled)
{
    setEnabled(enabled);
}

} // namespace korvo
