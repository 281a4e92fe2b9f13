// The CD database lookup window over a drive's track list: a CDDBP server inside the test on
// 127.0.0.1 answers the real client, and a scripted client plays the event orders no server gives.
#include "cd/g_frmFreeDB.h"
#include "engines/DriveTable.h"
#include "engines/Engines.h"
#include "engines/cddb/CddbLookupClient.h"
#include "support/CdImageFixture.h"
#include "support/CddbServerFixture.h"
#include "support/MainListsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace ItemRow;
using fixtures::CddbServer;
using fixtures::CdTrack;
using platform::Forms;

namespace {

// Tracks of 4, 5 and 6 seconds: frame offsets 150, 450 and 825, 17 seconds to the lead-out.
const QByteArray DiscId = "0a000f03";
// These offsets and the 17-second length make up the query line, "cddb query 0a000f03 3 150 450
// 825 17".
const QList<qint32> Offsets{150, 450, 825};
// A code-200 reply: one exact match, giving its category, disc id and "artist / title".
const QList<QByteArray> OneMatch{"200 rock 0a000f03 Sigur Rós / Ágætis byrjun"};

// Builds a "cddb read" reply in category rock for the disc's record, with the given disc and track
// titles.
QList<QByteArray> readReply(const QByteArray &discTitle, const QList<QByteArray> &trackTitles)
{
    return CddbServer::ReadReply("rock", DiscId, CddbServer::Record(DiscId, Offsets, 17, discTitle, trackTitles));
}

// The real client, but with a time-out the test can wait for.
class QuickClient : public CddbLookupClient
{
public:
    using CddbLookupClient::CddbLookupClient;
    // Whatever time-out the window asks for, the real client gets 1, so the silent-server case
    // ends quickly.
    void SetTimeout(qint32) override { CddbLookupClient::SetTimeout(1); }
};

// A client that plays back the events a test gives it, all at once when the query starts.
class ScriptedClient : public DiscLookupClient
{
public:
    using DiscLookupClient::DiscLookupClient;
    // Always reports a connection, and answers the check with a queued ConnectionChecked(true), as
    // a network answer would arrive.
    bool IsConnected() override { return true; }
    void CheckConnection() override
    {
        QMetaObject::invokeMethod(
            this, [this] { emit ConnectionChecked(true); }, Qt::QueuedConnection);
    }
    void StartQuery() override
    {
        ++queries;
        // Each event is queued, so all of them run in script order after StartQuery has returned.
        for (const auto &event : std::as_const(script))
            QMetaObject::invokeMethod(this, event, Qt::QueuedConnection);
    }
    void Abort() override {}
    void Release() override {}

    // Static so the lambdas in tests can fill it. TearDown clears it and the query count, so no
    // script reaches the next test.
    static inline QList<std::function<void()>> script;
    static inline int queries = 0;
};

// The texts the lookup window's status line had each time it was painted.
struct StatusPaints : QObject {
    QStringList texts;
    StatusPaints() { qApp->installEventFilter(this); }
    // Watches every object in the application and records lblCurrentTrack's text each time that
    // label paints. It returns false so every event still goes on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (g_frmFreeDB *window = Forms::loaded<g_frmFreeDB>(); window && watched == window->lblCurrentTrack)
                texts << window->lblCurrentTrack->text();
        return false;
    }
};

