#pragma once
#include "engines/DiscLookupClient.h"

#include <memory>
#include <thread>

namespace cddb {
class StopSignal;
}

// DiscLookupClient speaking CDDBP on a socket of its own (libcddb computes the disc id). Each query
// runs on a thread that the client owns: Abort, Release and the destructor stop it and wait for it.
class CddbLookupClient : public DiscLookupClient
{
    Q_OBJECT
public:
    explicit CddbLookupClient(QObject *parent = nullptr);
    ~CddbLookupClient() override;

    bool IsConnected() override;
    void StartQuery() override;
    void Abort() override;
    void Release() override;

    struct Query; // shared with the query's thread

private:
    std::shared_ptr<Query> m_query;
    std::shared_ptr<cddb::StopSignal> m_stop;
    std::thread m_thread;
};
