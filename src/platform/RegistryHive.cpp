#include "platform/RegistryHive.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

struct Key {
    QString path; // normalised, without the root name
    QList<QPair<QString, RegValue>> values;
};

struct Hive {
    QList<Key> keys;
};

// The roots that have a hive file.
constexpr qint32 kHiveRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

// A lock on the hives' folder: shared while a hive is written, exclusive while stale temporaries
// are removed, so that the temporary of a write in progress is never taken for a stale one. The
// system drops it when its holder dies.
class FolderLock
{
public:
    FolderLock(const QString &folder, int operation)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, operation) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

QString rootName(qint32 root)
{
    switch (root) {
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    default: return QString();
    }
}

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBelow(const QString &path, const QString &parent)
{
    if (parent.isEmpty())
        return true;
    return path.size() > parent.size() && path.at(parent.size()) == QLatin1Char('\\')
        && samePath(path.left(parent.size()), parent);
}

QString unquote(const QString &s, int &pos)
{
    // s[pos] is the opening quote; returns the text and leaves pos after the closing quote
    QString out;
    ++pos;
    while (pos < s.size()) {
        const QChar c = s.at(pos++);
        if (c == QLatin1Char('\\') && pos < s.size()) {
            out += s.at(pos++);
        } else if (c == QLatin1Char('"')) {
            return out;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray parseHexBytes(const QString &text)
{
    QByteArray out;
    const auto parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        bool ok = false;
        const uint b = p.trimmed().toUInt(&ok, 16);
        if (ok && b < 256)
            out.append(char(b));
    }
    return out;
}

std::optional<RegValue> parseData(const QString &data)
{
    RegValue v;
    if (data.startsWith(QLatin1Char('"'))) {
        int pos = 0;
        v.type = REG_SZ;
        v.data = unquote(data, pos).toUtf8();
        v.data.append('\0');
        return v;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const quint32 n = data.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        v.type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            v.data.append(char((n >> (8 * i)) & 0xFF));
        return v;
    }
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        const int colon = data.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        const QString head = data.left(colon);
        v.type = REG_BINARY;
        if (head.size() > 3) {
            // hex(N)
            bool ok = false;
            v.type = head.mid(4, head.size() - 5).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
        }
        v.data = parseHexBytes(data.mid(colon + 1));
        return v;
    }
    return std::nullopt;
}

Hive load(qint32 root, bool *ok)
{
    Hive hive;
    *ok = false;
    const QString file = RegistryHive::HiveFile(root);
    if (file.isEmpty())
        return hive;
    *ok = true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return hive;
    const QString text = QString::fromUtf8(f.readAll());
    const QString prefix = rootName(root);
    Key *current = nullptr;
    QString pending; // a line continued with a trailing backslash
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!pending.isEmpty()) {
            line = pending + line.trimmed();
            pending.clear();
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            current = nullptr;
            const int end = line.lastIndexOf(QLatin1Char(']'));
            if (end < 0)
                continue;
            QString path = line.mid(1, end - 1);
            if (!path.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            path = RegistryHive::NormalisePath(path.mid(prefix.size()));
            for (Key &k : hive.keys)
                if (samePath(k.path, path))
                    current = &k;
            if (!current) {
                hive.keys.append(Key{path, {}});
                current = &hive.keys.last();
            }
            continue;
        }
        if (!current)
            continue;
        QString name;
        int pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            name = unquote(line, pos);
        } else {
            continue;
        }
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        const QString data = line.mid(pos + 1);
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive) && data.endsWith(QLatin1Char('\\'))) {
            pending = line.left(line.size() - 1);
            continue;
        }
        const auto value = parseData(data);
        if (!value)
            continue;
        bool replaced = false;
        for (auto &pair : current->values) {
            if (samePath(pair.first, name)) {
                pair.second = *value;
                replaced = true;
            }
        }
        if (!replaced)
            current->values.append({name, *value});
    }
    return hive;
}

