/*
 * Checks LoadMessage, which looks up a message by language and number. Language 0 gives the
 * Chinese text and 1 the English text; any other language, or a number without an entry, gives an
 * "Unknown Message" line that names both values. The second test compares every entry with the
 * tab-separated table file named by KORVO_MESSAGE_TEXTS and checks the numbers around the table
 * for entries.
 */
#include "core/messages.h"

#include "support/qtprinters.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

using korvo::LoadMessage;

struct MessageCase
{
    qint16 language;
    qint32 number;
    const char* text;
};

TEST(LoadMessage, PicksTheHalfOfTheLanguageOrFallsBack)
{
    // Texts are compared exactly, spaces included.
    const MessageCase cases[] = {
        {1, 49, "Setting"},
        {0, 49, "属性设置(CTRL+F7)"},
        {0, 3,
         "KORVO找不到默认的浏览器打开目标网页，请拷贝下面的网址并用您习惯使用的浏览器打开它。"},
        {1, 20, "DBC case of character < is not allowed in the text."},
        {1, 102, "Left  Channel:"},
        {1, 112, "Separator in a sentence which is left-right structure (Example: book * 书)."},
        {0, 122, "vod(CTRL+F10)"},
        {1, 133, "Cannot create instance for the voice enginee."},
        {0, 133, "无法得到语音引擎的实例。"},
        // Numbers without an entry, and languages past the two halves.
        {1, 200, "Unknown Message. LangID[1] msgID[200]"},
        {0, 0, "Unknown Message. LangID[0] msgID[0]"},
        {1, 30, "Unknown Message. LangID[1] msgID[30]"},
        {2, 5, "Unknown Message. LangID[2] msgID[5]"},
        {-1, 5, "Unknown Message. LangID[-1] msgID[5]"},
        {1, -7, "Unknown Message. LangID[1] msgID[-7]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadMessage(c.language, c.number), QString::fromUtf8(c.text))
            << c.language << "/" << c.number;
}

TEST(LoadMessage, EveryEntryMatchesTheTableInBothLanguages)
{
    // The whole message table, one entry a line: number, Chinese text, English text.
    QFile file(QStringLiteral(KORVO_MESSAGE_TEXTS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KORVO_MESSAGE_TEXTS;
    QMap<qint32, QStringList> expected;
    // Blank lines and lines starting with # are skipped; every other line must have exactly three
    // tab-separated fields, with a whole number first.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        bool ok = false;
        const qint32 number = fields.at(0).toInt(&ok);
        ASSERT_TRUE(ok) << line.toStdString();
        // fields.mid(1) puts the Chinese text at index 0 and the English text at index 1, matching
        // languages 0 and 1.
        expected.insert(number, fields.mid(1));
    }
    ASSERT_FALSE(expected.isEmpty());

    for (auto entry = expected.cbegin(); entry != expected.cend(); ++entry) {
        EXPECT_EQ(LoadMessage(0, entry.key()), entry.value().at(0)) << entry.key();
        EXPECT_EQ(LoadMessage(1, entry.key()), entry.value().at(1)) << entry.key();
    }
    // Every other number has no entry.
    for (qint32 number = -10; number <= expected.lastKey() + 100; ++number) {
        // Every number from -10 up to 100 past the highest entry that is missing from the table
        // must give the Unknown Message text in both languages.
        if (expected.contains(number))
            continue;
        for (qint16 language : {0, 1})
            EXPECT_EQ(
                LoadMessage(language, number),
                QStringLiteral("Unknown Message. LangID[%1] msgID[%2]").arg(language).arg(number));
    }
}
