#include "platform/pulsesoundsystem.h"
#include "platform/silentsoundoutput.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

QStringList warnings;

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

} // namespace

TEST(PulseSoundSystem, WithoutAServerSpeechGoesSilentWithOneWarning)
{
    QTemporaryDir nowhere;
    PulseSoundSystem system(QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("native")));
    QStringList notices;
    system.setUnavailableNotice([&notices](const QString& problem) { notices.append(problem); });
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordWarnings);
    auto first = system.createOutput(22050, 100, false);
    auto second = system.createOutput(22050, 100, true);
    qInstallMessageHandler(previous);

    // The user is told once, with the reason.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices[0].isEmpty());

    EXPECT_NE(dynamic_cast<SilentSoundOutput*>(first.get()), nullptr);
    EXPECT_NE(dynamic_cast<SilentSoundOutput*>(second.get()), nullptr);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("No sound server")))
        << warnings[0].toStdString();
}
