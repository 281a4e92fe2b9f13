/*
 * Reads, writes and deletes per-user text settings as values in the current user's hive, with each
 * call going straight to RegistryHive. All three build the key path with keyPath, and saving
 * creates the key first because SetValue never creates one.
 */
#include "platform/UserSettings.h"

#include "platform/RegistryHive.h"

namespace platform::UserSettings {

static QString keyPath(const QString &appName, const QString &section)
{
    return QStringLiteral("Software\\") + appName + QLatin1Char('\\') + section;
}

QString GetSetting(const QString &appName, const QString &section, const QString &key, const QString &defaultValue)
{
    const auto v = RegistryHive::Value(HKEY_CURRENT_USER, keyPath(appName, section), key);
    // A missing key or value, or a non-text type such as a DWORD, gives defaultValue.
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ))
        return defaultValue;
    QByteArray data = v->data;
    // Stored text carries its closing NUL, and cutting at the first NUL drops it and anything
    // after it, so "abc\0" reads back as "abc".
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data);
}

bool SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value)
{
    // These per-user keys belong to the program, so they are made as needed.
    const QString path = keyPath(appName, section);
    if (!RegistryHive::KeyExists(HKEY_CURRENT_USER, path) && !RegistryHive::CreateKey(HKEY_CURRENT_USER, path))
        return false;
    RegValue v;
    v.type = REG_SZ;
    v.data = value.toUtf8();
    // The appended NUL matches how REG_SZ text is stored, and GetSetting strips it again.
    v.data.append('\0');
    return RegistryHive::SetValue(HKEY_CURRENT_USER, path, key, v);
}

bool DeleteSetting(const QString &appName, const QString &section, const QString &key)
{
    return RegistryHive::DeleteValue(HKEY_CURRENT_USER, keyPath(appName, section), key) == ERROR_SUCCESS;
}

} // namespace platform::UserSettings
