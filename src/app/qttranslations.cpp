#include "app/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace korvo {

// Keeps at most one Qt translator installed. Language 0 loads qt_zh_CN from Qt's translations
// folder and installs it if none is installed yet; any other language removes and deletes the
// installed one.
void applyQtTranslations(qint16 language)
{
    // This state persists across calls, so repeating a call for the same language does nothing. A
    // failed load leaves it null, so a later call tries again.
    static QTranslator* translator = nullptr;
    if (language == 0 && !translator) {
        auto* chinese = new QTranslator(QCoreApplication::instance());
        if (chinese->load(QStringLiteral("qt_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(chinese);
            translator = chinese;
        } else {
            delete chinese;
        }
    } else if (language != 0 && translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
}

} // namespace korvo
