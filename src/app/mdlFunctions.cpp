/*
 * Helpers shared by the windows: splitting path texts, checking file names, creating and opening
 * folders, reading and writing text files with CR LF breaks, the path history, log lines and
 * duration texts. Text files are decoded as UTF-8 and split or normalised by splitLines and
 * BreaksAsCrLf. WriteTextFile, WriteFileBytes and SavePathHistory write through writeAll's
 * QSaveFile, so a failed write keeps the old file. The history is read by readPathHistory, which
 * creates the file empty when missing, and rewritten by SavePathHistory with the box's text first.
 * Its callers reload the box afterwards. Times and dates follow the current QLocale.
 */
#include "app/mdlFunctions.h"

#include "app/mdlCommDialog.h"
#include "app/mdlFileSystem.h"
#include "platform/BalloonTip.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"
#include "platform/Twips.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTextCursor>
#include <QTime>
#include <limits>

#include <cerrno>
#include <cmath>
#include <optional>
#include <sys/stat.h>

namespace mdlFunctions {

namespace {

const QLatin1String CrLf("\r\n");
const QChar Slash(u'/');

// Tested in this order; kept to the portable set so names stay valid on every system.
const char16_t IllegalNameChars[] = {u'/', u'\\', u':', u'?', u'*', u'<', u'>', u'"', u'|'};

// Replaced by "-" in this order when a name is made from free text (tree captions, titles).
const char16_t ReplacedNameChars[] = {
    u'!', u'/',      u'\\', u';', u':', u',',      u' ', u'$',      u'+',      u'&',      u'[',      u']', u'(',
    u')', u'{',      u'}',  u'?', u'*', u'|',      u'<', u'>',      u'\u05D6', u'\uF893', u'\u20AC', u'@', u'\u00A8',
    u'~', u'\u00B4', u'`',  u'=', u'%', u'\u00BD', u'#', u'\u00A3', u'\'',     u'"',      u'\u05D9'};

// Splits text into lines that end at CR LF, LF or a lone CR; a final piece without a break is a
// line when it is not empty.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        // A CR followed by LF counts as one break: "a\r\nb" gives "a", "b", while "a\r\rb" gives
        // "a", "", "b".
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && data[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A text ending in a break adds no empty last line: "a\n" gives only "a".
    if (start < n)
        lines << text.mid(start);
    return lines;
}

// Reads the lines of a text file; nullopt when it cannot be read.
std::optional<QStringList> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A read error after a successful open gives nullopt rather than a partial text.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return splitLines(QString::fromUtf8(bytes));
}

// Written through a temporary file, so a failed write leaves the old file whole.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // commit replaces the target only when every write succeeded; otherwise the temporary file is
    // dropped and false returned.
    return file.commit();
}

// Lone LF become CR LF; CR LF stay as they are.
QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only an LF without a CR right before it gets one: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            out += u'\r';
        out += c;
    }
    return out;
}

// The path history file; a missing one is created empty. nullopt when it cannot be read.
std::optional<QStringList> readPathHistory()
{
    const QString path = PathHistoryFile();
    // A missing history file is made empty so the read below has something to open; if it cannot
    // be made, nullopt makes the callers stop.
    if (!QFileInfo::exists(path)) {
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly))
            return std::nullopt;
        create.close();
    }
    return readLines(path);
}

