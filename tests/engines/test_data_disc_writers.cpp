// The two data-disc writers on writer folders: the images they write, read back with xorriso, and
// the events of their burns. No test opens an optical drive.
#include "engines/DataDiscWriterEngine.h"
#include "engines/DiscWriterEngine.h"
#include "engines/DriveTable.h"
#include "engines/burn/BurnFunctions.h"
#include "engines/burn/IsoburnLibrary.h"
#include "engines/burn/LibisoburnDiscWriterEngine.h"
#include "engines/burn/LibisofsDataDiscWriterEngine.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Scans a fresh empty folder in place of both device paths and passes the given folders joined
// with colons as writers. Each test then sees exactly one writer per listed folder, lettered from
// D: in the order given.
DriveTable FolderTable(const QStringList &folders)
{
    const QString noDevices = testenv::NewFolder(QStringLiteral("nodev"));
    return DriveTable::Scan(noDevices, noDevices, folders.join(QLatin1Char(':')).toLocal8Bit());
}

// Seeding with the size makes the bytes the same on every run for a given size. The 300000- and
// 5000-byte files still differ from each other. Each byte is the low eight bits of one 32-bit
// draw.
QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator rng{quint32(size)};
    for (char &c : bytes)
        c = char(rng.generate() & 0xff);
    return bytes;
}

// What xorriso reads in an image: its volume id, the names at its root, and their contents.
struct IsoContents {
    QString volumeId;
    QString publisher;
    QString preparer;
    QStringList names;
    QHash<QString, QByteArray> files;
};

// One xorriso run loads the image, prints its primary volume descriptor, lists the root, and
// extracts the root into a fresh folder. `-abort_on FAILURE` makes any failure end the run with a
// bad status. The `--` closes the list of paths given to `-ls`.
IsoContents ReadIso(const QString &iso)
{
    IsoContents c;
    const QString out = testenv::NewFolder(QStringLiteral("extract"));
    testenv::ProgramStart how;
    // xorriso turns Joliet names into the locale's characters: a UTF-8 one that every system has
    how.environment = QStringList{QStringLiteral("LC_ALL=C.UTF-8")};
    // The output is read as UTF-8 because the environment set above asks xorriso for C.UTF-8.
    // Joliet names with accents, such as "Première", then come back as typed.
    const testenv::ProgramRun x =
        testenv::RunProgram(QStringLiteral("xorriso"),
                            {QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-indev"), iso,
                             QStringLiteral("-pvd_info"), QStringLiteral("-ls"), QStringLiteral("/"),
                             QStringLiteral("--"), QStringLiteral("-osirrox"), QStringLiteral("on"),
                             QStringLiteral("-extract"), QStringLiteral("/"), out + QStringLiteral("root")},
                            how);
    // An unreadable image yields empty contents, so the later checks on volume id and names fail
    // with a visible difference.
    if (!x.Ok())
        return c;
    const QStringList lines = QString::fromUtf8(x.output).split(QLatin1Char('\n'));
    // `-pvd_info` pads the field name with a run of spaces before the colon. The value is
    // everything after ": ", so a volume id with spaces is kept whole.
    static const QRegularExpression field(QStringLiteral("^(Volume Id|Publisher Id|Preparer Id) *: (.*)$"));
    // `-ls` prints each name in single quotes. The quotes are stripped, and a name containing a
    // quote still matches because the pattern is greedy.
    static const QRegularExpression name(QStringLiteral("^'(.*)'$"));
    for (const QString &line : lines) {
        const auto f = field.match(line);
        if (f.hasMatch()) {
            // The conditional picks which of the three members receives the value. Any match that
            // is neither Volume Id nor Publisher Id can only be Preparer Id, given the pattern
            // above.
            const QString key = f.captured(1);
            (key == QLatin1String("Volume Id")          ? c.volumeId
                 : key == QLatin1String("Publisher Id") ? c.publisher
                                                        : c.preparer) = f.captured(2);
        }
        const auto n = name.match(line);
        if (n.hasMatch() && !c.names.contains(n.captured(1))) // xorriso lists a folder twice
            c.names.append(n.captured(1));
    }
    const QDir root(out + QStringLiteral("root"));
    // Only plain files are counted. If extraction wrote fewer files than xorriso listed, the
    // marker makes `names` differ from `Names()` instead of passing with missing contents.
    if (root.entryList(QDir::Files).size() != c.names.size())
        c.names.append(QStringLiteral("(extraction failed)"));
    for (const QString &file : root.entryList(QDir::Files))
        c.files.insert(file, testenv::ReadFile(root.filePath(file)));
    // Sorted so it compares equal to `Names()`, which is sorted too.
    c.names.sort();
    return c;
}

