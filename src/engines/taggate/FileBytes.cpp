#include "engines/taggate/FileBytes.h"

#include <cerrno>
#include <cstring>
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

} // namespace

FileBytes::FileBytes(int fd, ReadCall read) : m_fd(fd), m_read(read ? read : ::pread)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        m_size = qint64(st.st_size);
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
}

const uint8_t *FileBytes::At(qint64 at, qint64 n)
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
    // the block read before gives way
    const Block &last = m_blocks[m_last];
    m_last = 1 - m_last;
    Block &block = m_blocks[m_last];
    if (!block.bytes)
        block.bytes = takeBlock();
    // a header just read alone and the body behind it: one block from the header on, which
    // whoever reads the structure whole next finds in place
    const bool behindSmall = m_smallAt >= 0 && m_smallAt < at && at - m_smallAt <= kSmall;
    block.at = behindSmall && at + n <= m_smallAt + kBlock ? m_smallAt : at;
    // what the block read last, or the few bytes read alone, hold of it (a walk that goes on past
    // their end) is not read again
    qint64 kept = last.bytes && block.at >= last.at && block.at < last.at + last.size
        ? qMin(last.at + last.size - block.at, kBlock)
        : 0;
    if (kept > 0)
        std::memcpy(block.bytes, last.bytes + (block.at - last.at), size_t(kept));
    if (m_smallAt >= 0 && block.at >= m_smallAt && m_smallAt + m_smallBytes - block.at > kept) {
        kept = m_smallAt + m_smallBytes - block.at;
        std::memcpy(block.bytes, m_small + (block.at - m_smallAt), size_t(kept));
    }
    block.size = 0;
    if (!readAt(block.at + kept, block.bytes + kept, kBlock - kept, &block.size))
        return nullptr;
    block.size += kept;
    if (block.at + block.size < at + n)
        return nullptr;
    return block.bytes + (at - block.at);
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

const uint8_t *FileBytes::Small(qint64 at, qint64 n)
{
    if (at < 0 || n < 0 || n > kSmall || at + n > m_size)
        return nullptr;
    if (!m_read)
        return reinterpret_cast<const uint8_t *>(m_bytes.constData()) + at;
    const Block *within = nullptr; // the block that holds the first of them
    for (const Block &block : m_blocks) {
        if (block.Holds(at, n))
            return block.bytes + (at - block.at);
        if (block.Holds(at, 1))
            within = &block;
    }
    if (m_smallAt >= 0 && at >= m_smallAt && at + n <= m_smallAt + m_smallBytes)
        return m_small + (at - m_smallAt);
    // as many as fit, for the looks that follow close behind; what a block holds of them is not
    // read again
    const qint64 want = qMin(kSmall, m_size - at);
    const qint64 kept = within ? qMin(within->at + within->size - at, want) : 0;
    if (kept > 0)
        std::memcpy(m_small, within->bytes + (at - within->at), size_t(kept));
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
