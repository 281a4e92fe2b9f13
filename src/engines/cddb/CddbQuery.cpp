#include "engines/cddb/CddbQuery.h"

#include "engines/DiscLookupClient.h"
#include "engines/DriveTable.h"
#include "engines/cddb/CddbNet.h"
#include "engines/cdio/CdDisc.h"

#include <cddb/cddb.h>

#include <QStringDecoder>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace cddb {

namespace {

// Frames before the first track that every disc has and the database counts in.
constexpr qint32 LeadInFrames = 150;
// A disc has at most 99 tracks; a record naming a track beyond cannot be read.
constexpr int MaxTracks = 99;
// How long we wait for the server's goodbye once the record is in.
constexpr std::chrono::milliseconds QuitWait{500};

// libcddb only computes the disc id here; whatever it would log is of no use to the user.
void SilentLog(cddb_log_level_t, const char *)
{
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        libcddb_init();
        cddb_log_set_handler(SilentLog);
    });
}

QString Text(const QByteArray &bytes, Charset charset)
{
    return CleanText(bytes, DiscLookupClient::MaxTextLength, charset);
}

// A word of the greeting: it must not split the command line.
QByteArray GreetingWord(const QString &text, const char *fallback)
{
    QByteArray word;
    for (const char c : text.toUtf8())
        if (uchar(c) > ' ' && c != 0x7f)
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

QueryResult Unreadable(const QString &why)
{
    return Failure(DiscLookupClient::ErrorServer,
                   QStringLiteral("The answer of the CD database cannot be read (%1).").arg(why));
}

std::optional<DiscIdentity> IdentityOf(const cdio::DiscInfo &info)
{
    DiscIdentity identity;
    for (const cdio::TrackInfo &t : info.tracks)
        identity.offsets.append(t.firstSector + LeadInFrames);
    const cdio::TrackInfo &last = info.tracks.constLast();
    identity.seconds = (last.firstSector + last.sectors + LeadInFrames) / cdio::SectorsPerSecond;

    InitLibrary();
    std::unique_ptr<cddb_disc_t, void (*)(cddb_disc_t *)> disc(cddb_disc_new(), cddb_disc_destroy);
    if (!disc)
        return std::nullopt;
    for (qint32 offset : std::as_const(identity.offsets)) {
        cddb_track_t *track = cddb_track_new();
        if (!track)
            return std::nullopt;
        cddb_track_set_frame_offset(track, offset);
        cddb_disc_add_track(disc.get(), track);
    }
    cddb_disc_set_length(disc.get(), unsigned(identity.seconds));
    if (!cddb_disc_calc_discid(disc.get()))
        return std::nullopt;
    identity.id = cddb_disc_get_discid(disc.get());
    return identity;
}

// "Artist / Title" as the record format writes it; without the separator both are the whole.
std::pair<QByteArray, QByteArray> SplitTitle(const QByteArray &title)
{
    const qsizetype slash = title.indexOf(" / ");
    if (slash < 0)
        return {title, title};
    return {title.left(slash), title.mid(slash + 3)};
}

// One line of a match list, or of the "200" answer: "rock 0a000f03 Artist / Album".
struct Match {
    QByteArray category;
    QByteArray discId;
    QByteArray title;

    // "rock 0a000f03 Artist / Album", for the state text
    QString Name(Charset charset) const
    {
        const auto [artistBytes, titleBytes] = SplitTitle(title);
        const QString artist = Text(artistBytes, charset), album = Text(titleBytes, charset);
        QString name = QString::fromLatin1(category) + QLatin1Char(' ') + QString::fromLatin1(discId);
        if (!artist.isEmpty() && artist != album)
            name += QLatin1Char(' ') + artist + QStringLiteral(" /");
        if (!album.isEmpty())
            name += QLatin1Char(' ') + album;
        return name;
    }
};

// The category and the disc id go back to the server in "cddb read": only plain words pass.
std::optional<Match> ParseMatch(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() < 2)
        return std::nullopt;
    Match match{words.at(0), words.at(1), line.mid(words.at(0).size() + words.at(1).size() + 2)};
    if (match.category.isEmpty() || match.category.size() > 32 || match.discId.size() != 8)
        return std::nullopt;
    for (const char c : match.category)
        if (!std::isalnum(uchar(c)) && c != '_' && c != '-')
            return std::nullopt;
    for (const char c : match.discId)
        if (!std::isxdigit(uchar(c)))
            return std::nullopt;
    return match;
}

