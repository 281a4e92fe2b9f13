#include "engines/cddb/CddbQuery.h"

#include "engines/DiscLookupClient.h"
#include "engines/DriveTable.h"
#include "engines/cddb/CddbNet.h"
#include "engines/cdio/CdDisc.h"

#include <cddb/cddb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace cddb {

namespace {

// Frames before the first track that every disc has and the database counts in.
constexpr qint32 LeadInFrames = 150;
// A disc has at most 99 tracks; the record is read into that many, so that titles of tracks the
// disc does not have land somewhere harmless.
constexpr int MaxTracks = 99;

// The server's last reply line on this thread, as libcddb logs it.
struct LastReply {
    int code = 0;
    QByteArray text;
};
thread_local LastReply t_lastReply;

// libcddb tells the server's replies only in its debug log; keep them for our error texts and
// print nothing.
void LogHandler(cddb_log_level_t, const char *message)
{
    const int savedErrno = errno;
    static constexpr char Prefix[] = "...code = ";
    if (message && std::strncmp(message, Prefix, sizeof(Prefix) - 1) == 0) {
        int code = 0;
        if (std::sscanf(message + sizeof(Prefix) - 1, "%d", &code) == 1) {
            t_lastReply.code = code;
            const char *open = std::strchr(message, '(');
            QByteArray text = open ? QByteArray(open + 1) : QByteArray();
            if (text.endsWith(')'))
                text.chop(1);
            t_lastReply.text = text;
        }
    }
    errno = savedErrno;
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        libcddb_init();
        cddb_log_set_handler(LogHandler);
    });
}

struct DiscDeleter {
    void operator()(cddb_disc_t *d) const { cddb_disc_destroy(d); }
};
using Disc = std::unique_ptr<cddb_disc_t, DiscDeleter>;

QString Text(const char *bytes) { return CleanText(bytes ? QByteArray(bytes) : QByteArray(), DiscLookupClient::MaxTextLength); }

// A word of the greeting: it must not split the command line.
QByteArray GreetingWord(const QString &text, const char *fallback, bool noAt = false)
{
    QByteArray word;
    for (const char c : text.toUtf8())
        if (uchar(c) > ' ' && c != 0x7f && !(noAt && c == '@'))
            word += c;
    return word.isEmpty() ? QByteArray(fallback) : word;
}

QueryResult Failure(qint32 code, const QString &text)
{
    QueryResult result;
    result.errorCode = code;
    result.errorText = text + QLatin1Char(' ');
    return result;
}

QueryResult NoEntry()
{
    return Failure(DiscLookupClient::ErrorNoMatch, QStringLiteral("The CD database has no entry for this disc."));
}

// What went wrong in a libcddb call that failed; systemError is errno right after it.
QueryResult Classify(cddb_conn_t *conn, int systemError, const QString &server)
{
    const cddb_error_t error = cddb_errno(conn);
    if (error == CDDB_ERR_DISC_NOT_FOUND)
        return NoEntry();
    if (systemError == ETIMEDOUT)
        return Failure(DiscLookupClient::ErrorConnection,
                       QStringLiteral("The CD database at %1 did not answer in time.").arg(server));
    if (error == CDDB_ERR_CONNECT || error == CDDB_ERR_UNKNOWN_HOST_NAME) {
        const QString why = systemError ? QString::fromLocal8Bit(std::strerror(systemError)) : QString();
        return Failure(DiscLookupClient::ErrorConnection,
                       QStringLiteral("The CD database at %1 cannot be reached").arg(server)
                           + (why.isEmpty() ? QString() : QStringLiteral(": ") + why) + QLatin1Char('.'));
    }
    if (t_lastReply.code >= 400) {
        const QString reply = CleanText(QByteArray::number(t_lastReply.code) + ' ' + t_lastReply.text,
                                        DiscLookupClient::MaxTextLength);
        return Failure(DiscLookupClient::ErrorServer, QStringLiteral("The CD database refused the request: %1").arg(reply));
    }
    // A read that came back empty: the server hung up.
    if (error == CDDB_ERR_OK || error == CDDB_ERR_UNEXPECTED_EOF || error == CDDB_ERR_NOT_CONNECTED)
        return Failure(DiscLookupClient::ErrorConnection,
                       QStringLiteral("The CD database at %1 closed the connection.").arg(server));
    return Failure(DiscLookupClient::ErrorServer, QStringLiteral("The answer of the CD database cannot be read (%1).")
                                                      .arg(QString::fromLatin1(cddb_error_str(error))));
}

