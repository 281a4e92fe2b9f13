/*
 * Reads, writes and deletes single values under the key that KeyPath builds from hkey, KeyRoot and
 * Subkey. It translates between the stored type and bytes of platform::RegistryHive and a
 * QVariant. Text is kept as UTF-8 with one trailing NUL, and a 32-bit number as four bytes, lowest
 * first. Expandable text has its %NAME% references replaced from the environment when read. Every
 * call passes hkey and KeyPath afresh, so changing Subkey between calls points the next call at
 * another key.
 */
#include "app/RegistryRoutines.h"

#include <QRegularExpression>

using namespace platform;

namespace {

// "%NAME%" references, as the expandable text type holds them
QString expandEnvironment(const QString &text)
{
    // A name runs from one % to the next and needs at least one character, so "%%" matches
    // nothing.
    static const QRegularExpression ref(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QByteArray name = m.captured(1).toUtf8();
        // An unset variable keeps its whole reference, percent signs included: "%NOPE%" stays
        // "%NOPE%".
        out += qEnvironmentVariableIsSet(name.constData()) ? qEnvironmentVariable(name.constData()) : m.captured(0);
        last = m.capturedEnd();
    }
    // Appends what follows the last match; with no match at all this is the whole text.
    return out + text.mid(last);
}

} // namespace

bool RegistryRoutines::KeyExists() const
{
    return RegistryHive::KeyExists(hkey, KeyPath());
}

QVariant RegistryRoutines::GetRegistryValue(const QString &ValueName, const QVariant &DefaultValue) const
{
    QVariant result = DefaultValue;
    const auto value = RegistryHive::Value(hkey, KeyPath(), ValueName);
    if (!value)
        return result;
    const QByteArray &data = value->data;
    switch (value->type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        if (!data.isEmpty()) {
            // Drops the last byte, the NUL the writer appends; data of one byte gives an empty
            // text, which still replaces the default.
            QString text = QString::fromUtf8(data.left(data.size() - 1));
            if (value->type == REG_EXPAND_SZ)
                text = expandEnvironment(text);
            result = text;
        }
        break;
    case REG_BINARY: result = data; break;
    case REG_DWORD:
        if (data.size() >= 4) {
            quint32 n = 0;
            for (int i = 0; i < 4; ++i)
                n |= quint32(uchar(data.at(i))) << (8 * i);
            result = qint32(n);
        }
        break;
    case REG_MULTI_SZ:
        if (data.size() >= 2) {
            // Two trailing bytes are dropped; a text that is empty or starts with NUL leaves the
            // default.
            const QString text = QString::fromUtf8(data.left(data.size() - 2));
            if (!text.isEmpty() && text.at(0) != QChar(0))
                result = text;
        }
        break;
    default: break;
    }
    return result;
}

bool RegistryRoutines::SetRegistryValue(const QString &ValueName, const QVariant &value, qint32 DType) const
{
    if (!RegistryHive::KeyExists(hkey, KeyPath()))
        return false;
    RegValue v;
    v.type = quint32(DType);
    switch (DType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
        const QString text = value.toString();
        // An empty text is written as zero bytes, without the NUL, and GetRegistryValue reads such
        // data back as its default.
        if (!text.isEmpty()) {
            v.data = text.toUtf8();
            v.data.append('\0');
        }
        break;
    }
    case REG_BINARY:
        // Only a variant that already holds bytes is accepted; text is refused, not converted.
        if (value.typeId() != QMetaType::QByteArray)
            return false;
        v.data = value.toByteArray();
        break;
    case REG_DWORD: {
        bool ok = false;
        // Accepts anything toLongLong parses and keeps the low 32 bits: 4294967295 is stored as FF
        // FF FF FF, the same bytes as -1.
        const qint32 n = qint32(value.toLongLong(&ok));
        if (!ok)
            return false;
        for (int i = 0; i < 4; ++i)
            v.data.append(char((quint32(n) >> (8 * i)) & 0xFF));
        break;
    }
    default: return true; // nothing to write
    }
    return RegistryHive::SetValue(hkey, KeyPath(), ValueName, v);
}

qint32 RegistryRoutines::DeleteValue(const QString &ValueName) const
{
    // A root with no hive file behind it is reported as an invalid handle before any key is
    // opened.
    if (RegistryHive::HiveFile(hkey).isEmpty())
        return ERROR_INVALID_HANDLE;
    return RegistryHive::DeleteValue(hkey, KeyPath(), ValueName);
}

QString RegistryRoutines::TrimNull(QString &item)
{
    // Without a NUL the text is unchanged; a NUL at position 0 empties it.
    const qsizetype nul = item.indexOf(QChar(0));
    if (nul >= 0)
        item.truncate(nul);
    return item;
}

QString RegText(const RegistryRoutines &reg, const QString &name, const QString &defaultValue)
{
    const QVariant v = reg.GetRegistryValue(name, defaultValue);
    // Numbers and bytes come back as text through QVariant::toString.
    return v.isValid() ? v.toString() : defaultValue;
}
