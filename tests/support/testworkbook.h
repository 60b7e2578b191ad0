#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvo::test {

// One cell of a made-up sheet: plain text unless it starts with a marker the office reads
// as a value: "#n:42.5" a number, "#d:2024-03-05" a date shown as YYYY-MM-DD, "#f:1+1" a
// numeric formula, "#s:dog;s" a text formula joining the two parts.
struct TestSheet
{
    QString name;
    QList<QStringList> rows;
};

// A flat OpenDocument spreadsheet (.fods) holding the sheets, for the office to load or convert.
QByteArray flatSpreadsheet(const QList<TestSheet>& sheets);

} // namespace korvo::test
