/*
 * Checks that DesktopBrowser::open counts as opened only an xdg-open script that ends with status
 * zero, and that it reports no browser when there is no opener at all. The fixture limits PATH to
 * a temporary folder, so only scripts written there can run.
 */
#include "platform/webbrowser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Writes a shell script with owner-only read, write and execute rights, so a PATH lookup can run
// it. Each case overwrites the same file.
void writeProgram(const QString& path, const QByteArray& script)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Only the browser programs of a folder of our own are found.
class Browsers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = qgetenv("PATH");
        m_browser = qgetenv("BROWSER");
        // PATH holds only the temporary folder and BROWSER is unset, so no program outside the
        // folder can answer.
        qputenv("PATH", QFile::encodeName(m_folder.path()));
        qunsetenv("BROWSER");
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        qputenv("BROWSER", m_browser);
    }

    QTemporaryDir m_folder;
    QByteArray m_path;
    QByteArray m_browser;
};

} // namespace

TEST_F(Browsers, AnOpenerThatReportsAnErrorCountsAsNoBrowser)
{
    const struct
    {
        const char* script;
        bool opened;
    } cases[] = {
        {"exit 3\n", false},                   // xdg-open without a browser
        {"echo \"$1\" > \"$0.seen\"\n", true}, // opened and ended
        {"kill -9 $$\n", false},               // crashed
    };
    const QString opener = m_folder.filePath(QStringLiteral("xdg-open"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeProgram(opener, c.script);
        EXPECT_EQ(DesktopBrowser().open(QStringLiteral("https://example.org/x y")), c.opened);
    }
    // Only the echoing case writes the .seen file. Its one line shows that the address, space
    // included, arrived as a single argument.
    QFile seen(opener + QStringLiteral(".seen"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll().trimmed(), QByteArray("https://example.org/x y"));
}

TEST_F(Browsers, NoOpenerAtAllIsNoBrowser)
{
    EXPECT_FALSE(DesktopBrowser().open(QStringLiteral("https://example.org")));
}
