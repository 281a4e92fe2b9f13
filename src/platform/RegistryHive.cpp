#include "platform/RegistryHive.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct Key {
    QString path;                           // normalised, without the root name
    QList<QPair<QString, RegValue>> values; // in the file's order
    QHash<QString, qsizetype> index;        // case-folded name -> position in values
};

// The parts of the listed keys' paths as a tree: a key exists when it is listed or has a listed
// key below it, and its subkeys are its children here.
struct Node {
    QString name;                 // the part as the first key listed through it spells it
    QHash<QString, int> children; // case-folded part -> node
    QList<int> order;             // children in the order the keys are listed
    qsizetype key = -1;           // the key listed at this path, in keys
};

struct Hive {
    QList<Key> keys;                 // in the file's order, which a write keeps
    std::vector<Node> nodes{Node{}}; // nodes[0] is the root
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

// Names compare without regard to case; equal names fold to the same text.
QString folded(QStringView name)
{
    return name.toString().toCaseFolded();
}

int findNode(const Hive &hive, const QString &path)
{
    int node = 0;
    for (const QStringView part : QStringView(path).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        node = hive.nodes[size_t(node)].children.value(folded(part), -1);
        if (node < 0)
            return -1;
    }
    return node;
}

int addNode(Hive &hive, const QString &path)
{
    int node = 0;
    for (const QStringView part : QStringView(path).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const QString name = folded(part);
        int child = hive.nodes[size_t(node)].children.value(name, -1);
        if (child < 0) {
            child = int(hive.nodes.size());
            hive.nodes.push_back(Node{part.toString(), {}, {}, -1});
            hive.nodes[size_t(node)].children.insert(name, child);
            hive.nodes[size_t(node)].order.append(child);
        }
        node = child;
    }
    return node;
}

const Key *findKey(const Hive &hive, const QString &path)
{
    const int node = findNode(hive, path);
    return node < 0 || hive.nodes[size_t(node)].key < 0 ? nullptr : &hive.keys.at(hive.nodes[size_t(node)].key);
}

// (indexing detaches the copy of a hive a write works on from the hive that is kept)
Key *findKey(Hive &hive, const QString &path)
{
    const int node = findNode(hive, path);
    return node < 0 || hive.nodes[size_t(node)].key < 0 ? nullptr : &hive.keys[hive.nodes[size_t(node)].key];
}

bool keyExists(const Hive &hive, const QString &path)
{
    // the root itself, or a path that a listed key lies on
    return findNode(hive, path) >= 0;
}

Key &appendKey(Hive &hive, const QString &path)
{
    hive.keys.append(Key{path, {}, {}});
    hive.nodes[size_t(addNode(hive, path))].key = hive.keys.size() - 1;
    return hive.keys.last();
}

// A name already there keeps its spelling and its place and takes the new data.
void putValue(Key &key, const QString &name, const RegValue &value)
{
    const QString f = folded(name);
    const auto at = key.index.constFind(f);
    if (at != key.index.constEnd()) {
        key.values[*at].second = value;
        return;
    }
    key.index.insert(f, key.values.size());
    key.values.append({name, value});
}

void reindex(Key &key)
{
    key.index.clear();
    for (qsizetype i = 0; i < key.values.size(); ++i)
        key.index.insert(folded(key.values.at(i).first), i);
}

void reindex(Hive &hive)
{
    hive.nodes.assign(1, Node{});
    for (qsizetype i = 0; i < hive.keys.size(); ++i)
        hive.nodes[size_t(addNode(hive, hive.keys.at(i).path))].key = i;
}

QString unquote(QStringView s, qsizetype &pos)
{
    // s[pos] is the opening quote; returns the text and leaves pos after the closing quote
    QString out;
    qsizetype run = ++pos;
    while (pos < s.size()) {
        const QChar c = s.at(pos);
        if (c == QLatin1Char('\\') && pos + 1 < s.size()) {
            out += s.mid(run, pos - run);
            out += s.at(pos + 1);
            pos += 2;
            run = pos;
        } else if (c == QLatin1Char('"')) {
            out += s.mid(run, pos - run);
            ++pos;
            return out;
        } else {
            ++pos;
        }
    }
    out += s.mid(run);
    return out;
}

QByteArray parseHexBytes(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() / 3 + 1);
    for (const QStringView p : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint b = p.trimmed().toUInt(&ok, 16);
        if (ok && b < 256)
            out.append(char(b));
    }
    return out;
}

