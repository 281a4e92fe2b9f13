#pragma once
#include <QString>
#include <QStringList>

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <dlfcn.h>

// A library the program does not link: it is opened when its engine is first used and its
// functions are called through a table filled with dlsym, so start-up loads none of it (nor what
// it needs in turn), and a machine without it runs everything else.
namespace engines {

// Opens a library by file name, resolved now and kept to itself (RTLD_NOW | RTLD_LOCAL); nullptr
// when it cannot be opened, with the loader's reason in `error` (dlerror() is per thread, so it is
// taken here or never). A library once opened is never closed.
void *OpenLibrary(const QString &file, QString *error = nullptr);

// The opened files of one library, as its fill function sees them.
class LibraryFiles
{
public:
    explicit LibraryFiles(std::vector<void *> handles) : m_handles(std::move(handles)) {}

    // The function of the first file that has it; nullptr, and the reason kept, when none has.
    void *Find(const char *symbol);
    // Why the table could not be filled; empty while it could.
    const QString &Error() const { return m_error; }
    // For a fill function that checks more than its functions (a version, a start-up call).
    void Fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
    }

private:
    std::vector<void *> m_handles;
    QString m_error;
};

// Fills `fn` with the function `symbol` of the library; its type is the header's prototype.
template <class Fn> bool ResolveFunction(LibraryFiles &files, const char *symbol, Fn &fn)
{
    fn = reinterpret_cast<Fn>(files.Find(symbol));
    return fn != nullptr;
}

// One library (one or more files, opened in the order given, each with what it needs already
// loaded) and its table of functions. The table is filled once per set of files, and whether it
// could be is kept with the reason, so whichever thread asks later gets both.
template <class Table> class RuntimeLibrary
{
public:
    // fill resolves every function of the table from the opened files; false when one is missing.
    using Fill = bool (*)(LibraryFiles &files, Table &table);
    RuntimeLibrary(std::initializer_list<const char *> files, Fill fill) : m_files(files), m_fill(fill) {}
    RuntimeLibrary(const char *file, Fill fill) : RuntimeLibrary({file}, fill) {}

    // The table, nullptr when a file cannot be opened or lacks a function. Any thread.
    const Table *Get() { return opened().table.get(); }

    // Why Get() answers nullptr: the loader's text, or which function is missing; empty when it
    // does not. Any thread.
    QString Error() { return opened().error; }

    // The file name the program opens (the first, for a library of several files).
    const char *FileName() const { return m_files.front(); }
    // All of them, in the order they are opened.
    QStringList FileNames() const
    {
        QStringList names;
        for (const char *file : m_files)
            names.append(QString::fromLatin1(file));
        return names;
    }

    // For tests: the file to open instead of the library's own ("" brings them back); a name that
    // does not open stands for a machine without the library, a garbage file for a broken one.
    void SetFileName(const QString &name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_name = name;
        m_ready.store(false, std::memory_order_release);
    }

private:
    struct Opened {
        std::unique_ptr<Table> table;
        QString error;
    };

    const Opened &opened()
    {
        // the engines call through here for every library call: once looked up, no lock
        if (m_ready.load(std::memory_order_acquire))
            return *m_current.load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> guard(m_lock);
        const QStringList names = m_name.isEmpty() ? FileNames() : QStringList{m_name};
        auto it = m_opened.find(names);
        if (it == m_opened.end())
            it = m_opened.emplace(names, open(names)).first;
        m_current.store(&it->second, std::memory_order_relaxed);
        m_ready.store(true, std::memory_order_release);
        return it->second;
    }

    Opened open(const QStringList &names) const
    {
        Opened result;
        std::vector<void *> handles;
        for (const QString &name : names) {
            void *handle = OpenLibrary(name, &result.error);
            if (!handle)
                return result;
            handles.push_back(handle);
        }
        LibraryFiles files(std::move(handles));
        auto table = std::make_unique<Table>();
        if (m_fill(files, *table))
            result.table = std::move(table);
        else
            result.error = files.Error();
        return result;
    }

    std::vector<const char *> m_files;
    Fill m_fill;
    std::mutex m_lock;
    QString m_name;
    std::map<QStringList, Opened> m_opened;         // never erased: m_current points into it
    std::atomic<const Opened *> m_current{nullptr}; // the files now in use, once m_ready
    std::atomic<bool> m_ready{false};
};

} // namespace engines

// A table lists its functions once, as a macro of X(scope, name) entries (scope: the namespace the
// header declares them in, `::` for none). Inside the table's struct,
// LIST(CORVANE_LIBRARY_FUNCTION) declares a member of each function's own type and name; in its
// fill function (parameters `files` and `table`), `true LIST(CORVANE_LIBRARY_RESOLVE)` resolves
// them all.
#define CORVANE_LIBRARY_FUNCTION(scope, name) decltype(&scope name) name = nullptr;
#define CORVANE_LIBRARY_RESOLVE(scope, name) &&engines::ResolveFunction(files, #name, table.name)
