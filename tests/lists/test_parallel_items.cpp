// Items measured on all cores: adding and loading give exactly the rows, cells and messages of
// measuring one file after another, and Cancel keeps exactly the rows added before it.
#include "app/mdlOptions.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/FfmpegConverterEngine.h"
#include "engines/taggate/Holding.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "lists/g_frmStat.h"
#include "platform/Forms.h"
#include "platform/cGrid.h"
#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"
#include "support/FakeConverterEngine.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace ItemRow;
using platform::cGrid;

namespace {

// The real converter, kept to this thread: files are measured one after another.
class OneAtATime : public ffmpeg::FfmpegConverterEngine
{
public:
    using FfmpegConverterEngine::FfmpegConverterEngine;
    ConverterEngine *NewProbeInstance() const override { return nullptr; }
};

class ParallelItems : public testing::Test
{
protected:
    void SetUp() override
    {
        keepCopyTags = mdlOptions::g_bCopyID3FromSource;
        mdlOptions::g_bCopyID3FromSource = true;
        dir = testenv::NewFolder("mixed");
        const QString tone = fixtures::WriteWav(dir + "tone.wav", 22050, 2, 16, 1.5);
        // tagged files of every kind, and a few that no converter reads, spread among them
        for (int i = 0; i < 3; ++i) {
            const QString n = QString::number(i);
            paths << tagged(tone, "t" + n + ".mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}, i)
                  << tagged(tone, "t" + n + ".ogg", {"-c:a", "libvorbis"}, i)
                  << fixtures::WriteWav(dir + "w" + n + ".wav", 8000 * (i + 1), 1, 16, 0.5 + i)
                  << tagged(tone, "t" + n + ".wma", {"-c:a", "wmav2"}, i);
            if (i == 1)
                paths << testenv::WriteFile(dir + "noise.mp3", QByteArray(3000, '\x5a'));
        }
        paths << fixtures::WriteVoc(dir + "v.voc", 11025, 0.7) << fixtures::WriteVox(dir + "o.vox", 1.2)
              << testenv::WriteFile(dir + "text.wav", "not a wave file at all");
        for (const QString &p : paths)
            ASSERT_FALSE(p.isEmpty());
    }
    void TearDown() override
    {
        mdlOptions::g_bCopyID3FromSource = keepCopyTags;
        fakes::MessageBox().onShow = {};
        Engines::InstallConverterEngine({});
        testenv::UnloadAllForms();
    }

    QString tagged(const QString &source, const QString &name, const QStringList &codec, int i)
    {
        const bool made =
            testenv::RunProgram("ffmpeg",
                                QStringList{"-nostdin", "-v", "error", "-y", "-i", source} + codec
                                    + QStringList{"-metadata", "title=Title " + QString::number(i), "-metadata",
                                                  "artist=Art & <ist>", "-metadata", "album=Album", "-metadata",
                                                  "date=200" + QString::number(i), dir + name})
                .Ok();
        return made ? dir + name : QString();
    }

    // Adds the paths through the progress window with the installed converter.
    QStringList add(cGrid *grid)
    {
        SetGridColumns(grid);
        fakes::MessageBox().calls.clear();
        QStringList data = paths;
        platform::Forms::get<g_frmStat>()->AddFilesToList(data, grid, nullptr, false);
        platform::Forms::unload<g_frmStat>();
        QStringList texts;
        for (const auto &call : fakes::MessageBox().calls)
            texts << call.text;
        return texts;
    }

    static void expectSameRows(const cGrid &a, const cGrid &b)
    {
        ASSERT_EQ(a.Rows(), b.Rows());
        ASSERT_EQ(a.Columns(), b.Columns());
        for (int r = 1; r <= a.Rows(); ++r)
            for (int c = 1; c <= a.Columns(); ++c) {
                EXPECT_EQ(a.CellText(r, c), b.CellText(r, c)) << "row " << r << " column " << c;
                EXPECT_EQ(a.CellIcon(r, c), b.CellIcon(r, c)) << "row " << r << " column " << c;
            }
    }

    QString dir;
    QStringList paths;
    bool keepCopyTags = false;
};

} // namespace

TEST_F(ParallelItems, AddingAndLoadingGiveTheRowsAndMessagesOfOneFileAtATime)
{
    cGrid parallel, serial;
    const QStringList parallelBoxes = add(&parallel);
    Engines::InstallConverterEngine([](QObject *parent) { return new OneAtATime(parent); });
    const QStringList serialBoxes = add(&serial);

    EXPECT_EQ(parallelBoxes, QStringList({"Cannot add " + dir + "noise.mp3", "Cannot add " + dir + "text.wav"}));
    EXPECT_EQ(serialBoxes, parallelBoxes);
    ASSERT_EQ(parallel.Rows(), paths.size() - 2);
    expectSameRows(parallel, serial);
    EXPECT_EQ(parallel.CellText(1, COL_TAG_ARTIST), "Art & <ist>");

    // a list saved from those rows loads back the same, in parallel and one at a time
    const QString list = dir + "list.flst";
    ASSERT_TRUE(ItemsListFile::SaveGridToFile(&parallel, list));
    cGrid loadedParallel, loadedSerial;
    SetGridColumns(&loadedParallel);
    SetGridColumns(&loadedSerial);
    ffmpeg::FfmpegConverterEngine real;
    OneAtATime one;
    ItemsListFile::LoadGridFromFile(&loadedParallel, list, &real, true);
    ItemsListFile::LoadGridFromFile(&loadedSerial, list, &one, true);
    expectSameRows(loadedParallel, loadedSerial);
    expectSameRows(loadedParallel, parallel);
}

TEST_F(ParallelItems, CancelKeepsExactlyTheRowsAddedBeforeIt)
{
    // Cancel is pressed while the message about the unreadable file is up: the files after it,
    // though already measured in the background, are not added.
    fakes::MessageBox().onShow = [](const QString &) {
        if (g_frmStat *stat = platform::Forms::loaded<g_frmStat>())
            stat->cmdCancel_Click();
    };
    cGrid grid;
    add(&grid);
    const int before = int(paths.indexOf(dir + "noise.mp3"));
    ASSERT_EQ(grid.Rows(), before);
    for (int r = 1; r <= before; ++r)
        EXPECT_EQ(grid.CellText(r, COL_FILE), paths.at(r - 1));
}

namespace {

// A converter whose files are all audio of their path's length in milliseconds (its size), that
// records each open and the thread it ran on; its probe instances record into the same list.
class CountingConverter : public fixtures::FakeConverterEngine
{
public:
    struct Log {
        std::mutex mutex;
        QStringList opened;
        QList<std::thread::id> threads;
    };
    explicit CountingConverter(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    qint32 OpenFile(const QString &path) override
    {
        // slow enough that workers start on the same path at once
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->opened << path;
        m_log->threads << std::this_thread::get_id();
        m_ms = qint32(QFileInfo(path).size());
        return 0;
    }
    qint32 DurationMs() const override { return m_ms; }
    ConverterEngine *NewProbeInstance() const override { return new CountingConverter(m_log); }

private:
    std::shared_ptr<Log> m_log;
    qint32 m_ms = 0;
};

} // namespace

// A file named by many rows of a list is measured once, for all of them, however many workers
// start on it at once; a single file is measured on a worker, never on the window's thread (where
// a file whose length only a reading of all of it tells would not be read).
TEST(ItemMeasurer, AFileOfManyRowsIsMeasuredOnceAndEveryFileOnAWorker)
{
    const QString dir = testenv::NewFolder("measured-once");
    const QString one = testenv::WriteFile(dir + "one.ogg", QByteArray(1234, 'a'));
    const QString other = testenv::WriteFile(dir + "other.ogg", QByteArray(567, 'b'));
    const auto log = std::make_shared<CountingConverter::Log>();
    CountingConverter converter(log);
    {
        ItemMeasurer measurer(&converter, false);
        for (int i = 0; i < 200; ++i)
            measurer.Add(i == 100 ? other : one);
        for (int i = 0; i < 200; ++i) {
            const ItemMeasurer::Item item = measurer.Take(i);
            EXPECT_TRUE(item.ok);
            EXPECT_EQ(item.durationMs, i == 100 ? 567 : 1234) << i;
        }
    }
    EXPECT_EQ(log->opened.count(one), 1);
    EXPECT_EQ(log->opened.count(other), 1);
    {
        ItemMeasurer single(&converter, false);
        single.Add(one);
        EXPECT_EQ(single.Take(0).durationMs, 1234);
    }
    ASSERT_EQ(log->threads.size(), 3);
    for (const std::thread::id thread : log->threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

namespace {

// A converter whose file "slow.wav" takes until its measure is called off (or a minute) to
// measure, and every other file a moment; it notes whether the slow one saw the call-off.
class UntilCalledOff : public fixtures::FakeConverterEngine
{
public:
    UntilCalledOff(std::shared_ptr<std::atomic<bool>> started, std::shared_ptr<std::atomic<bool>> sawCallOff,
                   QObject *parent = nullptr)
        : FakeConverterEngine(parent), m_started(std::move(started)), m_saw(std::move(sawCallOff))
    {
    }
    qint32 OpenFile(const QString &path) override
    {
        if (path.endsWith("slow.wav")) {
            *m_started = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!taggate::CalledOff() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            *m_saw = taggate::CalledOff();
        }
        return 0;
    }
    qint32 DurationMs() const override { return 1000; }
    ConverterEngine *NewProbeInstance() const override { return new UntilCalledOff(m_started, m_saw); }

private:
    std::shared_ptr<std::atomic<bool>> m_started, m_saw;
};

} // namespace

// A Cancel pressed while a file is measured ends the add there: the file under way is called off,
// not waited for, and the rows before it stay.
TEST(ItemMeasurer, ACancelCallsOffTheFileUnderWay)
{
    const QString dir = testenv::NewFolder("called-off-add");
    const QStringList paths{testenv::WriteFile(dir + "a.wav", "a"), testenv::WriteFile(dir + "slow.wav", "b"),
                            testenv::WriteFile(dir + "c.wav", "c")};
    const auto started = std::make_shared<std::atomic<bool>>(false);
    const auto saw = std::make_shared<std::atomic<bool>>(false);
    Engines::InstallConverterEngine(
        [started, saw](QObject *parent) { return new UntilCalledOff(started, saw, parent); });
    cGrid grid;
    SetGridColumns(&grid);
    // Cancel once the slow file is under way and the row before it is in, however slow the machine
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        g_frmStat *stat = platform::Forms::loaded<g_frmStat>();
        if (!stat || !*started || grid.Rows() < 1)
            return;
        cancel.stop();
        stat->cmdCancel_Click();
    });
    cancel.start();
    QStringList data = paths;
    platform::Forms::get<g_frmStat>()->AddFilesToList(data, &grid, nullptr, false);
    platform::Forms::unload<g_frmStat>();
    Engines::InstallConverterEngine({});
    testenv::UnloadAllForms();
    EXPECT_TRUE(saw->load());
    ASSERT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.CellText(1, COL_FILE), paths.at(0));
}
