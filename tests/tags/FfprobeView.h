#pragma once
// What FFmpeg, as a second independent reader, finds in a file's tags: the ffprobe program's
// format tags, the titles of its chapters, and what it complained of while it read them.
#include "support/ChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tagtest {

struct FfprobeView {
    bool ran = false;
    QMap<QString, QString> tags;
    QStringList chapterTitles;
    QString warnings; // ffprobe's own messages, such as a frame it skipped
};

inline FfprobeView FfprobeOf(const QString &path)
{
    FfprobeView v;
    const testenv::ProgramRun probe =
        testenv::RunProgram(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-show_entries"),
                             QStringLiteral("format_tags:chapter_tags"), QStringLiteral("-show_chapters"),
                             QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!probe.Ok())
        return v;
    v.ran = true;
    // the mp3 reader's note on a duration estimated from the bit rate is no complaint about tags
    for (const QString &line : QString::fromUtf8(probe.errors).split(QLatin1Char('\n')))
        if (!line.contains(QLatin1String("Estimating duration")) && !line.trimmed().isEmpty())
            v.warnings += line + QLatin1Char('\n');
    const QJsonObject root = QJsonDocument::fromJson(probe.output).object();
    const QJsonObject tags = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        v.tags.insert(it.key(), it.value().toString());
    for (const QJsonValue &chapter : root.value(QStringLiteral("chapters")).toArray())
        v.chapterTitles +=
            chapter.toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString();
    return v;
}

} // namespace tagtest
