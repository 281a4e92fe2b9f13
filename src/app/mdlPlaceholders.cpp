/*
 * Fills the placeholders of the three texts the program builds: output file names, tag texts and
 * the end-of-job program's command line. Each expander copies the text and runs put once per
 * placeholder in a fixed order. Values that come from file names or tags pass through oneName
 * first. NoticAppCommand splits the command line before filling it, and the extension helpers turn
 * a target-format entry into the extension used for names.
 */
#include "app/mdlPlaceholders.h"

#include "app/mdlFunctions.h"
#include "app/mdlModes.h"

#include <QProcess>

namespace mdlPlaceholders {

namespace {

// Replaces every case-sensitive occurrence. Text inserted here is still scanned by the put calls
// that come later, so a value holding "[date]" put in by "[file_name]" is expanded too.
void put(QString &text, const char *placeholder, const QString &value)
{
    text.replace(QLatin1String(placeholder), value, Qt::CaseSensitive);
}

// A value taken from a file name, a tag or the CD database stays one name: it cannot name a folder.
QString oneName(QString value)
{
    // A "/" would add a folder level to the output path, so "a/b" becomes "a-b". NUL characters
    // become "-" as well.
    value.replace(QLatin1Char('/'), QLatin1Char('-'));
    value.replace(QChar(u'\0'), QLatin1Char('-'));
    return value;
}

} // namespace

// ---- file names ---------------------------------------------------------------------------------

QString PatternDestExtension(const QString &targetText)
{
    // For "MP3 - 128 kbps" the dash is at 3, which gives "mp3". An entry without " -" gives a null
    // text, and that null leaves the dest placeholders in place.
    const qsizetype dash = targetText.indexOf(QStringLiteral(" -"));
    if (dash < 0)
        return QString();
    return targetText.left(dash).toLower();
}

QString FileNameTime(const QTime &time)
{
    // 14:05:09 gives "14-05-09", because ":" is not allowed in a file name.
    return time.toString(QStringLiteral("HH:mm:ss")).replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString FileNameDate(const QDate &date)
{
    return mdlFunctions::ShortDateText(date).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QString ExpandFileNamePattern(const QString &pattern, const FileNameValues &v)
{
    QString text = pattern;
    // No padding: row 7 gives "7".
    put(text, "[123]", QString::number(v.row));
    put(text, "[file_name]", oneName(mdlFunctions::RemoveExtension(mdlFunctions::GetFileName(v.sourceFile))));
    put(text, "[source_extension]", oneName(mdlFunctions::GetExtension(v.itemName).toLower()));
    // Tested with isNull, not isEmpty: a null text leaves both placeholders in the name, while an
    // empty one removes them.
    if (!v.destExtension.isNull()) {
        put(text, "[dest_extension]", v.destExtension);
        put(text, "[convert_extension]", v.destExtension);
    }
    put(text, "[time]", FileNameTime(v.now.time()));
    put(text, "[date]", FileNameDate(v.now.date()));
    put(text, "[item_name]", oneName(v.itemName));
    return text;
}

// ---- tag texts ----------------------------------------------------------------------------------

QString ExpandTagText(const QString &text, const TagValues &v, TagSet set)
{
    QString out = text;
    put(out, "[DATE]", mdlFunctions::ShortDateText(v.now.date()));
    put(out, "[TIME]", mdlFunctions::LongTimeText(v.now.time()));
    put(out, "[TRACK_NUM]", QString::number(v.trackNumber));
    put(out, "[PROG_NAME]", mdlModes::g_sProductName);
    put(out, "[PROG_VERSION]", mdlModes::g_sVersion);
    if (set == TagSet::Full) {
        put(out, "[SOURCE_NAME]", mdlFunctions::GetFileName(v.sourceFile));
        put(out, "[ITEM_NAME]", v.itemName);
        put(out, "[RANGE]", v.range);
    }
    // Padded to four digits, so year 987 gives "0987".
    put(out, "[YEAR]", QString::number(v.now.date().year()).rightJustified(4, QLatin1Char('0')));
    return out;
}

// ---- the end-of-job program ------------------------------------------------------------------------

QString ExpandNoticAppParameters(const QString &text, const NoticAppValues &v)
{
    QString out = text;
    put(out, "[PROG_NAME]", mdlModes::g_sProductName);
    put(out, "[PROG_VERSION]", mdlModes::g_sVersion);
    if (v.hasRow) {
        put(out, "[FILE_RECORDED]", v.itemName);
        put(out, "[FILE_SIZE]", v.size);
        put(out, "[FILE_TIME_LENGTH]", v.timeLength);
        put(out, "[FILE_CREATED]", v.created);
    }
    return out;
}

QStringList NoticAppCommand(const QString &commandLine, const NoticAppValues &values)
{
    // Split first, so quotes group the words before any value is inserted.
    QStringList words = QProcess::splitCommand(commandLine.trimmed());
    // Starts at 1: the program word itself is never expanded.
    for (qsizetype i = 1; i < words.size(); ++i)
        words[i] = ExpandNoticAppParameters(words.at(i), values);
    return words;
}

// ---- speech output names -----------------------------------------------------------------------

QString TargetExtension(const QString &targetText)
{
    // Only the first three letters count, and case does not: "acm ..." gives "wav" and "Ogg ..."
    // gives "ogg".
    const QString key = targetText.left(3).toUpper();
    if (key == QLatin1String("WAV") || key == QLatin1String("ACM"))
        return QStringLiteral("wav");
    for (const char *ext : {"MP3", "WMA", "OGG", "APE"})
        if (key == QLatin1String(ext))
            return key.toLower();
    return QString();
}

QString SpeechFileName(const QString &extension, const QDateTime &now)
{
    // The time's colons and the date's separators go through MakeLegalFileName along with the rest
    // of the name.
    return mdlFunctions::MakeLegalFileName(now.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('_')
                                           + mdlFunctions::ShortDateText(now.date()) + QLatin1Char('.') + extension);
}

} // namespace mdlPlaceholders
