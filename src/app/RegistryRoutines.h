#pragma once
#include "platform/RegistryHive.h"

#include <QString>
#include <QVariant>

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// Settings access aimed at one key: a root (hkey), a key path (KeyRoot) and a subkey (Subkey).
// Values pass as variants: empty (invalid), text (QString), 32-bit integer (qint32) or bytes
// (QByteArray). Every call opens what it needs and closes it again.
class RegistryRoutines
{
public:
    qint32 hkey = 0;
    QString KeyRoot;
    QString Subkey;

    bool KeyExists() const;
    // the default when the key or value is missing, its data is empty, or its type is unknown
    QVariant GetRegistryValue(const QString &ValueName, const QVariant &DefaultValue = QVariant()) const;
    // never creates the key: false when it does not exist or the write failed
    bool SetRegistryValue(const QString &ValueName, const QVariant &value, qint32 DType) const;
    // 0 deleted, 2 no such value or key, another error code when the key cannot be opened
    qint32 DeleteValue(const QString &ValueName) const;

    // Cuts the text before its first NUL, in place; returns it.
    static QString TrimNull(QString &item);

    // The key path of this object: KeyRoot, "\" and Subkey.
    QString KeyPath() const { return KeyRoot + QLatin1Char('\\') + Subkey; }
};

// Reads a text setting: the value's text, or the default when it is missing or empty.
QString RegText(const RegistryRoutines &reg, const QString &name, const QString &defaultValue = QString());
