#pragma once

#include "documents/filedialogs.h"

#include <QString>

class QWidget;

namespace korvo {

class OfficeSession;

// What opening and saving need of the main window.
class DocumentView
{
public:
    virtual ~DocumentView();

    virtual QWidget* window() = 0;
    // The text area's text with CR LF line breaks.
    virtual QString text() const = 0;
    // Its length, and a stretch of it; by default from text().
    virtual int textLength() const;
    virtual QString textMid(int start, int length) const;
    virtual void setText(const QString& text) = 0;
    virtual void clearNoteLink() = 0;
    virtual void hideNoteMarker() = 0;
    virtual void cancelReading() = 0;
};

// The open and save commands of the main window.
class DocumentCommands
{
public:
    enum class Kind { PlainText, Pdf, WordProcessor, Epub };

    // office: the program's office, for word-processor documents.
    DocumentCommands(DocumentView& view, RememberedFolders& folders, OfficeSession& office);

    // Lets the user pick a text, word-processor, PDF or EPUB file and puts its text in the text
    // area.
    void Open();
    // Lets the user pick a file and writes the text area to it as UTF-8.
    void Save();

    // Reads a file of any kind as text; conversions go through a fresh temporary file and the
    // given office. Failures of a conversion throw with their reason.
    static QString readDocument(const QString& path, OfficeSession& office);
    // The kind by the file name's extension.
    static Kind kindOf(const QString& path);
    // What the text area gives back after showing text: every line break as CR LF.
    static QString shownForm(const QString& text);

private:
    DocumentView& m_view;
    RememberedFolders& m_folders;
    OfficeSession& m_office;
};

} // namespace korvo
