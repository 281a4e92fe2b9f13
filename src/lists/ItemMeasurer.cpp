#include "lists/ItemMeasurer.h"

#include "engines/ConverterEngine.h"
#include "engines/taggate/Holding.h"
#include "platform/InputHold.h"

#include <QHash>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Files measured at once, however many cores there are: each may hold FFmpeg's decoders of a few
// streams side by side, some megabytes (taggate/TagLimits.h); what FFmpeg holds of files of large
// packets, tens of megabytes, the workers share (taggate/Holding.h).
constexpr int kMaxWorkers = 8;

int g_measurers = 0;

ItemMeasurer::Item measure(ConverterEngine *converter, const QString &path, bool readTags)
{
    ItemMeasurer::Item item;
    if (!converter || converter->OpenFile(path) != 0)
        return item;
    item.ok = true;
    item.durationMs = converter->DurationMs();
    item.bitrateKbps = converter->Bitrate();
    if (readTags) {
        converter->ReadTags(path);
        const QString tags[7] = {converter->TagAlbum(), converter->TagArtist(), converter->TagComment(),
                                 converter->TagGenre(), converter->TagYear(),   converter->TagTitle(),
                                 converter->TagTrack()};
        for (int i = 0; i < 7; ++i)
            item.tags[i] = tags[i];
    }
    converter->CloseFile();
    return item;
}

} // namespace

struct ItemMeasurer::Shared {
    // a path's result, which every row naming the path takes
    struct Result {
        Item item;
        bool claimed = false; // a worker (or Take) measures it
        bool done = false;
    };
    struct Slot {
        QString path;
        std::shared_ptr<Result> result;
    };
    std::mutex mutex;
    std::condition_variable ready;  // a result is in
    std::condition_variable queued; // a path is in, or the workers are to stop
    std::deque<Slot> queue;         // the paths from index first on, not taken yet
    QHash<QString, std::shared_ptr<Result>> byPath;
    qint64 first = 0;
    qint64 next = 0; // the first path nobody is measuring yet
    int live = 0;    // workers that measure
    bool stop = false;
    std::atomic<bool> calledOff{false}; // the files under way are given up
    std::vector<std::thread> workers;
};

ItemMeasurer::ItemMeasurer(ConverterEngine *converter, bool readTags)
    : d(std::make_shared<Shared>())
    , m_converter(converter)
    , m_readTags(readTags)
    , m_maxWorkers(qBound(1, QThread::idealThreadCount(), kMaxWorkers))
{
    ++g_measurers;
}

ItemMeasurer::ItemMeasurer(ConverterEngine *converter, const QStringList &paths, bool readTags)
    : ItemMeasurer(converter, readTags)
{
    for (const QString &path : paths)
        Add(path);
}

ItemMeasurer::~ItemMeasurer()
{
    --g_measurers;
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->stop = true;
    }
    d->queued.notify_all();
    // nothing more is taken: a file under way is left where it is
    taggate::CallOff(d->calledOff);
    for (std::thread &w : d->workers)
        w.join();
}

void ItemMeasurer::Add(const QString &path)
{
    qint64 added = 0;
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        std::shared_ptr<Shared::Result> &result = d->byPath[path];
        if (!result)
            result = std::make_shared<Shared::Result>();
        d->queue.push_back(Shared::Slot{path, result});
        added = d->first + qint64(d->queue.size());
    }
    // one instance tells whether the converter can work on other threads at all
    if (!m_tried) {
        m_tried = true;
        const std::unique_ptr<ConverterEngine> trial(m_converter ? m_converter->NewProbeInstance() : nullptr);
        m_serial = !trial;
    }
    if (m_tried && !m_serial && qint64(d->workers.size()) < qMin<qint64>(m_maxWorkers, added))
        startWorker();
    d->queued.notify_one();
}

void ItemMeasurer::startWorker()
{
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        ++d->live;
    }
    try {
        d->workers.emplace_back([shared = d, converter = m_converter, readTags = m_readTags] {
            // an instance of the worker's own, made and dropped on its thread
            const std::unique_ptr<ConverterEngine> engine(converter->NewProbeInstance());
            std::unique_lock<std::mutex> lock(shared->mutex);
            while (engine) {
                shared->queued.wait(
                    lock, [&] { return shared->stop || shared->next < shared->first + qint64(shared->queue.size()); });
                if (shared->stop)
                    break;
                const Shared::Slot slot = shared->queue.at(size_t(shared->next++ - shared->first));
                // a path measured for a row before this one
                if (slot.result->claimed)
                    continue;
                slot.result->claimed = true;
                lock.unlock();
                Item item;
                {
                    const taggate::HoldingJob job(&shared->calledOff);
                    item = measure(engine.get(), slot.path, readTags);
                }
                lock.lock();
                slot.result->item = std::move(item);
                slot.result->done = true;
                shared->ready.notify_all();
            }
            --shared->live;
        });
    } catch (const std::system_error &) {
        const std::lock_guard<std::mutex> lock(d->mutex);
        --d->live;
        m_maxWorkers = int(d->workers.size());
    }
}

ItemMeasurer::Item ItemMeasurer::Take(int index, const std::function<bool()> &cancelled)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    if (index < d->first || index >= d->first + qint64(d->queue.size()))
        return Item();
    const std::shared_ptr<Shared::Result> result = d->queue.at(size_t(index - d->first)).result;
    while (!result->done) {
        // a path no worker will measure is measured here
        if (d->live == 0 && !result->claimed) {
            result->claimed = true;
            d->next = qMax<qint64>(d->next, index + 1);
            const QString path = d->queue.at(size_t(index - d->first)).path;
            lock.unlock();
            Item item = measure(m_converter, path, m_readTags);
            lock.lock();
            result->item = std::move(item);
            result->done = true;
            break;
        }
        if (d->ready.wait_for(lock, std::chrono::milliseconds(5), [&] { return result->done; }))
            break;
        // a long wait must not look like a hung window
        lock.unlock();
        platform::TurnEventLoopIfDue();
        if (cancelled && cancelled()) {
            taggate::CallOff(d->calledOff);
            Item none;
            none.calledOff = true;
            return none;
        }
        lock.lock();
    }
    Item item = result->item;
    // results are taken in order: what stands before this one is gone already
    while (!d->queue.empty() && d->first <= index) {
        d->queue.pop_front();
        ++d->first;
    }
    // rows whose path was measured for a row before them are taken before any worker came to
    // them: the workers go on from the first row left
    d->next = qMax(d->next, d->first);
    lock.unlock();
    // results that come quickly must not hold the window either
    platform::TurnEventLoopIfDue();
    return item;
}

bool ItemMeasurer::Busy()
{
    return g_measurers > 0;
}
