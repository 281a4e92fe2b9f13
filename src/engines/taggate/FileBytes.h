#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <sys/types.h>

namespace taggate {

// The first bytes of a file as one reader of it found them, for the next reader of the same file
// (an item's measuring, then the reading of its tags; a chained file's search, then its first
// link): they stand in for the file's own only while it is the same file, of the same size and
// times as when they were read, and where its times are too coarse to tell a change (FAT's), of the
// same first bytes.
struct FileHead {
    QByteArray bytes;
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = -1;
    qint64 modified = 0, changed = 0; // nanoseconds
};

// The bytes of an open file, read a block at a time: the walks over a file's own structures (chunks,
// pages, objects, tags) take thousands of small looks that cost a few reads. Nothing is read but
// through the given call (pread unless a caller counts or fakes its reads).
class FileBytes
{
public:
    using ReadCall = ssize_t (*)(int fd, void *data, size_t count, off_t offset);
    explicit FileBytes(int fd, ReadCall read = nullptr);
    // The bytes [from, from + size) of an open file, walked as a file of their own (a link of a
    // chained Ogg file, say): places count from `from`.
    FileBytes(int fd, qint64 from, qint64 size);
    // Bytes already in memory (a tag taken out of its file), walked as a file of their own.
    explicit FileBytes(const QByteArray &bytes);
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    int Descriptor() const { return m_fd; }
    // Where these bytes stand in the file at Descriptor().
    qint64 Base() const { return m_base; }
    // The file's size when it was opened here; 0 when it cannot be told.
    qint64 Size() const { return m_size; }
    // n bytes (at most a block) at a place; nullptr where the file has fewer, or on a read error.
    const uint8_t *At(qint64 at, qint64 n)
    {
        // the block read last holds most looks: found without a call
        const Block &last = m_blocks[m_last];
        if (quint64(n) <= quint64(kBlock) && m_read && last.Holds(at, n))
            return last.bytes + (at - last.at);
        return atElsewhere(at, n);
    }
    // n bytes of any length at a place into out; false where the file has fewer.
    bool Read(qint64 at, qint64 n, QByteArray &out);
    bool Read(qint64 at, qint64 n, uint8_t *out);
    // n bytes at a place where a block read before holds them, nullptr where none does: nothing is
    // read.
    const uint8_t *Held(qint64 at, qint64 n) const;
    // A few bytes (at most kSmall, or kNear where `most` asks for as many) at a place, read alone
    // where the block at hand does not hold them: a walk that hops from header to header over large
    // bodies reads the headers only, and a search far into a file a page or two at each place it
    // looks, the blocks kept as they are. As many as `most` are read for the looks that follow
    // close behind.
    const uint8_t *Small(qint64 at, qint64 n, qint64 most = kSmall)
    {
        // the block read last holds most looks of a walk: found without a call (also a look of
        // as many as `most` asks for)
        const Block &last = m_blocks[m_last];
        if ((quint64(n) <= quint64(kSmall) || (n <= most && n <= kNear)) && m_read && last.Holds(at, n))
            return last.bytes + (at - last.at);
        return smallElsewhere(at, n, most);
    }
    // A few bytes a walk reaches after passing `skipped` bytes unread: with the block around them
    // where it goes on through small pieces, alone where it hops over a large one.
    const uint8_t *After(qint64 skipped, qint64 at, qint64 n) { return skipped < kSmall ? At(at, n) : Small(at, n); }
    // What these bytes hold of the file from its start (kHead at most), read or seeded, with the
    // file's identity as it was when they were opened; no bytes for bytes in memory or a part past
    // the start.
    FileHead Head() const;
    // The head another reader of this same file read, taken in place of reading it again; a head
    // of another file, or of this one before a change, is passed over.
    void Seed(const FileHead &head);
    // The system's error number of the last read that failed, 0 when none did.
    int Error() const { return m_error; }
    // Blocks read from here on begin small and grow with each read, up to kBlock: for a reader
    // that wants a few structures near a file's head (its tags), of files a few hundred bytes long
    // as much as of long ones.
    void StartSmall() { m_grow = kStart; }
    // The most the next block read will hold, unless a look asks for more.
    qint64 NextBlock() const { return m_grow; }

    static constexpr qint64 kBlock = 65536;
    static constexpr qint64 kSmall = 512;
    static constexpr qint64 kNear = 8192;
    static constexpr qint64 kStart = 1024;
    static constexpr qint64 kHead = 16384; // the most Head() holds

private:
    bool readAt(qint64 at, uint8_t *out, qint64 n, qint64 *got);
    const uint8_t *smallElsewhere(qint64 at, qint64 n, qint64 most);
    const uint8_t *atElsewhere(qint64 at, qint64 n);
    int m_fd = -1;
    ReadCall m_read = nullptr;
    QByteArray m_bytes;
    qint64 m_size = 0;
    qint64 m_base = 0;
    // Two blocks, the one read last kept beside the one read before: a reader that goes back and
    // forth between a file's head and its end (FFmpeg's look for its length, a search for its
    // links) finds both in place. Taken from the thread's own few, given back, never freed: a file
    // opened for every item of a list must not grow and shrink the heap each time.
    struct Block {
        uint8_t *bytes = nullptr;
        qint64 at = 0, size = 0;
        bool Holds(qint64 from, qint64 n) const { return bytes && from >= at && from + n <= at + size; }
    };
    Block m_blocks[2];
    int m_last = 0; // the block read last
    // the block at the file's start, kept once a walk goes on past it (the head every later
    // reader of the file asks for first), or seeded
    Block m_head;
    QByteArray m_seed; // the bytes of a seeded head
    FileHead m_id;     // the file's identity when opened, without bytes
    uint8_t m_small[kNear];
    qint64 m_smallAt = -1, m_smallBytes = 0; // where the last few bytes read alone stood, how many
    int m_error = 0;
    qint64 m_grow = kBlock; // the size of the next block read
};

} // namespace taggate
