#include "trainer/wordsheet.h"

namespace korvo {

WordSheet::~WordSheet() = default;

WorkbookSheet::WorkbookSheet(Workbook& workbook, const QString& name)
    : m_workbook(workbook), m_name(name)
{
}

QString WorkbookSheet::name() const
{
    return m_name;
}

QVector<WorkbookRow> WorkbookSheet::rows()
{
    // Only this program writes into the open workbook, so what was read stays true.
    if (!m_read) {
        m_rows = m_workbook.readRows(m_name, m_workbook.lastUsedRow(m_name));
        m_read = true;
    }
    return m_rows;
}

void WorkbookSheet::markLearnt(int row)
{
    const QString learnt = QStringLiteral("1");
    m_workbook.writeTextLater(m_name, row, 3, learnt);
    if (row >= 1 && row <= m_rows.size())
        m_rows[row - 1].c = learnt;
}

} // namespace korvo
