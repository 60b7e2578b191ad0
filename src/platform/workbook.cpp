/*
 * Keeps one spreadsheet loaded in the session's office and runs every read, write and save as work
 * on the office connection. open() releases any earlier workbook and uses the lock file to choose
 * editable or read-only access. load() then records the document, its path and the id of the
 * office process that holds it. Every later step goes through call(), which refuses to run once
 * that process id has changed and releases the document with letGo(). Writes and stores share
 * three counters (asked for, covered, stored), so that isModified(), store() and storeLater()
 * agree on what is unsaved while posted work is still pending.
 */
#include "platform/workbook.h"

#include "core/failure.h"
#include "core/fs.h"
#include "platform/officeconnection.h"
#include "platform/officedocument.h"
#include "platform/officelockfile.h"
#include "platform/officesession.h"
#include "platform/officestrings.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <QDir>
#include <QObject>

#include <algorithm>

namespace korvo {

namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

constexpr int kDefaultTimeLimitMs = 120000;

// Returns an empty reference when the component is not a spreadsheet document; load() rejects such
// a file on that basis.
Reference<css::sheet::XSpreadsheets> sheetsOf(const OfficeDocument& document)
{
    const Reference<css::sheet::XSpreadsheetDocument> workbook(document.component(), UNO_QUERY);
    return workbook.is() ? workbook->getSheets() : Reference<css::sheet::XSpreadsheets>();
}

// A document that is not a workbook fails here the same way as a missing sheet name, with
// kSubscriptOutOfRange.
Reference<css::sheet::XSpreadsheet> sheetNamed(const OfficeDocument& document, const QString& name)
{
    const auto sheets = sheetsOf(document);
    const rtl::OUString officeName = toOfficeString(name);
    if (!sheets.is() || !sheets->hasByName(officeName))
        throw Failure(FailureNumber::kSubscriptOutOfRange,
                      QStringLiteral("The workbook has no sheet \"%1\".").arg(name));
    return Reference<css::sheet::XSpreadsheet>(sheets->getByName(officeName), UNO_QUERY_THROW);
}

// A cell's text as the sheet shows it.
QString shownText(const Reference<css::table::XCellRange>& range, sal_Int32 column, sal_Int32 row)
{
    const Reference<css::text::XTextRange> text(range->getCellByPosition(column, row),
                                                UNO_QUERY_THROW);
    return fromOfficeString(text->getString());
}

// Row and column arrive 1-based, while the office counts from 0 and takes the column first: row 3,
// column 2 becomes position (1, 2), which is cell B3.
void writeCell(const OfficeDocument& document, const QString& sheetName, int row, int column,
               const QString& value)
{
    const auto sheet = sheetNamed(document, sheetName);
    const Reference<css::text::XTextRange> cell(sheet->getCellByPosition(column - 1, row - 1),
                                                UNO_QUERY_THROW);
    cell->setString(toOfficeString(value));
}

// Read-only is checked first so that the failure names the real cause. Every UNO exception except
// DisposedException becomes a kFileAccess Failure carrying the office's message, or a general
// sentence when that message is blank. DisposedException passes through unchanged.
void storeDocument(const OfficeDocument& document, const QString& path)
{
    const Reference<css::frame::XStorable> storable(document.component(), UNO_QUERY_THROW);
    if (storable->isReadonly())
        throw Failure(
            FailureNumber::kFileAccess,
            QStringLiteral("Cannot save %1: the file is read-only.").arg(Fs::shown(path)));
    try {
        storable->store();
    } catch (const css::lang::DisposedException&) {
        throw;
    } catch (const css::uno::Exception& error) {
        QString reason = fromOfficeString(error.Message).trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("LibreOffice could not write the file");
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot save %1: %2.").arg(Fs::shown(path), reason));
    }
}

void checkCell(int row, int column)
{
    if (row < 1 || column < 1)
        throw Failure(
            FailureNumber::kSubscriptOutOfRange,
            QStringLiteral("There is no cell at row %1, column %2.").arg(row).arg(column));
}

} // namespace

Workbook::Workbook(OfficeSession& session)
    : m_session(session), m_context(std::make_unique<QObject>()), m_timeLimitMs(kDefaultTimeLimitMs)
{
}

Workbook::~Workbook()
{
    // Whoever asked for work done later is told nothing any more.
    m_context.reset();
    // Failures are swallowed so that destruction never throws; close() has released the document
    // by then whether it failed or not.
    try {
        close();
    } catch (...) {
    }
}

void Workbook::setTimeLimit(int milliseconds)
{
    m_timeLimitMs = milliseconds;
}

bool Workbook::isOpen() const
{
    return m_document != nullptr;
}

