/*
 * Starts each program as a child process with its own config and cache folders, reads its standard
 * output until it contains the line "shown", and takes that moment as the start-up time. The child
 * then runs to its end, and a VmHWM line in its remaining output gives the peak memory. One
 * untimed run of each program comes first; the timed rounds then alternate between the two
 * programs.
 */
#include "benchstats.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

// Time from process start to the main window being shown, korvo against a minimal Qt
// program, alternating runs; prints medians, the ratio and korvo's peak memory.
using korvo::bench::median;

namespace {

struct Run
{
    double milliseconds = 0;
    long peakKilobytes = 0;
};

Run runOnce(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    Run run;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray output;
    // Stops at the marker, or when no output arrives for 30 s or the child has closed, so a child
    // that never prints the marker still returns a time.
    while (!output.contains("shown\n") && process.waitForReadyRead(30000))
        output += process.readAllStandardOutput();
    // Read before waiting for the exit, so the time ends at the shown window and not at the
    // child's end.
    run.milliseconds = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(30000);
    output += process.readAllStandardOutput();
    // Takes the field after the first space as kilobytes; if several VmHWM lines appear, the last
    // one wins.
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("VmHWM:"))
            run.peakKilobytes = line.split(' ').value(1).toLong();
    // A run without the marker is only reported; its time is still returned and enters the
    // medians.
    if (!output.contains("shown\n"))
        std::fprintf(stderr, "%s did not show its window\n", qPrintable(program));
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // A non-numeric or zero argument gives atoi 0, raised to 1; no argument gives 15 rounds.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    // Fresh setting.dat and cache folders, so the user's are never touched.
    QTemporaryDir config, cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    if (!environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // Warms the file cache for both; korvo's very first start also fills its own cache.
    const double first = runOnce(QStringLiteral(PROBE_PATH), environment).milliseconds;
    runOnce(QStringLiteral(PEER_PATH), environment);

    std::vector<double> korvo, peer;
    // Highest peak over the timed rounds; the warm-up run is left out.
    long peak = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run ours = runOnce(QStringLiteral(PROBE_PATH), environment);
        korvo.push_back(ours.milliseconds);
        peak = std::max(peak, ours.peakKilobytes);
        peer.push_back(runOnce(QStringLiteral(PEER_PATH), environment).milliseconds);
    }
    const double ours = median(korvo), theirs = median(peer);
    std::printf("start-up to shown window, median of %d: korvo %.1f ms, minimal Qt window "
                "%.1f ms\n",
                rounds, ours, theirs);
    // Above 1 means korvo starts slower than the minimal program.
    std::printf("ratio %.2f (target <= 1.5)\n", ours / theirs);
    std::printf("korvo's first start, with an empty cache folder: %.1f ms\n", first);
    std::printf("korvo peak memory %.1f MB (target <= 80 MB)\n", peak / 1024.0);
    return 0;
}
