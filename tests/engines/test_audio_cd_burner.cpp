// The audio CD writer: its libburn parts that need no drive, and whole burns to a writer folder
// read back with libcdio. No test opens an optical drive.
#include "engines/AudioCdBurnerEngine.h"
#include "engines/CdRipperEngine.h"
#include "engines/DriveTable.h"
#include "engines/Engines.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/burn/CdAudio.h"
#include "engines/burn/CueBinRecorder.h"
#include "engines/burn/LibburnAudioCdBurnerEngine.h"
#include "engines/burn/WriteStatus.h"
#include "engines/burn/WriterDrives.h"
#include "platform/ProgramFolder.h"
#include "platform/Twips.h"
#include "support/AudioFixtures.h"
#include "support/CdImageFixture.h"
#include "support/FileRights.h"
#include "support/Mp3Fixture.h"
#include "support/ScopedEnv.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/UnnamedFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cdio/cdio.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using burner::WriteEvent;
using burner::WriteStatus;

namespace {

using Kind = WriteEvent::Kind;
using Phase = WriteStatus::Phase;

// A drive table of writer folders only: no optical drive is ever looked at.
DriveTable FolderTable(const QStringList &folders)
{
    const QString noDevices = testenv::NewFolder(QStringLiteral("nodev"));
    return DriveTable::Scan(noDevices, noDevices, folders.join(QLatin1Char(':')).toLocal8Bit());
}

QByteArray Run(const QString &program, const QStringList &args)
{
    const testenv::ProgramRun run = testenv::RunProgram(program, args);
    return run.Ok() ? run.output : QByteArray();
}

// An independent decode of a file to CD audio by the ffmpeg program.
QByteArray FfmpegCdAudio(const QString &path)
{
    return Run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                path, QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QStringLiteral("44100"),
                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-")});
}

QString WriteOgg(const QString &path, double seconds)
{
    const QString wav = fixtures::WriteWav(path + QStringLiteral(".source.wav"), 48000, 2, 16, seconds);
    Run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
         QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libvorbis"), path});
    QFile::remove(wav);
    return QFileInfo(path).isFile() ? path : QString();
}

QByteArray PadToSectors(QByteArray pcm)
{
    pcm.append(QByteArray(int(burner::CdSectors(pcm.size()) * burner::CdSectorBytes - pcm.size()), '\0'));
    return pcm;
}

// Every event but the progress ones, as text.
struct Recorder {
    QStringList events;
    QObject context; // the connections end with the recorder
    explicit Recorder(AudioCdBurnerEngine &e)
    {
        QObject::connect(&e, &AudioCdBurnerEngine::CachingTrack, &context,
                         [this] { events << QStringLiteral("Caching"); });
        QObject::connect(&e, &AudioCdBurnerEngine::WritingTrack, &context,
                         [this] { events << QStringLiteral("Writing"); });
        QObject::connect(&e, &AudioCdBurnerEngine::ClosingTrack, &context,
                         [this](qint32 t) { events << QStringLiteral("Closing %1").arg(t); });
        QObject::connect(&e, &AudioCdBurnerEngine::ClosingSession, &context,
                         [this] { events << QStringLiteral("Session"); });
        QObject::connect(&e, &AudioCdBurnerEngine::Finished, &context,
                         [this] { events << QStringLiteral("Finished"); });
        QObject::connect(&e, &AudioCdBurnerEngine::Error, &context, [this](qint32 code, const QString &text) {
            events << QStringLiteral("Error %1: %2").arg(code).arg(text);
        });
    }
    int Ends() const
    {
        int n = 0;
        for (const QString &e : events)
            n += e == QStringLiteral("Finished") || e.startsWith(QStringLiteral("Error"));
        return n;
    }
};

class AudioCdBurnerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_work = testenv::NewFolder(QStringLiteral("burn"));
        m_out = testenv::NewFolder(QStringLiteral("writer"));
        m_cache = testenv::NewFolder(QStringLiteral("cache"));
        m_engine = std::make_unique<LibburnAudioCdBurnerEngine>(FolderTable({m_out}), nullptr);
        m_engine->SetCacheFolder(m_cache);
    }
    // Files a burn could have left (cache files, named or hidden): in its cache folder, the program
    // folder, and the current folder, where a cache name without a folder would go.
    QStringList CacheLeftovers() const
    {
        QStringList left;
        for (const QString &folder : {m_cache, platform::ProgramFolder(), QDir::currentPath() + QLatin1Char('/')})
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*cdtrack*"), QStringLiteral("*.pcm*")},
                                                              QDir::Files | QDir::Hidden))
                left << folder + name;
        return left;
    }
    QString Wav(const QString &name, int rate, int channels, int bits, double seconds)
    {
        return fixtures::WriteWav(m_work + name, rate, channels, bits, seconds, fixtures::Wave::Ramp);
    }
    QString m_work;
    QString m_out;
    QString m_cache;
    std::unique_ptr<LibburnAudioCdBurnerEngine> m_engine;
};

} // namespace

