#pragma once

#include "platform/workbook.h"

#include <QVector>

namespace korvo {

// The sheet a quiz is drawn from: the open workbook's current sheet in the program.
class WordSheet
{
public:
    virtual ~WordSheet();

    // Columns A to C of rows 1 to the sheet's last used row, as the sheet shows them.
    virtual QVector<WorkbookRow> rows() = 0;
    // Writes the learnt mark "1" into column C of a row (1-based).
    virtual void markLearnt(int row) = 0;
};

// The current sheet of an open workbook. Its rows are read once; marks go to the workbook without
// waiting for the office, and into the rows kept here.
class WorkbookSheet : public WordSheet
{
public:
    WorkbookSheet(Workbook& workbook, const QString& name);

    QString name() const;
    QVector<WorkbookRow> rows() override;
    void markLearnt(int row) override;

private:
    Workbook& m_workbook;
    QString m_name;
    QVector<WorkbookRow> m_rows;
    bool m_read = false;
};

} // namespace korvo