// The disc as the database knows it: track offsets in frames from the start of the lead-in and
// the length in whole seconds up to the lead-out.
Disc DiscOf(const cdio::DiscInfo &info)
{
    Disc disc(cddb_disc_new());
    if (!disc)
        return disc;
    for (const cdio::TrackInfo &t : info.tracks) {
        cddb_track_t *track = cddb_track_new();
        if (!track)
            return Disc();
        cddb_track_set_frame_offset(track, t.firstSector + LeadInFrames);
        cddb_disc_add_track(disc.get(), track);
    }
    const cdio::TrackInfo &last = info.tracks.constLast();
    cddb_disc_set_length(disc.get(), unsigned((last.firstSector + last.sectors + LeadInFrames) / cdio::SectorsPerSecond));
    cddb_disc_calc_discid(disc.get());
    return disc;
}

// "rock 0a000f03 Artist / Album"
QString MatchName(cddb_disc_t *disc)
{
    const QString artist = Text(cddb_disc_get_artist(disc));
    const QString title = Text(cddb_disc_get_title(disc));
    QString name = Text(cddb_disc_get_category_str(disc)) + QLatin1Char(' ')
                   + QStringLiteral("%1").arg(cddb_disc_get_discid(disc), 8, 16, QLatin1Char('0'));
    if (!artist.isEmpty() && artist != title)
        name += QLatin1Char(' ') + artist + QStringLiteral(" /");
    if (!title.isEmpty())
        name += QLatin1Char(' ') + title;
    return name;
}

QString TrackName(qint32 number) { return QStringLiteral("Track%1").arg(number, 2, 10, QLatin1Char('0')); }

} // namespace

QString CleanText(const QByteArray &bytes, qint32 maxLength)
{
    const QString raw = QString::fromUtf8(bytes);
    QString out;
    out.reserve(qMin<qsizetype>(raw.size(), qsizetype(maxLength) + 8));
    for (qsizetype i = 0; i < raw.size() && out.size() <= maxLength; ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw.at(i + 1);
            if (next == QLatin1Char('n') || next == QLatin1Char('t') || next == QLatin1Char('\\')) {
                if (next == QLatin1Char('\\'))
                    out += QLatin1Char('\\');
                else if (!out.isEmpty())
                    out += QLatin1Char(' ');
                ++i;
                continue;
            }
        }
        if (c.category() == QChar::Other_Control || (out.isEmpty() && c.isSpace()))
            continue;
        out += c;
    }
    out = out.trimmed();
    if (out.size() > maxLength) {
        out.truncate(maxLength);
        if (out.back().isHighSurrogate())
            out.chop(1);
        out = out.trimmed();
    }
    return out;
}

Query::Query(const QueryRequest &request)
    : m_request(request)
{
    const QString letter = request.drive.left(2).toUpper();
    const DriveTable table = DriveTable::Load();
    for (const DriveTable::Drive &d : table.Readers())
        if (d.letter == letter)
            m_drive = d;
    // libcddb cannot do without a home folder.
    if (qEnvironmentVariableIsEmpty("HOME"))
        return;
    InitLibrary();
    m_conn = cddb_new();
    if (!m_conn)
        return;
    cddb_set_server_port(m_conn, request.serverPort);
    cddb_set_timeout(m_conn, unsigned(qMax(1, request.timeout)));
    cddb_http_disable(m_conn);
    cddb_cache_disable(m_conn);
    const QByteArray email = GreetingWord(request.helloUser, "anonymous", true) + '@'
                             + GreetingWord(request.helloHost, "localhost");
    cddb_set_email_address(m_conn, email.constData());
    cddb_set_client(m_conn, GreetingWord(request.helloClient, "unknown").constData(),
                    GreetingWord(request.helloVersion, "0").constData());
}

Query::~Query()
{
    if (m_conn)
        cddb_destroy(m_conn);
}