class FreeDB : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        fixtures::MainListsTest::SetUp();
        // The server address goes through CORVANE_CDDB_SERVER. The ScopedEnv is held in a member
        // so it lasts the whole test.
        serverEnv = std::make_unique<fixtures::ScopedEnv>("CORVANE_CDDB_SERVER", server.Address());
        testenv::WriteFile(folder + "a.flst", "\r\n");
        const QString images = testenv::NewFolder("images");
        // Tracks of 300, 375 and 450 frames at 75 per second are 4, 5 and 6 seconds. From 150 that
        // gives offsets 450 and 825 and an end at 1275 frames, 17 seconds.
        cue = fixtures::MakeCdImage(images, "disc", {CdTrack{true, 300}, CdTrack{true, 375}, CdTrack{true, 450}});
        open(cue.toLocal8Bit());
    }
    void TearDown() override
    {
        fixtures::MainListsTest::TearDown();
        // Installing an empty factory removes any client a test installed.
        Engines::InstallDiscLookupClient({});
        ScriptedClient::script.clear();
        ScriptedClient::queries = 0;
    }

    platform::cTreeItem *driveNode() const
    {
        // The image drive is the last child of the Audio CDs node.
        return mdlTree::g_nodAudioCDsRoot->Children().value(mdlTree::g_nodAudioCDsRoot->ChildCount() - 1);
    }
    // Clicking the drive node loads its tracks into the main grid.
    void showTracks() { main->cTreeView1_NodeClick(driveNode()); }
    // runs the "FreeDB" command; it returns once the window is hidden or gone
    void lookup() { command("FreeDB"); }
    // Collects one column of the main grid, from row 1 to the last row.
    QStringList column(int col) const
    {
        QStringList out;
        for (int r = 1; r <= main->cGrid1->Rows(); ++r)
            out << cell(r, col);
        return out;
    }
    // Keeps only query and read commands from the server's log, with whitespace simplified so they
    // compare as single-spaced text.
    QStringList queries() const
    {
        QStringList out;
        for (const QByteArray &line : server.Commands())
            if (line.startsWith("cddb query") || line.startsWith("cddb read"))
                out << QString::fromUtf8(line.simplified());
        return out;
    }

    CddbServer server;
    std::unique_ptr<fixtures::ScopedEnv> serverEnv;
    QString cue;
};

TEST_F(FreeDB, ALookupNamesTheTracksTheirArtistsTheAlbumAndTheList)
{
    server.SetReply("cddb query", OneMatch);
    server.SetReply(
        "cddb read",
        readReply("Sigur Rós / Ágætis byrjun", {"Svefn-g-englar", "Guest Singer / Second Song", "AC/DC Tribute"}));
    showTracks();
    const QStringList files = column(COL_FILE), titles = column(COL_TAG_TITLE);
    lookup();

    QStringList commands;
    for (const QByteArray &line : server.Commands())
        commands << QString::fromUtf8(line.simplified());
    // The whole conversation: greeting, protocol level 6, one query, one read of its match, and
    // quit.
    EXPECT_EQ(commands,
              (QStringList{"cddb hello clsCDDB corvane clsCDDB v0.5", "proto 6", "cddb query 0a000f03 3 150 450 825 17",
                           "cddb read rock 0a000f03", "quit"}));
    EXPECT_EQ(Forms::loaded<g_frmFreeDB>(), nullptr);
    // After the lookup, the drive poll is running again and no box was shown.
    EXPECT_TRUE(main->tmrCDs->isActive());
    EXPECT_TRUE(boxes().isEmpty());
    // the drive poll, with the disc still in, keeps what the lookup wrote
    for (int poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        // "Guest Singer / Second Song" splits into artist and title. "AC/DC Tribute" has no spaced
        // slash and stays a title, taking the disc's artist.
        EXPECT_EQ(names(), (QStringList{"Svefn-g-englar.cda", "Second Song.cda", "AC/DC Tribute.cda"}));
        EXPECT_EQ(column(COL_TAG_ARTIST), (QStringList{"Sigur Rós", "Guest Singer", "Sigur Rós"}));
        EXPECT_EQ(column(COL_TAG_ALBUM), (QStringList{"Ágætis byrjun", "Ágætis byrjun", "Ágætis byrjun"}));
        // The file and title-tag columns are left as they were before the lookup.
        EXPECT_EQ(column(COL_FILE), files);
        EXPECT_EQ(column(COL_TAG_TITLE), titles);
        // The drive node and list name become "artist - album" from the disc title.
        EXPECT_EQ(driveNode()->Text(), "Sigur Rós - Ágætis byrjun");
        EXPECT_EQ(main->lblListName->text(), "Sigur Rós - Ágætis byrjun");
        // The poll runs at the end of each pass, so the second pass checks the rows after one
        // poll.
        main->tmrCDs_Timer();
    }
}

