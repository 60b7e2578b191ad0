#include "core/messages.h"

#include "support/qtprinters.h"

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

TEST(LoadMessage, EveryEntryHasBothLanguages)
{
    int entries = 0;
    for (qint32 number = 0; number <= 200; ++number) {
        const QString fallback = QStringLiteral("Unknown Message. LangID[0] msgID[%1]").arg(number);
        const QString chinese = LoadMessage(0, number);
        if (chinese == fallback)
            continue;
        ++entries;
        EXPECT_FALSE(chinese.isEmpty()) << number;
        EXPECT_FALSE(LoadMessage(1, number).startsWith(QLatin1String("Unknown"))) << number;
        EXPECT_TRUE(LoadMessage(2, number).startsWith(QLatin1String("Unknown"))) << number;
    }
    EXPECT_EQ(entries, 121);
}
