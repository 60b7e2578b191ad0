#pragma once

#include <QString>
#include <QtGlobal>

namespace korvo {

// The export choices of the run; three fields persist in setting.dat.
struct ExportSettings
{
    qint16 wavFormat = 35; // position in the format table; audio format number = wavFormat + 4
    QString mp3Quality = QStringLiteral("-V0");
    qint16 twoVoices = 0;
    QString voice1Name;
    QString voice2Name;
    qint16 voice1Rate = 0;
    qint16 voice2Rate = 0;
    qint16 leftRightLayout = 0;
    QString separator;
    qint16 exportLrc = 0; // -1 true, 0 false
    qint16 exportSmi = 0;
    qint16 exportSrt = 0;
    qint16 exportVtt = 0;
    qint16 dialogCancelled = 0;
    qint16 shutdownWhenDone = 0;
    qint16 outputMp3 = 1;
};

} // namespace korvo
