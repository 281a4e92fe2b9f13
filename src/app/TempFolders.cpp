#include "app/TempFolders.h"

#include "app/FileCopyJob.h"
#include "platform/OwnFolders.h"

#include <QCoreApplication>
#include <QDir>

namespace TempFolders {

namespace {

// Empties the held folders one after another and removes those that were a copy's own; it goes
// when it has ended. The program's end stops it at its next file.
class Sweep : public QObject
{
public:
    Sweep(std::vector<platform::HeldFolder> folders, QObject *parent)
        : QObject(parent), m_folders(std::move(folders)), m_erase(new FileCopyJob(this))
    {
        connect(m_erase, &FileCopyJob::Done, this, &Sweep::erased);
        connect(m_erase, &FileCopyJob::Aborted, this, &QObject::deleteLater);
        connect(m_erase, &FileCopyJob::Error, this, &QObject::deleteLater);
    }
    void next()
    {
        // hidden files too: a converter's fallback temporary is one, and would keep the folder
        if (m_next >= m_folders.size() || !m_erase->StartErase(m_folders[m_next].path, FileCopyJob::Erase::WithHidden))
            deleteLater();
    }

private:
    void erased()
    {
        platform::HeldFolder &done = m_folders[m_next++];
        // removed while still held: no other copy's sweep is at it
        if (done.own)
            QDir().rmdir(done.path);
        done.lock.reset();
        next();
    }

    std::vector<platform::HeldFolder> m_folders;
    size_t m_next = 0;
    FileCopyJob *m_erase;
};

} // namespace

QObject *SweepLeftFolders()
{
    std::vector<platform::HeldFolder> left = platform::HoldLeftFolders(All());
    if (left.empty())
        return nullptr;
    auto *sweep = new Sweep(std::move(left), QCoreApplication::instance());
    sweep->next();
    return sweep;
}

} // namespace TempFolders