TEST_F(FreeDB, ARecordWithoutItsRevisionLineNamesTheRowsAtOnce)
{
    server.SetReply("cddb query", OneMatch);
    QList<QByteArray> record =
        CddbServer::Record(DiscId, Offsets, 17, "Sigur Rós / Ágætis byrjun", {"One", "Two", "Three"});
    // Drops the revision and "Submitted via" lines from the record before it is served.
    record.removeIf(
        [](const QByteArray &line) { return line.startsWith("# Revision") || line.startsWith("# Submitted via"); });
    server.SetReply("cddb read", CddbServer::ReadReply("rock", DiscId, record));
    showTracks();
    // the window is still up well within the lookup's 20 seconds only when the record is not read
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (g_frmFreeDB *window = Forms::loaded<g_frmFreeDB>())
            window->cmdAbort->click();
    });
    // After 5 seconds, Abort is clicked only if the window is still loaded, so a record that is
    // read in time never sees it.
    giveUp.start(5000);
    lookup();
    EXPECT_EQ(names(), (QStringList{"One.cda", "Two.cda", "Three.cda"}));
    EXPECT_EQ(column(COL_TAG_ALBUM), (QStringList{"Ágætis byrjun", "Ágætis byrjun", "Ágætis byrjun"}));
    EXPECT_EQ(driveNode()->Text(), "Sigur Rós - Ágætis byrjun");
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(FreeDB, OfSeveralMatchesTheFirstIsRead)
{
    // Both multi-match codes, 210 and 211, are tried with the same two-entry list.
    for (const QByteArray code : {"210", "211"}) {
        SCOPED_TRACE(code.constData());
        server.SetReply("cddb query",
                        {code + " Found matches, list follows (until terminating `.')",
                         "jazz 0a000f03 First Artist / First Album", "rock 0b000f04 Other / Album", "."});
        server.SetReply("cddb read",
                        CddbServer::ReadReply("jazz", DiscId,
                                              CddbServer::Record(DiscId, Offsets, 17, "First Artist / First Album",
                                                                 {"One", "Two", "Three"})));
        showTracks();
        lookup();
        // The read uses the first match's category and id, jazz and 0a000f03.
        EXPECT_EQ(queries().last(), "cddb read jazz 0a000f03");
        EXPECT_EQ(names(), (QStringList{"One.cda", "Two.cda", "Three.cda"}));
        EXPECT_EQ(driveNode()->Text(), "First Artist - First Album");
    }
}

TEST_F(FreeDB, NoMatchSaysSoClosesAndLeavesTheRows)
{
    // Code 202: one exclamation box ending in (2), the window gone, the names unchanged and the
    // album column empty.
    server.SetReply("cddb query", {"202 No match found."});
    showTracks();
    const QStringList before = names();
    lookup();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "The CD database has no entry for this disc. (2)");
    EXPECT_TRUE(boxes().first().buttons & vbExclamation);
    EXPECT_EQ(Forms::loaded<g_frmFreeDB>(), nullptr);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(column(COL_TAG_ALBUM), (QStringList{"", "", ""}));
}

