#pragma once

#include "documents/textencoding.h"

#include <ostream>

namespace korvo {

// Encodings as their numeric codes in test failure messages.
inline void PrintTo(TextEncoding encoding, std::ostream* out)
{
    *out << "TextEncoding(" << qint32(encoding) << ')';
}

} // namespace korvo
