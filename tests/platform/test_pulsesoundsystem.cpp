#include "platform/pulsesoundsystem.h"
#include "platform/soundoutput.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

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

// Without a server the outputs play silently in time, and the user is told once.
TEST(PulseSoundSystem, WithoutAServerSpeechGoesOnSilentlyWithOneWarning)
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
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("No sound server")))
        << warnings[0].toStdString();

    // A tenth of a second is played out in about that time; the paused one holds.
    const std::vector<qint16> tenth(2205, 1000);
    first->write(tenth.data(), qsizetype(tenth.size()));
    first->trigger();
    second->write(tenth.data(), qsizetype(tenth.size()));
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (first->playedSamples() == 2205)
            loop.quit();
    });
    look.start(10);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(first->playedSamples(), 2205);
    EXPECT_EQ(second->playedSamples(), 0);
}