// ---- the parts of the libburn side that need no drive ------------------------------------------

TEST(AudioCdBurnerLibburn, SpeedsOfferTheMediumsOwnFiguresSlowestFirst)
{
    using burner::SpeedReport;
    struct Case {
        QList<SpeedReport> reports;
        QList<qint32> speeds;
    };
    const Case cases[] = {
        // GET PERFORMANCE (2) wins over the mode page (1); read speeds (3) and zeros never count
        {{{1, 7056}, {2, 2822}, {2, 706}, {2, 2822}, {3, 7056}, {2, 0}}, {706, 2822}},
        // only the mode page
        {{{1, 4234}, {1, 1411}, {3, 8467}}, {1411, 4234}},
        {{{3, 7056}}, {}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(burner::OfferedSpeeds(c.reports), c.speeds);

    // 65535 ("Max.") asks libburn for its fastest (0); a real speed goes as it is
    EXPECT_EQ(burner::LibburnWriteSpeed(65535), 0);
    EXPECT_EQ(burner::LibburnWriteSpeed(706), 706);
    EXPECT_EQ(burner::LibburnWriteSpeed(0), 0);
    EXPECT_EQ(burner::LibburnWriteSpeed(-1), 0);
}

TEST(AudioCdBurnerLibburn, CapacityIsALongOf2048ByteSectors)
{
    // 80 minutes of 2048-byte sectors: the callers' 153535 x 60 a minute gives 80
    const qint64 cd = burner::FolderCdSectors * burner::DataSectorBytes;
    EXPECT_EQ(burner::ToLong(cd), 737280000);
    EXPECT_EQ(platform::RoundHalfEven(double(burner::ToLong(cd)) / 153535 / 60), 80);
    // a DVD's bytes do not fit a Long: they stop at its largest value, never wrap to a negative
    EXPECT_EQ(burner::ToLong(qint64(4700000000)), 2147483647);
    EXPECT_EQ(burner::ToLong(-5), 0);
}

TEST(AudioCdBurnerLibburn, OnlyAWavInCdShapeGoesAsItIs)
{
    const QString dir = testenv::NewFolder(QStringLiteral("wavs"));
    struct Case {
        const char *name;
        int rate, channels, bits;
        bool cd;
    };
    const Case cases[] = {
        {"cd.wav", 44100, 2, 16, true},   {"mono.wav", 44100, 1, 16, false}, {"22k.wav", 22050, 2, 16, false},
        {"8bit.wav", 44100, 2, 8, false}, {"48k.wav", 48000, 2, 16, false},
    };
    for (const Case &c : cases) {
        const QString path = fixtures::WriteWav(dir + QLatin1String(c.name), c.rate, c.channels, c.bits, 0.5);
        const burner::CdWav wav = burner::ProbeCdWav(path);
        EXPECT_EQ(wav.cdShaped, c.cd) << c.name;
        if (c.cd) {
            EXPECT_EQ(wav.dataOffset, 44);
            EXPECT_EQ(wav.dataBytes, 22050 * 4);
        }
    }
    EXPECT_TRUE(burner::IsCdShape(QStringLiteral(".wav"), 2, 44100, 16, 0));
    EXPECT_FALSE(burner::IsCdShape(QStringLiteral(".wav"), 2, 44100, 16, 1)); // big-endian
    EXPECT_FALSE(burner::IsCdShape(QStringLiteral(".au"), 2, 44100, 16, 0));

    // a header that promises more than the file holds: only what is there, in whole frames
    QByteArray cut = fixtures::WavBytes(44100, 2, 16, 0.5);
    cut.chop(4 * 1000 + 3);
    const burner::CdWav short_ = burner::ProbeCdWav(testenv::WriteFile(dir + QStringLiteral("cut.wav"), cut));
    EXPECT_TRUE(short_.cdShaped);
    EXPECT_EQ(short_.dataBytes, (22050 - 1001) * 4);

    // not WAV at all, and no file
    EXPECT_FALSE(burner::ProbeCdWav(testenv::WriteFile(dir + QStringLiteral("text.wav"), "hello")).cdShaped);
    EXPECT_FALSE(burner::ProbeCdWav(dir + QStringLiteral("missing.wav")).cdShaped);
    EXPECT_FALSE(burner::ProbeCdWav(dir).cdShaped);
}

namespace {

class ScriptedStatus : public burner::WriteStatusSource
{
public:
    explicit ScriptedStatus(QList<WriteStatus> script) : m_script(std::move(script)) {}
    WriteStatus Poll() override { return m_script.isEmpty() ? WriteStatus{} : m_script.takeFirst(); }

private:
    QList<WriteStatus> m_script;
};

QList<WriteEvent> Follow(const QList<WriteStatus> &script, int tracks)
{
    ScriptedStatus source(script);
    burner::StatusMapper mapper;
    QList<WriteEvent> events;
    burner::FollowWrite(
        source, mapper, [&](const WriteEvent &e) { events.append(e); }, nullptr, std::chrono::milliseconds(0));
    events += mapper.Finish(tracks);
    return events;
}

} // namespace

TEST(AudioCdBurnerLibburn, StatusesBecomeEachTracksStepsOnceAndInOrder)
{
    // Disc-at-once as libburn reports it: no closing of tracks, and a short track 3 passes between
    // two polls.
    const QList<WriteStatus> dao = {
        {Phase::Starting, 0, 0, 0},    {Phase::Preparing, 0, 0, 0},   {Phase::Writing, 0, 0, 300},
        {Phase::Writing, 0, 150, 300}, {Phase::Writing, 0, 151, 300}, {Phase::Writing, 1, 10, 100},
        {Phase::Writing, 0, 299, 300}, {Phase::Writing, 3, 100, 100}, {Phase::ClosingSession, 3, 0, 0},
        {Phase::Idle, 0, 0, 0},        {Phase::Writing, 0, 1, 1},
    };
    const QList<WriteEvent> expected = {
        {Kind::TrackStarted, 1, 0},    {Kind::TrackProgress, 1, 0},   {Kind::TrackProgress, 1, 50},
        {Kind::TrackProgress, 1, 100}, {Kind::TrackClosed, 1, 100},   {Kind::TrackStarted, 2, 0},
        {Kind::TrackProgress, 2, 10},  {Kind::TrackProgress, 2, 100}, {Kind::TrackClosed, 2, 100},
        {Kind::TrackStarted, 3, 0},    {Kind::TrackProgress, 3, 100}, {Kind::TrackClosed, 3, 100},
        {Kind::TrackStarted, 4, 0},    {Kind::TrackProgress, 4, 100}, {Kind::TrackClosed, 4, 100},
        {Kind::SessionClosing, 0, 0},
    };
    EXPECT_EQ(Follow(dao, 4), expected);

    // Track-at-once closes each track itself; the polling never ends before the drive is idle.
    const QList<WriteStatus> tao = {
        {Phase::Writing, 0, 0, 4}, {Phase::ClosingTrack, 0, 4, 4}, {Phase::ClosingTrack, 0, 4, 4},
        {Phase::Writing, 1, 4, 4}, {Phase::ClosingTrack, 1, 4, 4},
    };
    const QList<WriteEvent> taoEvents = {
        {Kind::TrackStarted, 1, 0},  {Kind::TrackProgress, 1, 0},  {Kind::TrackProgress, 1, 100},
        {Kind::TrackClosed, 1, 100}, {Kind::TrackStarted, 2, 0},   {Kind::TrackProgress, 2, 100},
        {Kind::TrackClosed, 2, 100}, {Kind::SessionClosing, 0, 0},
    };
    EXPECT_EQ(Follow(tao, 2), taoEvents);

    // A write that ended before any track was seen still reports every track.
    EXPECT_EQ(Follow({{Phase::Starting, 0, 0, 0}}, 1),
              (QList<WriteEvent>{{Kind::TrackStarted, 1, 0},
                                 {Kind::TrackProgress, 1, 100},
                                 {Kind::TrackClosed, 1, 100},
                                 {Kind::SessionClosing, 0, 0}}));
}

TEST(AudioCdBurnerLibburn, LibburnStatusCodesMapToPhases)
{
    EXPECT_EQ(burner::FromLibburn(0, 0, 0, 0).phase, Phase::Idle);     // BURN_DRIVE_IDLE
    EXPECT_EQ(burner::FromLibburn(1, 0, 0, 0).phase, Phase::Starting); // SPAWNING
    EXPECT_EQ(burner::FromLibburn(3, 2, 5, 9).phase, Phase::Writing);  // WRITING
    EXPECT_EQ(burner::FromLibburn(3, 2, 5, 9).track, 2);
    EXPECT_EQ(burner::FromLibburn(4, 0, 0, 0).phase, Phase::Preparing);      // WRITING_LEADIN
    EXPECT_EQ(burner::FromLibburn(5, 0, 0, 0).phase, Phase::ClosingSession); // WRITING_LEADOUT
    EXPECT_EQ(burner::FromLibburn(8, 0, 0, 0).phase, Phase::Preparing);      // WRITING_PREGAP
    EXPECT_EQ(burner::FromLibburn(9, 0, 0, 0).phase, Phase::ClosingTrack);   // CLOSING_TRACK
    EXPECT_EQ(burner::FromLibburn(10, 0, 0, 0).phase, Phase::ClosingSession);
}

TEST(AudioCdBurnerLibburn, ADeviceLibburnDoesNotFindIsNoWriterAndNoError)
{
    // A "device" that is no drive at all: libburn's scan, limited to it, finds nothing.
    const QString dev = testenv::NewFolder(QStringLiteral("dev"));
    testenv::WriteFile(dev + QStringLiteral("sr0"), QByteArray());
    const QString out = testenv::NewFolder(QStringLiteral("writer"));
    const DriveTable table = DriveTable::Scan(dev, dev, out.toLocal8Bit());
    ASSERT_EQ(table.Writers().size(), 2);

    EXPECT_TRUE(burner::ScanDrives({dev + QStringLiteral("sr0")}).isEmpty());
    LibburnAudioCdBurnerEngine engine(table, nullptr);
    QSignalSpy errors(&engine, &AudioCdBurnerEngine::Error);
    ASSERT_EQ(engine.DriveCount(), 1); // the folder, with the letter after the device's
    EXPECT_EQ(engine.DriveName(1), QStringLiteral("E: ") + QFileInfo(QDir::cleanPath(out)).fileName());
    EXPECT_TRUE(burner::FindWriters(DriveTable::Scan(dev, dev, QByteArray()), burner::Media::Cd).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty());
}

// ---- a writer folder ----------------------------------------------------------------------------

TEST_F(AudioCdBurnerTest, AWriterFolderIsABlankEightyMinuteDiscUntilItHoldsAnImage)
{
    ASSERT_EQ(m_engine->DriveCount(), 1);
    const QString name = m_engine->DriveName(1);
    EXPECT_TRUE(name.startsWith(QStringLiteral("D: writer-"))) << name.toStdString();
    EXPECT_EQ(m_engine->DriveName(0), QString());
    EXPECT_EQ(m_engine->DriveName(2), QString());
    for (const QString &letter : {QStringLiteral("D"), QStringLiteral("d:"), QStringLiteral("D: whatever")}) {
        EXPECT_EQ(m_engine->SpeedCount(letter), 1);
        EXPECT_EQ(m_engine->Speed(1), QStringLiteral("706"));
        EXPECT_EQ(m_engine->DiscState(letter), QString());
        EXPECT_EQ(m_engine->DiscCapacity(letter), 737280000);
        EXPECT_EQ(m_engine->DiscSize(letter), 737280000);
    }
    EXPECT_EQ(m_engine->Speed(2), QString());
    EXPECT_EQ(m_engine->SpeedCount(QStringLiteral("E")), 0);
    EXPECT_FALSE(m_engine->DiscState(QStringLiteral("E")).isEmpty());

    testenv::WriteFile(m_out + QStringLiteral("disc.cue"), "FILE \"disc.bin\" BINARY\r\n");
    EXPECT_EQ(m_engine->DiscState(QStringLiteral("D")),
              QStringLiteral("The folder already holds a disc image (disc.cue)."));
    EXPECT_EQ(m_engine->DiscCapacity(QStringLiteral("D")), 0);
    EXPECT_EQ(m_engine->DiscSize(QStringLiteral("D")), 737280000);
    // trays: a folder has none, and asking does nothing
    m_engine->Eject(QStringLiteral("D"));
    m_engine->CloseTray(QStringLiteral("D"));
}

TEST_F(AudioCdBurnerTest, TracksOfAnyShapeBurnToACueBinImageLibcdioReadsBack)
{
    // tracks of two seconds and more, as a CD wants them
    const QString cd = Wav(QStringLiteral("cd.wav"), 44100, 2, 16, 2.0);
    const QString mono = Wav(QStringLiteral("mono22k.wav"), 22050, 1, 16, 2.3);
    const QString mp3 = fixtures::WriteMp3(m_work + QStringLiteral("tone.mp3"), 44100, 2, 2.1, 128);
    const QString ogg = WriteOgg(m_work + QStringLiteral("tone.ogg"), 2.2);
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_FALSE(ogg.isEmpty());
    for (const QString &f : {cd, mono, mp3, ogg})
        ASSERT_TRUE(m_engine->AddTrack(f)) << f.toStdString();
    EXPECT_EQ(m_engine->TrackCount(), 4);

    Recorder rec(*m_engine);
    QSignalSpy progress(m_engine.get(), &AudioCdBurnerEngine::Progress);
    QSignalSpy steps(m_engine.get(), &AudioCdBurnerEngine::StepProgress);
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), AudioCdBurnerEngine::FastestSpeed), 0);
    EXPECT_EQ(rec.events,
              (QStringList{QStringLiteral("Caching"), QStringLiteral("Caching"), QStringLiteral("Caching"),
                           QStringLiteral("Writing"), QStringLiteral("Closing 1"), QStringLiteral("Writing"),
                           QStringLiteral("Closing 2"), QStringLiteral("Writing"), QStringLiteral("Closing 3"),
                           QStringLiteral("Writing"), QStringLiteral("Closing 4"), QStringLiteral("Session"),
                           QStringLiteral("Finished")}));
    // progress of each track ends at 100, with its number
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    EXPECT_EQ(progress.last().at(1).toInt(), 4);
    EXPECT_GT(steps.size(), progress.size()); // the caching steps too

    // disc.bin: each track's audio in whole sectors: the WAV's own samples, the others as the
    // ffmpeg program decodes them
    const QByteArray cdPcm = testenv::ReadFile(cd).mid(44);
    const QList<QByteArray> expected = {cdPcm, FfmpegCdAudio(mono), FfmpegCdAudio(mp3), FfmpegCdAudio(ogg)};
    QByteArray bin;
    QList<qint64> sectors;
    for (const QByteArray &pcm : expected) {
        ASSERT_FALSE(pcm.isEmpty());
        bin += PadToSectors(pcm);
        sectors.append(burner::CdSectors(pcm.size()));
    }
    EXPECT_EQ(sectors.at(0), 150);
    EXPECT_TRUE(testenv::ReadFile(m_out + QStringLiteral("disc.bin")) == bin);

    // disc.cue: one AUDIO track each, INDEX 01 where it starts
    QString cue = QStringLiteral("FILE \"disc.bin\" BINARY\r\n");
    qint64 start = 0;
    for (int t = 0; t < 4; ++t) {
        cue += QStringLiteral("  TRACK 0%1 AUDIO\r\n    INDEX 01 00:%2:%3\r\n")
                   .arg(t + 1)
                   .arg(start / 75, 2, 10, QLatin1Char('0'))
                   .arg(start % 75, 2, 10, QLatin1Char('0'));
        start += sectors.at(t);
    }
    EXPECT_EQ(QString::fromUtf8(testenv::ReadFile(m_out + QStringLiteral("disc.cue"))), cue);

    const fixtures::CdImageRead read = fixtures::ReadCdImage(m_out + QStringLiteral("disc.cue"));
    ASSERT_EQ(read.tracks, 4);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(read.sectors.at(t), sectors.at(t)) << t;
        EXPECT_TRUE(read.pcm.at(t) == PadToSectors(expected.at(t))) << t;
    }
    // the CD reader sees the same tracks and seconds
    {
        fixtures::ScopedEnv drives("CORVANE_DRIVES", (m_out + QStringLiteral("disc.cue")).toLocal8Bit());
        std::unique_ptr<CdRipperEngine> reader(Engines::NewCdRipperEngine(nullptr));
        ASSERT_TRUE(reader->SelectDrive(0));
        EXPECT_TRUE(reader->IsAudioCD());
        ASSERT_EQ(reader->TrackCount(), 4);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(reader->TrackSeconds(t + 1), platform::RoundHalfEven(double(sectors.at(t)) / 75)) << t;
    }
    EXPECT_TRUE(CacheLeftovers().isEmpty()) << CacheLeftovers().join(QLatin1Char(' ')).toStdString();

    // the folder now holds a disc: a second burn is refused and changes nothing
    EXPECT_FALSE(m_engine->DiscState(QStringLiteral("D")).isEmpty());
    rec.events.clear();
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrDisc);
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Error 2: The folder already holds a disc image (disc.cue).")});
    EXPECT_TRUE(testenv::ReadFile(m_out + QStringLiteral("disc.bin")) == bin);
}

