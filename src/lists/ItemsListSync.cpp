#include "lists/ItemsListSync.h"

#include "app/mdlFileSystem.h"
#include "engines/OutputFile.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "lists/ListFileLock.h"
#include "lists/mdlTree.h"
#include "platform/InputHold.h"
#include "platform/cGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using ListMerge::Print;
using platform::cGrid;
using platform::FileStamp;
using namespace ItemRow;

namespace {
// A save goes round again when another copy replaced the file between its look and its write.
constexpr int kAttempts = 4;
qint64 g_reads = 0;

} // namespace

struct ItemsListSync::Pending {
    std::unique_ptr<engines::OutputFile> file;
    std::optional<FileStamp> stamp; // the new file's, before it takes the list's name
};

ItemsListSync::ItemsListSync() : m_lockWaitMs(ListFileLock::kWaitMs)
{
}
ItemsListSync::~ItemsListSync() = default;

qint64 ItemsListSync::Reads()
{
    return g_reads;
}

void ItemsListSync::forget()
{
    m_path.clear();
    m_held.reset();
    m_stamp.reset();
    m_settled = false;
    m_base.clear();
    m_baseInHeld = false;
}

// The items of the file this copy wrote last, which it still holds: a merge's base. Read only when
// another copy changed the file, so that a save of a list no other copy touches costs no more
// than its write.
void ItemsListSync::readBase()
{
    if (!m_baseInHeld)
        return;
    m_baseInHeld = false;
    m_base.clear();
    if (m_held && m_held->seek(0))
        m_base = ItemsListFile::ReadRecords(*m_held, [](const Print &) { return false; }).prints;
}

void ItemsListSync::RemoveStaleParts(const QString &folder)
{
    // a folder no list was saved in has no lock file, and none is made for this
    const QString anyList = QDir(folder).filePath(QStringLiteral("any.flst"));
    if (folder.isEmpty() || !QFileInfo::exists(ListFileLock::LockPath(anyList)))
        return;
    const ListFileLock lock(anyList, 0);
    if (!lock.Busy() && !lock.Failed())
        engines::OutputFile::RemoveStaleParts(
            folder, [](const QString &name) { return name.contains(QLatin1String(".flst")); });
}

void ItemsListSync::Renamed(const QString &from, const QString &to)
{
    if (!m_path.isEmpty() && m_path == from)
        m_path = to;
}

ItemsListFile::LoadResult ItemsListSync::Load(cGrid *grid, const QString &path, ConverterEngine *converter,
                                              bool copyTags, const std::function<void(int, int)> &progress)
{
    forget();
    ItemsListFile::ReadFile read;
    const ItemsListFile::LoadResult result =
        ItemsListFile::LoadGridFromFile(grid, path, converter, copyTags, progress, &read);
    m_path = path;
    if (read.file) {
        // the times after the reading: a write meanwhile moves them past its start
        m_stamp = FileStamp::OfHandle(read.file->handle());
        m_settled = m_stamp && m_stamp->SettledAt(read.startNs);
        m_held = std::move(read.file);
        m_base = std::move(read.prints);
    }
    return result;
}

// Where the file held now is, when it is no longer at its path: another copy renamed it within the
// lists folder. Empty when it has been deleted.
QString ItemsListSync::movedName() const
{
    struct stat st {};
    if (!m_held || ::fstat(m_held->handle(), &st) != 0 || st.st_nlink == 0)
        return QString();
    const FileStamp held = FileStamp::Of(st);
    const QString folder = QFileInfo(m_path).absolutePath() + QLatin1Char('/');
    for (const QString &name : mdlTree::ListFileNames(folder)) {
        const std::optional<FileStamp> other = FileStamp::OfPath(folder + name);
        if (other && other->SameFile(held))
            return folder + name;
    }
    return QString();
}

