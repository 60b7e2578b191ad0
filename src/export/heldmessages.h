#pragma once

#include "core/dialogs.h"

#include <QList>

namespace korvo {

// While an unattended export runs (the computer is to be turned off when it is done), its
// message boxes are held back instead of waiting for a click. Installed for its lifetime; the
// other dialogs go to the dialogs it replaced.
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
    std::optional<QString> input(QWidget* parent, const QString& title, const QString& prompt,
                                 const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                         const QString& filter) override;
    std::optional<QFont> font(QWidget* parent, const QFont& initial) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override;
    std::optional<ColouredFont> textFont(QWidget* parent, const ColouredFont& initial,
                                         int minPoints, int maxPoints) override;

private:
    Dialogs& m_replaced;
    bool m_installed = true;
    QList<Held> m_held;
};

} // namespace korvo
