#include "engines/taggate/FileBytes.h"

#include "engines/taggate/Holding.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace taggate {

namespace {

// Blocks freed by the files read on this thread, for the next.
struct Blocks {
    std::vector<std::unique_ptr<uint8_t[]>> free;
};
thread_local Blocks t_blocks;

uint8_t *takeBlock()
{
    if (t_blocks.free.empty())
        return new uint8_t[FileBytes::kBlock];
    uint8_t *block = t_blocks.free.back().release();
    t_blocks.free.pop_back();
    return block;
}

void giveBack(uint8_t *block)
{
    if (t_blocks.free.size() < 8)
        t_blocks.free.emplace_back(block);
    else
        delete[] block;
}

FileHead identity(const struct stat &st)
{
    FileHead id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = qint64(st.st_size);
    id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

FileBytes::FileBytes(int fd, ReadCall read) : m_fd(fd), m_read(read ? read : ::pread)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        m_size = qint64(st.st_size);
        m_id = identity(st);
    }
}

FileBytes::FileBytes(int fd, qint64 from, qint64 size) : FileBytes(fd)
{
    m_base = qBound<qint64>(0, from, m_size);
    m_size = qBound<qint64>(0, size, m_size - m_base);
}

FileBytes::FileBytes(const QByteArray &bytes) : m_bytes(bytes), m_size(bytes.size())
{
}

FileBytes::~FileBytes()
{
    for (Block &block : m_blocks)
        if (block.bytes)
            giveBack(block.bytes);
    if (m_head.bytes && m_seed.isEmpty())
        giveBack(m_head.bytes);
}

FileHead FileBytes::Head() const
{
    FileHead head = m_id;
    if (!m_read || m_base != 0 || m_size <= 0)
        return head;
    const Block *from = m_head.bytes ? &m_head : nullptr;
    for (const Block &block : m_blocks)
        if (block.bytes && block.at == 0 && block.size > (from ? from->size : 0))
            from = &block;
    // the first kHead bytes: what a reader of tags or a chain's first link asks for first, copied
    // for the price of a small read
    if (from == &m_head && !m_seed.isEmpty())
        head.bytes = m_seed.size() <= qMin(m_head.size, kHead) ? m_seed : m_seed.first(qMin(m_head.size, kHead));
    else if (from)
        head.bytes = QByteArray(reinterpret_cast<const char *>(from->bytes), int(qMin(from->size, kHead)));
    else if (m_smallAt == 0 && m_smallBytes > 0)
        head.bytes = QByteArray(reinterpret_cast<const char *>(m_small), int(m_smallBytes));
    return head;
}

void FileBytes::Seed(const FileHead &head)
{
    const bool same = head.dev == m_id.dev && head.ino == m_id.ino && head.size == m_id.size
        && head.modified == m_id.modified && head.changed == m_id.changed && m_id.size >= 0;
    if (!m_read || !same || head.bytes.isEmpty())
        return;
    // a part that starts where the file does holds as much of the head as it is long
    const qint64 n = qMin(qMin<qint64>(head.bytes.size(), kBlock), m_size - m_base);
    if (m_base != 0 || n <= 0)
        return;
    // Where the file system keeps times of whole seconds or coarser (FAT's are of 2 s), a file
    // rewritten in place at its size may keep its times: its first bytes are read again, and the
    // head stands in for them only where they are the same.
    if (m_id.modified % 10000000 == 0) {
        QByteArray now(int(n), Qt::Uninitialized);
        qint64 got = 0;
        if (!readAt(0, reinterpret_cast<uint8_t *>(now.data()), n, &got) || got != n
            || std::memcmp(now.constData(), head.bytes.constData(), size_t(n)) != 0)
            return;
    }
    // held as it is, never written to
    if (m_head.bytes && m_seed.isEmpty())
        giveBack(m_head.bytes);
    m_seed = head.bytes;
    m_head.bytes = reinterpret_cast<uint8_t *>(const_cast<char *>(m_seed.constData()));
    m_head.at = 0;
    m_head.size = n;
}

const uint8_t *FileBytes::atElsewhere(qint64 at, qint64 n)
{
    if (at < 0 || n < 0 || n > kBlock || at + n > m_size)
        return nullptr;
    if (!m_read)
        return reinterpret_cast<const uint8_t *>(m_bytes.constData()) + at;
    for (int i : {m_last, 1 - m_last}) {
        if (m_blocks[i].Holds(at, n)) {
            m_last = i;
            return m_blocks[i].bytes + (at - m_blocks[i].at);
        }
    }
    if (m_head.Holds(at, n))
        return m_head.bytes + at;
    // the block read before gives way; the file's first is kept aside
    const Block &last = m_blocks[m_last];
    m_last = 1 - m_last;
    Block &block = m_blocks[m_last];
    if (block.bytes && block.at == 0 && block.size > 0 && !m_head.bytes) {
        m_head = block;
        block = Block();
    }
    if (!block.bytes)
        block.bytes = takeBlock();
    // a header just read alone and the body behind it: one block from the header on, which
    // whoever reads the structure whole next finds in place
    const bool behindSmall = m_smallAt >= 0 && m_smallAt < at && at - m_smallAt <= kSmall;
    block.at = behindSmall && at + n <= m_smallAt + kBlock ? m_smallAt : at;
    // what the block read last, or the few bytes read alone, hold of it (a walk that goes on past
    // their end) is not read again
    qint64 kept = 0;
    for (const Block *held : {&last, static_cast<const Block *>(&m_head)}) {
        if (held->bytes && block.at >= held->at && block.at < held->at + held->size
            && qMin(held->at + held->size - block.at, kBlock) > kept) {
            kept = qMin(held->at + held->size - block.at, kBlock);
            std::memcpy(block.bytes, held->bytes + (block.at - held->at), size_t(kept));
        }
    }
    if (m_smallAt >= 0 && block.at >= m_smallAt && m_smallAt + m_smallBytes - block.at > kept) {
        kept = m_smallAt + m_smallBytes - block.at;
        std::memcpy(block.bytes, m_small + (block.at - m_smallAt), size_t(kept));
    }
    // as much as the look asks, or the next block's size, whichever is more
    const qint64 want = qMax(kept, qMin(kBlock, qMax(m_grow, at + n - block.at)));
    m_grow = qMin(kBlock, m_grow * 4);
    block.size = 0;
    if (!readAt(block.at + kept, block.bytes + kept, want - kept, &block.size))
        return nullptr;
    block.size += kept;
    if (block.at + block.size < at + n)
        return nullptr;
    return block.bytes + (at - block.at);
}

