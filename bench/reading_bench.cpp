#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/textarea.h"
#include "speech/readingcontroller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <cstdio>

// Reading aloud in the main window:
// 1. from Ctrl+F1 on a 120,000-character text to the first sentence selected, against the
//    time espeak-ng itself needs for its first audio of the same text;
// 2. handling a Sentence event on a 5 MB text, against placing a cursor directly in the
//    same document (the cost of our offset conversion).
namespace {

QString sampleText(int characters)
{
    const QString paragraph = QStringLiteral(
        "The quick brown fox jumps over the lazy dog. Reading aloud helps language learners "
        "hear every word.\n学习外语的时候，多听多读是最好的方法。\n");
    QString text;
    text.reserve(characters + paragraph.size());
    while (text.size() < characters)
        text += paragraph;
    text.truncate(characters);
    return text;
}

double espeakFirstAudio(const QString& text)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("text.txt"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(text.toUtf8());
    out.close();
    QProcess espeak;
    QElapsedTimer timer;
    timer.start();
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("--stdout"), QStringLiteral("-f"), file});
    espeak.waitForReadyRead(30000);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    espeak.kill();
    espeak.waitForFinished();
    return elapsed;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    korvo::MainProgram program;
    korvo::Form1& window = program.window();
    if (!program.startUp())
        return 1;
    window.show();
    auto* area = window.findChild<korvo::TextArea*>(QStringLiteral("RTB"));

    // 1. Ctrl+F1 to the first selection, under the sentence and under the word highlight.
    const QString text = sampleText(120000);
    const int rounds = 5;
    korvo::ReadingController& reading = program.reading();
    const auto firstSelection = [&](korvo::ReadingController::Highlight highlight) {
        reading.setHighlight(highlight);
        area->setText(text);
        area->setSelection(0, 0);
        reading.setReadRange(0, 0);
        QEventLoop selected;
        const auto connection = QObject::connect(area, &QPlainTextEdit::selectionChanged, [&] {
            if (area->selectionLength() > 0)
                selected.quit();
        });
        QTimer::singleShot(20000, &selected, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(area, Qt::Key_F1, Qt::ControlModifier);
        selected.exec();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        QTest::keyClick(area, Qt::Key_F2, Qt::ControlModifier);
        return elapsed;
    };
    // The first reading of a run starts on a fresh sound stream; the rounds take turns so
    // that neither highlight gets it alone.
    firstSelection(korvo::ReadingController::Highlight::Sentence);
    double ours = 0, wordFirst = 0;
    for (int round = 0; round < rounds; ++round) {
        ours += firstSelection(korvo::ReadingController::Highlight::Sentence) / rounds;
        wordFirst += firstSelection(korvo::ReadingController::Highlight::Word) / rounds;
    }
    reading.setHighlight(korvo::ReadingController::Highlight::Sentence);
    double peer = 0;
    for (int round = 0; round < rounds; ++round)
        peer += espeakFirstAudio(text);
    peer /= rounds;
    std::printf("Ctrl+F1 on 120,000 characters to the first sentence selected: %.1f ms "
                "(target <= 100 ms); espeak-ng to its first audio: %.1f ms; ratio %.2f\n",
                ours, peer, ours / peer);
    std::printf("Ctrl+F1 to the first word selected under the word highlight: %.1f ms; "
                "ratio to the sentence highlight %.2f (target <= 1.1)\n",
                wordFirst, wordFirst / ours);

    // 2. Sentence events on a 5 MB text.
    area->setText(sampleText(5 * 1024 * 1024));
    reading.setReadRange(0, 0);
    reading.setPitchMarkup(QString());
    QRandomGenerator random(7);
    const int events = 2000;
    QList<int> places;
    for (int event = 0; event < events; ++event)
        places.append(random.bounded(5 * 1024 * 1024 - 100));
    QElapsedTimer timer;
    timer.start();
    for (int place : places)
        reading.onSentence(1, 0, place, 40);
    const double perEvent = timer.nsecsElapsed() / 1e6 / events;
    timer.restart();
    for (int place : places) {
        QTextCursor cursor(area->document());
        cursor.setPosition(place);
        cursor.setPosition(place + 40, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
        area->ensureCursorVisible();
    }
    const double direct = timer.nsecsElapsed() / 1e6 / events;
    std::printf("Sentence event on a 5 MB text: %.3f ms (target < 1 ms); direct cursor: %.3f ms; "
                "ratio %.2f\n",
                perEvent, direct, perEvent / direct);

    // 3. The same under the word highlight: a sentence's background, then each of its words.
    reading.setHighlight(korvo::ReadingController::Highlight::Word);
    timer.restart();
    for (int place : places) {
        reading.onSentence(1, 0, place, 40);
        for (int word = 0; word < 40; word += 8)
            reading.onWord(1, 0, place + word, 6);
    }
    const double perSentence = timer.nsecsElapsed() / 1e6 / events;
    std::printf("Sentence with five words on a 5 MB text under the word highlight: %.3f ms "
                "(the window answers between them)\n",
                perSentence);
    return 0;
}
