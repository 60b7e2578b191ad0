/*
 * Installs itself as the program's dialogs when built, keeping messages in order instead of
 * showing them and passing questions to the dialogs it replaced.
 */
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
    // A second release, such as the destructor's after an explicit one, changes nothing.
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

} // namespace korvo