bool Workbook::isReadOnly() const
{
    return m_readOnly;
}

QString Workbook::path() const
{
    return m_path;
}

// close() releases the old workbook even when it fails, so only a kStopped failure keeps the new
// file from loading.
void Workbook::open(const QString& path)
{
    try {
        close();
    } catch (const Failure& failure) {
        // A workbook that cannot be closed is gone; a stop ends this call too.
        if (failure.number() == FailureNumber::kStopped)
            throw;
    }
    // The office would refuse the file for good over the lock of an office that died.
    const OfficeLockFile lock(path);
    // held is the opposite of what removeIfStale() returns; when it is true, the first load
    // already asks for read-only access.
    const bool held = !lock.removeIfStale();
    try {
        load(path, held);
    } catch (const Failure& failure) {
        // An office that went away while loading leaves its lock behind.
        lock.removeIfStale();
        // A second attempt happens only when an editable load failed with kPermissionDenied. That
        // attempt is read-only, and any failure it raises goes to the caller.
        if (held || failure.number() != FailureNumber::kPermissionDenied)
            throw;
        // Another office took it since the look above.
        load(path, true);
    }
}

// The document is built inside the connection's run, and the members change only after run
// returns. A load that fails or times out therefore leaves the workbook closed rather than half
// set up.
void Workbook::load(const QString& path, bool readOnly)
{
    std::shared_ptr<OfficeDocument> loaded;
    bool storable = false;
    m_session.connection().run(
        [&](const Reference<css::frame::XDesktop2>& desktop) {
            auto document = std::make_shared<OfficeDocument>(
                desktop, path,
                readOnly ? OfficeDocument::Access::ReadOnly : OfficeDocument::Access::Editable);
            if (!sheetsOf(*document).is())
                throw Failure(
                    FailureNumber::kComponentFailure,
                    QStringLiteral("Cannot open %1: it is not a workbook.").arg(Fs::shown(path)));
            const Reference<css::frame::XStorable> file(document->component(), UNO_QUERY);
            // The office may open the file read-only by itself, so this check catches that even
            // when editable access was requested.
            storable = file.is() && !file->isReadonly();
            loaded = std::move(document);
        },
        m_timeLimitMs);
    m_document = std::move(loaded);
    m_path = path;
    m_readOnly = readOnly || !storable;
    // officeGone() compares against this id; a restarted office reports a different one.
    m_office = m_session.processId();
    m_written = m_covered = m_stored = 0;
}

bool Workbook::officeGone() const
{
    return m_session.processId() != m_office;
}

void Workbook::requireOpen() const
{
    if (!m_document)
        throw Failure(FailureNumber::kObjectNotSet, QStringLiteral("No workbook is open."));
}

// The workbook is gone, with its office or closed: nothing of ours may stay beside it.
void Workbook::letGo()
{
    m_document.reset();
    // Removing a lock left by an office that died with the file open keeps it from blocking the
    // next open().
    if (!m_path.isEmpty())
        OfficeLockFile(m_path).removeIfStale();
    m_path.clear();
    m_readOnly = false;
    m_written = m_covered = m_stored = 0;
}

// Checks that a document is open and that its office is still the same one, then runs the work
// once within the time limit, with no retry. If a failure comes from an office that has changed,
// the workbook is released before rethrowing, so isOpen() becomes false.
void Workbook::call(const std::function<void()>& work)
{
    requireOpen();
    if (officeGone()) {
        // Not even tried: a new office would not have the document.
        letGo();
        throw Failure(FailureNumber::kComponentFailure,
                      QStringLiteral("LibreOffice ended unexpectedly."));
    }
    try {
        m_session.connection().run([&](const Reference<css::frame::XDesktop2>&) { work(); },
                                   m_timeLimitMs, OfficeConnection::Retry::Never);
    } catch (...) {
        // The workbook went with its office (ended, crashed or stopped).
        if (officeGone())
            letGo();
        throw;
    }
}

QStringList Workbook::sheetNames()
{
    QStringList names;
    call([&] {
        const Reference<css::container::XIndexAccess> sheets(sheetsOf(*m_document),
                                                             UNO_QUERY_THROW);
        const sal_Int32 count = sheets->getCount();
        for (sal_Int32 index = 0; index < count; ++index) {
            const Reference<css::container::XNamed> sheet(sheets->getByIndex(index),
                                                          UNO_QUERY_THROW);
            names.append(fromOfficeString(sheet->getName()));
        }
    });
    return names;
}

