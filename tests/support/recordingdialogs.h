#pragma once

#include "core/dialogs.h"
#include "gui/styledialogs.h"

#include <QList>
#include <QStringList>

namespace korvo::test {

// Records what the program would have shown and answers from queues, without a modal loop.
// Installs itself for its lifetime.
class RecordingDialogs : public Dialogs, public StyleDialogs
{
public:
    struct Shown
    {
        QString text;
        Icon icon;
    };

    RecordingDialogs();
    ~RecordingDialogs() override;

    void message(QWidget* parent, const QString& text, Icon icon) override;
    Answer question(QWidget* parent, const QString& text, Icon icon) override;
    std::optional<QString> input(QWidget* parent, const QString& title, const QString& prompt,
                                 const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                         const QString& filter) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override;
    std::optional<ColouredFont> textFont(QWidget* parent, const ColouredFont& initial,
                                         int minPoints, int maxPoints) override;

    // What was shown, in order (messages, questions and input prompts).
    QList<Shown> shown;
    // Arguments the file dialogs were opened with: title, folder or path, filter.
    QList<QStringList> fileDialogs;
    // Answers handed out in order; when empty: No, cancel, an empty name, no font/colour.
    QList<Answer> answers;
    QStringList fileNames;
    QList<QColor> colors;
    // What the text font chooser was opened with, and its answers (none: cancelled).
    struct TextFontRequest
    {
        ColouredFont initial;
        int minPoints;
        int maxPoints;
    };
    QList<TextFontRequest> textFontRequests;
    QList<ColouredFont> textFonts;
};

} // namespace korvo::test
