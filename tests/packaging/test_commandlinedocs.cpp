// The command line is described three times: by --help, in the README and in the manual page.
// They must name the same options and the same exit codes.
#include "cli/commandlineoptions.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

QString fileText(const char* path)
{
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(file.readAll());
}

// The README's part on the command line, up to the next heading.
QString readmeCommandLine()
{
    const QString readme = fileText(KORVO_README);
    const qsizetype start = readme.indexOf(QStringLiteral("## Converting from the command line"));
    EXPECT_GE(start, 0);
    return readme.mid(start, readme.indexOf(QStringLiteral("\n## "), start + 1) - start);
}

// The manual page as it reads, without the escapes of its minus signs.
QString manPage()
{
    return fileText(KORVO_MANPAGE).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The manual page's section of the given name, up to the next one.
QString manSection(const QString& name)
{
    const QString page = manPage();
    const qsizetype start = page.indexOf(QStringLiteral(".SH ") + name);
    EXPECT_GE(start, 0) << name.toStdString();
    return page.mid(start, page.indexOf(QStringLiteral("\n.SH "), start + 1) - start);
}

// The manual page without its voice declarations, whose commands hold other programs' options.
QString manPageOfKorvo()
{
    QString page = manPage();
    const qsizetype start = page.indexOf(QStringLiteral(".SS Declaring a voice"));
    EXPECT_GE(start, 0);
    return page.remove(start, page.indexOf(QStringLiteral("\n.SH "), start) - start);
}

QSet<QString> longOptions(const QString& text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : option.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// "0 done, 1 the export failed, ..." after the given words.
QMap<int, QString> listedExitCodes(const QString& text, const QString& after)
{
    const qsizetype start = text.indexOf(after);
    EXPECT_GE(start, 0) << after.toStdString();
    const QString list = text.mid(start + after.size()).section(QLatin1Char('.'), 0, 0);
    static const QRegularExpression code(QStringLiteral("(\\d+) ([^,]+)"));
    QMap<int, QString> codes;
    for (const QRegularExpressionMatch& match : code.globalMatch(list))
        codes.insert(match.captured(1).toInt(), match.captured(2).simplified());
    return codes;
}

// ".TP", ".B n", then the meaning on the lines up to the next ".TP".
QMap<int, QString> manExitCodes()
{
    static const QRegularExpression entry(
        QStringLiteral("\\.TP\\n\\.B (\\d+)\\n((?:[^.][^\\n]*\\n?)+)"));
    QMap<int, QString> codes;
    for (const QRegularExpressionMatch& match : entry.globalMatch(manSection("EXIT STATUS")))
        codes.insert(match.captured(1).toInt(), match.captured(2).simplified());
    return codes;
}

} // namespace

TEST(CommandLineDocumentation, HelpReadmeAndManualPageNameTheSameOptions)
{
    const QSet<QString> help = longOptions(commandLineHelp(1));
    EXPECT_TRUE(help.contains(QStringLiteral("--export")));
    EXPECT_TRUE(help.contains(QStringLiteral("--vtt")));
    EXPECT_EQ(longOptions(commandLineHelp(0)), help);
    EXPECT_EQ(longOptions(readmeCommandLine()), help);
    EXPECT_EQ(longOptions(manPageOfKorvo()), help);
    // Each option has an entry of its own under OPTIONS.
    EXPECT_EQ(longOptions(manSection("OPTIONS")), help);
}

TEST(CommandLineDocumentation, HelpReadmeAndManualPageGiveTheSameExitCodes)
{
    const QMap<int, QString> help =
        listedExitCodes(commandLineHelp(1), QStringLiteral("Exit codes:"));
    const QList<int> codes{kExitDone,  kExitFailed,  kExitUsage,  kExitInput,
                           kExitVoice, kExitEncoder, kExitStopped};
    EXPECT_EQ(help.keys(), codes);
    EXPECT_EQ(help.value(kExitEncoder), QStringLiteral("the MP3 encoder failed"));
    EXPECT_EQ(listedExitCodes(readmeCommandLine(), QStringLiteral("Exit codes:")), help);
    EXPECT_EQ(manExitCodes(), help);
}
