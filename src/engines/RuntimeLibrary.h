#pragma once
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include <dlfcn.h>

// A library the program does not link: it is opened when its engine is first used and its
// functions are called through a table filled with dlsym, so start-up loads none of it (nor what
// it needs in turn), and a machine without it runs everything else.
namespace engines {

// Opens a library by file name, resolved now and kept to itself (RTLD_NOW | RTLD_LOCAL); nullptr
// when it cannot be opened. A library once opened is never closed.
void *OpenLibrary(const QString &file);

// Fills `fn` with the function `symbol` of the library; its type is the header's prototype.
template <class Fn> bool ResolveFunction(void *handle, const char *symbol, Fn &fn)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, symbol));
    return fn != nullptr;
}

// One library and its table of functions. The table is filled once per file name.
template <class Table> class RuntimeLibrary
{
public:
    // fill resolves every function of the table from the opened library; false when one is missing.
    RuntimeLibrary(const char *file, bool (*fill)(void *handle, Table &table)) : m_file(file), m_fill(fill) {}

    // The table, nullptr when the library cannot be opened or lacks a function. Any thread.
    const Table *Get()
    {
        // the engines call through here for every library call: once looked up, no lock
        if (m_ready.load(std::memory_order_acquire))
            return m_current.load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> guard(m_lock);
        const QString name = m_name.isEmpty() ? QString::fromLatin1(m_file) : m_name;
        auto it = m_tables.find(name);
        if (it == m_tables.end()) {
            std::unique_ptr<Table> table;
            if (void *handle = OpenLibrary(name)) {
                table = std::make_unique<Table>();
                if (!m_fill(handle, *table))
                    table.reset();
            }
            it = m_tables.emplace(name, std::move(table)).first;
        }
        m_current.store(it->second.get(), std::memory_order_relaxed);
        m_ready.store(true, std::memory_order_release);
        return it->second.get();
    }

    // The file name the program opens.
    const char *FileName() const { return m_file; }

    // For tests: the file to open instead ("" brings the real one back); a name that does not
    // open stands for a machine without the library.
    void SetFileName(const QString &name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_name = name;
        m_ready.store(false, std::memory_order_release);
    }

private:
    const char *m_file;
    bool (*m_fill)(void *, Table &);
    std::mutex m_lock;
    QString m_name;
    std::map<QString, std::unique_ptr<Table>> m_tables;
    std::atomic<const Table *> m_current{nullptr}; // the table of the file now in use, once m_ready
    std::atomic<bool> m_ready{false};
};

} // namespace engines

// A table lists its functions once, as a macro of X(scope, name) entries (scope: the namespace the
// header declares them in, `::` for none). Inside the table's struct,
// LIST(CORVANE_LIBRARY_FUNCTION) declares a member of each function's own type and name; in its
// fill function (parameters `handle` and `table`), `true LIST(CORVANE_LIBRARY_RESOLVE)` resolves
// them all.
#define CORVANE_LIBRARY_FUNCTION(scope, name) decltype(&scope name) name = nullptr;
#define CORVANE_LIBRARY_RESOLVE(scope, name) &&engines::ResolveFunction(handle, #name, table.name)
