#pragma once

#include "core/dialogs.h"

#include <QList>

namespace korvo {

// While an unattended export runs (the computer is to be turned off when it is done), its
// message boxes are held back instead of waiting for a click. Installed for its lifetime;
// questions go to the dialogs it replaced, and nothing else is asked while an export runs.
class HeldMessages : public Dialogs
{
public:
    struct Held
    {
        QString text;
        Icon icon;
    };

    HeldMessages();
    // Puts the replaced dialogs back.
    ~HeldMessages() override;

    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    // What would have been shown, in order.
    const QList<Held>& held() const;
    // Puts the replaced dialogs back now; the messages stay held.
    void release();

    void message(QWidget* parent, const QString& text, Icon icon) override;
    Answer question(QWidget* parent, const QString& text, Icon icon) override;

private:
    Dialogs& m_replaced;
    bool m_installed = true;
    QList<Held> m_held;
};

} // namespace korvo
