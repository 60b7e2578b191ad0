#pragma once

#include <QtGlobal>

namespace korvo {

// Qt's own dialogs (file, font, colour, message box buttons) follow the interface language:
// Simplified Chinese loads Qt's translations, English removes them.
void applyQtTranslations(qint16 language);

} // namespace korvo
