#pragma once

#include <QtGlobal>

namespace korvo {

// Qt's own dialogs (file, font, colour, message box buttons) follow the interface language:
// Simplified Chinese loads Qt's translations, English removes them.
void applyQtTranslations(qint16 language);

// 0 (Simplified Chinese) for the locales of PRC, Taiwan and Hong Kong, 1 for every other.
qint16 languageIndexForLocale(const QString& localeHex);

} // namespace korvo