TEST_F(AudioCdBurnerTest, AddTrackTakesReadableAudioAndNinetyNineTracksAtMost)
{
    const QString cd = Wav(QStringLiteral("cd.wav"), 44100, 2, 16, 0.1);
    EXPECT_FALSE(m_engine->AddTrack(m_work + QStringLiteral("missing.wav")));
    EXPECT_FALSE(m_engine->AddTrack(m_work)); // a folder
    EXPECT_FALSE(m_engine->AddTrack(testenv::WriteFile(m_work + QStringLiteral("notes.wav"), "not audio at all")));
    EXPECT_FALSE(m_engine->AddTrack(
        testenv::WriteFile(m_work + QStringLiteral("empty.wav"), fixtures::WavBytes(44100, 2, 16, 0))));
    ASSERT_EQ(mkfifo(QFile::encodeName(m_work + QStringLiteral("pipe.wav")).constData(), 0600), 0);
    EXPECT_FALSE(m_engine->AddTrack(m_work + QStringLiteral("pipe.wav")));
    EXPECT_EQ(m_engine->TrackCount(), 0);

    for (int i = 0; i < AudioCdBurnerEngine::MaxTracks; ++i)
        ASSERT_TRUE(m_engine->AddTrack(cd)) << i;
    EXPECT_FALSE(m_engine->AddTrack(cd));
    EXPECT_EQ(m_engine->TrackCount(), 99);

    // Reset empties the list, so that a second burn does not write every track twice
    m_engine->Reset();
    EXPECT_EQ(m_engine->TrackCount(), 0);
    EXPECT_TRUE(m_engine->AddTrack(cd));
    m_engine->Release();
    m_engine->Release();
    EXPECT_EQ(m_engine->TrackCount(), 0);
    EXPECT_TRUE(m_engine->AddTrack(cd));
}

