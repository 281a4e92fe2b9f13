/*
 * Runs a disc lookup client against a local CDDB server fixture and a CD image listed as a drive,
 * and checks the commands it sends, the events it emits and how each run ends. The fixture builds
 * a three-track image, points the drive list and server address environment variables at the image
 * and the fixture server, and configures the client as the lookup window does. Events records
 * every signal through a context object whose lifetime ends the connections. Lookup starts a query
 * and waits until Finished or an Error comes last. Drop checks that aborting, releasing or
 * deleting a client stops its thread within a second. The last two tests call the text cleaner
 * directly.
 */
#include "engines/DiscLookupClient.h"
#include "engines/DriveTable.h"
#include "engines/Engines.h"
#include "engines/cddb/CddbQuery.h"
#include "support/CddbServerFixture.h"
#include "support/CdImageFixture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "support/Threads.h"
#include "support/ThreadSanitizer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using fixtures::CddbServer;
using fixtures::CdTrack;

namespace {

// Tracks of 4, 5 and 6 seconds: offsets 150, 450 and 825, 17 seconds to the lead-out.
const QByteArray DiscId = "0a000f03";
// At 75 frames a second these offsets start the tracks at 2, 6 and 11 seconds. The CDDB id sums
// their digits, 2 + 6 + 1 + 1 = 10 = 0x0a, takes 17 − 2 = 15 = 0x000f as the playing length and 3
// as the track count, which gives DiscId.
const QList<qint32> Offsets{150, 450, 825};

// Builds the read reply for the one disc the tests use, filed under rock, with its offsets and
// 17-second length; only the disc title and the track titles vary.
QList<QByteArray> ReadReply(const QByteArray &discTitle, const QList<QByteArray> &trackTitles)
{
    return CddbServer::ReadReply("rock", DiscId, CddbServer::Record(DiscId, Offsets, 17, discTitle, trackTitles));
}

// The commands a server received, blanks collapsed: libcddb puts two blanks before the disc
// length of "cddb query", and servers split commands at runs of blanks.
QStringList Texts(const QList<QByteArray> &lines)
{
    QStringList out;
    for (const QByteArray &line : lines)
        out << QString::fromUtf8(line.simplified());
    return out;
}

// Every event of a client but the State texts, in order, as text.
struct Events {
    // Every event in arrival order; a State is recorded only by name here, so expected lists do
    // not depend on its wording.
    QStringList list;
    // The wording of each State, kept apart for the tests that check it.
    QStringList states;
    QObject context; // the connections end with this recorder

