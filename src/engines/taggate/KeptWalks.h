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

    // What a walk of these bytes of a file found, where the file is the same, of the same size and
    // times, as when it was walked (and where its times are too coarse to tell a change at once,
    // they lie well before the walk). With `claim`, where another thread walks the same file
    // meanwhile (rows of one file, hard links, measured at once), what that walk finds, once it
    // ends; and where nothing is kept, the file is the caller's to walk, and to keep what it found
    // (Keep) or to give up (Abandon).
    std::optional<Walked> Kept(const FileBytes &file, bool claim)
    {
        const std::optional<platform::FileStamp> stamp = stampOf(file);
        if (!stamp)
            return std::nullopt;
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::pair<platform::FileStamp, qint64> part{*stamp, file.Base()};
        for (;;) {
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
            if (!claim)
                return std::nullopt;
            if (std::find(m_walking.begin(), m_walking.end(), part) == m_walking.end())
                break;
            m_ended.wait(lock);
        }
        m_walking.push_back(part);
        return std::nullopt;
    }

    // Keeps what a walk of them begun at `since` (platform::NowNs) found; the walk claimed ends.
    // The oldest walks give way to the bounds. A walk whose job was called off ended short of
    // the file's end, and is given up.
    void Keep(const FileBytes &file, qint64 since, const Walked &walked)
    {
        if (CalledOff()) {
            Abandon(file);
            return;
        }
        const std::optional<platform::FileStamp> stamp = stampOf(file);
        if (!stamp)
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_walking.remove({*stamp, file.Base()});
            const size_t weight = m_weight(walked);
            if (weight <= m_heaviest) {
                for (auto it = m_kept.begin(); it != m_kept.end();) {
                    // the file's walk before, or another file's in the place of a file gone
                    if (it->stamp.SameFile(*stamp) && it->base == file.Base()) {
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
                m_kept.push_back(Entry{*stamp, file.Base(), file.Size(), since, walked});
                m_weights += weight;
            }
        }
        m_ended.notify_all();
    }

    // The walk claimed ends with nothing to keep.
    void Abandon(const FileBytes &file)
    {
        if (const std::optional<platform::FileStamp> stamp = stampOf(file)) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_walking.remove({*stamp, file.Base()});
        }
        m_ended.notify_all();
    }

    // Forgets every walk kept (a benchmark measures the walk itself).
    void Forget()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_kept.clear();
        m_weights = 0;
    }

private:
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
};

} // namespace taggate