// What an xmcd record says of the disc, still as the server's bytes. A field may stand on several
// lines, which make one.
struct Record {
    QByteArray discTitle;
    QList<QByteArray> trackTitles = QList<QByteArray>(MaxTracks);
};

// Comments, blank lines and fields of no use to us are passed over; the record needs none of its
// comment lines. False for a line that is no field and a title of a track no disc can have.
bool ParseRecord(const QList<QByteArray> &lines, Record *record, QString *why)
{
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            *why = QStringLiteral("a line of the record is no field");
            return false;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1);
        if (key == "DTITLE") {
            record->discTitle += value;
        } else if (key.startsWith("TTITLE")) {
            const QByteArray number = key.mid(6);
            bool ok = number.size() >= 1 && number.size() <= 2;
            for (const char c : number)
                ok = ok && std::isdigit(uchar(c));
            // TTITLE0 to TTITLE98: "TTITLE99" would be a 100th track
            if (!ok || number.toInt() >= MaxTracks) {
                *why = QStringLiteral("the record names a track no disc has");
                return false;
            }
            record->trackTitles[number.toInt()] += value;
        }
    }
    return true;
}

// A reply of the server: its code, the rest of its first line and, for the codes that announce
// them, the lines up to the one holding only ".".
struct Reply {
    int code = 0;
    QByteArray text;
    QList<QByteArray> lines;

    // "530 Server error, server timeout."
    QString Line(Charset charset) const { return Text(QByteArray::number(code) + ' ' + text, charset); }
};

// One CDDBP session over one connection: each failure becomes the error the user is shown.
class Session
{
public:
    Session(LineConnection &connection, const QString &host, qint32 port)
        : m_connection(connection), m_host(host), m_server(host + QLatin1Char(':') + QString::number(port))
    {
    }

    bool Open(qint32 port)
    {
        const NetStatus status = m_connection.Open(m_host, port);
        return status == NetStatus::Ok || Fail(status);
    }

    // Sends command (none for the greeting) and reads the reply. False when the reply did not come
    // whole or had no code; Error() then says why.
    bool Ask(const QByteArray &command, Reply *reply)
    {
        if (!command.isEmpty()) {
            const NetStatus sent = m_connection.SendLine(command);
            if (sent != NetStatus::Ok)
                return Fail(sent);
        }
        qint64 budget = MaxAnswerBytes;
        QByteArray line;
        NetStatus status = m_connection.ReadLine(&line, &budget);
        if (status != NetStatus::Ok)
            return Fail(status);
        bool ok = line.size() >= 3 && (line.size() == 3 || line.at(3) == ' ');
        for (int i = 0; ok && i < 3; ++i)
            ok = std::isdigit(uchar(line.at(i)));
        if (!ok) {
            m_connection.Close();
            m_error = Unreadable(QStringLiteral("an answer without a reply code"));
            return false;
        }
        reply->code = line.left(3).toInt();
        reply->text = line.mid(4);
        reply->lines.clear();
        // 210 and 211 announce lines up to "."
        if (reply->code / 10 != 21)
            return true;
        for (;;) {
            status = m_connection.ReadLine(&line, &budget);
            if (status != NetStatus::Ok)
                return Fail(status);
            if (line == ".")
                return true;
            reply->lines.append(line);
        }
    }

    // The error of a reply that is not one of those the step expects.
    QueryResult Unexpected(const Reply &reply) const
    {
        if (reply.code >= 400 && reply.code < 600)
            return Failure(DiscLookupClient::ErrorServer,
                           QStringLiteral("The CD database refused the request: %1").arg(reply.Line(m_charset)));
        return Unreadable(QStringLiteral("an unexpected reply: %1").arg(reply.Line(m_charset)));
    }

    // The character set of the server's texts: Latin-1 up to protocol level 5, UTF-8 from level 6.
    // A session starts at level 1.
    Charset TextCharset() const { return m_charset; }
    void SetCharset(Charset charset) { m_charset = charset; }