TEST_F(AudioCdBurnerTest, EachBurnThatCannotBeWrittenEndsInOneErrorAndWritesNothing)
{
    Recorder rec(*m_engine);
    // nothing added
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrNoTracks);
    // no such drive
    const QString cd = Wav(QStringLiteral("cd.wav"), 44100, 2, 16, 0.2);
    ASSERT_TRUE(m_engine->AddTrack(cd));
    EXPECT_EQ(m_engine->Burn(QStringLiteral("Q"), 706), AudioCdBurnerEngine::ErrDrive);
    // a track gone since it was added
    const QString gone = Wav(QStringLiteral("gone.wav"), 22050, 1, 16, 0.2);
    ASSERT_TRUE(m_engine->AddTrack(gone));
    QFile::remove(gone);
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrTrack);
    // a track to decode with no folder set for its cache
    m_engine->Reset();
    ASSERT_TRUE(m_engine->AddTrack(Wav(QStringLiteral("mono.wav"), 22050, 1, 16, 0.2)));
    m_engine->SetCacheFolder(QString());
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrTrack);
    EXPECT_EQ(rec.events,
              (QStringList{QStringLiteral("Error 3: No track was added to the disc."),
                           QStringLiteral("Error 1: There is no writer drive Q."), QStringLiteral("Caching"),
                           QStringLiteral("Error 4: Cannot read \"gone.wav\": The file does not exist."),
                           QStringLiteral("Error 4: No cache file can be made for \"mono.wav\": no folder is set "
                                          "for it.")}));
    EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(CacheLeftovers().isEmpty());
}

