/*
 * Turns run-at-login on or off by writing or removing an XDG desktop entry in the user's autostart
 * folder. The Exec line is built from the executable path, quoted for Exec and escaped for the
 * desktop-entry value. IsRunOnStart reads the entry back, reverses that escaping and compares the
 * result with RunOnStartCommand. The reading and the writing must therefore use the same quoting.
 */
#include "app/mdlRunOnStart.h"

#include "app/mdlModes.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace mdlModes;

namespace mdlRunOnStart {

namespace {
// Inside a quoted Exec argument these characters need a backslash before them.
QString quoteExecArgument(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Desktop entry values escape backslashes, and "%" is a field code in Exec.
QString escapeValue(QString text)
{
    // Backslashes are doubled first, so the backslashes that quoteExecArgument added survive the
    // value-level unescaping: \$ is stored as \\$.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

QString unescapeValue(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // A backslash takes the next character literally, except that n and t become a newline and
        // a tab. A backslash at the very end is kept as it is.
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
            const QChar c = text.at(i);
            out += c == QLatin1Char('n') ? QChar('\n') : (c == QLatin1Char('t') ? QChar('\t') : c);
        } else if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else {
            out += text.at(i);
        }
    }
    return out;
}
} // namespace

QString AutostartFile()
{
    return platform::ConfigHome() + QStringLiteral("autostart/") + g_sProductName + QStringLiteral(".desktop");
}

QString RunOnStartCommand()
{
    return quoteExecArgument(platform::ExecutableFolder() + platform::ExecutableName()) + QStringLiteral(" -st");
}

qint32 SetRunOnStart(bool Enable)
{
    const QString file = AutostartFile();
    if (!Enable) {
        // Nothing to remove gives 2, a failed remove gives 5.
        if (!QFile::exists(file))
            return 2;
        return QFile::remove(file) ? 0 : 5;
    }
    // The autostart folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(file).path());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old entry whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=")
        + g_sProductName + QStringLiteral("\nExec=") + escapeValue(RunOnStartCommand())
        + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    out.write(text.toUtf8());
    // -1 means success, matching the header.
    return out.commit() ? -1 : 0;
}

bool IsRunOnStart()
{
    QFile f(AutostartFile());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Lines are split on "\n", with a trailing "\r" dropped, so files with CRLF line ends compare
    // too.
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys inside the [Desktop Entry] group count; any other group header ends it.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return unescapeValue(line.mid(5)) == RunOnStartCommand();
    }
    return false;
}

} // namespace mdlRunOnStart
