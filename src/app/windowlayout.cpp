/*
 * Holds the main window's rectangle and each control's place in twips, starting from the skin's
 * design places, and rescales them for a screen. adapt finds the target scale, divides it by the
 * scale already applied to get a step, and multiplies the places by that step. The voice list and
 * its rule are handled apart from the rest.
 */
#include "app/windowlayout.h"

#include "app/skinlayout.h"

namespace korvo {

namespace {

// At 15 twips per pixel (1440 / 96): 939 × 15 = 14085 and 719 × 15 = 10785.
const QRectF kDesignWindow(0, 0, 14085, 10785);
const QString kVoiceList = QStringLiteral("Combo1");
const QString kVoiceListRule = QStringLiteral("LB_Rule");
// Sized by their contents or by the controls they follow, never by the screen.
const QString kUnscaled[] = {QStringLiteral("Label3"), QStringLiteral("Line1")};

} // namespace

WindowLayout::WindowLayout() : m_window(kDesignWindow)
{
    const SkinLayout& design = SkinLayout::design();
    for (const QString& control : design.controls())
        m_places.insert(control, design.place(control));
}

QRectF WindowLayout::window() const
{
    return m_window;
}

QRectF WindowLayout::place(const QString& control) const
{
    return m_places.value(control);
}

void WindowLayout::setPlace(const QString& control, const QRectF& twips)
{
    m_places.insert(control, twips);
}

QStringList WindowLayout::controls() const
{
    return m_places.keys();
}

LayoutScale WindowLayout::scaleFor(QSize screenPixels, double dpiX, double dpiY)
{
    return layoutScale(pixelsToTwips(screenPixels.width(), dpiX),
                       pixelsToTwips(screenPixels.height(), dpiY), dpiX, dpiY);
}

QString WindowLayout::screenSizeText(QSize screenPixels, double dpiX, double dpiY)
{
    return QStringLiteral("%1|%2")
        .arg(qRound(pixelsToTwips(screenPixels.width(), dpiX)))
        .arg(qRound(pixelsToTwips(screenPixels.height(), dpiY)));
}

LayoutScale WindowLayout::adapt(QSize screenPixels, double dpiX, double dpiY)
{
    const LayoutScale target = scaleFor(screenPixels, dpiX, dpiY);
    // For example, an applied scale of 1.5 and a target of 2 give a step of 1.333, which brings
    // places already carrying 1.5 to 2 overall.
    const LayoutScale step{target.e / m_scale.e, target.f / m_scale.f};
    m_scale = target;
    m_window = scaled(m_window, step);
    for (auto place = m_places.begin(); place != m_places.end(); ++place) {
        const QString& control = place.key();
        if (control == kVoiceList ||
            std::find(std::begin(kUnscaled), std::end(kUnscaled), control) != std::end(kUnscaled))
            continue;
        // The rule keeps its size; only its top-left corner moves.
        if (control == kVoiceListRule)
            place->moveTo(place->left() * step.e, place->top() * step.f);
        else
            *place = scaled(*place, step);
    }
    // The voice list sits on its rule; its height is its own.
    QRectF& list = m_places[kVoiceList];
    // The list's width is scaled like the other places, and its corner is taken from the rule
    // after the rule has moved.
    list = QRectF(m_places.value(kVoiceListRule).topLeft(), QSizeF(list.width() * step.e, 0));
    return step;
}

} // namespace korvo
