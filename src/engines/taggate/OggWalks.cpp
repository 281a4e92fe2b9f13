#include "engines/taggate/OggWalks.h"

#include "platform/FileStamp.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

namespace taggate::ogg {

namespace {

// A few hundred files' walks, and a few megabytes of links: chains of many links are walked only
// where their positions mislead.
constexpr size_t kMaxWalks = 256;
constexpr size_t kMaxLinks = size_t(1) << 18;

struct Kept {
    platform::FileStamp stamp;
    qint64 base = 0, size = 0; // the part of the file walked
    qint64 since = 0;
    Walked walked;
};

struct Walks {
    std::mutex mutex;
    std::condition_variable ended; // a walk claimed ended
    std::list<Kept> kept;          // the last used last
    size_t links = 0;
    std::list<std::pair<platform::FileStamp, qint64>> walking; // files and parts under way
};

Walks &walks()
{
    static Walks w;
    return w;
}

std::optional<platform::FileStamp> stampOf(const FileBytes &file)
{
    return file.Descriptor() >= 0 ? platform::FileStamp::OfHandle(file.Descriptor()) : std::nullopt;
}

} // namespace

std::optional<Walked> KeptWalk(const FileBytes &file, bool claim)
{
    const std::optional<platform::FileStamp> stamp = stampOf(file);
    if (!stamp)
        return std::nullopt;
    Walks &w = walks();
    std::unique_lock<std::mutex> lock(w.mutex);
    const std::pair<platform::FileStamp, qint64> part{*stamp, file.Base()};
    for (;;) {
        for (auto it = w.kept.begin(); it != w.kept.end(); ++it) {
            if (!(it->stamp == *stamp) || it->base != file.Base() || it->size != file.Size())
                continue;
            // a file system of times in whole seconds (or coarser) keeps them through a rewrite of
            // the same size within one: such a walk holds only once its times lie well before it
            if (stamp->modified % 10000000 == 0 && !stamp->SettledAt(it->since))
                break;
            w.kept.splice(w.kept.end(), w.kept, it);
            return w.kept.back().walked;
        }
        if (!claim)
            return std::nullopt;
        if (std::find(w.walking.begin(), w.walking.end(), part) == w.walking.end())
            break;
        w.ended.wait(lock);
    }
    w.walking.push_back(part);
    return std::nullopt;
}

void KeepWalk(const FileBytes &file, qint64 since, const Walked &walked)
{
    const std::optional<platform::FileStamp> stamp = stampOf(file);
    if (!stamp)
        return;
    Walks &w = walks();
    {
        const std::lock_guard<std::mutex> lock(w.mutex);
        w.walking.remove({*stamp, file.Base()});
        if (walked.links.size() <= kMaxLinks) {
            for (auto it = w.kept.begin(); it != w.kept.end();) {
                // the file's walk before, or another file's in the place of a file gone
                if (it->stamp.SameFile(*stamp) && it->base == file.Base()) {
                    w.links -= it->walked.links.size();
                    it = w.kept.erase(it);
                } else {
                    ++it;
                }
            }
            while (!w.kept.empty() && (w.kept.size() >= kMaxWalks || w.links + walked.links.size() > kMaxLinks)) {
                w.links -= w.kept.front().walked.links.size();
                w.kept.pop_front();
            }
            w.kept.push_back(Kept{*stamp, file.Base(), file.Size(), since, walked});
            w.links += walked.links.size();
        }
    }
    w.ended.notify_all();
}

void ForgetWalks()
{
    Walks &w = walks();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.kept.clear();
    w.links = 0;
}

} // namespace taggate::ogg