ItemsListSync::Saved ItemsListSync::Save(cGrid *grid, const QString &path, ConverterEngine *converter, bool copyTags,
                                         bool repainting, bool onlyIfChanged)
{
    Saved out;
    if (onlyIfChanged && path == m_path && m_stamp && m_settled && FileStamp::OfPath(path) == m_stamp) {
        out.written = true; // nothing to take in, and nothing of this copy's to write
        return out;
    }
    std::optional<ListFileLock> lock;
    const auto takeTurn = [&] {
        lock.emplace(path, m_lockWaitMs, ListFileLock::KeepWindowsGoing);
        if (lock->Busy()) {
            out.busy = true;
        } else if (lock->FolderNotWritable()) {
            out.failure = Saved::Failure::FolderNotWritable;
            out.failureText = QString::fromLocal8Bit(std::strerror(lock->Error()));
        } else if (lock->Failed()) {
            out.failure = lock->Shut() ? Saved::Failure::LockFileShut : Saved::Failure::Other;
            out.failureText = lock->FailureText();
            out.freedBy = lock->FreedBy();
        }
        return !out.busy && out.failure == Saved::Failure::None;
    };
    QString target = path;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<FileStamp> now = FileStamp::OfPath(target);
        if (!now && target == m_path) {
            const QString moved = movedName();
            if (!moved.isEmpty()) {
                m_path = target = out.movedTo = moved;
                now = FileStamp::OfPath(target);
            }
        }
        // the file this copy read or wrote, by its name: its items as they were then are the base
        // of the merge; any other file is taken in whole
        const bool known = !m_path.isEmpty() && target == m_path;
        if (!now) {
            if (onlyIfChanged) {
                out.written = true;
                return out;
            }
            if (known && m_stamp) {
                // deleted since: an empty list is gone with it, one with items is kept
                if (grid->Rows() == 0) {
                    forget();
                    out.written = true;
                    return out;
                }
                out.recreated = true;
            }
        } else if (known && m_stamp && *now == *m_stamp && m_settled) {
            if (onlyIfChanged) {
                out.written = true;
                return out;
            }
        } else if (!QFileInfo(target).isFile()) {
            return out; // a folder or the like took the list's place: no list to take in, none to write
        } else {
            if (!known)
                forget();
            if (!takeIn(grid, target, converter, copyTags, out))
                return out;
            now = m_stamp;
        }
        // The look, the taking in and the writing run before the turn is taken (the timers turn
        // while the list is written); the turn holds the last look and the replacement. Where
        // another copy's save fell between, the next round holds the turn from its first look.
        Pending pending;
        if (!prepare(grid, target, repainting, pending, out) || (!lock && !takeTurn()))
            return out;
        const Outcome outcome = commit(grid, target, now, pending, out);
        if (outcome != Outcome::ChangedMeanwhile) {
            out.written = outcome == Outcome::Written;
            return out;
        }
    }
    return out;
}

// Reads the file another copy wrote and merges this copy's change into it: the grid shows the
// result, and the file as read becomes what this copy knows of it.
bool ItemsListSync::takeIn(cGrid *grid, const QString &target, ConverterEngine *converter, bool copyTags, Saved &out)
{
    // the grid is merged row by row while the items another copy added are measured: nothing that
    // could change it (a timer, a queued call) may run meanwhile, with the lists' turn or without
    const platform::RepaintOnly repaintOnly;
    ++g_reads;
    auto file = std::make_unique<QFile>(target);
    if (!file->open(QIODevice::ReadOnly)) {
        // a file this user may not read (another user's, made private): what it holds cannot be
        // taken in, so nothing is written over it until it can be
        out.failure = Saved::Failure::Other;
        out.failureText =
            QStringLiteral("the file \"") + target + QStringLiteral("\" cannot be read: ") + file->errorString();
        return false;
    }
    const qint64 start = platform::NowNs();
    readBase();
    // records just as one of the base's items need no values: the grid holds them
    QHash<quint64, int> unchanged;
    for (const Print &p : m_base)
        ++unchanged[p.Whole()];
    ItemsListFile::FileRecords theirs = ItemsListFile::ReadRecords(*file, [&unchanged](const Print &p) {
        const auto it = unchanged.find(p.Whole());
        if (it == unchanged.end() || it.value() == 0)
            return true;
        --it.value();
        return false;
    });
    if (theirs.tooLarge) {
        out.unreadable = true;
        return false;
    }
    const std::optional<FileStamp> stamp = FileStamp::OfHandle(file->handle());

    const ListMerge::Result merged = ListMerge::Merge(m_base, ItemsListFile::GridPrints(grid), theirs.prints);
    for (const int j : merged.conflicts)
        out.conflicts << grid->CellText(j + 1, COL_ITEM_NAME);
    for (const int j : merged.keptMine)
        out.keptHere << grid->CellText(j + 1, COL_ITEM_NAME);
    const QSet<int> keptTheirs(merged.keptTheirs.begin(), merged.keptTheirs.end());

    // a write that fails leaves the file known as read, and the grid as merged
    m_path = target;
    m_held = std::move(file);
    m_stamp = stamp;
    m_settled = stamp && stamp->SettledAt(start);
    m_base = std::move(theirs.prints);
    m_baseInHeld = false;
    if (!merged.tookTheirs)
        return true;
    out.tookIn = true;

    const bool redraw = grid->Redraw();
    grid->SetRedraw(false);
    const int selected = grid->SelectedRow();
    for (const ListMerge::Step &s : merged.steps)
        if (s.mine >= 0 && s.takeTheirs != 0 && theirs.kept.contains(s.theirs))
            ItemsListFile::SetParts(grid, s.mine + 1, theirs.kept.value(s.theirs), s.takeTheirs);

    // the other copy's items this one lacks, measured as a load measures them
    std::vector<int> rowOf(merged.steps.size(), 0);
    QStringList paths;
    std::vector<size_t> stepOf;
    for (size_t k = 0; k < merged.steps.size(); ++k) {
        const ListMerge::Step &s = merged.steps[k];
        if (s.mine >= 0 || !theirs.kept.contains(s.theirs))
            continue;
        const QString audio = theirs.kept.value(s.theirs).value[COL_FILE];
        if (!mdlFileSystem::FileExists(audio))
            continue;
        paths << audio;
        stepOf.push_back(k);
    }
    if (!paths.isEmpty()) {
        ItemMeasurer measurer(converter, paths, copyTags);
        for (int n = 0; n < int(stepOf.size()); ++n) {
            const ItemMeasurer::Item measured = measurer.Take(n);
            if (!measured.ok)
                continue;
            const int t = merged.steps[stepOf[n]].theirs;
            ItemsListFile::AppendRow(grid, theirs.kept.value(t), measured, copyTags);
            rowOf[stepOf[n]] = grid->Rows();
            if (keptTheirs.contains(t))
                out.keptThere << grid->CellText(grid->Rows(), COL_ITEM_NAME);
        }
    }

    QList<int> order;
    int selectedNow = 0;
    for (size_t k = 0; k < merged.steps.size(); ++k) {
        const int row = merged.steps[k].mine >= 0 ? merged.steps[k].mine + 1 : rowOf[k];
        if (row == 0)
            continue;
        order << row;
        if (row == selected)
            selectedNow = int(order.size());
    }
    grid->ArrangeRows(order);
    // the selected item stays selected wherever it went; when it went, its place is
    if (grid->Rows() > 0)
        grid->SetSelectedRow(selectedNow > 0 ? selectedNow : qBound(1, selected, grid->Rows()));
    grid->SetRedraw(redraw);
    return true;
}