// Each test gets a fresh folder of three source files and a fresh, empty writer folder. The
// writers under test put `disc.iso` in that writer folder.
class DataDiscTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_work = testenv::NewFolder(QStringLiteral("prepared"));
        m_out = testenv::NewFolder(QStringLiteral("writer"));
        // names only Joliet keeps: spaces, lower case, accents, more than 31 characters
        m_files = {{QStringLiteral("01 - Première chanson.mp3"), RandomBytes(300000)},
                   {QStringLiteral("a rather long file name for a disc of songs.wma"), RandomBytes(5000)},
                   {QStringLiteral("empty.mp3"), QByteArray()}};
        // A QMap iterates in key order, so `m_paths.at(i)` is the file named
        // `m_files.keys().at(i)`. For these keys, index 0 is the accented name, 1 is the long .wma
        // name, and 2 is empty.mp3.
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            m_paths.append(testenv::WriteFile(m_work + it.key(), it.value()));
    }
    QString Iso() const { return m_out + QStringLiteral("disc.iso"); }
    // Sorted to compare with `IsoContents::names`.
    QStringList Names() const
    {
        QStringList names = m_files.keys();
        names.sort();
        return names;
    }

    QString m_work;
    QString m_out;
    // File name to contents. The empty entry checks that a zero-length file survives the image.
    QMap<QString, QByteArray> m_files;
    QStringList m_paths;
};

// ---- the first writer ---------------------------------------------------------------------------

struct V1Events {
    QStringList events;
    QObject context;
    explicit V1Events(DataDiscWriterEngine &e)
    {
        QObject::connect(&e, &DataDiscWriterEngine::BurnStarted, &context,
                         [this] { events << QStringLiteral("Started"); });
        QObject::connect(&e, &DataDiscWriterEngine::Progress, &context, [this](qint32 p) {
            // A run of Progress signals adds one entry, while `last` keeps the newest percentage.
            // The expected event lists therefore do not depend on how often progress is reported.
            if (events.isEmpty() || !events.last().startsWith(QLatin1String("Progress")))
                events << QStringLiteral("Progress");
            last = p;
        });
        QObject::connect(&e, &DataDiscWriterEngine::ClosingSession, &context,
                         [this] { events << QStringLiteral("Closing"); });
        QObject::connect(&e, &DataDiscWriterEngine::Finished, &context,
                         [this] { events << QStringLiteral("Finished"); });
        QObject::connect(&e, &DataDiscWriterEngine::Error, &context, [this](qint32 code, const QString &text) {
            events << QStringLiteral("Error %1: %2").arg(code).arg(text);
        });
    }
    // A burn has ended when the newest entry is Finished or an error. A Started entry alone does
    // not count.
    bool Ended() const
    {
        return !events.isEmpty()
            && (events.last() == QLatin1String("Finished") || events.last().startsWith(QLatin1String("Error")));
    }
    // Spins the event loop until the burn ends or 60 seconds pass. A timeout returns false, which
    // each test asserts against.
    bool Wait()
    {
        return QTest::qWaitFor([this] { return Ended(); }, 60000);
    }
    // Stays -1 until any Progress signal arrives.
    int last = -1;
};

} // namespace