    // Connections are made at construction, so events emitted before a recorder exists are not
    // seen; each test builds its recorder before StartQuery.
    explicit Events(DiscLookupClient *client)
    {
        QObject::connect(client, &DiscLookupClient::State, &context, [this](const QString &t) {
            states << t;
            list << QStringLiteral("State");
        });
        QObject::connect(client, &DiscLookupClient::Artist, &context,
                         [this](const QString &a) { list << QStringLiteral("Artist ") + a; });
        QObject::connect(client, &DiscLookupClient::AlbumName, &context,
                         [this](const QString &a) { list << QStringLiteral("Album ") + a; });
        QObject::connect(client, &DiscLookupClient::TrackInfo, &context,
                         [this](const QString &artist, qint32 n, const QString &title) {
                             // A track shows its number, then its artist and title joined by " |
                             // ", so a per-track artist is visible in the expected lists.
                             list << QStringLiteral("Track %1 %2 | %3").arg(n).arg(artist, title);
                         });
        QObject::connect(client, &DiscLookupClient::Finished, &context, [this] { list << QStringLiteral("Finished"); });
        QObject::connect(client, &DiscLookupClient::Error, &context, [this](qint32 code, const QString &text) {
            list << QStringLiteral("Error %1 %2").arg(code).arg(text);
        });
    }
    // A run has ended when its last event is Finished or an Error; an event arriving later is
    // still recorded, which the drop tests detect by comparing the list afterwards.
    bool Ended() const
    {
        return !list.isEmpty()
            && (list.last() == QStringLiteral("Finished") || list.last().startsWith(QStringLiteral("Error")));
    }
    // Spins the event loop so queued signals from the client are delivered; it returns false if no
    // end comes within 15 seconds by default.
    bool WaitForEnd(int ms = 15000)
    {
        return QTest::qWaitFor([this] { return Ended(); }, ms);
    }
    // The events after the State texts, which must all come first.
    QStringList Results() const
    {
        // Only the leading States are stripped, so a State arriving among the results stays in the
        // list and makes the comparison fail.
        QStringList out = list;
        while (!out.isEmpty() && out.first() == QStringLiteral("State"))
            out.removeFirst();
        return out;
    }
};

// Each test gets a fresh server fixture, CD image and client. The server member is declared first,
// so the client is destroyed before it.
class DiscLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = testenv::NewFolder(QStringLiteral("lookup"));
        // Lengths of 300, 375 and 450 are 4, 5 and 6 seconds at 75 frames a second, so the image
        // matches DiscId and Offsets.
        m_cue = fixtures::MakeCdImage(folder, QStringLiteral("disc"),
                                      {CdTrack{true, 300}, CdTrack{true, 375}, CdTrack{true, 450}});
        // The overrides are held for the whole test. The server variable takes precedence over the
        // host and port set below.
        m_drives = std::make_unique<fixtures::ScopedEnv>("CORVANE_DRIVES", m_cue.toLocal8Bit());
        m_serverEnv = std::make_unique<fixtures::ScopedEnv>("CORVANE_CDDB_SERVER", server.Address());
        // The drive letter is found by matching the image path in the loaded table. An empty
        // letter means the image was not listed, and every later step would be meaningless.
        const DriveTable table = DriveTable::Load();
        for (const DriveTable::Drive &d : table.All())
            if (d.path == m_cue)
                m_letter = d.letter;
        ASSERT_FALSE(m_letter.isEmpty());
        client.reset(Engines::NewDiscLookupClient(nullptr));
        // As the lookup window sets it up.
        client->SetDisc(m_letter);
        // The time-out is in seconds; tests lower it to 1 where a time-out is the expected end.
        client->SetTimeout(20);
        client->SetServerHost(QString::fromLatin1(DiscLookupClient::FreeDbHost));
        client->SetServerPort(DiscLookupClient::FreeDbPort);
        // These four values form the hello line, which the server receives as user, greeting host,
        // client name and version.
        client->SetHelloClient(QStringLiteral("clsCDDB"));
        client->SetHelloHost(QString::fromLatin1(DiscLookupClient::GreetingHost));
        client->SetHelloUser(QStringLiteral("clsCDDB"));
        client->SetHelloVersion(QStringLiteral("v0.5"));
    }

    // Runs one query to its end and gives its events.
    QStringList Lookup(Events *events = nullptr)
    {
        // Without a caller's recorder, a local one serves this call only, and its connections end
        // when it goes.
        Events own(client.get());
        Events &e = events ? *events : own;
        client->StartQuery();
        // EXPECT rather than ASSERT, so that on a time-out the partial results are still returned
        // for comparison and all events are printed.
        EXPECT_TRUE(e.WaitForEnd()) << e.list.join(QLatin1Char('\n')).toStdString();
        return e.Results();
    }

    // Drops the running check or query as how says ("Abort", "Release", or "delete", after which a
    // new client stands in): its thread is stopped and gone by the time the call returns, and
    // the process is back to threadsBefore.
    void Drop(const char *how, qsizetype threadsBefore)
    {
        // The drop call itself must return in under a second, so a blocking wait on a stalled
        // connection would show.
        QElapsedTimer clock;
        clock.start();
        if (QByteArray(how) == "Abort")
            client->Abort();
        else if (QByteArray(how) == "Release")
            client->Release();
        else
            client.reset();
        EXPECT_LT(clock.elapsed(), 1000);
        // threadsBefore was taken before the check or query began, so any worker thread it started
        // must already be gone.
        EXPECT_LE(fixtures::ThreadCount(), threadsBefore);
        if (!client) {
            // A replacement client gets only the disc; its other settings keep their defaults for
            // the rest of the test.
            client.reset(Engines::NewDiscLookupClient(nullptr));
            client->SetDisc(m_letter);
        }
    }

    // Answers each command with the reply set for it and logs every command received, across all
    // runs of a test.
    CddbServer server;
    std::unique_ptr<DiscLookupClient> client;
    QString m_cue;
    QString m_letter;
    std::unique_ptr<fixtures::ScopedEnv> m_drives, m_serverEnv;
};

TEST_F(DiscLookup, OneMatchAsksExactlyForTheDiscAndReportsItsRecordInOrder)
{
    // A 200 reply is a single exact match, so the client goes straight to reading rock 0a000f03.
    server.SetReply("cddb query", {"200 rock 0a000f03 Sigur Rós / Ágætis byrjun"});
    server.SetReply(
        "cddb read",
        ReadReply("Sigur Rós / Ágætis byrjun", {"Svefn-g-englar", "Guest Singer / Second Song", "AC/DC Tribute"}));
    Events events(client.get());
    const QStringList results = Lookup(&events);

    // After the hello and a request for level 6, the query carries the disc id, the track count,
    // each offset and the length in seconds; the session ends with quit.
    EXPECT_EQ(Texts(server.Commands()),
              (QStringList{"cddb hello clsCDDB corvane clsCDDB v0.5", "proto 6", "cddb query 0a000f03 3 150 450 825 17",
                           "cddb read rock 0a000f03", "quit"}));
    // The disc title splits at " / " into artist and album. A track title splits only at a slash
    // with blanks around it, so "AC/DC Tribute" keeps the disc artist while "Guest Singer / Second
    // Song" gets its own.
    EXPECT_EQ(results,
              (QStringList{QStringLiteral("Artist Sigur Rós"), QStringLiteral("Album Ágætis byrjun"),
                           QStringLiteral("Track 1 Sigur Rós | Svefn-g-englar"),
                           QStringLiteral("Track 2 Guest Singer | Second Song"),
                           QStringLiteral("Track 3 Sigur Rós | AC/DC Tribute"), QStringLiteral("Finished")}));
    ASSERT_FALSE(events.states.isEmpty());
    for (const QString &state : std::as_const(events.states))
        EXPECT_TRUE(state.startsWith(QLatin1Char(' '))) << state.toStdString();
    // The client's quit must also close the connection.
    EXPECT_TRUE(server.WaitUntilClosed());
}

