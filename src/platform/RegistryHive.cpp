#include "platform/RegistryHive.h"

#include "platform/FileStamp.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A piece of one of a hive's pools.
struct Span {
    qsizetype at = 0;
    qsizetype size = -1; // -1: none
};

// A hive costs about what its text does: every name lies in one pool of text and every value's
// data in one pool of bytes, and keys, values and the parts of the keys' paths are rows of small
// arrays that point into them, found through two tables of row numbers. A node per key and per
// value in maps of strings would cost a hundred times its line.
//
// The parts of the listed keys' paths form a tree: a key exists when it is listed or has a listed
// key below it, and its subkeys are its children there.
struct Node {
    Span name;        // the part as the first key listed through it spells it
    quint32 hash = 0; // of the parent and the folded part
    qint32 parent = -1;
    qint32 firstChild = -1, lastChild = -1, next = -1; // children in the order the keys are listed
    qint32 key = -1;                                   // the key listed at this path, in keys
};

struct Key {
    qint32 node = 0;
    qint32 spelling = -1;         // its own spelling where it differs from its nodes', in spellings
    qint32 first = -1, last = -1; // its values in the file's order
};

struct ValueRow {
    qint32 key = -1; // -1 once deleted
    qint32 next = -1;
    Span name;
    quint32 hash = 0; // of the key and the folded name
    quint32 type = REG_SZ;
    Span data;
};

// Names compare without regard to case: the code point at i with its case folded, i moved past it.
char32_t foldedAt(QStringView s, qsizetype &i)
{
    char32_t c = s.at(i++).unicode();
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (QChar::isHighSurrogate(c) && i < s.size() && s.at(i).isLowSurrogate())
        c = QChar::surrogateToUcs4(char16_t(c), s.at(i++).unicode());
    return QChar::toCaseFolded(c);
}

bool sameFolded(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (foldedAt(a, i) != foldedAt(b, j))
            return false;
    return i == a.size() && j == b.size();
}

quint32 foldedHash(qint32 owner, QStringView name)
{
    quint32 h = 2166136261u ^ quint32(owner);
    for (qsizetype i = 0; i < name.size();)
        h = (h ^ quint32(foldedAt(name, i))) * 16777619u;
    // spread the low bits, which pick the slot
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return h;
}

// Row numbers found by their hash, in slots that are at most half full (linear probing).
class RowIndex
{
public:
    template <typename Matches> qint32 Find(quint32 hash, const Matches &matches) const
    {
        if (m_slots.empty())
            return -1;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const qint32 row = m_slots[i];
            if (row < 0 || matches(row))
                return row;
        }
    }

    template <typename HashOf> void Insert(quint32 hash, qint32 row, const HashOf &hashOf)
    {
        if (2 * (m_used + 1) > m_slots.size()) {
            std::vector<qint32> previous(std::max<size_t>(16, 2 * m_slots.size()), -1);
            m_slots.swap(previous);
            for (const qint32 r : previous)
                if (r >= 0)
                    place(hashOf(r), r);
        }
        place(hash, row);
        ++m_used;
    }

private:
    void place(quint32 hash, qint32 row)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i] >= 0)
            i = (i + 1) & mask;
        m_slots[i] = row;
    }

    std::vector<qint32> m_slots;
    size_t m_used = 0;
};

