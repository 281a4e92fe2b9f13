#include "engines/cddb/CddbLookupClient.h"

#include "engines/cddb/CddbNet.h"
#include "engines/cddb/CddbQuery.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

struct CddbLookupClient::Query : std::enable_shared_from_this<CddbLookupClient::Query> {
    std::mutex mutex;
    CddbLookupClient *client = nullptr; // null once the query is dropped
    std::atomic_bool dropped{false};

    void Drop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        client = nullptr;
        dropped = true;
    }

    // Runs what on the client's thread, unless the query is dropped by then.
    void Post(std::function<void(CddbLookupClient &, Query &)> what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!client)
            return;
        CddbLookupClient *target = client;
        QMetaObject::invokeMethod(
            target,
            [self = shared_from_this(), target, what = std::move(what)] {
                if (!self->dropped)
                    what(*target, *self);
            },
            Qt::QueuedConnection);
    }
};

namespace {

// The events of a finished query. A handler may drop the query, or delete the client, so the
// query is asked again before each one.
void Report(CddbLookupClient &client, CddbLookupClient::Query &query, const cddb::QueryResult &result)
{
    if (result.errorCode) {
        emit client.Error(result.errorCode, result.errorText);
        return;
    }
    emit client.Artist(result.artist);
    if (query.dropped)
        return;
    emit client.AlbumName(result.album);
    for (qint32 n = 1; n <= result.tracks.size(); ++n) {
        if (query.dropped)
            return;
        const cddb::QueryTrack &track = result.tracks.at(n - 1);
        emit client.TrackInfo(track.artist, n, track.title);
    }
    if (!query.dropped)
        emit client.Finished();
}

} // namespace

CddbLookupClient::CddbLookupClient(QObject *parent)
    : DiscLookupClient(parent)
{
}

CddbLookupClient::~CddbLookupClient()
{
    Abort();
}

bool CddbLookupClient::IsConnected()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The name lookup has no time limit of its own: the check runs on a thread that is not waited
    // for past the deadline.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> connected = answer->get_future();
    std::thread([answer, host = ServerHost(), port = ServerPort(), deadline] {
        answer->set_value(cddb::CanConnect(host, port, deadline));
    }).detach();
    return connected.wait_until(deadline + std::chrono::milliseconds(100)) == std::future_status::ready
           && connected.get();
}

void CddbLookupClient::StartQuery()
{
    Abort();
    auto query = std::make_shared<Query>();
    query->client = this;
    m_query = query;

    cddb::QueryRequest request;
    request.drive = m_drive;
    request.serverHost = ServerHost();
    request.serverPort = ServerPort();
    request.timeout = m_timeout;
    request.helloUser = m_helloUser;
    request.helloHost = m_helloHost;
    request.helloClient = m_helloClient;
    request.helloVersion = m_helloVersion;

    auto work = std::make_shared<cddb::Query>(request);
    std::thread([query, work] {
        const cddb::QueryResult result = work->Run(
            [&query](const QString &text) {
                query->Post([text](CddbLookupClient &client, Query &) { emit client.State(text); });
            },
            [&query] { return bool(query->dropped); });
        query->Post([result](CddbLookupClient &client, Query &q) { Report(client, q, result); });
    }).detach();
}

void CddbLookupClient::Abort()
{
    if (m_query) {
        m_query->Drop();
        m_query.reset();
    }
}

void CddbLookupClient::Release()
{
    Abort();
}
