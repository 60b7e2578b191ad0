#pragma once

#include "support/testworkbook.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvo {
class OfficeSession;
}

namespace korvo::test {

// Tests with LibreOffice: one office for the test suite, a fresh folder for each test, and files
// that the office makes in that folder.
class OfficeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static OfficeSession& office();
    QString path(const QString& name) const;

    // The office stores source (given as a file named sourceName) through the export filter into
    // the folder under name; a password encrypts it.
    QString makeFile(const QString& name, const QString& filter, const QByteArray& source,
                     const QString& sourceName, const QString& password = {});
    // A word-processor document holding the lines.
    QString makeDocument(const QString& name, const QString& filter, const QStringList& lines,
                         const QString& password = {});
    // A workbook of the sheets, an .xls unless another filter is named.
    QString makeWorkbook(const QString& name, const QList<TestSheet>& sheets,
                         const QString& filter = QStringLiteral("MS Excel 97"));

    QTemporaryDir m_folder;

private:
    static OfficeSession* s_office;
};

// Ends an office at once (SIGKILL to its process group, as a crash would) and waits until all of
// it is gone.
void killOffice(qint64 processGroup);
// Waits for the end of every process left in the group. False when one outlives a safety bound.
bool processGroupEnds(qint64 processGroup);
// The running soffice.bin processes started by this program.
QList<qint64> officesOfThisProgram();

} // namespace korvo::test