std::optional<RegValue> parseData(QStringView data)
{
    RegValue v;
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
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
        const qsizetype colon = data.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        const QStringView head = data.left(colon);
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

Hive parse(const QByteArray &bytes, qint32 root)
{
    Hive hive;
    const QString text = QString::fromUtf8(bytes);
    const QString prefix = rootName(root);
    qsizetype current = -1; // the key the lines belong to, in hive.keys
    QString pending;        // a value line continued with a trailing backslash, and its continuations
    bool continued = false;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(from, end - from);
        from = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const bool joined = continued;
        if (continued) {
            // appended in place: a long continued value costs its own length, not its square
            pending += line.trimmed();
            line = pending;
            continued = false;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            current = -1;
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close < 0)
                continue;
            const QStringView path = line.mid(1, close - 1);
            if (!path.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString p = RegistryHive::NormalisePath(path.mid(prefix.size()).toString());
            const int node = findNode(hive, p);
            if (node >= 0 && hive.nodes[size_t(node)].key >= 0) {
                current = hive.nodes[size_t(node)].key;
            } else {
                appendKey(hive, p);
                current = hive.keys.size() - 1;
            }
            continue;
        }
        if (current < 0)
            continue;
        QString name;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            name = unquote(line, pos);
        } else {
            continue;
        }
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        const QStringView data = line.mid(pos + 1);
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive) && data.endsWith(QLatin1Char('\\'))) {
            if (!joined)
                pending = line.toString();
            pending.chop(1);
            continued = true;
            continue;
        }
        if (const auto value = parseData(data))
            putValue(hive.keys[current], name, *value);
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

QByteArray format(qint32 root, const Hive &hive)
{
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
    return text.toUtf8();
}

// What tells one state of a hive file from another without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modified = 0; // ns
    qint64 changed = 0;  // ns; also moves when the modification time is set back by hand
    bool operator==(const FileStamp &) const = default;
};

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat &st)
{
    return FileStamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

qint64 nowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

// File times follow a coarse clock (a tick of the kernel, two seconds on some file systems): a
// rewrite of the same size within one tick leaves every time as it was. So a file's times prove
// that nothing changed only once they lie this far before the moment its bytes were read.
constexpr qint64 kTimeSlackNs = 2'000'000'000;

// A hive as parsed from its file, kept for the next call while the file stays as it was.
struct Cached {
    QString file; // empty: nothing kept
    FileStamp stamp;
    bool settled = false; // the stamp alone proves the file unchanged
    QByteArray bytes;     // while not settled: the file's bytes, to compare with what it holds then
    Hive hive;
};

QMutex g_mutex; // settings may be read from any thread
Cached g_cached[std::size(kHiveRoots)];
qint64 g_parses = 0;

Cached &cacheOf(qint32 root)
{
    return g_cached[root == HKEY_CURRENT_USER ? 1 : 0];
}

bool settledAt(const FileStamp &stamp, qint64 readStart)
{
    return qMax(stamp.modified, stamp.changed) < readStart - kTimeSlackNs;
}

// The hive of a root as its file holds it now, parsed only when the file changed; nullptr for a
// root without a file. A missing or unreadable file is an empty hive. Called with g_mutex held.
const Hive *current(qint32 root)
{
    static const Hive empty;
    const QString file = RegistryHive::HiveFile(root);
    if (file.isEmpty())
        return nullptr;
    Cached &c = cacheOf(root);
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        c = Cached{};
        return &empty;
    }
    if (c.file == file && c.stamp == stampOf(st) && c.settled)
        return &c.hive;
    const qint64 start = nowNs();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        c = Cached{};
        return &empty;
    }
    const QByteArray bytes = f.readAll();
    // the times after the read: a write meanwhile moves them past the read's start
    if (::fstat(f.handle(), &st) != 0) {
        c = Cached{};
        return &empty;
    }
    const FileStamp stamp = stampOf(st);
    const bool settled = settledAt(stamp, start);
    if (c.file == file && !c.settled && bytes == c.bytes) {
        c.stamp = stamp;
        c.settled = settled;
    } else {
        ++g_parses;
        c = Cached{file, stamp, settled, bytes, parse(bytes, root)};
    }
    if (c.settled)
        c.bytes.clear();
    return &c.hive;
}

