#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>

class QObject;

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
// close(), so that reading, marking and saving need no new load. Calls wait with the event loop
// running (see OfficeConnection::run) and throw Failure with a clear description; the ...Later
// calls return at once and run in order on the office's worker thread.
class Workbook
{
public:
    // Gets the failure of work done later, or null when it went well.
    using Done = std::function<void(std::exception_ptr)>;

    explicit Workbook(OfficeSession& session);
    // Closes the workbook without storing it.
    ~Workbook();

    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Loads the file hidden. A lock file left by an office that died is removed first. A file
    // that a live office or another user has open, or that the user may not write, is loaded
    // read-only: isReadOnly() tells, and storing fails. Any workbook open before is closed
    // without storing.
    void open(const QString& path);
    bool isOpen() const;
    bool isReadOnly() const;
    QString path() const;

    // The sheet names in the workbook's order.
    QStringList sheetNames();
    // The number of the last row of the sheet's used area (1-based; 1 for an empty sheet).
    int lastUsedRow(const QString& sheet);
    // Rows 1 to rowCount, columns A to C, in one transfer.
    QVector<WorkbookRow> readRows(const QString& sheet, int rowCount);
    // Writes text into a cell (row and column 1-based) as text.
    void writeText(const QString& sheet, int row, int column, const QString& text);
    // The same without waiting for it.
    void writeTextLater(const QString& sheet, int row, int column, const QString& text);
    // Whether text was written that is not known to be stored yet.
    bool isModified() const;
    // Stores what was written into the workbook's own file in its own format (.xls stays .xls),
    // after the work asked for before. The office replaces the file in one step, so a crash
    // leaves the old file or the new one.
    void store();
    // The same without waiting: done gets the outcome on this thread. Nothing happens when
    // everything written is stored, or a store already asked for will take it.
    void storeLater(Done done);
    // Closes the workbook without storing; nothing happens when none is open.
    void close();

    // The longest one call may take before the office is ended; two minutes unless set.
    void setTimeLimit(int milliseconds);

private:
    void load(const QString& path, bool readOnly);
    void call(const std::function<void()>& work);
    void requireOpen() const;
    bool officeGone() const;
    void letGo();

    OfficeSession& m_session;
    std::shared_ptr<OfficeDocument> m_document;
    // Receives the outcomes of work done later, and drops them when this workbook is gone.
    std::unique_ptr<QObject> m_context;
    QString m_path;
    bool m_readOnly = false;
    qint64 m_office = 0;
    // Counts of writes: asked for, covered by a store asked for, and known to be stored.
    quint64 m_written = 0;
    quint64 m_covered = 0;
    quint64 m_stored = 0;
    int m_timeLimitMs;
};

} // namespace korvo
