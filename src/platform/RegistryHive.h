#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Root handles, as the program passes them around in 32-bit integers.
constexpr qint32 HKEY_CLASSES_ROOT = qint32(0x80000000u);
constexpr qint32 HKEY_CURRENT_USER = qint32(0x80000001u);
constexpr qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002u);

// Value types by their usual codes.
constexpr quint32 REG_SZ = 1;
constexpr quint32 REG_EXPAND_SZ = 2;
constexpr quint32 REG_BINARY = 3;
constexpr quint32 REG_DWORD = 4;
constexpr quint32 REG_MULTI_SZ = 7;

constexpr qint32 ERROR_SUCCESS = 0;
constexpr qint32 ERROR_FILE_NOT_FOUND = 2;
constexpr qint32 ERROR_ACCESS_DENIED = 5;
constexpr qint32 ERROR_INVALID_HANDLE = 6;

struct RegValue {
    quint32 type = REG_SZ;
    QByteArray data; // raw bytes as stored; REG_SZ text is UTF-8 with its closing NUL
};

// One root of the settings store, kept in a REGEDIT4 text file per root ("HKEY_LOCAL_MACHINE.reg",
// "HKEY_CURRENT_USER.reg") in RegistryFolder(). Keys exist explicitly (a key with no values is a
// "[key]" line; a listed key makes its parents exist too); key and value names compare without
// regard to case. A hive is parsed once and kept until its file changes (by this process or any
// other); a change writes the file back atomically, so nothing stays open between calls. Safe to
// call from any thread. Key paths use "\" between their parts.
class RegistryHive
{
public:
    static QString HiveFile(qint32 root); // empty for a root that has no file

    static bool KeyExists(qint32 root, const QString &path);
    // nullopt when the key or the value is missing; *keyExists tells which
    static std::optional<RegValue> Value(qint32 root, const QString &path, const QString &name,
                                         bool *keyExists = nullptr);
    // false when the key does not exist (it is never created here) or the file cannot be written
    static bool SetValue(qint32 root, const QString &path, const QString &name, const RegValue &value);
    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value), ERROR_ACCESS_DENIED (write failed)
    static qint32 DeleteValue(qint32 root, const QString &path, const QString &name);
    // creates the key and its parents; false when the file cannot be written
    static bool CreateKey(qint32 root, const QString &path);
    // deletes a key with everything below it; ERROR_SUCCESS or ERROR_FILE_NOT_FOUND
    static qint32 DeleteKey(qint32 root, const QString &path);
    static QStringList SubKeys(qint32 root, const QString &path);
    static QStringList ValueNames(qint32 root, const QString &path);

    // How many times this process has parsed a hive file; a call that finds the file as it was
    // does not parse it again.
    static qint64 Parses();

    // Normalises "A\\B\" to "A\B" (empty parts dropped).
    static QString NormalisePath(const QString &path);

    // A write killed between its temporary's creation and the rename over the hive leaves that
    // temporary ("<hive>.XXXXXX") beside the hive; removes such files of every hive, and nothing
    // else. Does nothing while a hive is being written, by this or another process.
    static void RemoveStaleTemporaries();
};

} // namespace platform
