#include "engines/cddb/CddbLookupClient.h"

#include "engines/cddb/CddbNet.h"
#include "engines/cddb/CddbQuery.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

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

// How long the connection check waits for the server to take the connection.
constexpr std::chrono::seconds ConnectionWait{2};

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

CddbLookupClient::CddbLookupClient(QObject *parent) : DiscLookupClient(parent)
{
}

CddbLookupClient::~CddbLookupClient()
{
    Abort();
}

bool CddbLookupClient::IsConnected()
{
    return cddb::CanConnect(ServerHost(), ServerPort(), cddb::Clock::now() + ConnectionWait);
}

void CddbLookupClient::CheckConnection()
{
    // read here: the server may come from the environment
    const QString host = ServerHost();
    const qint32 port = ServerPort();
    Start(
        [host, port](Query &query, const cddb::StopSignal &stop) {
            const bool connected = cddb::CanConnect(host, port, cddb::Clock::now() + ConnectionWait, &stop);
            if (!stop.Stopped())
                query.Post(
                    [connected](CddbLookupClient &client, Query &) { emit client.ConnectionChecked(connected); });
        },
        // the question itself failed: the lookup goes on as if connected
        [](CddbLookupClient &client, Query &) { emit client.ConnectionChecked(true); });
}

void CddbLookupClient::StartQuery()
{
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
    cddb::QueryResult failed;
    failed.errorCode = ErrorConnection;
    failed.errorText = QStringLiteral("The CD database cannot be asked: the system has no thread to spare. ");
    Start(
        [work](Query &query, const cddb::StopSignal &stop) {
            const cddb::QueryResult result = work->Run(
                [&query](const QString &text) {
                    query.Post([text](CddbLookupClient &client, Query &) { emit client.State(text); });
                },
                stop);
            if (!stop.Stopped())
                query.Post([result](CddbLookupClient &client, Query &q) { Report(client, q, result); });
        },
        [failed](CddbLookupClient &client, Query &q) { Report(client, q, failed); });
}

void CddbLookupClient::Start(std::function<void(Query &, const cddb::StopSignal &)> work,
                             std::function<void(CddbLookupClient &, Query &)> noThread)
{
    Abort();
    auto query = std::make_shared<Query>();
    query->client = this;
    m_query = query;
    auto stop = std::make_shared<cddb::StopSignal>();
    m_stop = stop;
    try {
        m_thread = std::thread([query, stop, work = std::move(work)] { work(*query, *stop); });
    } catch (const std::system_error &) {
        query->Post(std::move(noThread));
    }
}

void CddbLookupClient::Abort()
{
    if (m_query) {
        m_query->Drop();
        m_query.reset();
    }
    if (m_stop)
        m_stop->Stop();
    // The thread sees the stop at its next wait; only reading the disc's table of contents cannot
    // be cut short.
    if (m_thread.joinable())
        m_thread.join();
    m_stop.reset();
}

void CddbLookupClient::Release()
{
    Abort();
}
