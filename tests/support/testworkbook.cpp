/*
 * Writes a flat OpenDocument spreadsheet as one XML string. A fixed header declares a YYYY-MM-DD
 * date style. Then each sheet becomes one table and each string list one row, and each cell's XML
 * is chosen by the marker prefix of its text.
 */
#include "support/testworkbook.h"

namespace korvo::test {

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString cell(const QString& content)
{
    // Computed for every cell but used only by the marked kinds, whose marker is always three
    // characters.
    const QString value = content.mid(3);
    // Number and date values go in unescaped, both as the cell's value and as its shown text.
    if (content.startsWith(QLatin1String("#n:")))
        return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\">"
                              "<text:p>%1</text:p></table:table-cell>")
            .arg(value);
    // Style ce1 ties the cell to the date style N1 declared in the header.
    if (content.startsWith(QLatin1String("#d:")))
        return QStringLiteral(
                   "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\""
                   " office:date-value=\"%1\"><text:p>%1</text:p></table:table-cell>")
            .arg(value);
    // Only the formula is escaped, and the cached result is 0, which a reader that does not
    // recalculate will see; "#f:1+1" gives of:=1+1.
    if (content.startsWith(QLatin1String("#f:")))
        return QStringLiteral(
                   "<table:table-cell table:formula=\"of:=%1\" office:value-type=\"float\""
                   " office:value=\"0\"><text:p>0</text:p></table:table-cell>")
            .arg(escaped(value));
    if (content.startsWith(QLatin1String("#s:"))) {
        // Only the first two parts are used, and a missing one becomes empty; "#s:dog;s" gives
        // CONCATENATE("dog";"s") with an empty cached string.
        const QStringList parts = value.split(QLatin1Char(';'));
        return QStringLiteral("<table:table-cell table:formula=\"of:=CONCATENATE(&quot;%1&quot;;"
                              "&quot;%2&quot;)\" office:value-type=\"string\" office:string-value="
                              "\"\"><text:p></text:p></table:table-cell>")
            .arg(escaped(parts.value(0)), escaped(parts.value(1)));
    }
    // Only a truly empty string becomes an empty cell; text of spaces alone is stored as text.
    if (content.isEmpty())
        return QStringLiteral("<table:table-cell/>");
    return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p>"
                          "</table:table-cell>")
        .arg(escaped(content));
}

} // namespace

QByteArray flatSpreadsheet(const QList<TestSheet>& sheets)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
        " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
        " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
        " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
        " office:version=\"1.2\""
        " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
        "<office:automatic-styles>"
        "<number:date-style style:name=\"N1\"><number:year number:style=\"long\"/>"
        "<number:text>-</number:text><number:month number:style=\"long\"/>"
        "<number:text>-</number:text><number:day number:style=\"long\"/></number:date-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\""
        " style:data-style-name=\"N1\"/>"
        "</office:automatic-styles>\n"
        "<office:body><office:spreadsheet>\n");
    for (const TestSheet& sheet : sheets) {
        xml += QStringLiteral("<table:table table:name=\"%1\">").arg(escaped(sheet.name));
        for (const QStringList& row : sheet.rows) {
            xml += QStringLiteral("<table:table-row>");
            for (const QString& content : row)
                xml += cell(content);
            xml += QStringLiteral("</table:table-row>\n");
        }
        // A sheet without rows still gets one row holding an empty cell.
        if (sheet.rows.isEmpty())
            xml += QStringLiteral("<table:table-row><table:table-cell/></table:table-row>");
        xml += QStringLiteral("</table:table>\n");
    }
    xml += QStringLiteral("</office:spreadsheet></office:body></office:document>\n");
    return xml.toUtf8();
}

} // namespace korvo::test
