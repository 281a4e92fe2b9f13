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

FileBytes::FileBytes(const QByteArray &bytes) : m_bytes(bytes), m_size(bytes.size())
{
}

FileBytes::~FileBytes()
{
    if (m_block)
        giveBack(m_block);
}

const uint8_t *FileBytes::At(qint64 at, qint64 n)
{
    if (at < 0 || n < 0 || n > kBlock || at + n > m_size)
        return nullptr;
    if (!m_read)
        return reinterpret_cast<const uint8_t *>(m_bytes.constData()) + at;
    if (at < m_blockAt || at + n > m_blockAt + m_blockBytes) {
        if (!m_block)
            m_block = takeBlock();
        // a header just read alone and the body behind it: one block from the header on, which
        // whoever reads the structure whole next finds in place
        const bool behindSmall = m_smallAt >= 0 && m_smallAt < at && at - m_smallAt <= kSmall;
        m_blockAt = behindSmall && at + n <= m_smallAt + kBlock ? m_smallAt : at;
        m_blockBytes = 0;
        if (!readAt(m_blockAt, m_block, kBlock, &m_blockBytes))
            return nullptr;
        if (m_blockAt + m_blockBytes < at + n)
            return nullptr;
    }
    return m_block + (at - m_blockAt);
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
    if (m_block && at >= m_blockAt && at + n <= m_blockAt + m_blockBytes)
        return m_block + (at - m_blockAt);
    if (m_smallAt >= 0 && at >= m_smallAt && at + n <= m_smallAt + m_smallBytes)
        return m_small + (at - m_smallAt);
    // as many as fit, for the looks that follow close behind
    m_smallAt = at;
    m_smallBytes = 0;
    if (!readAt(at, m_small, qMin(kSmall, m_size - at), &m_smallBytes) || m_smallBytes < n)
        return nullptr;
    return m_small;
}

bool FileBytes::readAt(qint64 at, uint8_t *out, qint64 n, qint64 *got)
{
    for (;;) {
        const ssize_t r = m_read(m_fd, out, size_t(n), off_t(at));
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
