#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list.at(i).toStdString() << '"';
    *os << '}';
}

namespace testenv {

// The temporary folder that holds this test run's program folder, hives and XDG folders.
QString Root();

// Removes every hive file, as on a machine where nothing was ever installed.
void ClearRegistry();

// Creates the settings root and its subkeys, as the install script does.
void CreateSettingsRoot();
// Runs the install script's own settings step: the settings root with the values a fresh install
// starts with. False when the step failed.
bool InstallSettingsRoot();

// A text value under a subkey of the settings root ("General", "Formats\MP3"). Storing never
// creates the key (false when it is missing); reading gives "" for an absent value.
bool StoreSetting(const QString &subkey, const QString &name, const QString &value);
QString StoredSetting(const QString &subkey, const QString &name);

// Writes a text file (UTF-8, as given) and returns its path.
QString WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

// A fresh empty folder below Root().
QString NewFolder(const QString &name);

// A helper process's entry point in a test binary (registered at static initialisation): started
// with ChildArguments(name), the binary runs the entry, in an environment of its own, instead of
// the tests, and exits with what it returns. It is no test, so no test list names it.
bool RegisterChild(const char *name, int (*entry)());
QStringList ChildArguments(const char *name);

// Runs the helper process `name` with the environment values given ("NAME=value") added, and
// gives its standard output; empty when it did not end with status 0 within two minutes.
QByteArray RunChild(const char *name, const QStringList &environment);
// The same, its output read as one "name=value" a line (the first "=" ends the name).
QMap<QByteArray, QString> RunChildForValues(const char *name, const QStringList &environment);
// This process's largest resident memory so far, in KB: what a helper process reports of itself.
qint64 PeakMemoryKb();

} // namespace testenv
