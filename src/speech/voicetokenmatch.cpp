/*
 * Filters and orders voice tokens by attribute strings, and picks a default token.
 * matchingVoiceTokens checks each token against the required string through attributesMatch, which
 * splits the string into Key=value pairs and tests each pair with attributeMatches. Tokens that
 * pass are split into two groups by the optional string, and each group keeps the input order.
 */
#include "speech/voicetokenmatch.h"

#include <QStringList>

#include <algorithm>

namespace korvo {

namespace {

bool attributeMatches(const SpeechVoiceToken& token, const QString& key, const QString& value)
{
    if (key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return token.tail().compare(value, Qt::CaseInsensitive) == 0;
    // Matches the whole code, or a leading part that ends at a dash: "en" matches "en-us" but not
    // "eng".
    if (key.compare(QLatin1String("Language"), Qt::CaseInsensitive) == 0)
        return token.language.compare(value, Qt::CaseInsensitive) == 0 ||
               token.language.startsWith(value + QLatin1Char('-'), Qt::CaseInsensitive);
    if (key.compare(QLatin1String("Vendor"), Qt::CaseInsensitive) == 0)
        return value.compare(token.engine(), Qt::CaseInsensitive) == 0;
    // An unknown key fails the token, so one stray pair rejects every token.
    return false;
}

bool attributesMatch(const SpeechVoiceToken& token, const QString& attributes)
{
    const QStringList pairs = attributes.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return std::all_of(pairs.begin(), pairs.end(), [&token](const QString& pair) {
        const int equals = int(pair.indexOf(QLatin1Char('=')));
        const QString key = pair.left(equals < 0 ? pair.size() : equals).trimmed();
        // A pair without "=" gets an empty value. An empty key, from a blank or "=x" pair, is
        // ignored, so an empty attribute string matches every token.
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        return key.isEmpty() || attributeMatches(token, key, value);
    });
}

} // namespace

QList<SpeechVoiceToken> matchingVoiceTokens(const QList<SpeechVoiceToken>& tokens,
                                            const QString& required, const QString& optional)
{
    QList<SpeechVoiceToken> matching;
    QList<SpeechVoiceToken> others;
    for (const SpeechVoiceToken& token : tokens) {
        if (!attributesMatch(token, required))
            continue;
        // A blank optional string puts every token that passed into the first group.
        if (optional.trimmed().isEmpty() || attributesMatch(token, optional))
            matching.append(token);
        else
            others.append(token);
    }
    return matching + others;
}

SpeechVoiceToken defaultVoiceToken(const QList<SpeechVoiceToken>& tokens)
{
    for (const SpeechVoiceToken& token : tokens) {
        // The comparison is exact and case-sensitive; with no such tail, the first token in list
        // order is taken.
        if (token.tail() == QLatin1String("EN_US_English"))
            return token;
    }
    return tokens.isEmpty() ? SpeechVoiceToken{} : tokens.first();
}

} // namespace korvo
