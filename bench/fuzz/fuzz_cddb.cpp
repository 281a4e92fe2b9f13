// Any bytes as all that a CD database server says in one lookup: the greeting, the replies to
// "cddb hello" and "proto 6", the list of matches and the record, one after the other. The real
// conversation of the lookup reads them over one end of a socket pair, whose other end this target
// fills and then shuts; what the client sends back is left unread. The first byte picks the number
// of tracks of the disc (1 to 99).
#include "engines/DiscLookupClient.h"
#include "engines/cddb/CddbNet.h"
#include "engines/cddb/CddbQuery.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A text the lookup reports: bounded, trimmed, without control characters.
bool Shown(const QString &text)
{
    if (text.size() > DiscLookupClient::MaxTextLength || text != text.trimmed())
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    cddb::DiscIdentity disc;
    disc.id = 0x0a000f03;
    const int tracks = 1 + data[0] % 99;
    for (int i = 0; i < tracks; ++i)
        disc.offsets.append(150 + 300 * i);
    disc.seconds = (150 + 300 * tracks) / 75;

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    // The server: all it says, then it stops talking. What does not fit into the socket's buffer
    // at once is written by a thread while the client reads.
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    size_t left = size - 1;
    while (left > 0) {
        const ssize_t n = send(ends[1], bytes, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        bytes += n;
        left -= size_t(n);
    }
    std::thread server;
    if (left == 0)
        shutdown(ends[1], SHUT_WR);
    else
        server = std::thread([fd = ends[1], bytes, left]() mutable {
            while (left > 0) {
                const ssize_t n = send(fd, bytes, left, MSG_NOSIGNAL);
                if (n <= 0)
                    break; // the client has hung up
                bytes += n;
                left -= size_t(n);
            }
            shutdown(fd, SHUT_WR);
        });

    cddb::QueryResult result;
    {
        cddb::LineConnection connection(cddb::Clock::now() + std::chrono::seconds(5), nullptr);
        connection.Adopt(ends[0]);
        cddb::QueryRequest request;
        request.serverHost = QStringLiteral("127.0.0.1");
        request.serverPort = 8880;
        request.helloUser = request.helloClient = QStringLiteral("clsCDDB");
        request.helloHost = QStringLiteral("corvane");
        request.helloVersion = QStringLiteral("v0.5");
        result = cddb::Converse(connection, request, disc, [](const QString &text) {
            if (text.size() > 4 * DiscLookupClient::MaxTextLength)
                std::abort();
        });
    }
    if (server.joinable())
        server.join();
    close(ends[1]);

    // $FUZZ_CDDB_PRINT shows what an input gives (to look at a seed or a crash)
    if (qEnvironmentVariableIsSet("FUZZ_CDDB_PRINT")) {
        std::printf("error %d %s\n%s / %s\n", result.errorCode, qPrintable(result.errorText), qPrintable(result.artist),
                    qPrintable(result.album));
        for (const cddb::QueryTrack &t : result.tracks)
            std::printf("  %s / %s\n", qPrintable(t.artist), qPrintable(t.title));
    }
    // What the program is given: an error with its text, or one named track per track of the disc.
    if (result.errorCode != 0) {
        if (result.errorText.trimmed().isEmpty())
            std::abort();
        return 0;
    }
    if (result.tracks.size() != tracks || !Shown(result.artist) || !Shown(result.album))
        std::abort();
    for (const cddb::QueryTrack &t : result.tracks)
        if (t.title.isEmpty() || !Shown(t.title) || !Shown(t.artist))
            std::abort();
    return 0;
}