// The parts of a path, empty ones left out.
auto partsOf(QStringView path)
{
    return path.tokenize(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

class Hive
{
public:
    Hive() { m_nodes.emplace_back(); } // the root

    // Room for as many keys, values and parts of paths, so that the rows grow without copies
    // (room that stays unused costs no memory).
    void Reserve(size_t rows)
    {
        m_nodes.reserve(rows + 1);
        m_keys.reserve(rows);
        m_values.reserve(rows);
    }

    // The node of a path, -1 when no listed key lies on it.
    qint32 FindNode(QStringView path) const
    {
        qint32 node = 0;
        for (const QStringView part : partsOf(path))
            if ((node = child(node, part)) < 0)
                return -1;
        return node;
    }

    // The key listed at a path, -1 when it is not listed.
    qint32 FindKey(QStringView path) const
    {
        const qint32 node = FindNode(path);
        return node < 0 ? -1 : m_nodes[size_t(node)].key;
    }

    // The key listed at a path (empty parts left out), listed after the others when it was not.
    qint32 ListKey(QStringView path)
    {
        qint32 node = 0;
        bool spelledAsNodes = true;
        for (const QStringView part : partsOf(path)) {
            const qint32 found = child(node, part);
            if (found >= 0) {
                spelledAsNodes = spelledAsNodes && text(m_nodes[size_t(found)].name) == part;
                node = found;
            } else {
                node = addChild(node, part);
            }
        }
        if (m_nodes[size_t(node)].key >= 0)
            return m_nodes[size_t(node)].key;
        qint32 spelling = -1;
        if (!spelledAsNodes) {
            m_spellings.push_back(addText(RegistryHive::NormalisePath(path.toString())));
            spelling = qint32(m_spellings.size() - 1);
        }
        m_keys.push_back(Key{node, spelling, -1, -1});
        return m_nodes[size_t(node)].key = qint32(m_keys.size() - 1);
    }

    qint32 FindValue(qint32 key, QStringView name) const
    {
        const quint32 hash = foldedHash(key, name);
        return m_valueIndex.Find(hash, [&](qint32 row) {
            const ValueRow &v = m_values[size_t(row)];
            return v.hash == hash && v.key == key && sameFolded(text(v.name), name);
        });
    }

    // A name already there keeps its spelling and its place and takes the new data.
    void PutValue(qint32 key, QStringView name, quint32 type, QByteArrayView data)
    {
        const qint32 found = FindValue(key, name);
        if (found >= 0) {
            ValueRow &v = m_values[size_t(found)];
            m_waste += v.data.size;
            v.type = type;
            v.data = addData(data);
            return;
        }
        const quint32 hash = foldedHash(key, name);
        m_values.push_back(ValueRow{key, -1, addText(name), hash, type, addData(data)});
        const qint32 row = qint32(m_values.size() - 1);
        Key &k = m_keys[size_t(key)];
        (k.last < 0 ? k.first : m_values[size_t(k.last)].next) = row;
        k.last = row;
        m_valueIndex.Insert(hash, row, [&](qint32 r) { return m_values[size_t(r)].hash; });
    }

    void RemoveValue(qint32 row)
    {
        ValueRow &v = m_values[size_t(row)];
        Key &k = m_keys[size_t(v.key)];
        qint32 before = -1;
        for (qint32 r = k.first; r != row; r = m_values[size_t(r)].next)
            before = r;
        (before < 0 ? k.first : m_values[size_t(before)].next) = v.next;
        if (k.last == row)
            k.last = before;
        // its row stays in the index, matching no key
        v.key = -1;
        m_waste += v.name.size * qsizetype(sizeof(QChar)) + v.data.size + qsizetype(sizeof(ValueRow));
    }

    // A copy without what writes left unused, and without the keys at a node and below it.
    Hive Compacted(qint32 without = -1) const
    {
        Hive out;
        out.Reserve(std::max(m_nodes.size(), m_values.size()));
        out.m_names.reserve(m_names.size());
        out.m_data.reserve(m_data.size() - qMin(m_waste, m_data.size()));
        for (qint32 key = 0; key < qint32(m_keys.size()); ++key) {
            if (without >= 0 && below(m_keys[size_t(key)].node, without))
                continue;
            const qint32 to = out.ListKey(KeyPath(key));
            for (const qint32 v : Values(key)) {
                const ValueRow &value = m_values[size_t(v)];
                out.PutValue(to, text(value.name), value.type, data(value.data));
            }
        }
        return out;
    }

    // Writes leave unused text behind them: more than the rest is worth a compacted copy.
    bool Wasteful() const { return m_waste > 4096 && 2 * m_waste > m_names.size() * 2 + m_data.size(); }

    qint32 Keys() const { return qint32(m_keys.size()); }

    QString KeyPath(qint32 key) const
    {
        const Key &k = m_keys[size_t(key)];
        if (k.spelling >= 0)
            return text(m_spellings[size_t(k.spelling)]).toString();
        QString path;
        for (qint32 n = k.node; n > 0; n = m_nodes[size_t(n)].parent)
            path.prepend(text(m_nodes[size_t(n)].name)).prepend(QLatin1Char('\\'));
        return path.mid(1);
    }

    // The rows of a key's values, in their order.
    std::vector<qint32> Values(qint32 key) const
    {
        std::vector<qint32> rows;
        for (qint32 r = m_keys[size_t(key)].first; r >= 0; r = m_values[size_t(r)].next)
            rows.push_back(r);
        return rows;
    }

    QStringList SubKeys(qint32 node) const
    {
        QStringList names;
        for (qint32 c = m_nodes[size_t(node)].firstChild; c >= 0; c = m_nodes[size_t(c)].next)
            names << text(m_nodes[size_t(c)].name).toString();
        return names;
    }

    const ValueRow &ValueAt(qint32 row) const { return m_values[size_t(row)]; }
    QStringView text(Span s) const { return QStringView(m_names).sliced(s.at, s.size); }
    QByteArrayView data(Span s) const { return QByteArrayView(m_data).sliced(s.at, s.size); }

private:
    qint32 child(qint32 node, QStringView part) const
    {
        const quint32 hash = foldedHash(node, part);
        return m_nodeIndex.Find(hash, [&](qint32 row) {
            const Node &n = m_nodes[size_t(row)];
            return n.hash == hash && n.parent == node && sameFolded(text(n.name), part);
        });
    }

    qint32 addChild(qint32 parent, QStringView part)
    {
        const quint32 hash = foldedHash(parent, part);
        m_nodes.push_back(Node{addText(part), hash, parent, -1, -1, -1, -1});
        const qint32 row = qint32(m_nodes.size() - 1);
        Node &p = m_nodes[size_t(parent)];
        (p.lastChild < 0 ? p.firstChild : m_nodes[size_t(p.lastChild)].next) = row;
        p.lastChild = row;
        m_nodeIndex.Insert(hash, row, [&](qint32 r) { return m_nodes[size_t(r)].hash; });
        return row;
    }

    bool below(qint32 node, qint32 top) const
    {
        for (; node >= 0; node = m_nodes[size_t(node)].parent)
            if (node == top)
                return true;
        return false;
    }

    Span addText(QStringView s)
    {
        const Span span{m_names.size(), s.size()};
        m_names.append(s);
        return span;
    }

    Span addData(QByteArrayView d)
    {
        const Span span{m_data.size(), d.size()};
        m_data.append(d);
        return span;
    }

    QString m_names;
    QByteArray m_data;
    std::vector<Node> m_nodes;
    std::vector<Key> m_keys; // in the file's order, which a write keeps
    std::vector<Span> m_spellings;
    std::vector<ValueRow> m_values;
    RowIndex m_nodeIndex, m_valueIndex;
    qsizetype m_waste = 0; // bytes of the pools and rows that no key uses any more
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

// The file's lines are taken one at a time, so that the text of the whole file is never held
// beside its bytes.
Hive parse(const QByteArray &bytes, qint32 root)
{
    Hive hive;
    // about a key, a value or a part of a path on each line
    hive.Reserve(size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    const QString prefix = rootName(root);
    qint32 current = -1; // the key the lines belong to
    QString pending;     // a value line continued with a trailing backslash, and its continuations
    bool continued = false;
    for (qsizetype from = 0; from <= bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        const QString text = QString::fromUtf8(bytes.constData() + from, end - from);
        from = end + 1;
        QStringView line = text;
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
            current = hive.ListKey(path.mid(prefix.size()));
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
            hive.PutValue(current, name, value->type, value->data);
    }
    if (hive.Wasteful())
        return hive.Compacted();
    return hive;
}

// Text as a quoted name or text value: backslashes and quotes escaped.
void appendQuoted(QByteArray &out, QByteArrayView utf8)
{
    out += '"';
    for (const char c : utf8) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void appendHexBytes(QByteArray &out, QByteArrayView data)
{
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0)
            out += ',';
        out += digits[uchar(data[i]) >> 4];
        out += digits[uchar(data[i]) & 0xF];
    }
}

// Text that reads back as the same bytes, with no control character, is written as text.
bool plainText(QByteArrayView body)
{
    for (const char c : body)
        if (uchar(c) < 0x20)
            return false;
    return QString::fromUtf8(body).toUtf8() == body;
}

void appendData(QByteArray &out, quint32 type, QByteArrayView data)
{
    if (type == REG_SZ && data.endsWith('\0') && std::count(data.begin(), data.end(), '\0') == 1
        && plainText(data.chopped(1))) {
        appendQuoted(out, data.chopped(1));
        return;
    }
    char head[32];
    if (type == REG_DWORD && data.size() == 4) {
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(uchar(data[i])) << (8 * i);
        std::snprintf(head, sizeof head, "dword:%08x", n);
        out += head;
        return;
    }
    if (type == REG_BINARY)
        out += "hex:";
    else
        out += QByteArrayView(head, std::snprintf(head, sizeof head, "hex(%x):", type));
    appendHexBytes(out, data);
}

QByteArray format(qint32 root, const Hive &hive)
{
    QByteArray out = "REGEDIT4\r\n";
    const QByteArray prefix = rootName(root).toUtf8();
    for (qint32 key = 0; key < hive.Keys(); ++key) {
        const QString path = hive.KeyPath(key);
        out += "\r\n[" + prefix + (path.isEmpty() ? QByteArray() : '\\' + path.toUtf8()) + "]\r\n";
        for (const qint32 row : hive.Values(key)) {
            const ValueRow &v = hive.ValueAt(row);
            if (v.name.size == 0)
                out += '@';
            else
                appendQuoted(out, hive.text(v.name).toUtf8());
            out += '=';
            appendData(out, v.type, hive.data(v.data));
            out += "\r\n";
        }
    }
    return out;
}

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

// The hive of a root as its file holds it now, parsed only when the file changed; nullptr for a
// root without a file. A missing or unreadable file is an empty hive. Called with g_mutex held; a
// change made to it is then committed.
Hive *current(qint32 root)
{
    const QString file = RegistryHive::HiveFile(root);
    if (file.isEmpty())
        return nullptr;
    Cached &c = cacheOf(root);
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        c = Cached{};
        return &c.hive;
    }
    if (c.file == file && c.stamp == FileStamp::Of(st) && c.settled)
        return &c.hive;
    const qint64 start = NowNs();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        c = Cached{};
        return &c.hive;
    }
    const QByteArray bytes = f.readAll();
    // the times after the read: a write meanwhile moves them past the read's start
    if (::fstat(f.handle(), &st) != 0) {
        c = Cached{};
        return &c.hive;
    }
    const FileStamp stamp = FileStamp::Of(st);
    const bool settled = stamp.SettledAt(start);
    if (c.file == file && !c.settled && bytes == c.bytes) {
        c.stamp = stamp;
        c.settled = settled;
    } else {
        ++g_parses;
        c = Cached{}; // the old hive goes before the new one is built
        c = Cached{file, stamp, settled, bytes, parse(bytes, root)};
    }
    if (c.settled)
        c.bytes.clear();
    return &c.hive;
}

// Writes the root's hive, as changed in place, over its file and keeps it as the file's content.
// A failed write drops it: the next call reads again what the file still holds. Called with
// g_mutex held.
bool commit(qint32 root)
{
    const QString file = RegistryHive::HiveFile(root);
    Cached &c = cacheOf(root);
    if (c.hive.Wasteful())
        c.hive = c.hive.Compacted();
    QDir().mkpath(RegistryFolder());
    const QByteArray bytes = format(root, c.hive);
    {
        // a folder that cannot be locked is still written to
        const FolderLock writing(RegistryFolder(), LOCK_SH);
        QSaveFile f(file);
        const bool written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
        if (!written) {
            c = Cached{};
            return false;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        c = Cached{};
        return true;
    }
    // another writer may have come between the rename and the stat: the bytes are compared at the
    // next read
    c.file = file;
    c.stamp = FileStamp::Of(st);
    c.settled = false;
    c.bytes = bytes;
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
    return hive && hive->FindNode(NormalisePath(path)) >= 0;
}

std::optional<RegValue> RegistryHive::Value(qint32 root, const QString &path, const QString &name, bool *exists)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    const QString p = NormalisePath(path);
    const bool found = hive && hive->FindNode(p) >= 0;
    if (exists)
        *exists = found;
    const qint32 key = found ? hive->FindKey(p) : -1;
    const qint32 row = key >= 0 ? hive->FindValue(key, name) : -1;
    if (row < 0)
        return std::nullopt;
    const ValueRow &v = hive->ValueAt(row);
    return RegValue{v.type, hive->data(v.data).toByteArray()};
}

bool RegistryHive::SetValue(qint32 root, const QString &path, const QString &name, const RegValue &value)
{
    const QMutexLocker lock(&g_mutex);
    Hive *hive = current(root);
    const QString p = NormalisePath(path);
    if (!hive || hive->FindNode(p) < 0)
        return false;
    // a key that exists through a listed child is given a line of its own
    hive->PutValue(hive->ListKey(p), name, value.type, value.data);
    return commit(root);
}

qint32 RegistryHive::DeleteValue(qint32 root, const QString &path, const QString &name)
{
    const QMutexLocker lock(&g_mutex);
    Hive *hive = current(root);
    if (!hive)
        return ERROR_INVALID_HANDLE;
    const qint32 key = hive->FindKey(NormalisePath(path));
    const qint32 row = key >= 0 ? hive->FindValue(key, name) : -1;
    if (row < 0)
        return ERROR_FILE_NOT_FOUND;
    hive->RemoveValue(row);
    return commit(root) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool RegistryHive::CreateKey(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    Hive *hive = current(root);
    if (!hive)
        return false;
    const QString p = NormalisePath(path);
    if (hive->FindKey(p) >= 0)
        return true;
    hive->ListKey(p);
    return commit(root);
}

qint32 RegistryHive::DeleteKey(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    Hive *hive = current(root);
    const QString p = NormalisePath(path);
    if (!hive)
        return ERROR_INVALID_HANDLE;
    const qint32 node = p.isEmpty() ? -1 : hive->FindNode(p);
    if (node < 0)
        return ERROR_FILE_NOT_FOUND;
    *hive = hive->Compacted(node);
    return commit(root) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

QStringList RegistryHive::SubKeys(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    const qint32 node = hive ? hive->FindNode(NormalisePath(path)) : -1;
    return node < 0 ? QStringList() : hive->SubKeys(node);
}

QStringList RegistryHive::ValueNames(qint32 root, const QString &path)
{
    const QMutexLocker lock(&g_mutex);
    const Hive *hive = current(root);
    QStringList out;
    const qint32 key = hive ? hive->FindKey(NormalisePath(path)) : -1;
    if (key >= 0)
        for (const qint32 row : hive->Values(key))
            out << hive->text(hive->ValueAt(row).name).toString();
    return out;
}

} // namespace platform
