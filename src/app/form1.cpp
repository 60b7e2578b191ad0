/*
 * Builds and runs the frameless main window: a skin picture, a text area, a voice list, hotspots,
 * sliders and a progress strip. A layout places each control in twips, and the screen's DPI turns
 * those into pixels. Each control is recorded in m_placed when it is created, so that
 * applyGeometry can move all of them again after the layout adapts to a screen. User actions leave
 * through the callbacks given to setHandlers, where hotspot clicks and hotkeys send the same
 * commands. Event filters on the skin, the text area and its viewport handle keys, selection
 * updates, the clipboard and the first paint, while closing waits for a running long operation.
 */
#include "app/form1.h"

#include "app/commandtable.h"
#include "app/hotspot.h"
#include "app/screenwatch.h"
#include "app/sliderpanel.h"
#include "app/svgpicture.h"
#include "app/textarea.h"
#include "app/tooltips.h"
#include "app/windowdragger.h"
#include "core/dialogs.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/notes/pillarnotes.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>

namespace korvo {

namespace {

// Number of the message shown when the screen resolution changes, loaded in the current language.
constexpr qint32 kResolutionChanged = 21;

// The Skin value indexes the name array directly, so the enum's order must follow blue, pink,
// green.
QString skinResource(Form1::Skin skin)
{
    const char* const names[] = {"blue", "pink", "green"};
    return QStringLiteral(":/korvo/skins/%1.svg").arg(QLatin1String(names[int(skin)]));
}

// Missing mime data counts as no text.
bool clipboardHoldsText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

QFrame* styledFrame(QWidget* parent, const char* name, const char* style)
{
    auto* frame = named(new QFrame(parent), name);
    frame->setStyleSheet(QString::fromLatin1(style));
    return frame;
}

} // namespace

TwipsPlacement::~TwipsPlacement() = default;

// The screen watch exists before the body so that the resolutionChanged connection below has an
// object to connect to.
Form1::Form1(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_screenWatch(std::make_unique<ScreenWatch>(*this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KORVO"));
    // The skin covers the whole window. The key colour stays out of the palette: children
    // would inherit it (blue scroll strips, navy frames).
    setAttribute(Qt::WA_NoSystemBackground);
    // buildControls must come first, because applyGeometry positions only the controls that it
    // recorded.
    buildControls();
    applyGeometry();
    connect(m_screenWatch.get(), &ScreenWatch::resolutionChanged, this, &Form1::watchScreen);
    // When a long operation ends, the closer is told, so that a close held back in closeEvent can
    // come back.
    connect(LongOperation::notifier(), &LongOperationNotifier::ended, this,
            [this] { m_closer.idle(); });
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    // Every control passes through place so that it lands in m_placed; its object name is the key
    // of its rectangle in the layout.
    m_skinPicture = place(new SvgPicture(QStringLiteral("Image1"), this));
    m_skinPicture->setPicture(skinResource(m_skin));
    // The skin renders on another thread while the rest of the window is built, at the size
    // the layout adaptation will give it.
    if (const QScreen* screen = this->screen()) {
        const double dpiX = screen->logicalDotsPerInchX(), dpiY = screen->logicalDotsPerInchY();
        // The skin's rectangle is scaled as the layout would scale it for this screen, then turned
        // into device pixels; for example, 1440 twips at 96 dpi gives 96 pixels, or 192 at a
        // device ratio of 2.
        const QRectF skin = scaled(m_layout.place(m_skinPicture->objectName()),
                                   WindowLayout::scaleFor(screen->geometry().size(), dpiX, dpiY));
        m_skinPicture->prerender(QSize(qRound(twipsToPixels(skin.width(), dpiX)),
                                       qRound(twipsToPixels(skin.height(), dpiY))) *
                                 screen->devicePixelRatio());
    }
    m_skinPicture->installEventFilter(this);

    m_text = place(new TextArea(this));
    m_text->installEventFilter(this);
    m_text->viewport()->installEventFilter(this);

    m_rule = place(named(new QLabel(this), "LB_Rule"));
    m_voiceList = place(named(new QComboBox(this), "Combo1"));
    QPalette listColours = m_voiceList->palette();
    listColours.setColor(QPalette::Base, QColor(128, 255, 128));
    listColours.setColor(QPalette::Button, QColor(128, 255, 128));
    m_voiceList->setPalette(listColours);

    // One hotspot for each table entry, named after it. A click sends the entry's command with 0
    // as the second argument, and only when a command handler is set.
    for (const HotspotCommand& entry : kHotspotCommands) {
        auto* hotspot = place(new Hotspot(QString::fromLatin1(entry.hotspot), this));
        m_hotspots.insert(hotspot->objectName(), hotspot);
        connect(hotspot, &Hotspot::clicked, this, [this, command = entry.command] {
            if (m_handlers.command)
                m_handlers.command(command, 0);
        });
    }
    // The title strip drags the window, as the skin does.
    auto* titleStrip = place(new Hotspot(QStringLiteral("Image5"), this));
    m_hotspots.insert(titleStrip->objectName(), titleStrip);
    m_dragger = std::make_unique<WindowDragger>(*this);
    m_dragger->watch(m_skinPicture);
    m_dragger->watch(titleStrip);

    auto* track = place(named(new QWidget(this), "Image18"));
    track->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The slider controls are placed too, so their geometry follows the layout like the others.
    m_sliders = std::make_unique<SliderPanel>(*this, *this);
    for (QWidget* control : m_sliders->controls())
        place(control);

    m_underline = place(styledFrame(this, "Line1", "background: #ff7a00;"));
    m_underline->hide();

    m_progressFrame =
        place(styledFrame(this, "Shape2", "border: 1px solid #30506a; background: white;"));
    m_progressBar = place(styledFrame(this, "Shape1", "background: #3fa34d;"));
    m_progressLabel = place(named(new QLabel(this), "Label3"));
    // The window is disabled while an export runs; the percentage stays readable.
    m_progressLabel->setStyleSheet(
        QStringLiteral("color: #10283a; background: transparent; font-weight: bold;"));
    m_progress =
        std::make_unique<ProgressStrip>(*m_progressFrame, *m_progressBar, *m_progressLabel);
    m_progress->hide();
    m_marker =
        place(styledFrame(this, "Shape3", "background: #e02020; border: 1px solid #7a0000;"));
    m_marker->hide();

    // Painting order: the skin at the back, hotspots and thumbs over it.
    m_skinPicture->lower();
    m_text->raise();
    m_voiceList->raise();
    for (QWidget* control : m_sliders->controls())
        control->raise();
    m_underline->raise();
}

// Only records the control; its geometry is set later by applyGeometry.
template <typename Control> Control* Form1::place(Control* control)
{
    m_placed.append(control);
    return control;
}

void Form1::setHandlers(Handlers handlers)
{
    m_handlers = std::move(handlers);
}

void Form1::setFirstPaintHandler(std::function<void()> handler)
{
    m_firstPaintHandler = std::move(handler);
}

TextArea& Form1::textArea()
{
    return *m_text;
}

QComboBox& Form1::voiceList()
{
    return *m_voiceList;
}

Hotspot& Form1::hotspot(const QString& name)
{
    // The name must be one inserted in buildControls, since value gives a null pointer for any
    // other name.
    return *m_hotspots.value(name);
}

QWidget& Form1::noteMarker()
{
    return *m_marker;
}

ProgressStrip& Form1::progress()
{
    return *m_progress;
}

SliderPanel& Form1::sliders()
{
    return *m_sliders;
}

// The full width comes from the bar's layout rectangle, converted to pixels, and not from the
// widget's current width.
int Form1::progressFullWidth() const
{
    return toPixels(m_layout.place(m_progressBar->objectName())).width();
}

// Falls back to 96 dpi when the window has no screen; dpiY does the same.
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

// Any Failure inside, including the missing screen, is reported by runGuarded as information. Note
// labels are not in m_placed, so they are scaled here by the step's e and f factors; for example,
// with e = 1.5 a label at x 100 moves to 150.
void Form1::AdaptLayout()
{
    runGuarded(this, Dialogs::Icon::Information, [&] {
        QScreen* screen = this->screen();
        if (!screen)
            throw Failure(FailureNumber::kUnnumbered,
                          QStringLiteral("No screen to place the window on"));
        // Watching the current screen again also restarts a watch that watchScreen stopped.
        m_screenWatch->watch(screen);
        const LayoutScale step = m_layout.adapt(screen->geometry().size(), dpiX(), dpiY());
        for (NoteLabel* note : findChildren<NoteLabel*>()) {
            const QRect at = note->geometry();
            note->setGeometry(qRound(at.x() * step.e), qRound(at.y() * step.f),
                              qRound(at.width() * step.e), qRound(at.height() * step.f));
        }
        applyGeometry();
        centreWindow();
    });
}

void Form1::applyGeometry()
{
    // The layout decides the size; a window manager's resize would only crop the skin.
    setFixedSize(toPixels(m_layout.window()).size());
    // std::as_const keeps the loop from detaching the shared list.
    for (QWidget* control : std::as_const(m_placed))
        applyGeometry(control);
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
    const QRect pixels = toPixels(m_layout.place(control->objectName()));
    // The voice list keeps its own height from sizeHint and takes only its position and width from
    // the layout.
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
    // A resolutionChanged signal is acted on only when the watch confirms the change. Watching
    // stops before the message, so further signals do not stack up while it is open, and
    // AdaptLayout starts watching again.
    if (!m_screenWatch->changed())
        return;
    m_screenWatch->stop();
    dialogs().message(this, LoadMessage(languageIndex, kResolutionChanged),
                      Dialogs::Icon::Information);
    AdaptLayout();
    applyWindowShape();
}

QRegion Form1::windowShape()
{
    // The skin's shape at its current size is moved to the picture's position, so the mask lines
    // up with the window.
    return m_skinPicture->shapeAt(m_skinPicture->size()).translated(m_skinPicture->pos());
}

void Form1::applyWindowShape()
{
    setMask(windowShape());
}

void Form1::setSkin(Skin skin)
{
    // The mask is rebuilt from the new picture's shape so that it follows the new skin's outline.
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
    return m_layout.window();
}

QRectF Form1::twips(const QString& control) const
{
    return m_layout.place(control);
}

void Form1::setTwips(QWidget* control, const QRectF& place)
{
    // Storing the place in the layout keeps it through later calls of applyGeometry.
    m_layout.setPlace(control->objectName(), place);
    applyGeometry(control);
}

void Form1::underline(const QString& button)
{
    // The line goes directly below the button, with the button's width and its own height; for
    // example, a button at top 300 with height 200 puts the line at 500.
    const QRectF under = twips(button);
    const QRectF line = twips(m_underline->objectName());
    setTwips(m_underline,
             QRectF(under.left(), under.top() + under.height(), under.width(), line.height()));
    m_underline->show();
}

void Form1::hideUnderline()
{
    m_underline->hide();
}

void Form1::refreshTooltips()
{
    refreshMainWindowTooltips(*this);
}

void Form1::minimiseWindow()
{
    showMinimized();
}

void Form1::centreWindow()
{
    centreOnScreen(*this);
}

// Returning true swallows the key. Paste is left to the text area only when the clipboard holds
// text, and select-all covers the whole text here. Other hotkeys go to the command handler, whose
// answer decides; keys without a hotkey, or with no handler set, pass through.
bool Form1::handleTextKey(QKeyEvent* event)
{
    const auto hotkey = hotkeyFor(event->key(), event->modifiers());
    if (!hotkey || !m_handlers.command)
        return false;
    if (hotkey->command == Command::Paste)
        return !clipboardHoldsText();
    if (hotkey->command == Command::SelectAll) {
        m_text->setSelection(0, m_text->textLength());
        return true;
    }
    return m_handlers.command(hotkey->command, hotkey->voiceEntry);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::KeyPress)
            return handleTextKey(static_cast<QKeyEvent*>(event));
        // Releasing a key may have moved the selection, so the handler is told.
        if (event->type() == QEvent::KeyRelease && m_handlers.selectionChanged)
            m_handlers.selectionChanged();
        return false;
    }
    if (watched == m_text->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease && m_handlers.selectionChanged) {
            // After the text area has moved its cursor.
            QMetaObject::invokeMethod(this, m_handlers.selectionChanged, Qt::QueuedConnection);
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
                   !clipboardHoldsText()) {
            // A right press while the clipboard holds no text clears the clipboard.
            QGuiApplication::clipboard()->clear();
        }
        return false;
    }
    // m_painted makes this run only on the skin's first paint. The zero-delay timer puts the font
    // and the handler after that paint.
    if (watched == m_skinPicture && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, [this] {
            // The text font, a large CJK face, is opened once the window is on the screen; the
            // text area is empty until then. A font set before stays.
            if (!m_text->testAttribute(Qt::WA_SetFont))
                m_text->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
            // std::exchange empties the stored handler, so it runs at most once.
            if (const auto handler = std::exchange(m_firstPaintHandler, nullptr))
                handler();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Tooltips are refreshed each time the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshTooltips();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The running operation stops at once and cleans up; the close comes back after it.
    if (m_closer.defer(event, LongOperation::isRunning())) {
        LongOperation::requestStop();
        return;
    }
    // Reached only when the close was not held back: the closing handler runs, then the close is
    // accepted.
    if (m_handlers.closing)
        m_handlers.closing();
    event->accept();
}

} // namespace korvo