    // Ends the session with result: says goodbye when the connection is still in order, waiting
    // a moment at most for the server's answer, and hangs up.
    QueryResult Finish(const QueryResult &result)
    {
        m_connection.LimitDeadline(Clock::now() + QuitWait);
        Reply bye;
        if (m_connection.SendLine("quit") == NetStatus::Ok)
            Ask(QByteArray(), &bye);
        m_connection.Close();
        return result;
    }

    // Why the last step failed; the connection is closed by then.
    QueryResult Error() const { return m_error; }

private:
    bool Fail(NetStatus status)
    {
        m_error = NetError(status);
        m_connection.Close();
        return false;
    }

    QueryResult NetError(NetStatus status) const
    {
        const auto lost = [](const QString &text) { return Failure(DiscLookupClient::ErrorConnection, text); };
        const QString why = m_connection.Why();
        switch (status) {
        case NetStatus::Ok:
        case NetStatus::Stopped: return {};
        case NetStatus::TimedOut:
            return lost(QStringLiteral("The CD database at %1 did not answer in time.").arg(m_server));
        case NetStatus::NotFound: return lost(QStringLiteral("The CD database server %1 cannot be found.").arg(m_host));
        case NetStatus::Unreachable:
            return lost(QStringLiteral("The CD database at %1 cannot be reached").arg(m_server)
                        + (why.isEmpty() ? QString() : QStringLiteral(": ") + why) + QLatin1Char('.'));
        case NetStatus::Closed:
            return lost(QStringLiteral("The CD database at %1 closed the connection.").arg(m_server));
        case NetStatus::Failed:
            return lost(QStringLiteral("The connection to the CD database at %1 failed: %2.").arg(m_server, why));
        case NetStatus::TooLarge: break;
        }
        return Failure(
            DiscLookupClient::ErrorServer,
            QStringLiteral("The answer of the CD database is larger than %1 KB.").arg(MaxAnswerBytes / 1024));
    }

    LineConnection &m_connection;
    QString m_host;
    QString m_server;
    QueryResult m_error;
    Charset m_charset = Charset::Latin1;
};

