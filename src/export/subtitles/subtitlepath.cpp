/*
 * Works out where each subtitle file of an export goes beside its audio file, and reads from the
 * export settings which subtitle kinds are asked for. subtitlePath takes its extension from
 * extensionOf. anySubtitleWanted walks kSubtitleKinds through subtitleWanted.
 */
#include "export/subtitles/subtitlepath.h"

#include <QFileInfo>

namespace korvo {

namespace {

QString extensionOf(SubtitleKind kind)
{
    switch (kind) {
    case SubtitleKind::Lrc:
        return QStringLiteral("lrc");
    case SubtitleKind::Smi:
        return QStringLiteral("smi");
    case SubtitleKind::Srt:
        return QStringLiteral("srt");
    case SubtitleKind::Vtt:
        return QStringLiteral("vtt");
    }
    // Reached only for a value outside the four enumerators, which gives an empty extension.
    return {};
}

} // namespace

QString subtitlePath(const QString& audioPath, SubtitleKind kind)
{
    const QString extension = extensionOf(kind);
    const QString suffix = QFileInfo(audioPath).suffix();
    // "talk.wav" has suffix "wav", so left() keeps "talk." and "srt" is added. "notes" has no
    // suffix and gives "notes.srt". QFileInfo's suffix is only the part after the last dot, so
    // "a.tar.gz" gives "a.tar.srt".
    QString path = suffix.isEmpty() ? audioPath + u'.' + extension
                                    : audioPath.left(audioPath.size() - suffix.size()) + extension;
    // Folders on FAT drives and network shares do not tell "talk.SMI" from "talk.smi".
    if (path.compare(audioPath, Qt::CaseInsensitive) == 0)
        path = audioPath + u'.' + extension;
    return path;
}

bool subtitleWanted(const ExportSettings& settings, SubtitleKind kind)
{
    switch (kind) {
    case SubtitleKind::Lrc:
        return settings.exportLrc != 0;
    case SubtitleKind::Smi:
        return settings.exportSmi != 0;
    case SubtitleKind::Srt:
        return settings.exportSrt != 0;
    case SubtitleKind::Vtt:
        return settings.exportVtt != 0;
    }
    // A kind outside the enumerators counts as not asked for.
    return false;
}

bool anySubtitleWanted(const ExportSettings& settings)
{
    // Stops at the first kind asked for; the order of kSubtitleKinds does not change the result.
    for (const SubtitleKind kind : kSubtitleKinds) {
        if (subtitleWanted(settings, kind))
            return true;
    }
    return false;
}

} // namespace korvo