// Where the file system has no unnamed files, a track's cache is a named file. Such file systems
// are trusted with nothing but writing front to back and reading through an open made after the
// writing ended: the cache takes nothing else, and the image holds the track's audio.
TEST_F(AudioCdBurnerTest, AnMp3BurnsThroughANamedCacheWrittenFrontToBack)
{
    const QString mp3 = fixtures::WriteMp3(m_work + QStringLiteral("tone.mp3"), 44100, 2, 2.1, 128);
    ASSERT_TRUE(m_engine->AddTrack(mp3));
    Recorder rec(*m_engine);
    QStringList caches, unreliable;
    {
        fixtures::WithoutUnnamedFiles noUnnamed;
        EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), 0);
        caches = noUnnamed.Made().filter(QStringLiteral("cdtrack"));
        unreliable = noUnnamed.Unreliable();
    }
    EXPECT_EQ(rec.events.last(), QStringLiteral("Finished"));
    ASSERT_EQ(caches.size(), 1);
    EXPECT_TRUE(caches.at(0).startsWith(m_cache + QStringLiteral(".cdtrack01.wav."))) << caches.at(0).toStdString();
    EXPECT_TRUE(unreliable.isEmpty()) << unreliable.join(QLatin1Char(' ')).toStdString();
    const QByteArray pcm = FfmpegCdAudio(mp3);
    ASSERT_FALSE(pcm.isEmpty());
    EXPECT_TRUE(testenv::ReadFile(m_out + QStringLiteral("disc.bin")) == PadToSectors(pcm));
    EXPECT_TRUE(CacheLeftovers().isEmpty()) << CacheLeftovers().join(QLatin1Char(' ')).toStdString();
}