// Writer indices start at 1, and past the count the name is empty and the speed 0. The three
// speeds double in turn: 1764, 3528, 7056. Both "D" and "D:" are accepted as letters.
TEST_F(DataDiscTest, FirstWriterFolderIsABlankCdWithFixedSpeeds)
{
    LibisofsDataDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    ASSERT_EQ(engine.DriveCount(), 1);
    EXPECT_TRUE(engine.DriveName(1).startsWith(QStringLiteral("D: writer-")));
    EXPECT_EQ(engine.DriveName(2), QString());
    ASSERT_EQ(engine.SpeedCount(QStringLiteral("D")), 3);
    EXPECT_EQ(engine.Speed(1), 1764);
    EXPECT_EQ(engine.Speed(2), 3528);
    EXPECT_EQ(engine.Speed(3), 7056);
    EXPECT_EQ(engine.Speed(4), 0);
    EXPECT_TRUE(engine.IsDriveReady(QStringLiteral("D")));
    EXPECT_TRUE(engine.IsDiscBlank(QStringLiteral("D:")));
    EXPECT_FALSE(engine.IsDriveReady(QStringLiteral("E")));
    EXPECT_EQ(engine.SpeedCount(QStringLiteral("E")), 0);
    // Any file at the image path, whatever it holds, makes the folder a drive that is ready but no
    // longer blank.
    testenv::WriteFile(Iso(), "an old image");
    EXPECT_TRUE(engine.IsDriveReady(QStringLiteral("D")));
    EXPECT_FALSE(engine.IsDiscBlank(QStringLiteral("D")));
}

TEST_F(DataDiscTest, FirstWriterAddsReadableFilesEachNameOnce)
{
    LibisofsDataDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    // A missing file and a folder are both refused before anything is added.
    EXPECT_FALSE(engine.AddFile(m_work + QStringLiteral("missing.mp3")));
    EXPECT_FALSE(engine.AddFile(m_work)); // a folder
    EXPECT_TRUE(engine.AddFile(m_paths.at(0)));
    EXPECT_FALSE(engine.AddFile(m_paths.at(0)));
    // another file under a name the disc already has, whatever its case
    const QString other = testenv::NewFolder(QStringLiteral("other"));
    // The clash is found by name alone, ignoring case, even though this file sits in another
    // folder and has other contents.
    EXPECT_FALSE(engine.AddFile(testenv::WriteFile(other + m_files.firstKey().toUpper(), "x")));
    EXPECT_TRUE(engine.AddFile(m_paths.at(1)));
}

TEST_F(DataDiscTest, FirstWriterWritesAnIsoImageXorrisoReads)
{
    LibisofsDataDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    for (const QString &p : m_paths)
        ASSERT_TRUE(engine.AddFile(p));
    engine.SetVolumeName(QStringLiteral("My Songs 2024"));
    engine.SetFileSystem(QStringLiteral("CDFS"));
    engine.SetProductName1(QStringLiteral("Corvane"));
    engine.SetProductName2(QStringLiteral("Corvane"));
    engine.SetBurnOption(false);
    // The recorder is connected before `Burn`, so the first event, Started, is not missed.
    V1Events ev(engine);
    engine.Burn(QStringLiteral("D"), DataDiscWriterEngine::FastestSpeed);
    ASSERT_TRUE(ev.Wait());
    // The single Progress entry stands for the whole run of progress signals, collapsed by the
    // recorder.
    EXPECT_EQ(ev.events,
              (QStringList{QStringLiteral("Started"), QStringLiteral("Progress"), QStringLiteral("Closing"),
                           QStringLiteral("Finished")}));
    EXPECT_EQ(ev.last, 100);

    const IsoContents iso = ReadIso(Iso());
    EXPECT_EQ(iso.volumeId, QStringLiteral("My Songs 2024"));
    // the volume name as typed; publisher and preparer in ISO 9660's upper case
    EXPECT_EQ(iso.publisher, QStringLiteral("CORVANE"));
    EXPECT_EQ(iso.preparer, QStringLiteral("CORVANE"));
    EXPECT_EQ(iso.names, Names());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        EXPECT_TRUE(iso.files.value(it.key()) == it.value()) << it.key().toStdString();
    // Hidden files are listed too, so a leftover temporary file next to the image would fail this
    // check.
    EXPECT_EQ(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("disc.iso")});

    // the list went with the burn, and the folder now holds a disc
    ev.events.clear();
    // The list of files was emptied by the finished burn. Burning again gives error 3 with no
    // Started, because the check comes before the burn begins.
    engine.Burn(QStringLiteral("D"), 65535);
    ASSERT_TRUE(ev.Wait());
    EXPECT_EQ(ev.events, QStringList{QStringLiteral("Error 3: No file was added to the disc.")});
    ASSERT_TRUE(engine.AddFile(m_paths.at(0)));
    ev.events.clear();
    engine.Burn(QStringLiteral("D"), 65535);
    ASSERT_TRUE(ev.Wait());
    // With a file added again, the existing image is only found after Started.
    EXPECT_EQ(ev.events,
              (QStringList{QStringLiteral("Started"),
                           QStringLiteral("Error 2: The folder already holds a disc image (disc.iso).")}));
}