QueryResult Query::Run(const std::function<void(const QString &)> &state, const std::function<bool()> &dropped)
{
    const QueryRequest &request = m_request;
    cddb_conn_t *conn = m_conn;

    // The disc.
    const QString drive = request.drive.left(2).toUpper();
    if (!m_drive)
        return Failure(DiscLookupClient::ErrorNoMatch, QStringLiteral("There is no CD drive %1.").arg(drive));
    const cdio::DiscInfo info = cdio::ReadDisc(*m_drive);
    if (info.state != cdio::DiscInfo::State::Disc || info.tracks.isEmpty())
        return Failure(DiscLookupClient::ErrorNoMatch,
                       info.error.isEmpty() ? QStringLiteral("There is no disc in the drive %1.").arg(drive) : info.error);
    if (!conn)
        return Failure(DiscLookupClient::ErrorServer,
                       QStringLiteral("The CD database cannot be asked: there is no home folder ($HOME)."));
    Disc disc = DiscOf(info);
    if (!disc)
        return Failure(DiscLookupClient::ErrorServer, QStringLiteral("Out of memory."));
    const QString discId = QStringLiteral("%1").arg(cddb_disc_get_discid(disc.get()), 8, 16, QLatin1Char('0'));

    // The server.
    const QString server = request.serverHost + QLatin1Char(':') + QString::number(request.serverPort);
    if (dropped())
        return {};
    const QString address = ResolveIPv4(request.serverHost);
    if (address.isEmpty())
        return Failure(DiscLookupClient::ErrorConnection,
                       QStringLiteral("The CD database server %1 cannot be found.").arg(request.serverHost));
    cddb_set_server_name(conn, address.toLatin1().constData());

    // Which discs match.
    state(QStringLiteral(" Asking %1 about the disc %2...").arg(request.serverHost, discId));
    t_lastReply = LastReply();
    errno = 0;
    const int matches = cddb_query(conn, disc.get());
    const int queryErrno = errno;
    if (matches < 0)
        return Classify(conn, queryErrno, server);
    if (matches == 0)
        return NoEntry();
    if (matches == 1)
        state(QStringLiteral(" Reading %1...").arg(MatchName(disc.get())));
    else
        state(QStringLiteral(" %1 matches, reading the first: %2...").arg(matches).arg(MatchName(disc.get())));
    if (dropped())
        return {};

    // The first match's record, read into a disc of the most tracks a disc can have.
    Disc record(cddb_disc_new());
    if (!record)
        return Failure(DiscLookupClient::ErrorServer, QStringLiteral("Out of memory."));
    cddb_disc_set_category(record.get(), cddb_disc_get_category(disc.get()));
    cddb_disc_set_discid(record.get(), cddb_disc_get_discid(disc.get()));
    for (int i = 0; i < MaxTracks; ++i) {
        cddb_track_t *track = cddb_track_new();
        if (!track)
            return Failure(DiscLookupClient::ErrorServer, QStringLiteral("Out of memory."));
        cddb_disc_add_track(record.get(), track);
    }
    t_lastReply = LastReply();
    errno = 0;
    const bool read = cddb_read(conn, record.get());
    const int readErrno = errno;
    if (!read)
        return Classify(conn, readErrno, server);
    // libcddb takes a record cut short by a silent server for a whole one.
    if (readErrno == ETIMEDOUT)
        return Classify(conn, readErrno, server);

    QueryResult result;
    result.artist = Text(cddb_disc_get_artist(record.get()));
    result.album = Text(cddb_disc_get_title(record.get()));
    if (result.artist.isEmpty() && result.album.isEmpty()) {
        result.artist = Text(cddb_disc_get_artist(disc.get()));
        result.album = Text(cddb_disc_get_title(disc.get()));
    }
    for (qint32 n = 1; n <= info.tracks.size(); ++n) {
        cddb_track_t *track = cddb_disc_get_track(record.get(), n - 1);
        QueryTrack t;
        t.title = track ? Text(cddb_track_get_title(track)) : QString();
        if (t.title.isEmpty())
            t.title = TrackName(n);
        t.artist = track ? Text(cddb_track_get_artist(track)) : QString();
        if (t.artist.isEmpty())
            t.artist = result.artist;
        result.tracks.append(t);
    }
    return result;
}

} // namespace cddb