QString quote(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString hexBytes(const QByteArray &data)
{
    QStringList parts;
    for (const char c : data)
        parts << QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

QString formatData(const RegValue &v)
{
    if (v.type == REG_SZ && v.data.endsWith('\0') && v.data.count('\0') == 1) {
        const QByteArray body = v.data.left(v.data.size() - 1);
        const QString text = QString::fromUtf8(body);
        bool plain = text.toUtf8() == body;
        for (const QChar c : text)
            if (c.unicode() < 0x20)
                plain = false;
        if (plain)
            return quote(text);
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(uchar(v.data.at(i))) << (8 * i);
        return QStringLiteral("dword:%1").arg(n, 8, 16, QLatin1Char('0'));
    }
    if (v.type == REG_BINARY)
        return QStringLiteral("hex:") + hexBytes(v.data);
    return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexBytes(v.data);
}

bool save(qint32 root, const Hive &hive)
{
    const QString file = RegistryHive::HiveFile(root);
    if (file.isEmpty())
        return false;
    QDir().mkpath(RegistryFolder());
    QString text = QStringLiteral("REGEDIT4\r\n");
    const QString prefix = rootName(root);
    for (const Key &k : hive.keys) {
        text += QStringLiteral("\r\n[") + prefix + (k.path.isEmpty() ? QString() : QStringLiteral("\\") + k.path)
            + QStringLiteral("]\r\n");
        for (const auto &pair : k.values) {
            text += (pair.first.isEmpty() ? QStringLiteral("@") : quote(pair.first)) + QLatin1Char('=')
                + formatData(pair.second) + QStringLiteral("\r\n");
        }
    }
    // a folder that cannot be locked is still written to
    const FolderLock writing(RegistryFolder(), LOCK_SH);
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

Key *findKey(Hive &hive, const QString &path)
{
    for (Key &k : hive.keys)
        if (samePath(k.path, path))
            return &k;
    return nullptr;
}

bool keyExists(const Hive &hive, const QString &path)
{
    if (path.isEmpty())
        return true; // the root itself
    for (const Key &k : hive.keys)
        if (samePath(k.path, path) || isBelow(k.path, path))
            return true;
    return false;
}

} // namespace

QString RegistryHive::NormalisePath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString RegistryHive::HiveFile(qint32 root)
{
    const QString name = rootName(root);
    return name.isEmpty() ? QString() : RegistryFolder() + name + QStringLiteral(".reg");
}

void RegistryHive::RemoveStaleTemporaries()
{
    const QString folder = RegistryFolder();
    const FolderLock removing(folder, LOCK_EX | LOCK_NB);
    if (!removing.Held())
        return;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const qint32 root : kHiveRoots) {
        // the name QSaveFile gives its temporary: the file's own name, a dot and six letters or digits
        const QString hive = QFileInfo(HiveFile(root)).fileName();
        const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(hive)
                                           + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
        for (const QString &name : names)
            if (temporary.match(name).hasMatch())
                QFile::remove(folder + name);
    }
}

bool RegistryHive::KeyExists(qint32 root, const QString &path)
{
    bool ok = false;
    const Hive hive = load(root, &ok);
    return ok && keyExists(hive, NormalisePath(path));
}

std::optional<RegValue> RegistryHive::Value(qint32 root, const QString &path, const QString &name, bool *exists)
{
    bool ok = false;
    Hive hive = load(root, &ok);
    const QString p = NormalisePath(path);
    const bool found = ok && keyExists(hive, p);
    if (exists)
        *exists = found;
    if (!found)
        return std::nullopt;
    if (Key *k = findKey(hive, p))
        for (const auto &pair : k->values)
            if (samePath(pair.first, name))
                return pair.second;
    return std::nullopt;
}

bool RegistryHive::SetValue(qint32 root, const QString &path, const QString &name, const RegValue &value)
{
    bool ok = false;
    Hive hive = load(root, &ok);
    const QString p = NormalisePath(path);
    if (!ok || !keyExists(hive, p))
        return false;
    Key *k = findKey(hive, p);
    if (!k) {
        // the key exists through a listed child: give it a line of its own
        hive.keys.append(Key{p, {}});
        k = &hive.keys.last();
    }
    for (auto &pair : k->values) {
        if (samePath(pair.first, name)) {
            pair.second = value;
            return save(root, hive);
        }
    }
    k->values.append({name, value});
    return save(root, hive);
}

qint32 RegistryHive::DeleteValue(qint32 root, const QString &path, const QString &name)
{
    bool ok = false;
    Hive hive = load(root, &ok);
    if (!ok)
        return ERROR_INVALID_HANDLE;
    Key *k = findKey(hive, NormalisePath(path));
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    for (int i = 0; i < k->values.size(); ++i) {
        if (samePath(k->values.at(i).first, name)) {
            k->values.removeAt(i);
            return save(root, hive) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

bool RegistryHive::CreateKey(qint32 root, const QString &path)
{
    bool ok = false;
    Hive hive = load(root, &ok);
    if (!ok)
        return false;
    const QString p = NormalisePath(path);
    if (findKey(hive, p))
        return true;
    hive.keys.append(Key{p, {}});
    return save(root, hive);
}

qint32 RegistryHive::DeleteKey(qint32 root, const QString &path)
{
    bool ok = false;
    Hive hive = load(root, &ok);
    const QString p = NormalisePath(path);
    if (!ok)
        return ERROR_INVALID_HANDLE;
    if (p.isEmpty() || !keyExists(hive, p))
        return ERROR_FILE_NOT_FOUND;
    hive.keys.removeIf([&](const Key &k) { return samePath(k.path, p) || isBelow(k.path, p); });
    return save(root, hive) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

QStringList RegistryHive::SubKeys(qint32 root, const QString &path)
{
    bool ok = false;
    const Hive hive = load(root, &ok);
    const QString p = NormalisePath(path);
    QStringList out;
    for (const Key &k : hive.keys) {
        if (!isBelow(k.path, p))
            continue;
        const QString rest = p.isEmpty() ? k.path : k.path.mid(p.size() + 1);
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        bool seen = false;
        for (const QString &s : out)
            seen = seen || samePath(s, child);
        if (!seen)
            out << child;
    }
    return out;
}

QStringList RegistryHive::ValueNames(qint32 root, const QString &path)
{
    bool ok = false;
    Hive hive = load(root, &ok);
    QStringList out;
    if (Key *k = findKey(hive, NormalisePath(path)))
        for (const auto &pair : k->values)
            out << pair.first;
    return out;
}

} // namespace platform