TEST_F(DiscLookup, OfSeveralMatchesTheFirstIsReadAndTheStateSaysSo)
{
    // 210 and 211 both carry a list ended by "."; the first entry is read even though another
    // follows under a different category.
    for (const QByteArray code : {"210", "211"}) {
        SCOPED_TRACE(code.constData());
        server.SetReply("cddb query",
                        {code + " Found matches, list follows (until terminating `.')",
                         "jazz 0a000f03 First Artist / First Album", "rock 0b000f04 Other / Album", "."});
        server.SetReply("cddb read",
                        CddbServer::ReadReply("jazz", DiscId,
                                              CddbServer::Record(DiscId, Offsets, 17, "First Artist / First Album",
                                                                 {"One", "Two", "Three"})));
        Events events(client.get());
        const QStringList results = Lookup(&events);
        const QStringList commands = Texts(server.Commands());
        // Only the last two commands are compared, because the server's log builds up over both
        // passes.
        EXPECT_EQ(commands.sliced(commands.size() - 2), (QStringList{"cddb read jazz 0a000f03", "quit"}));
        EXPECT_EQ(results.first(), QStringLiteral("Artist First Artist"));
        EXPECT_EQ(results.last(), QStringLiteral("Finished"));
        EXPECT_TRUE(events.states.contains(
            QStringLiteral(" 2 matches, reading the first: jazz 0a000f03 First Artist / First Album...")))
            << events.states.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(DiscLookup, WhatTheServerSaysBecomesOneErrorWithItsCode)
{
    struct Case {
        const char *name;
        QList<QByteArray> query;
        QList<QByteArray> read;
        qint32 code;
        QString text;
    };
    const QList<QByteArray> match{"200 rock 0a000f03 Artist / Album"};
    // Code 2 means there is no entry, from 202 or 401. Code 3 means a refusal or an unreadable
    // answer, and a refusal quotes the server's line.
    const QList<Case> cases{
        {"no match", {"202 No match found."}, {}, 2, QStringLiteral("The CD database has no entry for this disc. ")},
        {"entry gone",
         match,
         {"401 Specified CDDB entry not found."},
         2,
         QStringLiteral("The CD database has no entry for this disc. ")},
        {"query 530",
         {"530 Server error, server timeout."},
         {},
         3,
         QStringLiteral("The CD database refused the request: 530 Server error, server timeout. ")},
        {"query 500",
         {"500 Command syntax error."},
         {},
         3,
         QStringLiteral("The CD database refused the request: 500 Command syntax error. ")},
        {"read 402",
         match,
         {"402 Server error."},
         3,
         QStringLiteral("The CD database refused the request: 402 Server error. ")},
        {"garbage", {"I am not a CDDB server"}, {}, 3, QString()},
        {"empty list", {"211 Found inexact matches", "."}, {}, 3, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply("cddb query", c.query);
        server.SetReply("cddb read", c.read);
        const QStringList results = Lookup();
        // Each failure yields exactly one event after the States, the error itself, with no artist
        // or album before it.
        ASSERT_EQ(results.size(), 1) << results.join(QLatin1Char('\n')).toStdString();
        if (c.text.isEmpty())
            EXPECT_TRUE(results.first().startsWith(QStringLiteral("Error %1 ").arg(c.code)))
                << results.first().toStdString();
        else
            EXPECT_EQ(results.first(), QStringLiteral("Error %1 %2").arg(c.code).arg(c.text));
    }
}

TEST_F(DiscLookup, ASilentServerTimesOut)
{
    client->SetTimeout(1);
    const QStringList timedOut{
        QStringLiteral("Error 1 The CD database at 127.0.0.1:%1 did not answer in time. ").arg(server.Port())};

    // A record that stops after its first title is no record (libcddb takes it for a whole one).
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    // The record is cut just before "TTITLE1=Two": it keeps its header and first title, has no
    // closing ".", and the connection stays open, so only the time-out can end the run.
    QList<QByteArray> record = ReadReply("Artist / Album", {"One", "Two", "Three"});
    record = record.mid(0, record.indexOf("TTITLE1=Two"));
    server.SetReply("cddb read", record);
    EXPECT_EQ(Lookup(), timedOut);

    // A silent server still accepts connections, so IsConnected reports true; the lookup gets no
    // greeting and times out the same way.
    server.SetSilent(true);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(Lookup(), timedOut);
}

TEST_F(DiscLookup, AClosedPortIsNoConnection)
{
    quint16 port = 0;
    {
        // Listening and then closing at once yields a local port that nothing listens on.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    // Set after SetUp and still obeyed, so the address is read when the client uses it, not when
    // it was configured.
    fixtures::ScopedEnv env("CORVANE_CDDB_SERVER", "127.0.0.1:" + QByteArray::number(port));
    EXPECT_FALSE(client->IsConnected());
    const QStringList results = Lookup();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().startsWith(
        QStringLiteral("Error 1 The CD database at 127.0.0.1:%1 cannot be reached").arg(port)))
        << results.first().toStdString();
    // No command reaches the fixture server.
    EXPECT_TRUE(server.Commands().isEmpty());
}

TEST_F(DiscLookup, TheConnectionCheckAnswersOnceByAnEvent)
{
    quint16 closedPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        closedPort = closed.serverPort();
    }
    // busy holds a check waiting without answering; like the closed port, it must give false.
    fixtures::StalledPort busy;
    const QList<std::pair<QByteArray, bool>> cases{
        {server.Address(), true}, {"127.0.0.1:" + QByteArray::number(closedPort), false}, {busy.Address(), false}};
    for (const auto &[address, connected] : cases) {
        SCOPED_TRACE(address.constData());
        fixtures::ScopedEnv env("CORVANE_CDDB_SERVER", address);
        QList<bool> answers;
        QObject context;
        // The context ends with each pass, so a handler from an earlier pass cannot add answers.
        QObject::connect(client.get(), &DiscLookupClient::ConnectionChecked, &context, [&](bool c) { answers << c; });
        client->CheckConnection();
        // the answer never comes inside the call
        EXPECT_TRUE(answers.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000));
        // The short extra wait would catch a second answer to the same check.
        QTest::qWait(20);
        EXPECT_EQ(answers, QList<bool>{connected});
    }
}

TEST_F(DiscLookup, ACheckDroppedWhileTheServerKeepsItWaitingStopsAtOnceAndSaysNothing)
{
    fixtures::StalledPort busy;
    fixtures::ScopedEnv env("CORVANE_CDDB_SERVER", busy.Address());
    for (const char *how : {"Abort", "Release", "delete"}) {
        SCOPED_TRACE(how);
        int answers = 0;
        QObject context;
        QObject::connect(client.get(), &DiscLookupClient::ConnectionChecked, &context, [&] { ++answers; });
        const qsizetype threads = fixtures::ThreadCount();
        client->CheckConnection();
        // The wait lets the check reach the stalled port before it is dropped.
        QTest::qWait(100);
        // the check's 2 seconds are not sat out
        Drop(how, threads);
        QTest::qWait(50);
        // A dropped check emits nothing, not even false.
        EXPECT_EQ(answers, 0);
    }
}

TEST_F(DiscLookup, AServerNamedByItsHostNameIsFound)
{
#ifdef CORVANE_TSAN
    GTEST_SKIP() << "glibc's asynchronous resolver starts its threads where the thread sanitizer cannot see them";
#endif
    // "localhost" may come as ::1 first, where nobody listens: the next address is tried
    fixtures::ScopedEnv env("CORVANE_CDDB_SERVER", "localhost:" + QByteArray::number(server.Port()));
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    server.SetReply("cddb read", ReadReply("Artist / Album", {"One", "Two", "Three"}));
    // The host name is resolved for the connection check too.
    EXPECT_TRUE(client->IsConnected());
    const QStringList results = Lookup();
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(results.last(), QStringLiteral("Finished"));
}

TEST_F(DiscLookup, TheServerConnectionIsTheOneConfiguredOrTheEnvironments)
{
    {
        // With the variable empty, the client reports the server configured in SetUp.
        fixtures::ScopedEnv none("CORVANE_CDDB_SERVER", QByteArray());
        EXPECT_EQ(client->ServerHost(), QStringLiteral("gnudb.gnudb.org"));
        EXPECT_EQ(client->ServerPort(), 8880);
    }
    // A value is used only when it has a host and a port from 1 to 65535. A missing port, port 0,
    // an empty host or port 99999 falls back to the configured server, and the brackets around an
    // IPv6 address are dropped.
    const QList<std::pair<QByteArray, QString>> cases{
        {"127.0.0.1:8000", QStringLiteral("127.0.0.1:8000")},    {"[::1]:9000", QStringLiteral("::1:9000")},
        {"cddb.example:80", QStringLiteral("cddb.example:80")},  {"127.0.0.1", QStringLiteral("gnudb.gnudb.org:8880")},
        {"127.0.0.1:0", QStringLiteral("gnudb.gnudb.org:8880")}, {":8000", QStringLiteral("gnudb.gnudb.org:8880")},
        {"host:99999", QStringLiteral("gnudb.gnudb.org:8880")}};
    for (const auto &[value, expected] : cases) {
        fixtures::ScopedEnv env("CORVANE_CDDB_SERVER", value);
        EXPECT_EQ(client->ServerHost() + QLatin1Char(':') + QString::number(client->ServerPort()), expected)
            << value.constData();
    }
}

TEST_F(DiscLookup, AHostileRecordGivesOneCleanBoundedTrackPerTrackOfTheDisc)
{
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    // Six tracks and a long, multi-line title for a disc of three; no title at all for track 3.
    QList<QByteArray> record =
        CddbServer::Record(DiscId, {150, 450, 825, 1000, 2000, 3000}, 60, "Bad\x01 Artist\x1b[31m / Al\\nbum\x7f",
                           {"First\\tTitle \xc2\x85", "Second \xff Title"});
    // The two extra TTITLE0 lines go right before TTITLE1, so TTITLE0 spans three lines; they are
    // joined before cutting, as the blank after "Title" survives between the parts.
    const qsizetype ttitle1 = record.indexOf("TTITLE1=Second \xff Title");
    record.insert(ttitle1, "TTITLE0=" + QByteArray(300, 'x'));
    record.insert(ttitle1 + 1, "TTITLE0=" + QByteArray(300, 'y'));
    // TTITLE3 and TTITLE5 name tracks 4 and 6, which this disc lacks; they are dropped without an
    // error, unlike the out-of-range numbers of the next test.
    record.insert(record.indexOf("EXTD="), "TTITLE3=Fourth");
    record.insert(record.indexOf("EXTD="), "TTITLE5=Sixth");
    server.SetReply("cddb read", CddbServer::ReadReply("rock", DiscId, record));

    const QStringList results = Lookup();
    const QString first =
        QStringLiteral("First Title ") + QString(300, QLatin1Char('x')) + QString(300, QLatin1Char('y'));
    // Control bytes vanish, and escaped newlines and tabs become blanks. "[31m" stays as plain
    // text and a title that is not UTF-8 is read as Latin-1. The joined title is cut to
    // MaxTextLength, and track 3, having no title, is named Track03. The disc's three tracks set
    // the count, not the record's six offsets.
    EXPECT_EQ(results,
              (QStringList{QStringLiteral("Artist Bad Artist[31m"), QStringLiteral("Album Al bum"),
                           QStringLiteral("Track 1 Bad Artist[31m | ") + first.left(DiscLookupClient::MaxTextLength),
                           QStringLiteral("Track 2 Bad Artist[31m | Second ÿ Title"),
                           QStringLiteral("Track 3 Bad Artist[31m | Track03"), QStringLiteral("Finished")}));
}

TEST_F(DiscLookup, ATitleOfATrackNoDiscCanHaveIsAServerError)
{
    // A disc of 99 tracks, the most a disc can have: TTITLE0 to TTITLE98.
    const QString cue = fixtures::MakeCdImage(testenv::NewFolder(QStringLiteral("full")), QStringLiteral("full"),
                                              QList<CdTrack>(99, CdTrack{true, 4}));
    fixtures::ScopedEnv drives("CORVANE_DRIVES", cue.toLocal8Bit());
    // The reloaded table lists the full image, and its last entry is that image's drive.
    client->SetDisc(DriveTable::Load().All().constLast().letter);
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});

    const QString noTrack =
        QStringLiteral("Error 3 The answer of the CD database cannot be read (the record names a track no disc has). ");
    struct Case {
        QByteArray line;
        QString last; // the last event
    };
    // TTITLE numbers count from 0, so 98 is the 99th track. 99 and above, an empty number,
    // trailing letters or a minus sign all end with error 3 and no names at all.
    const QList<Case> cases{
        {"TTITLE98=Last", QStringLiteral("Finished")},
        {"TTITLE99=" + QByteArray(64, 'Z'), noTrack},
        {"TTITLE150=Far away", noTrack},
        {"TTITLE=No number", noTrack},
        {"TTITLE1x=Not a number", noTrack},
        {"TTITLE-1=Negative", noTrack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.constData());
        // The record still has three offsets, yet the disc's 99 tracks set how many tracks are
        // reported.
        QList<QByteArray> record = CddbServer::Record(DiscId, Offsets, 17, "Artist / Album", {"One", "Two", "Three"});
        record.insert(record.indexOf("EXTD="), c.line);
        server.SetReply("cddb read", CddbServer::ReadReply("rock", DiscId, record));
        const QStringList results = Lookup();
        ASSERT_FALSE(results.isEmpty());
        EXPECT_EQ(results.last(), c.last);
        if (c.last == QStringLiteral("Finished")) {
            // artist, album, 99 tracks, finished
            ASSERT_EQ(results.size(), 102);
            EXPECT_EQ(results.at(2), QStringLiteral("Track 1 Artist | One"));
            EXPECT_EQ(results.at(99), QStringLiteral("Track 98 Artist | Track98"));
            EXPECT_EQ(results.at(100), QStringLiteral("Track 99 Artist | Last"));
        } else {
            EXPECT_EQ(results.size(), 1);
        }
    }
}

