/*
 * Turns voice token Ids into the names the voice list shows and finds the entry that suits the
 * system locale. voiceListEntries passes each Id through voiceDisplayName and inserts the name in
 * case-ignoring order. localeVoiceEntry then searches those entries for the locale's prefix with
 * FindVoiceEntry.
 */
#include "speech/voicecatalogue.h"

#include "core/dialogs.h"
#include "core/messages.h"
#include "core/systemlocale.h"

#include <QHash>

namespace korvo {

namespace {
constexpr qint32 kVoiceLeftOut = 194;
} // namespace

QString voiceTail(const QString& tokenId)
{
    // With no backslash, lastIndexOf gives -1, so the whole Id is returned.
    return tokenId.mid(tokenId.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString voiceDisplayName(const QString& tokenId)
{
    QString tail = voiceTail(tokenId);
    if (!tail.contains(QLatin1String("TTS_MS_")))
        return tail;
    // Example: "TTS_MS_EN-US_Name_11.0" loses its first 10 characters, giving "US_Name_11.0", and
    // then "_11.0", giving "US_Name".
    tail.remove(0, 10);
    tail.remove(QLatin1String("_10.0"));
    tail.remove(QLatin1String("_11.0"));
    return tail;
}

QString voicePrefixForLocale(const QString& localeHex)
{
    static const QHash<QString, QString> prefixes = {
        {"804", "CN_"}, {"404", "TW_"}, {"C04", "HK_"}, {"409", "EN_"},  {"411", "JP_"},
        {"412", "KR_"}, {"419", "RU_"}, {"40C", "FR_"}, {"1009", "CA_"}, {"809", "GB_"},
        {"410", "IT_"}, {"406", "DK_"}, {"407", "DE_"}, {"C09", "AU_"},  {"414", "NO_"},
    };
    return prefixes.value(localeHex, QStringLiteral("EN_"));
}

int FindVoiceEntry(const QStringList& entries, const QString& text)
{
    for (int index = 0; index < entries.size(); ++index) {
        if (entries.at(index).contains(text, Qt::CaseSensitive))
            return index;
    }
    return -1;
}

int sortedInsertPosition(const QStringList& entries, const QString& entry)
{
    int position = 0;
    // The "<= 0" steps past entries that are equal when case is ignored, so such names keep the
    // order they were added in.
    while (position < entries.size() &&
           QString::compare(entries.at(position), entry, Qt::CaseInsensitive) <= 0)
        ++position;
    return position;
}

QStringList voiceListEntries(const QStringList& tokenIds)
{
    QStringList names;
    for (const QString& id : tokenIds) {
        const QString name = voiceDisplayName(id);
        names.insert(sortedInsertPosition(names, name), name);
    }
    return names;
}

int localeVoiceEntry(const QStringList& entries)
{
    return FindVoiceEntry(entries, voicePrefixForLocale(systemLocaleHex()));
}

void printLeftOutVoices(const QStringList& reasons)
{
    for (const QString& reason : reasons)
        printProblem(messageText(kVoiceLeftOut).arg(reason));
}

} // namespace korvo
