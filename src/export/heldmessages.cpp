#include "export/heldmessages.h"

namespace korvo {

HeldMessages::HeldMessages() : m_replaced(dialogs())
{
    setDialogs(this);
}

HeldMessages::~HeldMessages()
{
    release();
}

const QList<HeldMessages::Held>& HeldMessages::held() const
{
    return m_held;
}

void HeldMessages::release()
{
    if (!m_installed)
        return;
    m_installed = false;
    setDialogs(&m_replaced);
}

void HeldMessages::message(QWidget*, const QString& text, Icon icon)
{
    m_held.append({text, icon});
}

Dialogs::Answer HeldMessages::question(QWidget* parent, const QString& text, Icon icon)
{
    return m_replaced.question(parent, text, icon);
}

std::optional<QString> HeldMessages::input(QWidget* parent, const QString& title,
                                           const QString& prompt, const QString& initial)
{
    return m_replaced.input(parent, title, prompt, initial);
}

QString HeldMessages::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter)
{
    return m_replaced.openFileName(parent, title, folder, filter);
}

QString HeldMessages::saveFileName(QWidget* parent, const QString& title, const QString& path,
                                   const QString& filter)
{
    return m_replaced.saveFileName(parent, title, path, filter);
}

std::optional<QFont> HeldMessages::font(QWidget* parent, const QFont& initial)
{
    return m_replaced.font(parent, initial);
}

std::optional<QColor> HeldMessages::color(QWidget* parent, const QColor& initial)
{
    return m_replaced.color(parent, initial);
}

std::optional<Dialogs::ColouredFont>
HeldMessages::textFont(QWidget* parent, const ColouredFont& initial, int minPoints, int maxPoints)
{
    return m_replaced.textFont(parent, initial, minPoints, maxPoints);
}

} // namespace korvo
