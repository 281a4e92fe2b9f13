#pragma once
// What walks over whole files found, kept for as long as the program runs and each file is as it
// was: a file is read whole once, by the list's measurer on a worker, and every later look at it
// (a row's select, an item's properties, the player, a conversion, a split's pieces, rows of the
// same file by other names) takes what that walk found.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/Holding.h"
#include "platform/FileStamp.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace taggate {

template <class Walked> class KeptWalks
{
public:
    // At most `most` walks, and `heaviest` of what `weight` counts in them all.
    KeptWalks(size_t most, size_t heaviest, size_t (*weight)(const Walked &))
        : m_most(most), m_heaviest(heaviest), m_weight(weight)
    {
    }

    // A file's walk claimed by one thread: other threads that would walk the same file meanwhile
    // wait for it. Released at its end, by Keep or by going, under the stamp it was made with.
    class Claim
    {
    public:
        Claim() = default;
        ~Claim() { Release(); }
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

        // The walk ends with nothing to keep.
        void Release()
        {
            if (KeptWalks *walks = std::exchange(m_walks, nullptr))
                walks->release(*this, nullptr);
        }

    private:
        friend class KeptWalks;
        KeptWalks *m_walks = nullptr; // while claimed
        platform::FileStamp m_stamp;  // the file's at the claim
        qint64 m_base = 0, m_size = 0;
        qint64 m_since = 0; // when the walk began (platform::NowNs)
    };

    // What a walk of these bytes of a file found, where the file is the same, of the same size and
    // times, as when it was walked (and where its times are too coarse to tell a change at once,
    // they lie well before the walk). With `claim`, where another thread walks the same file
    // meanwhile (rows of one file, hard links, measured at once), what that walk finds, once it
    // ends; and where nothing is kept, the file is the caller's to walk, claimed in *claim. A job
    // called off (CalledOff) waits no longer and claims nothing.
    std::optional<Walked> Kept(const FileBytes &file, Claim *claim = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // taken again after each wait: the file may have changed meanwhile
            const std::optional<platform::FileStamp> stamp = stampOf(file);
            if (!stamp)
                return std::nullopt;
            for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
                if (!(it->stamp == *stamp) || it->base != file.Base() || it->size != file.Size())
                    continue;
                // a file system of times in whole seconds (or coarser) keeps them through a rewrite
                // of the same size within one: such a walk holds only once its times lie well
                // before it
                if (stamp->modified % 10000000 == 0 && !stamp->SettledAt(it->since))
                    break;
                m_kept.splice(m_kept.end(), m_kept, it);
                return m_kept.back().walked;
            }
            if (!claim || CalledOff())
                return std::nullopt;
            const std::pair<platform::FileStamp, qint64> part{*stamp, file.Base()};
            if (std::find(m_walking.begin(), m_walking.end(), part) == m_walking.end()) {
                m_walking.push_back(part);
                claim->Release();
                claim->m_walks = this;
                claim->m_stamp = *stamp;
                claim->m_base = file.Base();
                claim->m_size = file.Size();
                claim->m_since = platform::NowNs();
                return std::nullopt;
            }
            m_ended.wait(lock);
        }
    }

    // Keeps what the walk claimed found, and releases the claim. Kept only where the file stands
    // as it stood at the claim (a file whose times or size moved meanwhile may hold other bytes
    // than were read: the next measure walks it again), within the bounds (the oldest walks give
    // way), and where the walk's job was not called off (it ended short of the file's end).
    void Keep(Claim &claim, const FileBytes &file, const Walked &walked)
    {
        if (claim.m_walks != this)
            return;
        claim.m_walks = nullptr;
        const std::optional<platform::FileStamp> stamp = CalledOff() ? std::nullopt : stampOf(file);
        release(claim, stamp && *stamp == claim.m_stamp ? &walked : nullptr);
    }

    // Forgets every walk kept (a benchmark measures the walk itself).
    void Forget()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_kept.clear();
        m_weights = 0;
    }

private:
    // The claim's part no longer walked, and what it found kept where `walked` is given; every
    // waiter is woken.
    void release(const Claim &claim, const Walked *walked)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_walking.remove({claim.m_stamp, claim.m_base});
            if (walked)
                keep(claim, *walked);
        }
        m_ended.notify_all();
    }

    void keep(const Claim &claim, const Walked &walked)
    {
        const size_t weight = m_weight(walked);
        if (weight > m_heaviest)
            return;
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            // the file's walk before, or another file's in the place of a file gone
            if (it->stamp.SameFile(claim.m_stamp) && it->base == claim.m_base) {
                m_weights -= m_weight(it->walked);
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        }
        while (!m_kept.empty() && (m_kept.size() >= m_most || m_weights + weight > m_heaviest)) {
            m_weights -= m_weight(m_kept.front().walked);
            m_kept.pop_front();
        }
        m_kept.push_back(Entry{claim.m_stamp, claim.m_base, claim.m_size, claim.m_since, walked});
        m_weights += weight;
    }

    struct Entry {
        platform::FileStamp stamp;
        qint64 base = 0, size = 0; // the part of the file walked
        qint64 since = 0;
        Walked walked;
    };

    static std::optional<platform::FileStamp> stampOf(const FileBytes &file)
    {
        return file.Descriptor() >= 0 ? platform::FileStamp::OfHandle(file.Descriptor()) : std::nullopt;
    }

    const size_t m_most, m_heaviest;
    size_t (*const m_weight)(const Walked &);
    std::mutex m_mutex;
    std::condition_variable m_ended; // a walk claimed ended
    std::list<Entry> m_kept;         // the last used last
    size_t m_weights = 0;
    std::list<std::pair<platform::FileStamp, qint64>> m_walking; // files and parts under way
    // a waiter called off goes on at once
    WakeAtCallOff m_wake{[this] {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_ended.notify_all();
    }};
};

} // namespace taggate
