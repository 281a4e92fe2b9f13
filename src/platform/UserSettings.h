#pragma once
#include <QString>

namespace platform {

// Per-user text settings by application, section and key, kept in the current user's hive under
// "Software\<application>\<section>".
namespace UserSettings {
QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
bool SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value);
bool DeleteSetting(const QString &appName, const QString &section, const QString &key);
} // namespace UserSettings

} // namespace platform