TEST_F(DataDiscTest, FirstWriterEndsEveryFailedBurnInOneErrorAndWritesNothing)
{
    LibisofsDataDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    V1Events ev(engine);
    // The lambda uses EXPECT_TRUE because ASSERT_* returns void and cannot be used in a lambda
    // that returns the events.
    const auto burn = [&](const QString &letter) {
        ev.events.clear();
        engine.Burn(letter, 65535);
        EXPECT_TRUE(ev.Wait());
        return ev.events;
    };
    ASSERT_TRUE(engine.AddFile(m_paths.at(0)));
    // An unknown letter fails before Started.
    EXPECT_EQ(burn(QStringLiteral("Q")), QStringList{QStringLiteral("Error 1: There is no writer drive Q.")});

    // a file gone since it was added
    ASSERT_TRUE(engine.AddFile(m_paths.at(0)));
    ASSERT_TRUE(engine.AddFile(m_paths.at(1)));
    QFile::remove(m_paths.at(1));
    // The message names the file by its name, not its path. `m_files.keys().at(1)` is the name of
    // `m_paths.at(1)`.
    EXPECT_EQ(burn(QStringLiteral("D")),
              (QStringList{
                  QStringLiteral("Started"),
                  QStringLiteral("Error 4: Cannot add \"%1\": The file does not exist.").arg(m_files.keys().at(1))}));

    // more than a CD holds (a file of holes: no room taken)
    const QString big = testenv::WriteFile(m_work + QStringLiteral("big.wma"), QByteArray());
    // The file is grown to 750 MiB by resizing, not by writing data. The check goes by the size
    // the engine computes, and that size reaches the message as 751 MB.
    ASSERT_TRUE(QFile::resize(big, qint64(750) * 1024 * 1024));
    ASSERT_TRUE(engine.AddFile(big));
    EXPECT_EQ(burn(QStringLiteral("D")),
              (QStringList{QStringLiteral("Started"),
                           QStringLiteral("Error 5: The files take 751 MB; the disc holds 704 MB.")}));
    // None of the three failures left an image or any other file in the writer folder.
    EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DataDiscTest, FirstWriterWithoutTheDiscLibrariesTellsWhichAndWritesNothing)
{
    // the libraries are opened at the first burn: a machine without one gets the error event
    LibisofsDataDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    V1Events ev(engine);
    const struct {
        // Each case points one library at a file name that does not exist. Passing an empty name
        // restores the default.
        std::function<void(const QString &)> name;
        const char *error;
    } cases[] = {
        {[](const QString &n) { burner::LibburnLibrary().SetFileName(n); },
         "Error 1: The disc-writing library libburn.so.4 is not installed."},
        {[](const QString &n) { burner::LibisofsLibrary().SetFileName(n); },
         "Error 1: The disc-writing library libisofs.so.6 is not installed."},
    };
    for (const auto &c : cases) {
        c.name(QStringLiteral("libnot-installed.so.1"));
        // The same path can be added every round because each failed burn leaves the list empty.
        ASSERT_TRUE(engine.AddFile(m_paths.at(0)));
        ev.events.clear();
        engine.Burn(QStringLiteral("D"), 65535);
        const bool ended = ev.Wait();
        // The default is restored before asserting, so a failed assertion cannot leave a broken
        // library name for later tests.
        c.name(QString());
        ASSERT_TRUE(ended);
        // Only the error arrives, with no Started, so the library is loaded before the burn is
        // announced.
        EXPECT_EQ(ev.events, QStringList{QLatin1String(c.error)});
    }
    EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // with the libraries there again, the same burn writes the image
    ASSERT_TRUE(engine.AddFile(m_paths.at(0)));
    ev.events.clear();
    engine.Burn(QStringLiteral("D"), 65535);
    ASSERT_TRUE(ev.Wait());
    // The libraries are looked up again at this burn, not kept from the failed ones, so this burn
    // ends in Finished.
    EXPECT_EQ(ev.events.last(), QStringLiteral("Finished"));
}

