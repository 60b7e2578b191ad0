/*
 * Drives the speed, pitch and volume thumbs through an event filter installed on each. A press
 * records where in the thumb the pointer went down. Each move then places the thumb by the
 * pointer's travel, shows the value above it and passes it to the reading controller, and a
 * release hides the value. Positions live in twips in the shared TwipsPlacement, with the Image18
 * rail as every thumb's track. Speed and volume steps from the reading move their thumbs without a
 * drag.
 */
#include "app/sliderpanel.h"

#include "app/hotspot.h"
#include "app/layoutscale.h"
#include "app/svgpicture.h"
#include "app/twipsplacement.h"
#include "core/failure.h"
#include "gui/windowhelpers.h"
#include "speech/readingcontroller.h"

#include <QLabel>
#include <QMouseEvent>

namespace korvo {

namespace {

// The rail all three thumbs slide along; its left edge and width form each thumb's track.
const QString kTrack = QStringLiteral("Image18");

SvgPicture* thumb(const char* name, const char* picture, QWidget* window)
{
    auto* thumb = new SvgPicture(QString::fromLatin1(name), window);
    thumb->setPicture(QString::fromLatin1(picture));
    thumb->setCursor(Hotspot::programCursor());
    return thumb;
}

} // namespace

SliderPanel::SliderPanel(QWidget& window, TwipsPlacement& places)
    : m_window(window), m_places(places),
      m_speed(thumb("Image19", ":/korvo/skins/thumb-speed.svg", &window)),
      m_pitch(thumb("Image21", ":/korvo/skins/thumb-pitch.svg", &window)),
      m_volume(thumb("Image17", ":/korvo/skins/thumb-volume.svg", &window)),
      m_value(named(new QLabel(QStringLiteral("0"), &window), "LB_Value"))
{
    // The panel filters the thumbs' own events, so dragging needs no thumb subclass.
    for (SvgPicture* thumb : {m_speed, m_pitch, m_volume})
        thumb->installEventFilter(this);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setStyleSheet(QStringLiteral(
        "background: #fffbe6; color: #333; border: 1px solid #b8a86a; border-radius: 3px;"));
    m_value->hide();
}

// Every connection from the previous controller to this panel is dropped before the new one is
// connected, so a step is never handled twice; null leaves the thumbs unconnected.
void SliderPanel::setReading(ReadingController* reading)
{
    if (m_reading)
        disconnect(m_reading, nullptr, this, nullptr);
    m_reading = reading;
    if (!reading)
        return;
    // Only speed and volume follow steps here; the pitch thumb moves only by dragging.
    connect(reading, &ReadingController::rateStepped, this, [this](bool up) { step(m_speed, up); });
    connect(reading, &ReadingController::volumeStepped, this,
            [this](bool up) { step(m_volume, up); });
}

QList<QWidget*> SliderPanel::controls() const
{
    return {m_speed, m_pitch, m_volume, m_value};
}

double SliderPanel::left(const QWidget* thumb) const
{
    return m_places.twips(thumb->objectName()).left();
}

// The rail's left and width, plus this thumb's own width.
SliderTrack SliderPanel::track(const QWidget* thumb) const
{
    const QRectF rail = m_places.twips(kTrack);
    return {rail.left(), rail.width(), m_places.twips(thumb->objectName()).width()};
}

// Only the left edge changes; top and size stay as placed.
void SliderPanel::moveThumb(QWidget* thumb, double left)
{
    QRectF place = m_places.twips(thumb->objectName());
    place.moveLeft(left);
    m_places.setTwips(thumb, place);
}

void SliderPanel::placeValueLabel(QWidget* thumb)
{
    const QRectF at = m_places.twips(thumb->objectName());
    QRectF label = m_places.twips(m_value->objectName());
    // Centres the label over the thumb, just above it. For example, a thumb at left 1000, width
    // 200, with a label 400 wide and 240 high, puts the label at left 900 and top equal to the
    // thumb's top minus 240.
    label.moveTo(at.left() + at.width() / 2 - label.width() / 2, at.top() - label.height());
    m_places.setTwips(m_value, label);
}

void SliderPanel::step(QWidget* thumb, bool up)
{
    moveThumb(thumb, track(thumb).step(left(thumb), up));
}

void SliderPanel::dragged(QWidget* thumb, int value)
{
    if (!m_reading)
        return;
    // The setter runs inside runGuarded with the window and an information icon. Pitch is narrowed
    // to 16 bits, and any thumb other than speed or pitch sets the volume.
    runGuarded(&m_window, Dialogs::Icon::Information, [&] {
        if (thumb == m_speed)
            m_reading->setRate(value);
        else if (thumb == m_pitch)
            m_reading->setPitchValue(static_cast<qint16>(value));
        else
            m_reading->setVolume(value);
    });
}

bool SliderPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed only on the thumbs, so the watched object is one of them.
    auto* thumb = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // m_dragStart is the press point's x within the thumb, in twips, so the thumb keeps that
        // offset under the pointer while dragged.
        m_dragged = thumb;
        m_dragStart =
            pixelsToTwips(static_cast<QMouseEvent*>(event)->position().x(), m_places.dpiX());
        placeValueLabel(thumb);
        return true;
    case QEvent::MouseMove: {
        // A move on a thumb that was not pressed is swallowed without moving anything.
        if (m_dragged != thumb)
            return true;
        const SliderTrack rail = track(thumb);
        const double pointer =
            pixelsToTwips(static_cast<QMouseEvent*>(event)->position().x(), m_places.dpiX());
        // The pointer minus the grab offset is the left edge the drag asks for. The value below is
        // read from where the thumb actually ends up.
        moveThumb(thumb, rail.dragTo(left(thumb), pointer - m_dragStart));
        // Volume has its own scale; speed and pitch share one.
        const int value = thumb == m_volume ? volumeValue(rail, left(thumb))
                                            : speedOrPitchValue(rail, left(thumb));
        m_value->setText(QString::number(value));
        placeValueLabel(thumb);
        m_value->show();
        dragged(thumb, value);
        return true;
    }
    // Release ends the drag; later moves are ignored until the next press.
    case QEvent::MouseButtonRelease:
        m_dragged = nullptr;
        m_value->hide();
        return true;
    // Other events, painting among them, go on to the thumb.
    default:
        return false;
    }
}

} // namespace korvo