int Workbook::lastUsedRow(const QString& sheetName)
{
    int last = 0;
    call([&] {
        const auto sheet = sheetNamed(*m_document, sheetName);
        const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
        const Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        const Reference<css::sheet::XCellRangeAddressable> area(cursor, UNO_QUERY_THROW);
        // EndRow is 0-based, so a used area ending at row index 9 gives 10. When the call throws,
        // the exception propagates and last is not returned.
        last = area->getRangeAddress().EndRow + 1;
    });
    return last;
}

QVector<WorkbookRow> Workbook::readRows(const QString& sheetName, int rowCount)
{
    // This check comes before the early return, so even a request for zero rows fails on a closed
    // workbook.
    requireOpen();
    QVector<WorkbookRow> rows;
    if (rowCount <= 0)
        return rows;
    call([&] {
        const auto sheet = sheetNamed(*m_document, sheetName);
        const Reference<css::table::XCellRange> range =
            sheet->getCellRangeByPosition(0, 0, 2, rowCount - 1);
        const Reference<css::sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
        const auto values = data->getDataArray();
        rows.resize(values.getLength());
        for (sal_Int32 row = 0; row < values.getLength(); ++row) {
            const auto& cells = values[row];
            QString* texts[] = {&rows[row].a, &rows[row].b, &rows[row].c};
            for (sal_Int32 column = 0; column < 3 && column < cells.getLength(); ++column) {
                rtl::OUString text;
                // A string is taken as it is. An empty value leaves the field an empty QString,
                // and only other values cost an extra round trip through shownText.
                if (cells[column] >>= text)
                    *texts[column] = fromOfficeString(text);
                else if (cells[column].hasValue())
                    // Numbers and dates come as values: the sheet formats them.
                    *texts[column] = shownText(range, column, row);
            }
        }
    });
    return rows;
}

void Workbook::writeText(const QString& sheetName, int row, int column, const QString& value)
{
    requireOpen();
    checkCell(row, column);
    call([&] { writeCell(*m_document, sheetName, row, column, value); });
    // Counted only after the write returns without failure.
    ++m_written;
}

void Workbook::writeTextLater(const QString& sheetName, int row, int column, const QString& value)
{
    requireOpen();
    checkCell(row, column);
    m_session.connection().post(
        [document = m_document, sheetName, row, column,
         value](const Reference<css::frame::XDesktop2>&) {
            writeCell(*document, sheetName, row, column, value);
        },
        m_timeLimitMs, m_context.get(),
        [this](std::exception_ptr error) {
            // The workbook is released only when the office has changed; a failed write on a live
            // office changes nothing, not even the counter.
            if (error && officeGone())
                letGo();
        });
    // Counted when posted, so isModified() is true at once and the next store includes this write.
    ++m_written;
}

bool Workbook::isModified() const
{
    return m_stored < m_written;
}

void Workbook::store()
{
    requireOpen();
    // Writes asked for earlier go first; a store among them may have taken everything.
    m_session.connection().waitForPostedWork();
    // Checked again because a failed posted job may have called letGo() during the wait.
    requireOpen();
    if (!isModified())
        return;
    // Taken before the call because the event loop keeps running while it waits; a write made in
    // the meantime stays counted as unsaved.
    const quint64 written = m_written;
    call([&] { storeDocument(*m_document, m_path); });
    m_stored = m_covered = written;
}

void Workbook::storeLater(Done done)
{
    requireOpen();
    // done is not called in this case, so the caller receives no outcome.
    if (m_covered == m_written)
        return;
    const quint64 written = m_written;
    // Marking the writes as covered now stops a second storeLater() from posting another store
    // before this one finishes.
    m_covered = written;
    m_session.connection().post(
        [document = m_document, path = m_path](const Reference<css::frame::XDesktop2>&) {
            storeDocument(*document, path);
        },
        m_timeLimitMs, m_context.get(),
        [this, written, done = std::move(done)](std::exception_ptr error) {
            if (error) {
                // Example: stored is 2 and covered became 5 when posted. If the store fails,
                // covered returns to 2, so writes 3 to 5 count as pending and the next
                // storeLater() posts again.
                m_covered = m_stored;
                if (officeGone())
                    letGo();
            } else {
                // max keeps stored from dropping below a count another store has already reached.
                m_stored = std::max(m_stored, written);
            }
            if (done)
                done(error);
        });
}

void Workbook::close()
{
    if (!m_document)
        return;
    // Let go of it even when closing fails: the office may be gone with it.
    const std::shared_ptr<OfficeDocument> document = m_document;
    try {
        // The local copy keeps the document alive through its own close(), even if call() releases
        // m_document on failure.
        call([&] { document->close(); });
    } catch (...) {
        letGo();
        throw;
    }
    letGo();
}

} // namespace korvo