// A cache that cannot be written is named with the cause, unnamed or not; the track is not blamed.
TEST_F(AudioCdBurnerTest, ACacheThatCannotBeWrittenIsNamedWithItsCause)
{
    const QString mp3 = fixtures::WriteMp3(m_work + QStringLiteral("tone.mp3"), 44100, 2, 0.5, 128);
    ASSERT_TRUE(QFile::setPermissions(m_cache, QFile::ReadOwner | QFile::ExeOwner));
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        m_engine->Reset();
        ASSERT_TRUE(m_engine->AddTrack(mp3));
        Recorder rec(*m_engine);
        {
            const fixtures::WithoutOverrideRights user;
            std::unique_ptr<fixtures::WithoutUnnamedFiles> noUnnamed;
            if (!unnamed)
                noUnnamed = std::make_unique<fixtures::WithoutUnnamedFiles>();
            EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrTrack);
        }
        EXPECT_EQ(rec.events,
                  (QStringList{QStringLiteral("Caching"),
                               QStringLiteral("Error 4: The cache file \"%1cdtrack01.wav\" cannot be "
                                              "written: Permission denied.")
                                   .arg(m_cache)}));
        EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    QFile::setPermissions(m_cache, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(AudioCdBurnerTest, TracksBeyondEightyMinutesAreRefusedBeforeAnythingIsWritten)
{
    // A WAV of 81 minutes that takes no room: its samples are a hole in the file.
    const qint64 bytes = qint64(81) * 60 * 44100 * 4;
    QByteArray header = fixtures::WavBytes(44100, 2, 16, 0);
    qToLittleEndian(quint32(36 + bytes), header.data() + 4);
    qToLittleEndian(quint32(bytes), header.data() + 40);
    const QString big = testenv::WriteFile(m_work + QStringLiteral("long.wav"), header);
    ASSERT_TRUE(QFile::resize(big, 44 + bytes));
    ASSERT_TRUE(m_engine->AddTrack(big));

    Recorder rec(*m_engine);
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrSpace);
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Error 5: The tracks take 81:00 minutes; the disc holds 80:00.")});
    EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AudioCdBurnerTest, AbortDuringABurnLeavesNoImageAndNoCache)
{
    const QString cd = Wav(QStringLiteral("cd.wav"), 44100, 2, 16, 2.0);
    const QString mono = Wav(QStringLiteral("mono.wav"), 22050, 1, 16, 2.0);
    // while the tracks are written, and while a track is decoded
    for (auto signal : {&AudioCdBurnerEngine::WritingTrack, &AudioCdBurnerEngine::CachingTrack}) {
        ASSERT_TRUE(m_engine->AddTrack(cd));
        ASSERT_TRUE(m_engine->AddTrack(mono));
        Recorder rec(*m_engine);
        const auto abort = QObject::connect(m_engine.get(), signal, m_engine.get(), [this] { m_engine->Abort(); });
        EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), AudioCdBurnerEngine::ErrAborted);
        QObject::disconnect(abort);
        EXPECT_EQ(rec.Ends(), 1);
        EXPECT_EQ(rec.events.last(), QStringLiteral("Error 7: The burn was aborted."));
        EXPECT_TRUE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(CacheLeftovers().isEmpty());
        m_engine->Reset();
    }
    // Abort when nothing runs changes nothing: the next burn writes
    m_engine->Abort();
    ASSERT_TRUE(m_engine->AddTrack(cd));
    EXPECT_EQ(m_engine->Burn(QStringLiteral("D"), 706), 0);
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("disc.cue")));
}
