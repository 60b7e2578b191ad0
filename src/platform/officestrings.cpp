/*
 * Converts between Qt and office strings by copying raw UTF-16 code units with their count, and
 * turns a local path into an absolute, fully percent-encoded file URL.
 */
#include "platform/officestrings.h"

#include <QFileInfo>
#include <QUrl>

namespace korvo {

rtl::OUString toOfficeString(const QString& text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()),
                         static_cast<sal_Int32>(text.size()));
}

QString fromOfficeString(const rtl::OUString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}

rtl::OUString toOfficeUrl(const QString& path)
{
    // Made absolute first, since a file URL names a full path and not one relative to this
    // process's working folder.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return toOfficeString(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded));
}

} // namespace korvo