TEST_F(DataDiscTest, FirstWriterAbortDuringABurnLeavesNoImage)
{
    LibisofsDataDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    for (const QString &p : m_paths)
        ASSERT_TRUE(engine.AddFile(p));
    V1Events ev(engine);
    // Aborting from the Started handler makes the abort land inside a running burn, not before it.
    QObject::connect(&engine, &DataDiscWriterEngine::BurnStarted, &ev.context, [&] { engine.Abort(); });
    engine.Burn(QStringLiteral("D"), 65535);
    ASSERT_TRUE(ev.Wait());
    EXPECT_EQ(ev.events.last(), QStringLiteral("Error 7: The burn was aborted."));
    // Exactly one ending event: the abort error, with no Finished after it.
    EXPECT_EQ(ev.events.filter(QRegularExpression(QStringLiteral("^(Finished|Error)"))).size(), 1);
    // No image is left, whole or partial, after the abort.
    EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// ---- the second writer --------------------------------------------------------------------------

namespace {

// Records the second writer's signals. `add` is copied into each handler and writes through the
// captured `this`.
struct V2Events {
    QStringList events;
    QObject context;
    explicit V2Events(DiscWriterEngine &e)
    {
        const auto add = [this](const QString &text) {
            // runs of progress count once
            if (text != QLatin1String("Progress") || events.isEmpty() || events.last() != text)
                events << text;
        };
        QObject::connect(&e, &DiscWriterEngine::StartBurning, &context, [add] { add(QStringLiteral("StartBurning")); });
        QObject::connect(&e, &DiscWriterEngine::FileCount, &context,
                         [add](qint32 f, qint32 d) { add(QStringLiteral("FileCount %1 %2").arg(f).arg(d)); });
        // Only the file name is kept, so the expected events do not depend on the temporary
        // folder's path.
        QObject::connect(&e, &DiscWriterEngine::AddingFile, &context,
                         [add](const QString &p) { add(QStringLiteral("Adding ") + QFileInfo(p).fileName()); });
        QObject::connect(&e, &DiscWriterEngine::BurnerInitializing, &context,
                         [add] { add(QStringLiteral("Initializing")); });
        QObject::connect(&e, &DiscWriterEngine::Progress, &context, [add](qint32) { add(QStringLiteral("Progress")); });
        QObject::connect(&e, &DiscWriterEngine::BurnerFinalization, &context,
                         [add] { add(QStringLiteral("Finalization")); });
        QObject::connect(&e, &DiscWriterEngine::BurnerCompleted, &context, [add] { add(QStringLiteral("Completed")); });
        QObject::connect(&e, &DiscWriterEngine::BurnerDoneBurn, &context, [add] { add(QStringLiteral("DoneBurn")); });
        QObject::connect(&e, &DiscWriterEngine::BurnerCanceled, &context, [add] { add(QStringLiteral("Canceled")); });
        QObject::connect(&e, &DiscWriterEngine::BurnerEnd, &context, [add] { add(QStringLiteral("End")); });
        // This writer reports its error code as a word, not a number.
        QObject::connect(&e, &DiscWriterEngine::Error, &context, [add](const QString &code, const QString &text) {
            add(QStringLiteral("Error %1: %2").arg(code, text));
        });
    }
    // This writer's run ends with End or with an error.
    bool Wait()
    {
        return QTest::qWaitFor(
            [this] {
                return !events.isEmpty()
                    && (events.last() == QLatin1String("End") || events.last().startsWith(QLatin1String("Error")));
            },
            60000);
    }
};

} // namespace

TEST_F(DataDiscTest, SecondWriterListsWritersFromZeroInLetterOrder)
{
    const QString second = testenv::NewFolder(QStringLiteral("second"));
    // This writer numbers drives from 0, with letters in the order the folders were given.
    LibisoburnDiscWriterEngine engine(FolderTable({m_out, second}), nullptr);
    EXPECT_TRUE(engine.IsInstalled());
    ASSERT_EQ(engine.DriveCount(), 2);
    EXPECT_EQ(engine.DriveLetter(0), QStringLiteral("D:"));
    EXPECT_EQ(engine.DriveLetter(1), QStringLiteral("E:"));
    // A drive's name is the last component of its folder path. `cleanPath` drops the trailing
    // separator so `fileName()` returns that component.
    EXPECT_EQ(engine.DriveName(0), QFileInfo(QDir::cleanPath(m_out)).fileName());
    EXPECT_EQ(engine.DriveName(1), QFileInfo(QDir::cleanPath(second)).fileName());
    EXPECT_EQ(engine.DriveLetter(2), QString());
    EXPECT_EQ(engine.DriveName(-1), QString());

    // a burn on the second: the first stays empty
    V2Events ev(engine);
    engine.AddFile(m_paths.at(0));
    // Index 1 is the second folder, so the image appears there and `Iso()` in the first folder
    // stays absent.
    engine.Burn(1);
    ASSERT_TRUE(ev.Wait());
    EXPECT_EQ(ev.events.last(), QStringLiteral("End"));
    EXPECT_TRUE(QFileInfo::exists(second + QStringLiteral("disc.iso")));
    EXPECT_FALSE(QFileInfo::exists(Iso()));
}

TEST_F(DataDiscTest, SecondWriterWritesTheImageThroughLibisoburnWithEveryStep)
{
    LibisoburnDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    engine.Reset();
    engine.SetUseIso9660(true);
    engine.SetUseJoliet(true);
    engine.SetUseUdf(false);
    engine.SetVolumeName(QStringLiteral("Disc Two"));
    for (const QString &p : m_paths)
        engine.AddFile(p);
    V2Events ev(engine);
    engine.Burn(0);
    ASSERT_TRUE(ev.Wait());
    // With three files at the root the count signal reports 3 and 1. The Adding events follow in
    // the order the files were added.
    QStringList expected = {QStringLiteral("StartBurning"), QStringLiteral("FileCount 3 1")};
    for (const QString &p : m_paths)
        expected << QStringLiteral("Adding ") + QFileInfo(p).fileName();
    expected << QStringLiteral("Initializing") << QStringLiteral("Progress") << QStringLiteral("Finalization")
             << QStringLiteral("Completed") << QStringLiteral("DoneBurn") << QStringLiteral("End");
    EXPECT_EQ(ev.events, expected);

    const IsoContents iso = ReadIso(Iso());
    EXPECT_EQ(iso.volumeId, QStringLiteral("Disc Two"));
    EXPECT_EQ(iso.names, Names());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        EXPECT_TRUE(iso.files.value(it.key()) == it.value()) << it.key().toStdString();
}

TEST_F(DataDiscTest, SecondWriterNeverWritesUdfAndNeverASilentIsoForIt)
{
    LibisoburnDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    engine.AddFile(m_paths.at(1));
    V2Events ev(engine);

    // UDF alone: nothing is written
    engine.SetUseIso9660(false);
    engine.SetUseJoliet(false);
    engine.SetUseUdf(true);
    engine.Burn(0);
    ASSERT_TRUE(ev.Wait());
    EXPECT_EQ(ev.events, QStringList{QStringLiteral("Error UDF: UDF is not supported.")});
    EXPECT_FALSE(QFileInfo::exists(Iso()));

    // UDF beside ISO 9660: the disc is written without it, here without Joliet names either
    engine.SetUseIso9660(true);
    ev.events.clear();
    engine.Burn(0);
    ASSERT_TRUE(ev.Wait());
    EXPECT_EQ(ev.events.last(), QStringLiteral("End"));
    const IsoContents iso = ReadIso(Iso());
    ASSERT_EQ(iso.names.size(), 1);
    // The long, lower-case name cannot be an ISO 9660 name, so the one listed name differs from
    // it.
    EXPECT_NE(iso.names.first(), m_files.keys().at(1)); // ISO 9660 names only
}

TEST_F(DataDiscTest, SecondWriterEndsInErrorForAFileGoneMissingOrAnAbort)
{
    LibisoburnDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    V2Events ev(engine);
    // nothing added
    engine.Burn(0);
    ASSERT_TRUE(ev.Wait());
    // An empty list fails with no other event.
    EXPECT_EQ(ev.events, QStringList{QStringLiteral("Error NoFiles: No file was added to the disc.")});

    // a file missing at burn time: an error naming it, not a disc without it
    engine.AddFile(m_paths.at(0));
    // A missing path is accepted when added. It fails only at burn time, after the files before it
    // were announced.
    engine.AddFile(m_work + QStringLiteral("gone.mp3"));
    ev.events.clear();
    engine.Burn(0);
    ASSERT_TRUE(ev.Wait());
    // FileCount 2 1 counts the missing file as well.
    EXPECT_EQ(ev.events,
              (QStringList{QStringLiteral("StartBurning"), QStringLiteral("FileCount 2 1"),
                           QStringLiteral("Adding ") + QFileInfo(m_paths.at(0)).fileName(),
                           QStringLiteral("Error File: Cannot add \"gone.mp3\": The file does not exist.")}));
    EXPECT_FALSE(QFileInfo::exists(Iso()));

    // Abort while it burns
    engine.Reset();
    for (const QString &p : m_paths)
        engine.AddFile(p);
    // Aborting at BurnerInitializing lands after the files are added but before the image is
    // written.
    QObject::connect(&engine, &DiscWriterEngine::BurnerInitializing, &ev.context, [&] { engine.Abort(); });
    ev.events.clear();
    engine.Burn(0);
    ASSERT_TRUE(ev.Wait());
    // Canceled comes just before the error, and End never follows.
    EXPECT_EQ(ev.events.mid(ev.events.size() - 2),
              (QStringList{QStringLiteral("Canceled"), QStringLiteral("Error Canceled: The burn was cancelled.")}));
    EXPECT_FALSE(ev.events.contains(QStringLiteral("End")));
    EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DataDiscTest, SecondWriterForcedMissingTellsSoAndBurnsNothing)
{
    LibisoburnDiscWriterEngine engine(FolderTable({m_out}), nullptr);
    // Pointing the library at a missing file makes IsInstalled false at once.
    burner::IsoburnLibrary().SetFileName(QStringLiteral("libisoburn-not-installed.so.1"));
    EXPECT_FALSE(engine.IsInstalled());
    engine.AddFile(m_paths.at(0));
    V2Events ev(engine);
    engine.Burn(0);
    const bool ended = ev.Wait();
    // The default is restored before asserting, so a failure cannot leave the override for later
    // tests.
    burner::IsoburnLibrary().SetFileName(QString());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ev.events,
              QStringList{QStringLiteral("Error Missing: The disc-writing library libisoburn cannot be loaded.")});
    EXPECT_FALSE(QFileInfo::exists(Iso()));
    // IsInstalled is true again after the restore, so it checks the library each time it is called
    // rather than keeping an earlier answer.
    EXPECT_TRUE(engine.IsInstalled());
}
