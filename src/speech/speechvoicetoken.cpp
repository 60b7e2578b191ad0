#include "speech/speechvoicetoken.h"

#include "core/fs.h"

#include <QLocale>
#include <QMutex>
#include <QSet>

#include <algorithm>

namespace korvo {

namespace {

const QString kIdPrefix = QStringLiteral("korvo\\");
const QString kEspeak = QStringLiteral("espeak-ng");
const QString kFlite = QStringLiteral("flite");

// flite's voices under the list's scheme: region, engine, speaker.
struct FliteVoice
{
    const char* identifier;
    const char* tail;
};
const FliteVoice kFliteVoices[] = {
    {"flite:cmu_us_awb", "EN_US_Flite_Awb"},
    {"flite:cmu_us_kal16", "EN_US_Flite_Kal16"},
    {"flite:cmu_us_rms", "EN_US_Flite_Rms"},
    {"flite:cmu_us_slt", "EN_US_Flite_Slt"},
};

// Engine voices that speak for a region of the locale table, with the tails that carry its
// prefix. Canada and Australia have no voice of their own; they get the nearest English.
struct RegionVoice
{
    const char* identifier;
    const char* tail;
};
const RegionVoice kRegionVoices[] = {
    {"gmw/en-US", "EN_US_English"},
    {"gmw/en-US", "CA_English"},
    {"gmw/en", "GB_English"},
    {"gmw/en", "AU_English"},
    {"sit/cmn-Latn-pinyin", "CN_Mandarin"},
    {"sit/cmn-Latn-pinyin", "TW_Mandarin"},
    {"sit/yue", "HK_Cantonese"},
    {"jpx/ja", "JP_Japanese"},
    {"ko", "KR_Korean"},
    {"zle/ru", "RU_Russian"},
    {"roa/fr", "FR_French"},
    {"gmw/de", "DE_German"},
    {"roa/it", "IT_Italian"},
    {"gmq/da", "DK_Danish"},
    {"gmq/nb", "NO_Norwegian"},
};

// The prefixes the locale table looks for; no other voice's tail may contain one.
const char* const kRegionPrefixes[] = {"CN_", "TW_", "HK_", "EN_", "JP_", "KR_", "RU_", "FR_",
                                       "CA_", "GB_", "IT_", "DK_", "DE_", "AU_", "NO_"};

// Voices not offered: "cmn" reads most characters as pinyin with English tone digits.
const char* const kUnusable[] = {"sit/cmn"};

const QString kEnglishVoice = QStringLiteral("gmw/en-US");
const QString kMandarinVoice = QStringLiteral("sit/cmn-Latn-pinyin");

bool isMbrola(const EngineVoice& voice)
{
    return voice.identifier.startsWith(QLatin1String("mb/")) ||
           voice.identifier.startsWith(QLatin1String("mb-"));
}

bool readsChinese(const QString& language)
{
    static const QStringList chinese = {QStringLiteral("cmn"), QStringLiteral("yue"),
                                        QStringLiteral("hak"), QStringLiteral("zh")};
    for (const QString& code : chinese) {
        if (language == code || language.startsWith(code + QLatin1Char('-')))
            return true;
    }
    return false;
}

bool clashesWithRegion(const QString& tail)
{
    return std::any_of(
        std::begin(kRegionPrefixes), std::end(kRegionPrefixes),
        [&tail](const char* prefix) { return tail.contains(QLatin1String(prefix)); });
}

QString tailFor(const EngineVoice& voice)
{
    const QString language =
        voice.languages.value(0, voice.identifier.section(QLatin1Char('/'), -1));
    QString name = voice.name.simplified();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString code = language.toUpper();
    if (clashesWithRegion(code + QLatin1Char('_') + name)) {
        // "CA_Catalan" would be taken for Canadian English: use the three-letter code.
        const int dash = language.indexOf(QLatin1Char('-'));
        const QString base = dash < 0 ? language : language.left(dash);
        const QString rest = dash < 0 ? QString() : language.mid(dash).toUpper();
        const QString longer =
            QLocale::languageToCode(QLocale::codeToLanguage(base), QLocale::ISO639Part2).toUpper();
        code = longer.size() == 3 ? longer + rest : code + QLatin1Char('X');
    }
    return code + QLatin1Char('_') + name;
}

} // namespace

bool SpeechVoiceToken::isNull() const
{
    return Id.isEmpty();
}

QString SpeechVoiceToken::tail() const
{
    return Id.mid(Id.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString SpeechVoiceToken::engine() const
{
    return Id.section(QLatin1Char('\\'), 1, 1);
}

bool operator==(const SpeechVoiceToken& left, const SpeechVoiceToken& right)
{
    return left.Id == right.Id && left.engineVoice == right.engineVoice &&
           left.latinVoice == right.latinVoice && left.hanVoice == right.hanVoice &&
           left.wordMarks == right.wordMarks;
}

bool operator!=(const SpeechVoiceToken& left, const SpeechVoiceToken& right)
{
    return !(left == right);
}

namespace {

bool sameVoices(const QVector<EngineVoice>& left, const QVector<EngineVoice>& right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const EngineVoice& a, const EngineVoice& b) {
                          return a.identifier == b.identifier && a.name == b.name &&
                                 a.languages == b.languages && a.engine == b.engine &&
                                 a.wordMarks == b.wordMarks && a.source == b.source;
                      });
}

struct Tokens
{
    QList<SpeechVoiceToken> tokens;
    QStringList leftOut;
};

Tokens makeTokens(const QVector<EngineVoice>& voices);

Tokens tokensFor(const QVector<EngineVoice>& voices)
{
    // Asked for by every voice object and lookup, always of the same engine voices: made once.
    static QMutex mutex;
    static QVector<EngineVoice> lastVoices;
    static Tokens lastTokens;
    static bool made = false;
    const QMutexLocker locker(&mutex);
    if (!made || !sameVoices(voices, lastVoices)) {
        lastTokens = makeTokens(voices);
        lastVoices = voices;
        made = true;
    }
    return lastTokens;
}

} // namespace

QList<SpeechVoiceToken> speechVoiceTokens(const QVector<EngineVoice>& voices)
{
    return tokensFor(voices).tokens;
}

QStringList leftOutVoiceTokens(const QVector<EngineVoice>& voices)
{
    return tokensFor(voices).leftOut;
}

namespace {

// The language codes a voice reads: a declared voice reads every one it names, the engines'
// voices their first.
QStringList languagesRead(const EngineVoice& voice)
{
    if (voice.source.isEmpty())
        return {voice.languages.value(0)};
    return voice.languages;
}

// A declared voice's name, when it can be told from every tail taken; else why not.
QString clashOf(const QString& name, const QSet<QString>& tailsTaken)
{
    // In order, so that the message is always the same.
    QStringList sorted = tailsTaken.values();
    std::sort(sorted.begin(), sorted.end());
    for (const QString& taken : std::as_const(sorted)) {
        if (taken == name)
            return QStringLiteral("the name \"%1\" is taken by another voice").arg(name);
        if (taken.contains(name) || name.contains(taken))
            return QStringLiteral("the names \"%1\" and \"%2\" contain one another, so a voice "
                                  "looked for by name could be the other one")
                .arg(name, taken);
    }
    return {};
}

Tokens makeTokens(const QVector<EngineVoice>& voices)
{
    QSet<QString> identifiers;
    for (const EngineVoice& voice : voices)
        identifiers.insert(voice.identifier);

    Tokens made;
    QList<SpeechVoiceToken>& tokens = made.tokens;
    QSet<QString> languagesTaken;
    QSet<QString> tailsTaken;
    const auto add = [&](const EngineVoice& voice, const QString& tail) {
        if (tailsTaken.contains(tail))
            return;
        tailsTaken.insert(tail);
        SpeechVoiceToken token;
        token.Id = kIdPrefix + voice.engine + QLatin1Char('\\') + tail;
        token.engineVoice = voice.identifier;
        token.language = voice.languages.value(0);
        token.wordMarks = voice.wordMarks;
        // Bilingual text: Chinese voices read Latin words in English, the others read Han
        // characters in Mandarin, unless the voice reads both itself.
        const QStringList read = languagesRead(voice);
        const bool han = std::any_of(read.begin(), read.end(), readsChinese);
        const bool latin = !std::all_of(read.begin(), read.end(), readsChinese);
        if (han && !latin && identifiers.contains(kEnglishVoice))
            token.latinVoice = kEnglishVoice;
        else if (!han && identifiers.contains(kMandarinVoice))
            token.hanVoice = kMandarinVoice;
        tokens.append(token);
    };

    for (const RegionVoice& region : kRegionVoices) {
        const QString identifier = QString::fromLatin1(region.identifier);
        for (const EngineVoice& voice : voices) {
            if (voice.engine == kEspeak && voice.identifier == identifier) {
                add(voice, QString::fromLatin1(region.tail));
                languagesTaken.insert(voice.languages.value(0));
            }
        }
    }
    for (const EngineVoice& voice : voices) {
        const QString language = voice.languages.value(0);
        if (voice.engine != kEspeak || isMbrola(voice) || languagesTaken.contains(language) ||
            std::any_of(std::begin(kUnusable), std::end(kUnusable), [&](const char* unusable) {
                return voice.identifier == QLatin1String(unusable);
            }))
            continue;
        // One voice per language: Cantonese read with Jyutping shares "yue" with Cantonese.
        languagesTaken.insert(language);
        add(voice, tailFor(voice));
    }
    for (const FliteVoice& flite : kFliteVoices) {
        for (const EngineVoice& voice : voices) {
            if (voice.engine == kFlite && voice.identifier == QLatin1String(flite.identifier))
                add(voice, QString::fromLatin1(flite.tail));
        }
    }
    // Declared voices keep the names the user gave them, where those can be told apart.
    for (const EngineVoice& voice : voices) {
        if (voice.source.isEmpty())
            continue;
        const QString clash = clashOf(voice.name, tailsTaken);
        if (clash.isEmpty())
            add(voice, voice.name);
        else
            made.leftOut.append(QStringLiteral("%1: %2").arg(Fs::shown(voice.source), clash));
    }

    std::sort(tokens.begin(), tokens.end(),
              [](const SpeechVoiceToken& left, const SpeechVoiceToken& right) {
                  const int order =
                      QString::compare(left.tail(), right.tail(), Qt::CaseInsensitive);
                  return order != 0 ? order < 0 : left.tail() < right.tail();
              });
    return made;
}

} // namespace

} // namespace korvo
