#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The three placeholder sets: output file names (lower case), tag texts and the end-of-job
// program's command line (upper case). Each is expanded by plain replacement, one placeholder after
// another in a fixed order, every occurrence, case-sensitive; a placeholder whose value cannot be
// worked out stays in the text.
namespace mdlPlaceholders {

// ---- file names: "[123]", "[file_name]", "[source_extension]", "[dest_extension]",
// "[convert_extension]", "[time]", "[date]", "[item_name]" --------------------------------------
struct FileNameValues {
    qint32 row = 0;        // the job row, from 1
    QString sourceFile;    // the row's source path
    QString itemName;      // the row's "Item Name" cell
    QString destExtension; // null when the target format names none
    QDateTime now;         // taken once per row
};
QString ExpandFileNamePattern(const QString &pattern, const FileNameValues &values);
// "[time]" and "[date]" of a file name: "14-05-09", and the short date with "-" for "/".
QString FileNameTime(const QTime &time);
QString FileNameDate(const QDate &date);
// The extension a target-format entry names: its text before the first " -", in lower case; a null
// text when the entry has no " -" (an empty box, for one).
QString PatternDestExtension(const QString &targetText);

// ---- tag texts: "[DATE]", "[TIME]", "[TRACK_NUM]", "[PROG_NAME]", "[PROG_VERSION]",
// "[SOURCE_NAME]", "[ITEM_NAME]", "[RANGE]", "[YEAR]" -----------------------------------------------
enum class TagSet {
    Full,  // all nine
    Short, // without the three row placeholders "[SOURCE_NAME]", "[ITEM_NAME]" and "[RANGE]"
};
struct TagValues {
    qint32 trackNumber = 0;
    QString sourceFile; // the row's source path
    QString itemName;
    QString range; // the row's "Range" cell
    QDateTime now;
};
QString ExpandTagText(const QString &text, const TagValues &values, TagSet set = TagSet::Full);

// ---- the end-of-job program: "[PROG_NAME]", "[PROG_VERSION]", "[FILE_RECORDED]", "[FILE_SIZE]",
// "[FILE_TIME_LENGTH]", "[FILE_CREATED]" ----------------------------------------------------------
struct NoticAppValues {
    bool hasRow = false; // without a row the four file placeholders stay as they are
    QString itemName, size, timeLength, created;
};
QString ExpandNoticAppParameters(const QString &text, const NoticAppValues &values);
// The command line as a program and its arguments: the text is split first (blanks inside quotes
// belong to their word), then the placeholders are filled inside each argument, so a value can
// neither add arguments nor choose the program. Empty when the text holds no word.
QStringList NoticAppCommand(const QString &commandLine, const NoticAppValues &values);

// ---- speech output names ---------------------------------------------------------------------
// The extension of a target-format entry by its first three letters: "wav" for WAV and ACM, "mp3",
// "wma", "ogg", "ape"; empty for anything else.
QString TargetExtension(const QString &targetText);
// "HH:MM:SS_<short date>.<extension>" with every character a file name should not hold made "-".
QString SpeechFileName(const QString &extension, const QDateTime &now);

} // namespace mdlPlaceholders
