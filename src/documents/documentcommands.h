#pragma once

#include "documents/filedialogs.h"

#include <QString>

class QWidget;

namespace korvo {

// What opening and saving need of the main window.
class DocumentView
{
public:
    virtual ~DocumentView();

    virtual QWidget* window() = 0;
    // The text area's text with CR LF line breaks.
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void clearNoteLink() = 0;
    virtual void hideNoteMarker() = 0;
    virtual void cancelReading() = 0;
};

// The open and save commands of the main window.
class DocumentCommands
{
public:
    enum class Kind { PlainText, Pdf, WordProcessor };

    DocumentCommands(DocumentView& view, RememberedFolders& folders);

    // Lets the user pick a text, word-processor or PDF file and puts its text in the text area.
    void Open();
    // Lets the user pick a file and writes the text area to it as UTF-8.
    void Save();

    // Reads a file of any kind as text; conversions go through a fresh temporary file.
    // Failures of a conversion throw with their reason.
    static QString readDocument(const QString& path);
    // The kind by the file name's extension.
    static Kind kindOf(const QString& path);

private:
    DocumentView& m_view;
    RememberedFolders& m_folders;
};

} // namespace korvo