TEST_F(DiscLookup, TextsAreReadInTheCharacterSetOfTheProtocolLevelTheServerAgreedTo)
{
    struct Case {
        const char *name;
        int level;           // the highest the server speaks
        QByteArray discName; // as the server sends it, in the query reply and in DTITLE
        QList<QByteArray> titles;
        QString artist, album;
        QStringList tracks;
    };
    const QList<Case> cases{
        // Level 5 and below answer in Latin-1; "\xc3\xa9" is then two letters, though it would
        // also read as UTF-8.
        {"level 5, Latin-1",
         5,
         QStringLiteral("Björk / Début").toLatin1(),
         {QStringLiteral("Jóga").toLatin1(), QStringLiteral("À la fête © 1993").toLatin1(),
          QStringLiteral("Ã©tude").toLatin1()},
         QStringLiteral("Björk"),
         QStringLiteral("Début"),
         {QStringLiteral("Jóga"), QStringLiteral("À la fête © 1993"), QStringLiteral("Ã©tude")}},
        {"level 6, UTF-8",
         6,
         QStringLiteral("Björk / Début").toUtf8(),
         {QStringLiteral("Café 日本 🎵").toUtf8(), QStringLiteral("Jóga / 夜").toUtf8(), "\xc3\xa9tude"},
         QStringLiteral("Björk"),
         QStringLiteral("Début"),
         {QStringLiteral("Björk | Café 日本 🎵"), QStringLiteral("Jóga | 夜"), QStringLiteral("Björk | étude")}},
        // At level 6 a text that is no UTF-8 is still taken as Latin-1, each text on its own.
        {"level 6, a text in Latin-1",
         6,
         QStringLiteral("Björk / ").toUtf8() + QStringLiteral("Début").toLatin1(),
         {"Second \xff Title", QStringLiteral("日本").toUtf8(), QStringLiteral("Café Ñandú").toLatin1()},
         QStringLiteral("Björk"),
         QStringLiteral("Début"),
         {QStringLiteral("Second ÿ Title"), QStringLiteral("日本"), QStringLiteral("Café Ñandú")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The level sets which reply the fixture gives to "proto 6", and so which character set
        // the client assumes.
        server.SetProtocolLevel(c.level);
        server.SetReply("cddb query", {"200 rock 0a000f03 " + c.discName});
        server.SetReply("cddb read", ReadReply(c.discName, c.titles));
        // The command log builds up over the cases, so only this case's commands are checked.
        const qsizetype before = server.Commands().size();
        Events events(client.get());
        const QStringList results = Lookup(&events);
        QStringList expected{QStringLiteral("Artist ") + c.artist, QStringLiteral("Album ") + c.album};
        for (qsizetype i = 0; i < c.tracks.size(); ++i) {
            // A track text that already holds " | " names its own artist; otherwise the disc
            // artist is put in front.
            const QString track = c.tracks.at(i).contains(QStringLiteral(" | "))
                ? c.tracks.at(i)
                : c.artist + QStringLiteral(" | ") + c.tracks.at(i);
            expected << QStringLiteral("Track %1 %2").arg(i + 1).arg(track);
        }
        expected << QStringLiteral("Finished");
        EXPECT_EQ(results, expected);
        // The Reading state decodes the title from the query reply by the same rule as the names.
        EXPECT_TRUE(events.states.contains(QStringLiteral(" Reading rock 0a000f03 %1 / %2...").arg(c.artist, c.album)))
            << events.states.join(QLatin1Char('\n')).toStdString();
        // "proto 6" is asked once; a server that refuses it is not asked for a lower level
        const QStringList commands = Texts(server.Commands().mid(before));
        EXPECT_EQ(commands.filter(QStringLiteral("proto")), QStringList{QStringLiteral("proto 6")});
        EXPECT_TRUE(server.WaitUntilClosed());
    }
}

TEST_F(DiscLookup, ADriveWithoutADiscIsNothingToLookUp)
{
    client->SetDisc(QStringLiteral("Z:"));
    EXPECT_EQ(Lookup(), QStringList{QStringLiteral("Error 2 There is no CD drive Z:. ")});
    // With the image removed the drive is still listed but holds no disc, which gives a different
    // message from an unknown drive.
    QFile::remove(m_cue);
    client->SetDisc(m_letter);
    EXPECT_EQ(Lookup(), QStringList{QStringLiteral("Error 2 There is no disc in the drive %1. ").arg(m_letter)});
    // Neither failure contacts the server.
    EXPECT_TRUE(server.Commands().isEmpty());
}

TEST_F(DiscLookup, ARecordWithoutItsRevisionOrFromAServerThatHangsUpGivesAllItsNamesAtOnce)
{
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    const QList<QByteArray> whole = CddbServer::Record(DiscId, Offsets, 17, "Artist / Album", {"One", "Two", "Three"});
    QList<QByteArray> noRevision = whole;
    // Without the revision lines, the record must still be reported in full as soon as it ends.
    noRevision.removeIf(
        [](const QByteArray &line) { return line.startsWith("# Revision") || line.startsWith("# Submitted via"); });
    QList<QByteArray> cut = CddbServer::ReadReply("rock", DiscId, whole);
    // This cut ends before the last title and has no closing ".", so a hang-up there leaves the
    // record incomplete.
    cut = cut.mid(0, cut.indexOf("TTITLE2=Three"));

    const QStringList names{QStringLiteral("Artist Artist"),          QStringLiteral("Album Album"),
                            QStringLiteral("Track 1 Artist | One"),   QStringLiteral("Track 2 Artist | Two"),
                            QStringLiteral("Track 3 Artist | Three"), QStringLiteral("Finished")};
    struct Case {
        const char *name;
        QList<QByteArray> read;
        bool hangUp;
        QStringList results;
    };
    // the sessions kept open come first: a hang-up, once set, stays
    const QList<Case> cases{
        {"no revision, session kept open", CddbServer::ReadReply("rock", DiscId, noRevision), false, names},
        {"no revision, hung up after the record", CddbServer::ReadReply("rock", DiscId, noRevision), true, names},
        {"whole record, hung up after it", CddbServer::ReadReply("rock", DiscId, whole), true, names},
        {"hung up inside the record",
         cut,
         true,
         {QStringLiteral("Error 1 The CD database at 127.0.0.1:%1 closed the connection. ").arg(server.Port())}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply("cddb read", c.read);
        if (c.hangUp)
            server.SetHangUpAfter("cddb read");
        // far sooner than the lookup's 20 seconds
        Events events(client.get());
        client->StartQuery();
        ASSERT_TRUE(events.WaitForEnd(5000)) << events.list.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(events.Results(), c.results);
        EXPECT_TRUE(server.WaitUntilClosed());
    }
}

TEST_F(DiscLookup, ARecordTooLargeOrWithoutEndEndsTheLookupWithAnError)
{
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    const QList<QByteArray> head{"210 rock 0a000f03 CD database entry follows (until terminating `.')", "# xmcd",
                                 "DTITLE=Artist / Album"};
    QList<QByteArray> huge = ReadReply("Artist / Album", {"One", "Two", "Three"});
    // 1400 lines of about 208 bytes add roughly 291,000 bytes, beyond the 256 KB limit.
    for (int i = 0; i < 1400; ++i)
        huge.insert(huge.indexOf("TTITLE1=Two"), "TTITLE0=" + QByteArray(200, 'A'));
    const QString tooLarge = QStringLiteral("Error 3 The answer of the CD database is larger than 256 KB. ");
    const QString timedOut =
        QStringLiteral("Error 1 The CD database at 127.0.0.1:%1 did not answer in time. ").arg(server.Port());

    struct Case {
        const char *name;
        QList<QByteArray> read;
        int endlessMs; // -1: the reply ends
        qint32 timeout;
        QString error;
    };
    const QList<Case> cases{
        {"a record of nearly 300 KB", huge, -1, 20, tooLarge},
        {"title lines as fast as they are read", head, 0, 20, tooLarge},
        // each line comes well within the time-out, the whole never
        {"a title line every 100 ms", head, 100, 1, timedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply("cddb read", c.read);
        // An empty line turns endless sending off; otherwise "TTITLE0=" and 200 "B" follow the
        // head without end, one line every endlessMs milliseconds.
        server.SetEndless("cddb read", c.endlessMs < 0 ? QByteArray() : "TTITLE0=" + QByteArray(200, 'B'),
                          qMax(0, c.endlessMs));
        // With 1 second and a line every 100 ms, about ten lines (some 2 KB) arrive, far below the
        // size limit; the time-out covers the whole reply, and that is what ends the run.
        client->SetTimeout(c.timeout);
        Events events(client.get());
        client->StartQuery();
        ASSERT_TRUE(events.WaitForEnd(10000)) << events.list.size();
        EXPECT_EQ(events.Results(), QStringList{c.error});
        // the client has let go of the connection
        EXPECT_TRUE(server.WaitUntilClosed(2000));
    }
}

TEST_F(DiscLookup, ADroppedQueryStopsTalkingAndReportsNothingMore)
{
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    server.SetReply("cddb read", {"210 rock 0a000f03 CD database entry follows (until terminating `.')", "# xmcd"});
    // a record that never ends, a line every 100 ms
    server.SetEndless("cddb read", "TTITLE0=" + QByteArray(200, 'B'), 100);

    // Abort, Release and a client deleted while the record comes: the connection is closed at once
    const QString read = QStringLiteral("cddb read rock 0a000f03");
    // The server's log spans all three passes, so each pass waits for its own count of reads.
    qsizetype reads = 0;
    for (const char *how : {"Abort", "Release", "delete"}) {
        SCOPED_TRACE(how);
        Events events(client.get());
        const qsizetype threads = fixtures::ThreadCount();
        client->StartQuery();
        ++reads;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Texts(server.Commands()).count(read) == reads; }, 10000))
            << Texts(server.Commands()).join(QLatin1Char('\n')).toStdString();
        // Lets lines of the endless record arrive, so the drop happens in the middle of the reply.
        QTest::qWait(150);
        Drop(how, threads);
        const QStringList before = events.list;
        EXPECT_TRUE(server.WaitUntilClosed(2000));
        QTest::qWait(50);
        // Nothing is emitted after the drop, not even an error.
        EXPECT_EQ(events.list, before);
    }

    // A query started while another runs replaces it: only the second one reports.
    server.SetEndless("cddb read", QByteArray());
    server.SetReply("cddb read", ReadReply("Artist / Album", {"One", "Two", "Three"}));
    server.SetDelay(100);
    Events events(client.get());
    client->StartQuery();
    client->StartQuery();
    ASSERT_TRUE(events.WaitForEnd());
    ASSERT_TRUE(server.WaitUntilClosed());
    QTest::qWait(50);
    EXPECT_EQ(events.list.count(QStringLiteral("Finished")), 1);
    // Events of the replaced query would show up as a second Artist or Finished.
    EXPECT_EQ(events.list.count(QStringLiteral("Artist Artist")), 1);
}

TEST_F(DiscLookup, AHandlerThatDropsTheQueryStopsTheRestOfItsEvents)
{
    server.SetReply("cddb query", {"200 rock 0a000f03 Artist / Album"});
    server.SetReply("cddb read", ReadReply("Artist / Album", {"One", "Two", "Three"}));
    Events events(client.get());
    // Events was connected earlier, so it records track 1 before this handler aborts the query.
    QObject::connect(client.get(), &DiscLookupClient::TrackInfo, client.get(),
                     [this](const QString &, qint32 n, const QString &) {
                         if (n == 1)
                             client->Abort();
                     });
    client->StartQuery();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.list.contains(QStringLiteral("Track 1 Artist | One")); }, 10000));
    ASSERT_TRUE(server.WaitUntilClosed());
    QTest::qWait(50);
    // Tracks 2 and 3 and Finished never come.
    EXPECT_EQ(events.Results().last(), QStringLiteral("Track 1 Artist | One"));
}

