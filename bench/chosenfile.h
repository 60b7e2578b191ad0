#pragma once

#include "core/dialogs.h"

// Answers the open dialog with one file and shows no messages (they go to the error output).
class ChosenFile : public korvo::Dialogs
{
public:
    explicit ChosenFile(QString path);
    void message(QWidget*, const QString& text, Icon) override;
    Answer question(QWidget*, const QString&, Icon) override;
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override;
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override;
    std::optional<QFont> font(QWidget*, const QFont&) override;
    std::optional<QColor> color(QWidget*, const QColor&) override;
    std::optional<ColouredFont> textFont(QWidget*, const ColouredFont&, int, int) override;

private:
    QString m_path;
};