QString twoDigits(qint32 value)
{
    // Widened to 64 bits before qAbs so that the lowest qint32 has a magnitude. The sign goes in
    // front of the padded digits: -5 gives "-05".
    const QString digits = QString::number(qAbs(qint64(value))).rightJustified(2, u'0');
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds the quotient down: floorDiv(-1, 60) is -1, where plain division gives 0.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

qint64 RoundHalfEven(double value)
{
    return platform::RoundHalfEven(value);
}

// ---- path parts -----------------------------------------------------------------------------

QString GetFileName(const QString &path)
{
    // Not yielding to the message loop here: a handler run from inside would see half-done work.
    const qsizetype slash = path.lastIndexOf(Slash);
    return slash < 0 ? path : path.mid(slash + 1);
}

QString GetFolderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(Slash);
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString GetFolderOfFile(const QString &path)
{
    const QString name = GetFileName(path);
    // A path without "/" or ending in "/" has no folder of a file: "a.txt" and "dir/" both give
    // empty, "dir/a.txt" gives "dir/".
    if (name.isEmpty() || !path.contains(Slash))
        return QString();
    return path.left(path.size() - name.size());
}

QString GetExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString GetFileExt(const QString &name)
{
    // Longer extensions are cut to their first 12 characters.
    return GetExtension(name).left(12);
}

QString RemoveExtension(const QString &name)
{
    // Each dot splits, a leading one too: ".wav" gives the parts "" and "wav", so the result is
    // empty.
    QStringList parts = name.split(u'.');
    if (parts.size() < 2)
        return QString();
    parts.removeLast();
    return parts.join(QString());
}

// ---- file names -------------------------------------------------------------------------------

QString MakeLegalFileName(const QString &text)
{
    QString out = text;
    // Each listed character becomes "-" in turn. The list is wider than IllegalNameChars and takes
    // spaces and punctuation too, so "My Song (live)" becomes "My-Song--live-".
    for (const char16_t c : ReplacedNameChars)
        out.replace(QChar(c), QChar(u'-'));
    return out;
}

bool IsLegalFileName(const QString &text)
{
    for (const char16_t c : IllegalNameChars)
        if (text.contains(QChar(c)))
            return false;
    return true;
}

void FilterFileNameKey(QWidget *textBox, qint32 &KeyAscii)
{
    bool illegal = false;
    // The key code is compared as a character code, so only the nine characters of
    // IllegalNameChars are refused.
    for (const char16_t c : IllegalNameChars)
        if (KeyAscii == qint32(c))
            illegal = true;
    if (!illegal)
        return;
    platform::BalloonTip balloon;
    balloon.Style = 1;
    balloon.Text = QStringLiteral("Illegal name.\r\n\r\nThe chars:   /\\:?*<>\"|   are not legal.");
    balloon.AttachTo = textBox;
    balloon.Show();
    KeyAscii = 0;
}

// ---- folders and files ----------------------------------------------------------------------

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

qint32 CreateFolderPath(const QString &path)
{
    QString folder = path;
    // A trailing "/" is dropped first, so the split yields no empty last level.
    if (folder.endsWith(Slash))
        folder.chop(1);
    QString running;
    // For "/a/b" the first part is empty, so running starts as "/". Each level is then tested and
    // made in turn: "/", "/a/", "/a/b/". Levels that already exist are skipped.
    for (const QString &part : folder.split(Slash)) {
        running += part + Slash;
        if (QFileInfo(running).isDir())
            continue;
        // The first level that cannot be made ends the loop with its errno; EIO is returned only
        // when errno is 0.
        if (::mkdir(QFile::encodeName(running).constData(), 0777) != 0)
            return errno != 0 ? qint32(errno) : qint32(EIO);
    }
    return 0;
}

FolderOffer OfferToCreateFolder(const QString &folder)
{
    if (IsFolder(folder))
        return FolderOffer::Exists;
    const int answer = MsgBox(QStringLiteral("The folder ") + folder + QStringLiteral(" does not exist.")
                                  + QString(44, QLatin1Char(' ')) + QStringLiteral("\r\n\r\n")
                                  + QStringLiteral("Would you like to create it?"),
                              vbYesNo | vbInformation);
    // Any answer other than Yes counts as declined, and nothing is created.
    if (answer != vbYes)
        return FolderOffer::Declined;
    if (CreateFolderPath(folder) != 0) {
        MsgBox(QStringLiteral("The path: ") + folder + QStringLiteral(" cannot be created."), vbOKOnly);
        return FolderOffer::NotCreated;
    }
    return FolderOffer::Created;
}

void ShellOpen(QWidget *owner, const QString &target)
{
    platform::Services::Shell().Open(target);
}

bool OpenFolder(QWidget *owner, const QString &folder, QPlainTextEdit *logBox)
{
    if (platform::Services::Shell().Open(folder))
        return true;
    // a desktop without a program for folders: the folder is still there to be found
    const QString text = QStringLiteral("The folder ") + folder + QStringLiteral(" could not be opened.");
    if (logBox)
        AddLogLine(text, logBox);
    else
        MsgBox(text, vbOKOnly | vbInformation);
    return false;
}

QByteArray TextFileBytes(const QString &text)
{
    // withCrLf turns lone LF into CR LF and one CR LF is appended, so "a\nb" is written as
    // "a\r\nb\r\n" in UTF-8.
    return (withCrLf(text) + CrLf).toUtf8();
}

bool WriteTextFile(const QString &text, const QString &path)
{
    return writeAll(path, TextFileBytes(text));
}

bool WriteFileBytes(const QByteArray &bytes, const QString &path)
{
    return writeAll(path, bytes);
}

QString BreaksAsCrLf(QString text)
{
    // one pass (list files run to megabytes), and the text itself is kept when its breaks are
    // CR LF already
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    bool crLfOnly = true;
    // The first pass only checks: a CR must be followed by LF, and any LF met here stands alone,
    // since the LF after a CR is skipped by the ++i.
    for (qsizetype i = 0; i < n && crLfOnly; ++i) {
        if (data[i] == u'\r')
            crLfOnly = i + 1 < n && data[++i] == u'\n';
        else if (data[i] == u'\n')
            crLfOnly = false;
    }
    if (!crLfOnly) {
        QString out;
        out.reserve(n + n / 8);
        for (qsizetype i = 0; i < n; ++i) {
            if (data[i] == u'\r' || data[i] == u'\n') {
                out += CrLf;
                // A CR LF pair is taken as one break, and a lone CR or LF becomes CR LF too:
                // "a\rb\nc" gives "a\r\nb\r\nc".
                if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
                    ++i;
            } else {
                out += data[i];
            }
        }
        text = std::move(out);
    }
    return text;
}

QString ReadTextFile(const QString &path)
{
    // FileExists refuses folders and names beginning with ".", so these read as empty text, the
    // same as a missing file.
    if (!mdlFileSystem::FileExists(path))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = BreaksAsCrLf(QString::fromUtf8(file.readAll()));
    // One empty line stays a single CR LF; otherwise the final break goes.
    if (text.size() >= 3 && text.endsWith(CrLf))
        text.chop(2);
    return text;
}

void LoadComboFromFile(const QString &path, QComboBox *box)
{
    // The list is cleared first, so a file that cannot be read leaves the box empty.
    box->clear();
    const auto lines = readLines(path);
    if (!lines)
        return;
    for (const QString &line : *lines)
        if (!line.isEmpty())
            box->addItem(line);
}

void AddSortedItem(QComboBox *box, const QString &text)
{
    int position = 0;
    // Stepping past entries that compare equal puts the new one after them: "b" added to a, B, c
    // goes between B and c.
    while (position < box->count() && QString::compare(box->itemText(position), text, Qt::CaseInsensitive) <= 0)
        ++position;
    // The blocker keeps the insert and the index change from emitting the box's signals.
    const QSignalBlocker blocker(box);
    const int before = box->currentIndex();
    box->insertItem(position, text);
    // An insert at or before the selected row pushes that row down one, so the index follows it:
    // selected 2, insert at 1, selected 3. No selection stays none.
    box->setCurrentIndex(before < 0 ? -1 : (position <= before ? before + 1 : before));
}

// ---- path history and log -------------------------------------------------------------------

QString PathHistoryFile()
{
    return platform::ProgramFolder() + QStringLiteral("PathHistory");
}

void SavePathHistory(QComboBox *box)
{
    // When the history cannot be read or created nothing is written.
    const auto old = readPathHistory();
    if (!old)
        return;
    const QString text = box->currentText();
    // The box's text goes first and any older copy of it is dropped, so a path used again moves to
    // the top.
    QStringList entries{text};
    for (const QString &line : *old)
        if (line != text)
            entries << line;
    QString lines;
    // Only the first 16 entries are written; the 17th and older fall off.
    for (const QString &entry : entries.mid(0, 16))
        lines += entry + CrLf;
    writeAll(PathHistoryFile(), lines.toUtf8());
}

void LoadPathHistory(QComboBox *box)
{
    box->clear();
    const auto lines = readPathHistory();
    if (!lines)
        return;
    for (const QString &line : *lines)
        box->addItem(line);
    // Selecting row 0 puts the newest path into the edit text.
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

bool BrowseIntoPathHistory(QComboBox *box, QWidget *owner)
{
    const QString folder =
        mdlCommDialog::BrowseForFolder(QStringLiteral("Select a new directory"), box->currentText(), owner);
    if (folder.isEmpty())
        return false;
    // The chosen folder goes into the edit text with its "/". Saving and reloading then makes it
    // row 0 and the selection.
    box->setEditText(platform::WithSlash(folder));
    SavePathHistory(box);
    LoadPathHistory(box);
    return true;
}

void OpenPathBoxFolder(QComboBox *box, const QString &subFolder, QWidget *owner)
{
    // The "/" is added to the box's own text, so a history save below keeps it.
    if (!box->currentText().endsWith(Slash))
        box->setEditText(box->currentText() + Slash);
    const QString folder = box->currentText() + subFolder;
    const FolderOffer offer = OfferToCreateFolder(folder);
    if (offer == FolderOffer::Declined)
        return;
    // Only a folder this call created is saved to the history; an existing one leaves it alone.
    // NotCreated still goes on to OpenFolder.
    if (offer == FolderOffer::Created) {
        SavePathHistory(box);
        LoadPathHistory(box);
    }
    OpenFolder(owner, folder);
}

QString LongTimeText(const QTime &time)
{
    const QLocale locale;
    // The long format ends with the time zone ("t"); a log line and a date cell go without it.
    QString format;
    bool quoted = false;
    // Characters inside single quotes are literal, so a quoted "t" stays. Only unquoted "t"
    // letters are dropped, and the spaces left at the ends are trimmed.
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        format += c;
    }
    return locale.toString(time, format.trimmed());
}

QString ShortDateText(const QDate &date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // dates span decades: always the full year
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

void AddLogLine(const QString &message, QPlainTextEdit *logBox)
{
    if (!logBox)
        return;
    QTextCursor cursor = logBox->textCursor();
    cursor.movePosition(QTextCursor::End);
    // The cursor is moved to the end first, so the line is appended wherever the user last clicked
    // in the box.
    cursor.insertText(LongTimeText(QTime::currentTime()) + QLatin1Char(':') + message + CrLf);
    logBox->setTextCursor(cursor);
    logBox->ensureCursorVisible();
}

// ---- durations ------------------------------------------------------------------------------

QString FormatHMS(const qint32 &seconds)
{
    const qint64 s = seconds;
    // Hours are floored and minutes taken from the floored minute count: 3725 gives 1 hour, 62 −
    // 60 = 2 minutes and 3725 % 60 = 5 seconds, so "1:02:05".
    const qint64 hours = floorDiv(s, 3600);
    const qint64 minutes = floorDiv(s, 60) - 60 * hours;
    const qint64 secs = s % 60; // keeps the sign, as the callers' arithmetic expects
    return QString::number(hours) + QLatin1Char(':') + twoDigits(qint32(minutes)) + QLatin1Char(':')
        + twoDigits(qint32(secs));
}

qint32 TimeToSeconds(const QString &time)
{
    const QString text = time.trimmed();
    if (text.isEmpty())
        return 0;
    // A duration of a day or more ("25:01:01", as FormatHMS writes it) is no time of day, but its
    // hours count all the same.
    static const QRegularExpression longDuration(QStringLiteral("^(\\d+):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = longDuration.match(text);
    // The long form is taken only at 24 hours or more; anything less falls through to the
    // time-of-day parsers below.
    if (m.hasMatch() && m.captured(1).toLongLong() >= 24) {
        // Hours of more than seven digits become -1 and are refused below. With seven or fewer the
        // total fits in qint64 and is then checked against the qint32 limit.
        const qint64 hours = m.captured(1).size() > 7 ? -1 : m.captured(1).toLongLong();
        const int minutes = m.captured(2).toInt();
        const int seconds = m.captured(3).toInt();
        const qint64 total = hours * 3600 + minutes * 60 + seconds;
        // Example: "25:01:01" gives 90061, while "25:60:00" is refused and yields 0.
        if (hours < 0 || minutes > 59 || seconds > 59 || total > std::numeric_limits<qint32>::max())
            return 0;
        return qint32(total);
    }
    const QLocale locale;
    // H:m:s takes one- or two-digit fields without the locale, so "0:03:25" and "00:03:25" read
    // here. Otherwise the locale's long and short formats and then the fixed ones are tried in
    // order until one reads.
    QTime t = QTime::fromString(text, QStringLiteral("H:m:s"));
    if (!t.isValid()) {
        const QStringList formats{locale.timeFormat(QLocale::LongFormat), locale.timeFormat(QLocale::ShortFormat),
                                  QStringLiteral("h:m:s AP"), QStringLiteral("h:m AP"), QStringLiteral("H:m")};
        for (const QString &format : formats) {
            t = locale.toTime(text, format);
            if (t.isValid())
                break;
        }
    }
    if (!t.isValid())
        return 0;
    // The parsed time is written back as HH:mm:ss and split, so each part is a plain number:
    // "3:25:00 AM" gives 3 × 3600 + 25 × 60 = 12300.
    const QStringList parts = t.toString(QStringLiteral("HH:mm:ss")).split(QLatin1Char(':'));
    if (parts.size() < 3)
        return 0;
    return parts.at(0).toInt() * 3600 + parts.at(1).toInt() * 60 + parts.at(2).toInt();
}

} // namespace mdlFunctions
