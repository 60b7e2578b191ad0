#pragma once

#include <QString>
#include <memory>

namespace korvo {

class OfficeConnection;

// The program's one private headless office (LibreOffice): converts documents to UTF-8 text and
// holds the trainer's workbooks. The office starts with warmUp() or the first use, whoever comes
// first; later users wait for that same office. It ends with shutDown() or the session and never
// outlives this program.
class OfficeSession
{
public:
    // Uses the installed LibreOffice (see defaultProgram()).
    OfficeSession();
    // program: the office's start program, for example a soffice in another installation.
    explicit OfficeSession(const QString& program);
    // Terminates the office it started and waits for its process.
    ~OfficeSession();

    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // Loads the document hidden, stores it as "Text (encoded)" with "UTF8,CRLF,,,false" into
    // outputPath (a fresh temporary file the caller chose), closes it. Nothing is written beside
    // the document. Throws Failure with a clear description: a missing file, a document the office
    // cannot open (password, damage, unknown kind), no LibreOffice (naming what to install).
    void convertToText(const QString& documentPath, const QString& outputPath);

    // Stores a copy of the document through the named export filter into outputPath, for example
    // "MS Word 97", "MS Word 2007 XML", "writer8" or "writer_pdf_Export". A non-empty password
    // encrypts the copy (Word 97 and OpenDocument formats). Throws Failure as convertToText does.
    void storeCopy(const QString& documentPath, const QString& outputPath,
                   const QString& filterName, const QString& filterOptions = {},
                   const QString& password = {});

    // The longest one document may take; beyond it the office is ended and the conversion fails
    // (it starts anew for the next one). Two minutes unless set.
    void setTimeLimit(int milliseconds);

    // Starts the office in the background so that the first use finds it ready.
    void warmUp();
    // Ends the office now (it starts again when needed).
    void shutDown();

    // The running office's process id (the leader of its process group); 0 when none runs.
    qint64 processId() const;

    // The connection for other office-backed classes of the platform layer (workbooks).
    OfficeConnection& connection();

    // $KORVO_SOFFICE when set, otherwise soffice from PATH, otherwise LibreOffice's program folder.
    static QString defaultProgram();

private:
    std::unique_ptr<OfficeConnection> m_connection;
    int m_timeLimitMs;
};

} // namespace korvo
