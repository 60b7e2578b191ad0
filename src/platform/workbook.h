#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace korvo {

class OfficeDocument;
class OfficeSession;

// The texts of columns A, B and C of one row as the sheet shows them (numbers and dates
// formatted, formulas as their results).
struct WorkbookRow
{
    QString a;
    QString b;
    QString c;
};

// A spreadsheet workbook held open in the session's office (LibreOffice Calc) from open() to
// close(), so that reading, marking and saving need no new load. Every call waits with the
// event loop running (see OfficeConnection::run) and throws Failure with a clear description.
class Workbook
{
public:
    explicit Workbook(OfficeSession& session);
    // Closes the workbook without storing it.
    ~Workbook();

    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Loads the file hidden and editable (a file the user may not write is loaded read-only:
    // store() then fails). Any workbook open before is closed without storing.
    void open(const QString& path);
    bool isOpen() const;
    QString path() const;

    // The sheet names in the workbook's order.
    QStringList sheetNames();
    // The number of the last row of the sheet's used area (1-based; 1 for an empty sheet).
    int lastUsedRow(const QString& sheet);
    // Rows 1 to rowCount, columns A to C, in one transfer.
    QVector<WorkbookRow> readRows(const QString& sheet, int rowCount);
    // Writes text into a cell (row and column 1-based) as text.
    void writeText(const QString& sheet, int row, int column, const QString& text);
    // Whether text was written since the workbook was opened or stored.
    bool isModified() const;
    // Stores the workbook into its own file in its own format (.xls stays .xls).
    void store();
    // Closes the workbook without storing; nothing happens when none is open.
    void close();

    // The longest one call may take before the office is ended; two minutes unless set.
    void setTimeLimit(int milliseconds);

    static constexpr long kNotOpen = 91;  // "Object variable not set"
    static constexpr long kNoSheet = 9;   // "Subscript out of range"
    static constexpr long kReadOnly = 75; // "Path/File access error"
    static constexpr long kStopped = 18;  // OperationStopped: the program is closing

private:
    void call(const std::function<void()>& work);

    OfficeSession& m_session;
    std::unique_ptr<OfficeDocument> m_document;
    QString m_path;
    bool m_modified = false;
    int m_timeLimitMs;
};

} // namespace korvo