TEST_F(FreeDB, AServerOrConnectionErrorStaysOpenWithTheErrorInTheStatus)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString status;
    };
    const QList<Case> cases{
        {"server error", [this] { server.SetReply("cddb query", {"530 Server error, server timeout."}); },
         "The CD database refused the request: 530 Server error, server timeout. (3)"},
        {"silent server",
         [this] {
             server.SetSilent(true);
             // A silent server with the short-time-out client ends in the time-out text, which
             // names the server's address and port.
             Engines::InstallDiscLookupClient([](QObject *parent) { return new QuickClient(parent); });
         },
         QStringLiteral("The CD database at 127.0.0.1:%1 did not answer in time. (1)").arg(server.Port())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes().clear();
        c.arrange();
        showTracks();
        const QStringList before = names();
        bool openWithError = false;
        QString status;
        // When the error box shows, a 50 ms timer on the window records its visibility and status
        // and then clicks Abort. That click is what lets lookup() return.
        fakes::MessageBox().onShow = [&](const QString &) {
            g_frmFreeDB *window = Forms::loaded<g_frmFreeDB>();
            ASSERT_NE(window, nullptr);
            // the window stays up after the box: the user closes it
            QTimer::singleShot(50, window, [&, window] {
                openWithError = window->isVisible();
                status = window->lblCurrentTrack->text();
                window->cmdAbort->click();
            });
        };
        lookup();
        // The callback is reset so the next case starts without it.
        fakes::MessageBox().onShow = {};
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes().first().text, c.status);
        EXPECT_TRUE(openWithError);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Forms::loaded<g_frmFreeDB>(), nullptr);
        EXPECT_EQ(names(), before);
    }
}

TEST_F(FreeDB, WithoutAConnectionTheCheckEndsInTheNoConnectionBox)
{
    // Listening on a free local port and then closing it leaves a port where connections are
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    fixtures::ScopedEnv nowhere("CORVANE_CDDB_SERVER", "127.0.0.1:" + QByteArray::number(port));
    showTracks();
    const QStringList before = names();
    QString statusAtBox;
    fakes::MessageBox().onShow = [&](const QString &) {
        if (g_frmFreeDB *window = Forms::loaded<g_frmFreeDB>())
            statusAtBox = window->lblCurrentTrack->text();
    };
    lookup();
    fakes::MessageBox().onShow = {};
    // When the no-connection box appears, the status already shows the failed check.
    EXPECT_EQ(statusAtBox, "No internet connection!");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "There is no internet connection.\r\n\r\n"
              "Getting the information about the Audio CD (using the 'FreeDB') has failed.");
    EXPECT_TRUE(boxes().first().buttons & vbInformation);
    EXPECT_EQ(Forms::loaded<g_frmFreeDB>(), nullptr);
    EXPECT_EQ(names(), before);
    // The drive poll is running again after the failed check.
    EXPECT_TRUE(main->tmrCDs->isActive());
}

TEST_F(FreeDB, WhileTheServerKeepsTheCheckWaitingTheWindowAnswersAndAbortClosesIt)
{
    fixtures::StalledPort busy;
    fixtures::ScopedEnv slow("CORVANE_CDDB_SERVER", busy.Address());
    showTracks();
    const QStringList before = names();
    StatusPaints paints;
    // the window's loop turns while the check waits: a ticker counts ten turns, then Abort is
    // clicked, still within the check's 2 seconds (a check on the window's thread would have
    // ended with its box before any turn)
    int ticks = 0;
    QTimer ticker;
    QString statusAtAbort;
    QElapsedTimer closing;
    // whenShown runs the callback once the window is shown. The window is the ticker's context, so
    // the ticks stop when it is destroyed.
    whenShown<g_frmFreeDB>([&](g_frmFreeDB *window) {
        QObject::connect(&ticker, &QTimer::timeout, window, [&, window] {
            if (++ticks != 10)
                return;
            statusAtAbort = window->lblCurrentTrack->text();
            closing.start();
            window->cmdAbort->click();
        });
        ticker.start(10);
    });
    lookup();
    ticker.stop();
    // If Abort was never clicked, closeMs is -1 and the EXPECT_GE below fails.
    const qint64 closeMs = closing.isValid() ? closing.elapsed() : -1;
    // The window's first paint already showed the checking text.
    EXPECT_EQ(paints.texts.value(0), "Checking connection...");
    EXPECT_EQ(statusAtAbort, "Checking connection...");
    // Abort does not sit out the check
    EXPECT_GE(closeMs, 0);
    EXPECT_LT(closeMs, 1000);
    EXPECT_EQ(Forms::loaded<g_frmFreeDB>(), nullptr);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(names(), before);
}

