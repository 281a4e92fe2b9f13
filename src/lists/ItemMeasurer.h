#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class ConverterEngine;

// Measures the audio files of new rows (readable or not, duration, tags) on a pool of worker
// threads, one converter instance each, and hands the results back in the order of the paths,
// so rows, messages and Cancel behave as if the files were measured one after another. A file
// that is slow to read delays only its own row; a file named by many rows is measured once, for
// the first of them, and the rows after it wait for that. Even a single file is measured on a
// worker (a file whose length only reading all of it tells is read there, never on the window's
// thread). A converter that cannot give instances for other threads is used on this thread, one
// file at a time.
class ItemMeasurer
{
public:
    struct Item {
        bool ok = false; // the converter opened the file as audio
        qint32 durationMs = 0;
        qint32 bitrateKbps = 0;
        bool calledOff = false; // a Cancel came first: no result
        QString tags[7];        // album, artist, comment, genre, year, title, track
    };

    // Paths come one at a time with Add, as their list is read.
    ItemMeasurer(ConverterEngine *converter, bool readTags);
    ItemMeasurer(ConverterEngine *converter, const QStringList &paths, bool readTags);
    ~ItemMeasurer(); // stops the workers, calling off the files they are on
    ItemMeasurer(const ItemMeasurer &) = delete;
    ItemMeasurer &operator=(const ItemMeasurer &) = delete;

    // Queues a path; its index is the number of paths added before it. A path is kept only until
    // its result is taken, a path's result for as long as the measurer works.
    void Add(const QString &path);

    // The result for the path of this index, taken in order from 0. The event loop gets a turn at
    // least every 20 ms meanwhile, input included: the caller keeps the user from changing the list
    // (the add-files window is modal; the main window holds its input while a list loads). Where
    // `cancelled` turns true meanwhile (a Cancel pressed in those turns), the files under way are
    // called off and no result is given (calledOff): the caller goes no further. A result that
    // came in first is given as it is.
    Item Take(int index, const std::function<bool()> &cancelled = {});

    // True while any measurer is at work (timers that change lists hold off meanwhile).
    static bool Busy();

private:
    struct Shared;
    void startWorker();

    std::shared_ptr<Shared> d;
    ConverterEngine *m_converter = nullptr;
    bool m_readTags = false;
    bool m_serial = false; // measured here, one file at a time
    bool m_tried = false;  // whether other threads can have converters is known
    int m_maxWorkers = 1;
};
