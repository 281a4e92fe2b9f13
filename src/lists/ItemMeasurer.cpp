#include "lists/ItemMeasurer.h"

#include "engines/ConverterEngine.h"
#include "platform/InputHold.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int g_measurers = 0;

ItemMeasurer::Item measure(ConverterEngine *converter, const QString &path, bool readTags)
{
    ItemMeasurer::Item item;
    if (converter->OpenFile(path) != 0)
        return item;
    item.ok = true;
    item.durationMs = converter->DurationMs();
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
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<Item> items;
    std::vector<char> done;
    std::atomic_int next{0};
    std::atomic_bool stop{false};
    std::vector<std::thread> workers;
};

ItemMeasurer::ItemMeasurer(ConverterEngine *converter, const QStringList &paths, bool readTags)
    : d(std::make_shared<Shared>()), m_paths(paths), m_readTags(readTags)
{
    ++g_measurers;
    d->items.resize(size_t(paths.size()));
    d->done.resize(size_t(paths.size()), 0);
    const int threads = qMin(QThread::idealThreadCount(), int(paths.size()));
    // one instance to learn whether the converter can work on other threads at all
    const std::unique_ptr<ConverterEngine> trial(converter && threads > 1 ? converter->NewProbeInstance() : nullptr);
    if (!trial) {
        m_serial = converter;
        return;
    }
    for (int t = 0; t < threads; ++t) {
        try {
            d->workers.emplace_back([shared = d, converter, paths, readTags] {
                // an instance of the worker's own, made and dropped on its thread
                const std::unique_ptr<ConverterEngine> engine(converter->NewProbeInstance());
                for (int i = shared->next++; engine && i < paths.size() && !shared->stop; i = shared->next++) {
                    Item item = measure(engine.get(), paths.at(i), readTags);
                    const std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->items[size_t(i)] = std::move(item);
                    shared->done[size_t(i)] = 1;
                    shared->ready.notify_all();
                }
            });
        } catch (const std::system_error &) {
            break;
        }
    }
    if (d->workers.empty())
        m_serial = converter;
}

ItemMeasurer::~ItemMeasurer()
{
    --g_measurers;
    d->stop = true;
    for (std::thread &w : d->workers)
        w.join();
}

ItemMeasurer::Item ItemMeasurer::Take(int index)
{
    if (index < 0 || index >= m_paths.size())
        return Item();
    if (m_serial || d->workers.empty()) {
        const Item item = m_serial ? measure(m_serial, m_paths.at(index), m_readTags) : Item();
        platform::TurnEventLoopIfDue();
        return item;
    }
    std::unique_lock<std::mutex> lock(d->mutex);
    while (!d->done[size_t(index)]) {
        if (d->ready.wait_for(lock, std::chrono::milliseconds(5), [&] { return d->done[size_t(index)] != 0; }))
            break;
        // a long wait must not look like a hung window
        lock.unlock();
        platform::TurnEventLoopIfDue();
        lock.lock();
    }
    Item item = std::move(d->items[size_t(index)]);
    lock.unlock();
    // results that come quickly must not hold the window either
    platform::TurnEventLoopIfDue();
    return item;
}

bool ItemMeasurer::Busy()
{
    return g_measurers > 0;
}