QString TrackName(qint32 number)
{
    return QStringLiteral("Track%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

QString CleanText(const QByteArray &bytes, qint32 maxLength, Charset charset)
{
    QString raw;
    bool decoded = false;
    if (charset == Charset::Utf8) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        raw = utf8.decode(bytes);
        decoded = !utf8.hasError();
    }
    // Latin-1 is what the levels below 6 send, and what a text that is no UTF-8 most likely is.
    if (!decoded)
        raw = QString::fromLatin1(bytes);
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

Query::Query(const QueryRequest &request) : m_request(request)
{
    const QString letter = request.drive.left(2).toUpper();
    const DriveTable table = DriveTable::Load();
    for (const DriveTable::Drive &d : table.Readers())
        if (d.letter == letter)
            m_drive = d;
}

QueryResult Query::Run(const std::function<void(const QString &)> &state, const StopSignal &stop)
{
    const QueryRequest &request = m_request;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(qMax(1, request.timeout));

    // The disc.
    const QString drive = request.drive.left(2).toUpper();
    if (!m_drive)
        return Failure(DiscLookupClient::ErrorNoMatch, QStringLiteral("There is no CD drive %1.").arg(drive));
    const cdio::DiscInfo info = cdio::ReadDisc(*m_drive);
    if (info.state != cdio::DiscInfo::State::Disc || info.tracks.isEmpty())
        return Failure(DiscLookupClient::ErrorNoMatch,
                       info.error.isEmpty() ? QStringLiteral("There is no disc in the drive %1.").arg(drive)
                                            : info.error);
    const std::optional<DiscIdentity> disc = IdentityOf(info);
    if (!disc)
        return Failure(DiscLookupClient::ErrorServer, QStringLiteral("Out of memory."));
    if (stop.Stopped())
        return {};

    // The server.
    state(
        QStringLiteral(" Asking %1 about the disc %2...").arg(request.serverHost, QString::fromLatin1(disc->IdText())));
    LineConnection connection(deadline, &stop);
    return Converse(connection, request, *disc, state);
}

QueryResult Converse(LineConnection &connection, const QueryRequest &request, const DiscIdentity &disc,
                     const std::function<void(const QString &)> &state)
{
    Session session(connection, request.serverHost, request.serverPort);
    Reply reply;
    if ((!connection.IsOpen() && !session.Open(request.serverPort)) || !session.Ask(QByteArray(), &reply))
        return session.Error();
    if (reply.code != 200 && reply.code != 201)
        return session.Finish(session.Unexpected(reply));
    const QByteArray hello = "cddb hello " + GreetingWord(request.helloUser, "anonymous") + ' '
        + GreetingWord(request.helloHost, "localhost") + ' ' + GreetingWord(request.helloClient, "unknown") + ' '
        + GreetingWord(request.helloVersion, "0");
    if (!session.Ask(hello, &reply))
        return session.Error();
    if (reply.code != 200 && reply.code != 402) // 402: greeted already
        return session.Finish(session.Unexpected(reply));
    // Level 6 answers in UTF-8. A server that cannot (501) is still asked, at the level it speaks,
    // which answers in Latin-1; 502 says the session is at level 6 already.
    if (!session.Ask("proto 6", &reply))
        return session.Error();
    if (reply.code / 100 != 2 && reply.code != 501 && reply.code != 502)
        return session.Finish(session.Unexpected(reply));
    if (reply.code != 501)
        session.SetCharset(Charset::Utf8);
    const Charset charset = session.TextCharset();

    // Which discs match.
    QByteArray query = "cddb query " + disc.IdText() + ' ' + QByteArray::number(disc.offsets.size());
    for (qint32 offset : disc.offsets)
        query += ' ' + QByteArray::number(offset);
    query += ' ' + QByteArray::number(disc.seconds);
    if (!session.Ask(query, &reply))
        return session.Error();
    if (reply.code == 202)
        return session.Finish(NoEntry());
    if (reply.code != 200 && reply.code != 210 && reply.code != 211)
        return session.Finish(session.Unexpected(reply));
    const QList<QByteArray> matchLines = reply.code == 200 ? QList<QByteArray>{reply.text} : reply.lines;
    if (matchLines.isEmpty())
        return session.Finish(Unreadable(QStringLiteral("the list of matches is empty")));
    const std::optional<Match> match = ParseMatch(matchLines.first());
    if (!match)
        return session.Finish(Unreadable(QStringLiteral("a match without its category and disc id")));
    if (matchLines.size() == 1)
        state(QStringLiteral(" Reading %1...").arg(match->Name(charset)));
    else
        state(QStringLiteral(" %1 matches, reading the first: %2...").arg(matchLines.size()).arg(match->Name(charset)));

    // The first match's record, read whole.
    if (!session.Ask("cddb read " + match->category + ' ' + match->discId, &reply))
        return session.Error();
    if (reply.code == 401)
        return session.Finish(NoEntry());
    if (reply.code != 210)
        return session.Finish(session.Unexpected(reply));
    session.Finish(QueryResult());
    Record record;
    QString why;
    if (!ParseRecord(reply.lines, &record, &why))
        return Unreadable(why);

    QueryResult result;
    auto [artist, album] = SplitTitle(record.discTitle);
    result.artist = Text(artist, charset);
    result.album = Text(album, charset);
    if (result.artist.isEmpty() && result.album.isEmpty()) {
        std::tie(artist, album) = SplitTitle(match->title);
        result.artist = Text(artist, charset);
        result.album = Text(album, charset);
    }
    for (qint32 n = 1; n <= disc.offsets.size(); ++n) {
        const QByteArray title = n <= MaxTracks ? record.trackTitles.at(n - 1) : QByteArray();
        const qsizetype slash = title.indexOf(" / ");
        QueryTrack t;
        t.title = Text(slash < 0 ? title : title.mid(slash + 3), charset);
        if (t.title.isEmpty())
            t.title = TrackName(n);
        t.artist = slash < 0 ? QString() : Text(title.left(slash), charset);
        if (t.artist.isEmpty())
            t.artist = result.artist;
        result.tracks.append(t);
    }
    return result;
}

} // namespace cddb
