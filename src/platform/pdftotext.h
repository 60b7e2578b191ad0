#pragma once

#include <QString>

namespace korvo {

// Extracts the text of a PDF file with poppler's pdftotext, run as a child process.
class PdfToText
{
public:
    // Uses pdftotext from PATH, or $KORVO_PDFTOTEXT when set.
    PdfToText();
    // program: the pdftotext program to run (a name on PATH or a path).
    explicit PdfToText(const QString& program);

    // Runs pdftotext -raw -nopgbrk -layout on pdfPath with outputPath (a fresh temporary file the
    // caller chose) as its output; the text is UTF-8. A PDF without a text layer gives an empty
    // file. Throws Failure with the reason when it fails: a missing program names the package
    // poppler-utils; a file pdftotext cannot read gives pdftotext's own message. A close request
    // ends pdftotext and throws OperationStopped.
    void convert(const QString& pdfPath, const QString& outputPath);

    // The longest one conversion may take; beyond it pdftotext is ended and the conversion
    // fails. Two minutes unless set.
    void setTimeLimit(int milliseconds);

private:
    QString m_program;
    int m_timeLimitMs;
};

} // namespace korvo
