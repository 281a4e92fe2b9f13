#pragma once
#include "engines/DiscLookupClient.h"

#include <functional>
#include <memory>
#include <thread>

namespace cddb {
class StopSignal;
}

// DiscLookupClient speaking CDDBP on a socket of its own (libcddb computes the disc id). Each check
// and query runs on a thread that the client owns: Abort, Release and the destructor stop it and
// wait for it.
class CddbLookupClient : public DiscLookupClient
{
    Q_OBJECT
public:
    explicit CddbLookupClient(QObject *parent = nullptr);
    ~CddbLookupClient() override;

    bool IsConnected() override;
    void CheckConnection() override;
    void StartQuery() override;
    void Abort() override;
    void Release() override;

    struct Query; // shared with the query's thread

private:
    // Drops what runs and starts work on the client's thread; when no thread can be had, the
    // event of noThread is reported instead.
    void Start(std::function<void(Query &, const cddb::StopSignal &)> work,
               std::function<void(CddbLookupClient &, Query &)> noThread);

    std::shared_ptr<Query> m_query;
    std::shared_ptr<cddb::StopSignal> m_stop;
    std::thread m_thread;
};
