#pragma once
#include "engines/DiscLookupClient.h"

#include <memory>

// DiscLookupClient over libcddb. Each query runs on a thread of its own that is never waited
// for: a dropped query finishes there unseen.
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
};
