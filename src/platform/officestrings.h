#pragma once

#include <QString>
#include <rtl/ustring.hxx>

namespace korvo {

// Both string types hold UTF-16, so these copy the code units unchanged.
rtl::OUString toOfficeString(const QString& text);
QString fromOfficeString(const rtl::OUString& text);

// The office addresses files by URL; every character that needs it is percent-encoded.
rtl::OUString toOfficeUrl(const QString& path);

} // namespace korvo