// Writes the hive over its file and keeps it as the file's content; a failed write keeps what was
// kept, which the file still holds. Called with g_mutex held.
bool commit(qint32 root, Hive &&hive)
{
    const QString file = RegistryHive::HiveFile(root);
    if (file.isEmpty())
        return false;
    QDir().mkpath(RegistryFolder());
    const QByteArray bytes = format(root, hive);
    {
        // a folder that cannot be locked is still written to
        const FolderLock writing(RegistryFolder(), LOCK_SH);
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(bytes);
        if (!f.commit())
            return false;
    }
    Cached &c = cacheOf(root);
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        c = Cached{};
        return true;
    }
    // another writer may have come between the rename and the stat: the bytes are compared at the
    // next read
    c = Cached{file, stampOf(st), false, bytes, std::move(hive)};
    return true;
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

qint64 RegistryHive::Parses()
{
    const QMutexLocker lock(&g_mutex);
    return g_parses;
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
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    return hive && keyExists(*hive, NormalisePath(path));
}

std::optional<RegValue> RegistryHive::Value(qint32 root, const QString &path, const QString &name, bool *exists)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    const QString p = NormalisePath(path);
    const bool found = hive && keyExists(*hive, p);
    if (exists)
        *exists = found;
    if (!found)
        return std::nullopt;
    if (const Key *k = findKey(*hive, p)) {
        const auto at = k->index.constFind(folded(name));
        if (at != k->index.constEnd())
            return k->values.at(*at).second;
    }
    return std::nullopt;
}

bool RegistryHive::SetValue(qint32 root, const QString &path, const QString &name, const RegValue &value)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *now = current(root);
    const QString p = NormalisePath(path);
    if (!now || !keyExists(*now, p))
        return false;
    Hive hive = *now;
    Key *k = findKey(hive, p);
    if (!k) {
        // the key exists through a listed child: give it a line of its own
        k = &appendKey(hive, p);
    }
    putValue(*k, name, value);
    return commit(root, std::move(hive));
}

qint32 RegistryHive::DeleteValue(qint32 root, const QString &path, const QString &name)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *now = current(root);
    if (!now)
        return ERROR_INVALID_HANDLE;
    const QString p = NormalisePath(path);
    const Key *found = findKey(*now, p);
    if (!found || !found->index.contains(folded(name)))
        return ERROR_FILE_NOT_FOUND;
    Hive hive = *now;
    Key *k = findKey(hive, p);
    k->values.removeAt(k->index.value(folded(name)));
    reindex(*k);
    return commit(root, std::move(hive)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool RegistryHive::CreateKey(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *now = current(root);
    if (!now)
        return false;
    const QString p = NormalisePath(path);
    if (findKey(*now, p))
        return true;
    Hive hive = *now;
    appendKey(hive, p);
    return commit(root, std::move(hive));
}

qint32 RegistryHive::DeleteKey(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *now = current(root);
    const QString p = NormalisePath(path);
    if (!now)
        return ERROR_INVALID_HANDLE;
    if (p.isEmpty() || !keyExists(*now, p))
        return ERROR_FILE_NOT_FOUND;
    Hive hive = *now;
    const QString f = folded(p);
    hive.keys.removeIf([&](const Key &k) {
        const QString kf = folded(k.path);
        return kf == f || (kf.size() > f.size() && kf.startsWith(f) && kf.at(f.size()) == QLatin1Char('\\'));
    });
    reindex(hive);
    return commit(root, std::move(hive)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

QStringList RegistryHive::SubKeys(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    QStringList out;
    const int node = hive ? findNode(*hive, NormalisePath(path)) : -1;
    if (node >= 0)
        for (const int child : hive->nodes[size_t(node)].order)
            out << hive->nodes[size_t(child)].name;
    return out;
}

QStringList RegistryHive::ValueNames(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    QStringList out;
    if (const Key *k = hive ? findKey(*hive, NormalisePath(path)) : nullptr)
        for (const auto &pair : k->values)
            out << pair.first;
    return out;
}

} // namespace platform