TEST_F(FreeDB, AHiddenWindowNeverLendsTheLastDiscsAlbumToTheNext)
{
    Engines::InstallDiscLookupClient([](QObject *parent) { return new ScriptedClient(parent); });
    // Looks the client up on the window at the moment each event runs, so events reach whichever
    // window is loaded then.
    auto client = [] { return Forms::loaded<g_frmFreeDB>()->DiscLookupClient1; };
    // the first disc: artist, album, one track, and the end (the window is only hidden)
    ScriptedClient::script = {
        [=] { emit client()->Artist("First Artist"); },
        [=] { emit client()->AlbumName("First Album"); },
        [=] { emit client()->TrackInfo("First Artist", 1, "Old"); },
        [=] { emit client()->Finished(); },
    };
    showTracks();
    lookup();
    // After Finished the window is only hidden, and the first disc's album is in the rows.
    ASSERT_NE(Forms::loaded<g_frmFreeDB>(), nullptr);
    EXPECT_TRUE(Forms::loaded<g_frmFreeDB>()->isHidden());
    EXPECT_EQ(cell(1, COL_TAG_ALBUM), "First Album");

    // the next disc's first track comes before its album
    ScriptedClient::script = {
        [=] { emit client()->TrackInfo("Next Artist", 1, "New"); },
        [=] { emit client()->Artist("Next Artist"); },
        [=] { emit client()->AlbumName("Next Album"); },
        [=] { emit client()->TrackInfo("Next Artist", 2, "Two"); },
        [=] { emit client()->TrackInfo("Next Artist", 3, "Three"); },
    };
    showTracks();
    lookup();
    EXPECT_EQ(ScriptedClient::queries, 2);
    EXPECT_EQ(names(), (QStringList{"New.cda", "Two.cda", "Three.cda"}));
    // Track 1 arrives before any album for this disc, so its album cell stays empty rather than
    // taking "First Album".
    EXPECT_EQ(column(COL_TAG_ALBUM), (QStringList{"", "Next Album", "Next Album"}));
    EXPECT_EQ(driveNode()->Text(), "Next Artist - Next Album");
    // This time the window is gone once the lookup has run.
    EXPECT_EQ(Forms::loaded<g_frmFreeDB>(), nullptr);
}

TEST_F(FreeDB, TheAutomaticLookupRunsOnceWithTheDrivePollHeld)
{
    server.SetReply("cddb query", OneMatch);
    server.SetReply("cddb read", readReply("Sigur Rós / Ágætis byrjun", {"One", "Two", "Three"}));
    // Server replies are delayed by 100 while the window is open.
    server.SetDelay(100);
    // With the automatic lookup on, showing the tracks starts a lookup without the command.
    mdlOptions::g_bAutoFreeDB = true;
    bool pollHeld = false;
    whenShown<g_frmFreeDB>([&](g_frmFreeDB *) {
        // The drive poll is stopped while the lookup window is showing.
        pollHeld = !main->tmrCDs->isActive();
        // a second lookup asked while this one is open starts nothing
        main->m_cMenu_Click(main->m_cMenu->IndexOfKey(QStringLiteral("FreeDB")));
    });
    showTracks();
    EXPECT_TRUE(pollHeld);
    // A single query and read pair shows the request made while the window was open did nothing.
    EXPECT_EQ(queries(), (QStringList{"cddb query 0a000f03 3 150 450 825 17", "cddb read rock 0a000f03"}));
    EXPECT_EQ(names(), (QStringList{"One.cda", "Two.cda", "Three.cda"}));
    EXPECT_TRUE(main->tmrCDs->isActive());
}

} // namespace