const uint8_t *FileBytes::Held(qint64 at, qint64 n) const
{
    if (at < 0 || n < 0 || at + n > m_size)
        return nullptr;
    if (!m_read)
        return reinterpret_cast<const uint8_t *>(m_bytes.constData()) + at;
    for (const Block *block : {&m_blocks[m_last], &m_blocks[1 - m_last], &m_head})
        if (block->Holds(at, n))
            return block->bytes + (at - block->at);
    return nullptr;
}

bool FileBytes::Read(qint64 at, qint64 n, QByteArray &out)
{
    out.clear();
    if (at < 0 || n < 0 || at + n > m_size)
        return false;
    out.resize(n);
    if (!Read(at, n, reinterpret_cast<uint8_t *>(out.data()))) {
        out.clear();
        return false;
    }
    return true;
}

bool FileBytes::Read(qint64 at, qint64 n, uint8_t *out)
{
    if (at < 0 || n < 0 || at + n > m_size)
        return false;
    for (qint64 done = 0; done < n;) {
        const qint64 step = qMin(n - done, kBlock);
        const uint8_t *bytes = At(at + done, step);
        if (!bytes)
            return false;
        std::memcpy(out + done, bytes, size_t(step));
        done += step;
    }
    return true;
}

const uint8_t *FileBytes::smallElsewhere(qint64 at, qint64 n, qint64 most)
{
    if (at < 0 || n < 0 || n > qBound(kSmall, most, kNear) || at + n > m_size)
        return nullptr;
    if (!m_read)
        return reinterpret_cast<const uint8_t *>(m_bytes.constData()) + at;
    const Block *within = nullptr; // the block that holds the first of them
    for (const Block &block : {std::cref(m_blocks[0]), std::cref(m_blocks[1]), std::cref(m_head)}) {
        if (block.Holds(at, n))
            return block.bytes + (at - block.at);
        if (block.Holds(at, 1))
            within = &block;
    }
    if (m_smallAt >= 0 && at >= m_smallAt && at + n <= m_smallAt + m_smallBytes)
        return m_small + (at - m_smallAt);
    // what a block or the few bytes read alone before hold of them is not read again
    const qint64 want = qMin(qBound(n, most, qMax(kSmall, qMin(most, kNear))), m_size - at);
    qint64 kept = 0;
    if (m_smallAt >= 0 && at >= m_smallAt && at < m_smallAt + m_smallBytes) {
        kept = qMin(m_smallAt + m_smallBytes - at, want);
        std::memmove(m_small, m_small + (at - m_smallAt), size_t(kept));
    }
    if (within && qMin(within->at + within->size - at, want) > kept) {
        kept = qMin(within->at + within->size - at, want);
        std::memcpy(m_small, within->bytes + (at - within->at), size_t(kept));
    }
    if (kept == 0 && m_smallAt > at && m_smallAt < at + want && at + n <= m_smallAt + m_smallBytes) {
        // a look a little before the last one: only what stands before its bytes is read
        const qint64 front = m_smallAt - at, behind = qMin(m_smallBytes, want - front);
        std::memmove(m_small + front, m_small, size_t(behind));
        m_smallAt = at;
        m_smallBytes = 0;
        qint64 got = 0;
        if (!readAt(at, m_small, front, &got) || got < front)
            return nullptr;
        m_smallBytes = front + behind;
        return m_small;
    }
    m_smallAt = at;
    m_smallBytes = 0;
    qint64 got = 0;
    if (!readAt(at + kept, m_small + kept, want - kept, &got))
        return nullptr;
    m_smallBytes = kept + got;
    return m_smallBytes >= n ? m_small : nullptr;
}

bool FileBytes::readAt(qint64 at, uint8_t *out, qint64 n, qint64 *got)
{
    // nothing past the end: of a part of a file, the bytes behind it are another's
    n = qBound<qint64>(0, n, m_size - at);
    // a job called off reads nothing more: its walk ends as at a read error
    if (CalledOff()) {
        m_error = ECANCELED;
        return false;
    }
    for (;;) {
        const ssize_t r = m_read(m_fd, out, size_t(n), off_t(m_base + at));
        if (r >= 0) {
            *got = r;
            return true;
        }
        if (errno != EINTR) {
            m_error = errno;
            return false;
        }
    }
}

} // namespace taggate
