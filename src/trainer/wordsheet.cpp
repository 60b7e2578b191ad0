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
    return m_workbook.readRows(m_name, m_workbook.lastUsedRow(m_name));
}

void WorkbookSheet::markLearnt(int row)
{
    m_workbook.writeText(m_name, row, 3, QStringLiteral("1"));
}

} // namespace korvo
