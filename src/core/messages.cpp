/*
 * Loads the numbered bilingual message texts from a resource into a table that is built once, on
 * first use, and picks one language's part of an entry. messageText applies the shared
 * languageIndex to the same lookup.
 */
#include "core/messages.h"

#include <QFile>
#include <QHash>
#include <QStringList>

// Resources of a static library must be registered by hand.
static void initCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace korvo {

qint16 languageIndex = 0;

namespace {

// number -> "Chinese|English", read once from the resource shipped in the executable.
const QHash<qint32, QString>& messageTable()
{
    // A function-local static is built only once, even across threads. If the resource cannot be
    // opened the table stays empty, so every lookup falls through to the "Unknown Message" text.
    static const QHash<qint32, QString> table = [] {
        QHash<qint32, QString> entries;
        initCoreResources();
        QFile file(QStringLiteral(":/korvo/messages.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        const QString content = QString::fromUtf8(file.readAll());
        for (const QString& line : content.split(QLatin1Char('\n'))) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            bool ok = false;
            const qint32 number = line.left(tab).toInt(&ok);
            // tab > 0 skips lines with no tab (indexOf gives -1) and lines with an empty number. A
            // repeated number replaces the earlier entry.
            if (tab > 0 && ok)
                entries.insert(number, line.mid(tab + 1));
        }
        return entries;
    }();
    return table;
}

} // namespace

QString LoadMessage(qint16 language, qint32 number)
{
    const auto& table = messageTable();
    const auto entry = table.constFind(number);
    if (entry != table.constEnd()) {
        const QStringList parts = entry->split(QLatin1Char('|'));
        // For an entry "x|y", language 1 gives "y". Language 2, or any negative language, falls
        // through to the "Unknown Message" text.
        if (language >= 0 && language < parts.size())
            return parts.at(language);
    }
    return QStringLiteral("Unknown Message. LangID[%1] msgID[%2]").arg(language).arg(number);
}

QString messageText(qint32 number)
{
    return LoadMessage(languageIndex, number);
}

} // namespace korvo
