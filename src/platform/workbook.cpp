#include "platform/workbook.h"

#include "core/failure.h"
#include "platform/officeconnection.h"
#include "platform/officedocument.h"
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
#include <QFile>
#include <QFileInfo>

namespace korvo {

namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

constexpr int kDefaultTimeLimitMs = 120000;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

Reference<css::sheet::XSpreadsheets> sheetsOf(const OfficeDocument& document)
{
    const Reference<css::sheet::XSpreadsheetDocument> workbook(document.component(), UNO_QUERY);
    return workbook.is() ? workbook->getSheets() : Reference<css::sheet::XSpreadsheets>();
}

Reference<css::sheet::XSpreadsheet> sheetNamed(const OfficeDocument& document, const QString& name)
{
    const auto sheets = sheetsOf(document);
    const rtl::OUString officeName = toOfficeString(name);
    if (!sheets.is() || !sheets->hasByName(officeName))
        throw Failure(Workbook::kNoSheet,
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

} // namespace

Workbook::Workbook(OfficeSession& session) : m_session(session), m_timeLimitMs(kDefaultTimeLimitMs)
{
}

Workbook::~Workbook()
{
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

QString Workbook::path() const
{
    return m_path;
}

void Workbook::open(const QString& path)
{
    try {
        close();
    } catch (const Failure& failure) {
        // A workbook that cannot be closed is gone; a stop ends this call too.
        if (failure.number() == kStopped)
            throw;
    }
    m_session.connection().run(
        [&](const Reference<css::frame::XDesktop2>& desktop) {
            auto document =
                std::make_unique<OfficeDocument>(desktop, path, OfficeDocument::Access::Editable);
            if (!sheetsOf(*document).is())
                throw Failure(
                    OfficeDocument::kNotConvertible,
                    QStringLiteral("Cannot open %1: it is not a workbook.").arg(shown(path)));
            m_document = std::move(document);
        },
        m_timeLimitMs);
    m_path = path;
    m_modified = false;
}

void Workbook::call(const std::function<void()>& work)
{
    try {
        // The document lived in that office: a new one would not have it.
        m_session.connection().run([&](const Reference<css::frame::XDesktop2>&) { work(); },
                                   m_timeLimitMs, OfficeConnection::Retry::Never);
    } catch (...) {
        // The workbook went with its office (ended, crashed or stopped).
        if (m_session.processId() == 0) {
            m_document.reset();
            // The office held it for writing, and a dead office leaves its lock file behind;
            // the next office would refuse the workbook over it.
            const QFileInfo workbook(m_path);
            QFile::remove(
                workbook.dir().filePath(QStringLiteral(".~lock.%1#").arg(workbook.fileName())));
            m_path.clear();
        }
        throw;
    }
}

QStringList Workbook::sheetNames()
{
    if (!m_document)
        throw Failure(kNotOpen, QStringLiteral("No workbook is open."));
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
    if (!m_document)
        throw Failure(kNotOpen, QStringLiteral("No workbook is open."));
    int last = 0;
    call([&] {
        const auto sheet = sheetNamed(*m_document, sheetName);
        const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
        const Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        const Reference<css::sheet::XCellRangeAddressable> area(cursor, UNO_QUERY_THROW);
        last = area->getRangeAddress().EndRow + 1;
    });
    return last;
}

QVector<WorkbookRow> Workbook::readRows(const QString& sheetName, int rowCount)
{
    if (!m_document)
        throw Failure(kNotOpen, QStringLiteral("No workbook is open."));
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
    if (!m_document)
        throw Failure(kNotOpen, QStringLiteral("No workbook is open."));
    if (row < 1 || column < 1)
        throw Failure(
            kNoSheet,
            QStringLiteral("There is no cell at row %1, column %2.").arg(row).arg(column));
    call([&] {
        const auto sheet = sheetNamed(*m_document, sheetName);
        const Reference<css::text::XTextRange> cell(sheet->getCellByPosition(column - 1, row - 1),
                                                    UNO_QUERY_THROW);
        cell->setString(toOfficeString(value));
    });
    m_modified = true;
}

void Workbook::store()
{
    if (!m_document)
        throw Failure(kNotOpen, QStringLiteral("No workbook is open."));
    call([&] {
        const Reference<css::frame::XStorable> storable(m_document->component(), UNO_QUERY_THROW);
        if (storable->isReadonly())
            throw Failure(
                kReadOnly,
                QStringLiteral("Cannot save %1: the file is read-only.").arg(shown(m_path)));
        try {
            storable->store();
        } catch (const css::lang::DisposedException&) {
            throw;
        } catch (const css::uno::Exception& error) {
            QString reason = fromOfficeString(error.Message).trimmed();
            if (reason.isEmpty())
                reason = QStringLiteral("LibreOffice could not write the file");
            throw Failure(kReadOnly,
                          QStringLiteral("Cannot save %1: %2.").arg(shown(m_path), reason));
        }
    });
    m_modified = false;
}

bool Workbook::isModified() const
{
    return m_modified;
}

void Workbook::close()
{
    if (!m_document)
        return;
    // Dropped even when closing fails: the office may be gone with it.
    std::unique_ptr<OfficeDocument> document = std::move(m_document);
    m_path.clear();
    m_modified = false;
    call([&] {
        document->close();
        document.reset();
    });
}

} // namespace korvo
