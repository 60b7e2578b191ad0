/*
 * Reads and writes setting.dat, a single comma-separated line holding the voice index and three
 * export settings. Loading takes the first line, strips its line end and hands it to applyLine.
 * applyLine checks the whole line first, then applies it field by field. Saving formats the same
 * four fields and replaces the file through QSaveFile.
 */
#include "app/settingsfile.h"

#include "core/failure.h"
#include "core/fs.h"
#include "core/numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvo {

QString SettingsFile::defaultPath()
{
    return Fs::configFolder() + QStringLiteral("/setting.dat");
}

void SettingsFile::applyLine(const QByteArray& line, int voiceCount,
                             const std::function<void(int)>& selectVoice, ExportSettings& settings)
{
    // Latin-1 maps each byte to one character, so any byte decodes.
    const QString text = QString::fromLatin1(line);

    // Only digits, commas and one leading sign or decimal point belong in the file.
    QString withoutCommas = text;
    withoutCommas.remove(QLatin1Char(','));
    if (withoutCommas.isEmpty() ||
        decimalNumberLength(withoutCommas, false) != withoutCommas.size())
        return;

    const QStringList fields = text.split(QLatin1Char(','));
    // Exactly four fields: "1,2,3," splits into five, with an empty last field, and is ignored.
    if (fields.size() != 4)
        return;

    const double voice = leadingNumber(fields.at(0));
    // The index is rounded half to even, so 1.5 selects 2 and 2.5 also selects 2. With 3 voices
    // the range is 0 to 2, so 2.4 selects 2 and 2.6 selects nothing.
    if (voice >= 0 && voice <= voiceCount - 1)
        selectVoice(static_cast<int>(roundHalfEven(voice)));

    // No lower bound, but a value outside 16 bits fails like field 4 does.
    const double format = leadingNumber(fields.at(1));
    // Values above 35 become 35; for example, 40 is stored as 35.
    settings.wavFormat = roundToInt16(format <= 35 ? format : 35);

    // + 0.0 turns a "-0" into 0, which writes without a sign.
    const double quality = leadingNumber(fields.at(2)) + 0.0;
    // The number becomes a "-V" option; for example, 4 gives "-V4", and anything outside 0..9
    // gives "-V0".
    settings.mp3Quality =
        QStringLiteral("-V") +
        (quality >= 0 && quality <= 9 ? QString::number(quality) : QStringLiteral("0"));

    settings.outputMp3 = toInt16(fields.at(3));
}

QByteArray SettingsFile::formatLine(int voiceIndex, const ExportSettings& settings)
{
    // Only the last character of mp3Quality is written, so "-V4" saves as 4, which applyLine reads
    // back as "-V4".
    return QStringLiteral("%1,%2,%3,%4\r\n")
        .arg(voiceIndex)
        .arg(settings.wavFormat)
        .arg(settings.mp3Quality.right(1))
        .arg(settings.outputMp3)
        .toLatin1();
}

void LoadSettingsFile(const QString& path, int voiceCount,
                      const std::function<void(int)>& selectVoice, ExportSettings& settings)
{
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    // A path that exists but is a folder or cannot be opened is an error; a missing path returns
    // earlier and leaves the settings unchanged.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Path/File access error: %1").arg(path));
    QByteArray line = file.readLine();
    if (line.isEmpty())
        throw Failure(FailureNumber::kInputPastEnd);
    // Strips CR, LF and any repeats of them so the last field parses as a number.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    SettingsFile::applyLine(line, voiceCount, selectVoice, settings);
}

void SaveSettingsFile(const QString& path, int voiceIndex, const ExportSettings& settings)
{
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw Failure(FailureNumber::kPathNotFound,
                      QStringLiteral("Cannot create the folder %1").arg(folder));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.write(SettingsFile::formatLine(voiceIndex, settings));
    if (!file.commit())
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace korvo