namespace {
// The causes of a failed write that a user can mend, by the system's words for them.
void setFailure(ItemsListSync::Saved &out, const QString &cause)
{
    const auto said = [&cause](int code) { return cause == QString::fromLocal8Bit(std::strerror(code)); };
    using Failure = ItemsListSync::Saved::Failure;
    if (said(ENOSPC) || said(EDQUOT))
        out.failure = Failure::DiskFull;
    else if (said(EACCES) || said(EPERM) || said(EROFS))
        out.failure = Failure::FolderNotWritable;
    else
        out.failure = Failure::Other;
    out.failureText = cause;
}
} // namespace

bool ItemsListSync::prepare(const cGrid *grid, const QString &target, bool repainting, Pending &pending, Saved &out)
{
    if (repainting)
        platform::TurnEventLoopIfDue(QEventLoop::ExcludeUserInputEvents);
    const QByteArray bytes = ItemsListFile::FileBytes(grid);
    // The new file is made beside the list, whoever's the list's own file is and whether this user
    // may write it: every copy replaces the file whole, so only the folder needs to be writable.
    const auto write = [&bytes, &target, &pending] {
        auto file = std::make_unique<engines::OutputFile>();
        QString error;
        if (!file->Create(target, &error))
            return file->Cause().isEmpty() ? QString::fromLocal8Bit(std::strerror(ENOENT)) : file->Cause();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(file->Fd(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            done += n;
        }
        // on the disk before the turn is taken: the replacement under the lock is then quick
        if (::fdatasync(file->Fd()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        pending.stamp = FileStamp::OfHandle(file->Fd());
        pending.file = std::move(file);
        return QString();
    };
    const QString cause = repainting ? platform::RunRepainting(write) : write();
    if (cause.isEmpty())
        return true;
    setFailure(out, cause);
    return false;
}

ItemsListSync::Outcome ItemsListSync::commit(const cGrid *grid, const QString &target,
                                             const std::optional<FileStamp> &expected, Pending &pending, Saved &out)
{
    // the last look before the file is replaced: what a copy wrote since is taken in first
    if (FileStamp::OfPath(target) != expected) {
        pending.file->Discard();
        return Outcome::ChangedMeanwhile;
    }
    QString error;
    if (!pending.file->Commit(&error, ListFileLock::SharedBits(QFileInfo(target).absolutePath()))) {
        setFailure(out, pending.file->Cause());
        return Outcome::Failed;
    }

    m_path = target;
    auto held = std::make_unique<QFile>(target);
    const std::optional<FileStamp> stamp =
        held->open(QIODevice::ReadOnly) ? FileStamp::OfHandle(held->handle()) : std::nullopt;
    if (stamp && pending.stamp && stamp->SameFile(*pending.stamp)) {
        // Every copy replaces a list file whole and never writes into one; while this copy holds
        // the file it wrote, no other file can take its inode. So the stamp alone tells whether
        // the file is still the one written.
        m_held = std::move(held);
        m_stamp = stamp;
        m_settled = true;
        m_base.clear();
        m_baseInHeld = true;
    } else {
        // another copy, one that does not take turns, replaced it at once: the next save takes that in
        m_held.reset();
        m_stamp = pending.stamp;
        m_settled = false;
        m_base = ItemsListFile::GridPrints(grid);
        m_baseInHeld = false;
    }
    return Outcome::Written;
}