TEST(DiscLookupText, TextsAreCutToTheLimitWithoutSplittingACharacter)
{
    const QByteArray emoji = "\xf0\x9f\x98\x80";
    // The 254 letters plus a character of two UTF-16 units go past the limit; the character is
    // dropped whole rather than halved, and nothing after it is kept.
    const QString cut = cddb::CleanText(QByteArray(254, 'a') + emoji + "tail", DiscLookupClient::MaxTextLength);
    EXPECT_EQ(cut, QString(254, QLatin1Char('a')));
    EXPECT_EQ(cddb::CleanText("  \\n \\\\ x\\ty  ", 20), QStringLiteral("\\ x y"));
}

TEST(DiscLookupText, OnlyValidUtf8IsReadAsUtf8)
{
    using cddb::Charset;
    struct Case {
        QByteArray bytes;
        Charset charset;
        QString text;
    };
    // The Charset argument is the character set the protocol level suggests. UTF-8 is used only
    // for bytes that are valid UTF-8, and Latin-1 is used otherwise. Under Latin-1 even valid
    // UTF-8 is read one byte per letter.
    const QList<Case> cases{
        {"D\xc3\xa9j\xc3\xa0 vu \xe6\x97\xa5 \xf0\x9f\x8e\xb5", Charset::Utf8, QStringLiteral("Déjà vu 日 🎵")},
        {"D\xc3\xa9j\xc3\xa0 vu", Charset::Latin1, QStringLiteral("DÃ©jÃ\u00a0 vu")},
        {"D\xe9j\xe0 vu", Charset::Utf8, QStringLiteral("Déjà vu")},
        // an overlong "/", a lone surrogate, a sequence cut short, a code point beyond Unicode
        {"a\xc0\xaf", Charset::Utf8, QStringLiteral("aÀ¯")},
        {"a\xed\xa0\x80", Charset::Utf8, QStringLiteral("aí")},
        {"Caf\xc3", Charset::Utf8, QStringLiteral("CafÃ")},
        {"a\xf4\x90\x80\x80", Charset::Utf8, QStringLiteral("aô")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cddb::CleanText(c.bytes, DiscLookupClient::MaxTextLength, c.charset), c.text)
            << c.bytes.toHex().constData();
}

} // namespace
