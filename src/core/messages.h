#pragma once

#include <QString>
#include <QtGlobal>

namespace korvo {

// Interface language: 0 Simplified Chinese, 1 English.
extern qint16 languageIndex;

// The numbered bilingual text in the given language; never fails.
QString LoadMessage(qint16 language, qint32 number);
// The same in the interface language.
QString messageText(qint32 number);

} // namespace korvo
