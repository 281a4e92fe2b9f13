/*
 * Tests the speech engine through its signals. A Speaker owns an engine made by Engines and
 * records each WordPosition and SpeakDone as a line of text, in the order they arrive, so a test
 * can compare the whole sequence at once. Tests that speak aloud first set up a DiskAudio driver,
 * whose output file is read back afterwards, and compare it with what SpeakToFile writes. Format
 * ids are looked up by name by listening to FormatFound during EnumFormats. Two tests change
 * shared state, the espeak-ng library's file or a folder's rights, and set it back before they
 * check anything.
 */
#include "support/DiskAudio.h"

#include "engines/Engines.h"
#include "engines/SpeechEngine.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/speech/Espeak.h"
#include "engines/speech/EspeakSpeechEngine.h"
#include "support/FileRights.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The engine is made in the member initialiser, so it exists before the constructor connects to
// it. events keeps the signals in the order they were emitted.
struct Speaker {
    std::unique_ptr<SpeechEngine> engine{Engines::NewSpeechEngine(nullptr)};
    QStringList events; // "3,5" for a word, "done" for the end

    Speaker()
    {
        QObject::connect(engine.get(), &SpeechEngine::WordPosition, [this](qint32 start, qint32 length) {
            events << QStringLiteral("%1,%2").arg(start).arg(length);
        });
        QObject::connect(engine.get(), &SpeechEngine::SpeakDone, [this] { events << QStringLiteral("done"); });
    }

    // Spins the event loop until at least count "done" entries are recorded, or 30 s pass. It
    // returns false on a timeout, which the tests turn into a failed ASSERT. A count of 2 waits
    // for two texts.
    bool WaitDone(int count = 1)
    {
        return QTest::qWaitFor([&] { return events.count(QStringLiteral("done")) >= count; }, 30000);
    }
};

// found is read right after EnumFormats, so only formats reported during that call count. The
// connection is dropped before returning, so the lambda can never write to found once it is gone.
// Gives -1 if no name matches; if a name repeats, the last id wins.
qint32 FormatIdOf(SpeechEngine &engine, const QString &name)
{
    qint32 found = -1;
    const auto c = QObject::connect(&engine, &SpeechEngine::FormatFound, [&](const QString &n, qint32 id) {
        if (n == name)
            found = id;
    });
    engine.EnumFormats();
    QObject::disconnect(c);
    return found;
}

// A quick pace for the disk driver: every buffer a millisecond.
constexpr int kFast = 1;

} // namespace

TEST(SpeechEngine, OffersTheFormatsWithFixedIdsAndTheDefaultSelected)
{
    Speaker s;
    QList<QPair<QString, qint32>> formats;
    QObject::connect(s.engine.get(), &SpeechEngine::FormatFound,
                     [&](const QString &name, qint32 id) { formats << qMakePair(name, id); });
    s.engine->EnumFormats();
    // Formats come four to a rate: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo. So 36
    // names cover nine rates, and 11 kHz 8-bit mono is the fifth, with id 8.
    ASSERT_EQ(formats.size(), 36);
    EXPECT_EQ(formats.first(), qMakePair(QStringLiteral("SAFT8kHz8BitMono"), 4));
    EXPECT_EQ(formats.at(1), qMakePair(QStringLiteral("SAFT8kHz8BitStereo"), 5));
    EXPECT_EQ(formats.at(2), qMakePair(QStringLiteral("SAFT8kHz16BitMono"), 6));
    EXPECT_EQ(formats.at(4), qMakePair(QStringLiteral("SAFT11kHz8BitMono"), 8));
    EXPECT_EQ(formats.last(), qMakePair(QStringLiteral("SAFT48kHz16BitStereo"), 39));
    EXPECT_TRUE(formats.contains(qMakePair(QStringLiteral("SAFT22kHz16BitMono"), 22)));
    // The default is 22kHz16BitMono, which the RateAndVolume test relies on when it reads two-byte
    // samples.
    EXPECT_EQ(s.engine->FormatId(), 22);
    s.engine->SetFormatId(1000); // no such format: the choice stays
    EXPECT_EQ(s.engine->FormatId(), 22);
    s.engine->SetFormatId(39);
    EXPECT_EQ(s.engine->FormatId(), 39);
}

TEST(SpeechEngine, ListsVoicesWithTheUsersLanguageFirstAndTheOutputs)
{
    Speaker s;
    const qint32 voices = s.engine->VoiceCount();
    ASSERT_GT(voices, 10);
    EXPECT_EQ(s.engine->VoiceName(1), "English (America)"); // LANG=en_US.UTF-8
    // Voices are numbered from 1, so 0 and voices + 1 fall outside the list and give an empty
    // name.
    QStringList names;
    for (qint32 i = 1; i <= voices; ++i)
        names << s.engine->VoiceName(i);
    EXPECT_FALSE(names.contains(QString()));
    // removeDuplicates returns how many entries it dropped, so 0 means every name is unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
    EXPECT_TRUE(s.engine->VoiceName(0).isEmpty());
    EXPECT_TRUE(s.engine->VoiceName(voices + 1).isEmpty());
    ASSERT_GE(s.engine->OutputCount(), 1);
    EXPECT_FALSE(s.engine->OutputName(1).isEmpty());
}

TEST(SpeechEngine, ReportsEachWordAsItIsHeardThenTheEnd)
{
    struct Case {
        QString text;
        qint32 flags;
        QStringList expected;
    };
    // In the third case the positions count into the markup itself. "<speak>" is 7 units, so "one"
    // is at 7, and the break element runs from 11 to 30, so "two" is at 32.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E one two"); // two UTF-16 units before " one"
    for (const Case &c :
         {Case{"one two three", 11, {"0,3", "4,3", "8,5", "done"}}, Case{clef, 11, {"3,3", "7,3", "done"}},
          Case{"<speak>one <break time=\"50ms\"/> two</speak>", 11, {"7,3", "32,3", "done"}}}) {
        SCOPED_TRACE(c.text.toStdString());
        const QString folder = testenv::NewFolder(QStringLiteral("words"));
        DiskAudio disk(folder + QStringLiteral("in.raw"), folder + QStringLiteral("out.raw"), kFast);
        ASSERT_TRUE(disk.ok());
        Speaker s;
        // Flags 11 are 9 (asynchronous, markup) plus 2, which PurgeOrQueue shows ends the text
        // being spoken.
        s.engine->SetSpeakFlags(c.flags);
        s.engine->Speak(c.text);
        // Speak returns at once in asynchronous mode, so the engine must still be busy here.
        EXPECT_TRUE(s.engine->IsBusy());
        ASSERT_TRUE(s.WaitDone());
        EXPECT_FALSE(s.engine->IsBusy());
        // Gives any word signal that arrives after "done" time to be recorded, so the comparison
        // would catch it.
        QTest::qWait(20);
        EXPECT_EQ(s.events, c.expected);
    }
}

// Speaking aloud and speaking into a file give the same samples: in the synthesizer's own format,
// converted to 8-bit mono and to 48 kHz stereo.
TEST(SpeechEngine, SpeakingAloudPlaysWhatSpeakToFileWrites)
{
    struct Case {
        const char *format;
        // The byte value of silence in the format: 0 for signed 16-bit samples, 0x80 for unsigned
        // 8-bit ones.
        char silence;
    };
    for (const Case &c :
         {Case{"SAFT22kHz16BitMono", '\0'}, Case{"SAFT8kHz8BitMono", char(0x80)}, Case{"SAFT48kHz16BitStereo", '\0'}}) {
        SCOPED_TRACE(c.format);
        const QString folder = testenv::NewFolder(QStringLiteral("aloud"));
        const QString played = folder + QStringLiteral("played.raw");
        const QString file = folder + QStringLiteral("spoken.wav");
        {
            DiskAudio disk(folder + QStringLiteral("in.raw"), played, kFast);
            ASSERT_TRUE(disk.ok());
            Speaker s;
            s.engine->SetFormatId(FormatIdOf(*s.engine, QLatin1String(c.format)));
            s.engine->SetRate(-3);
            s.engine->SetVolume(80);
            s.engine->SetSpeakFlags(11);
            s.engine->Speak(QStringLiteral("Text to speech, spoken aloud."));
            ASSERT_TRUE(s.WaitDone());
            ASSERT_EQ(s.engine->SpeakToFile(QStringLiteral("Text to speech, spoken aloud."), file), 0);
        }
        const QByteArray wav = testenv::ReadFile(file);
        ASSERT_GT(wav.size(), 44 + 1000);
        // Byte 40 of a 44-byte WAV header is the data chunk's size. A 20044-byte file must
        // therefore state 20000.
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
        // Compares the played stream with the file's samples after the header; c.silence is the
        // byte value this format uses for silence.
        EXPECT_TRUE(PlayedAmidSilence(testenv::ReadFile(played), wav.mid(44), c.silence));
    }
}

// Every format's file is read back through FFmpeg's own reader; a few, one of each kind, also by
// the ffprobe program (each start of it costs half a second).
TEST(SpeechEngine, WritesAFileInEveryFormat)
{
    const QString folder = testenv::NewFolder(QStringLiteral("formats"));
    Speaker s;
    QList<QPair<QString, qint32>> formats;
    QObject::connect(s.engine.get(), &SpeechEngine::FormatFound,
                     [&](const QString &name, qint32 id) { formats << qMakePair(name, id); });
    s.engine->EnumFormats();
    // The name gives the rate in kHz, the bits and the channels. For example, SAFT11kHz16BitStereo
    // gives 11, 16 and 2.
    const QRegularExpression shape(QStringLiteral("^SAFT(\\d+)kHz(8|16)Bit(Mono|Stereo)$"));
    const QStringList probed = {"SAFT8kHz8BitMono", "SAFT11kHz16BitStereo", "SAFT22kHz16BitMono",
                                "SAFT48kHz8BitStereo"};
    std::vector<std::pair<QRegularExpressionMatch, std::unique_ptr<testenv::ChildProcess>>> probes;
    for (const auto &f : formats) {
        SCOPED_TRACE(f.first.toStdString());
        const QRegularExpressionMatch m = shape.match(f.first);
        ASSERT_TRUE(m.hasMatch());
        const int rate = m.captured(1).toInt(), bits = m.captured(2).toInt();
        const int channels = m.captured(3) == QLatin1String("Mono") ? 1 : 2;
        const QString path = folder + f.first + QStringLiteral(".wav");
        s.engine->SetFormatId(f.second);
        ASSERT_EQ(s.engine->SpeakToFile(QStringLiteral("Hello."), path), 0);
        QString why;
        const auto decoder = ffmpeg::AudioDecoder::Open(path, &why);
        ASSERT_TRUE(decoder) << why.toStdString();
        // Integer division, so any rate from 11000 to 11999 Hz passes as 11.
        EXPECT_EQ(decoder->SampleRate() / 1000, rate);
        EXPECT_EQ(decoder->BitsPerSample(), bits);
        EXPECT_EQ(decoder->Channels(), channels);
        // "Hello." must last between 200 and 1000 ms in every format.
        EXPECT_NEAR(double(decoder->DurationMs()), 600.0, 400.0);
        if (probed.contains(f.first)) {
            // Each probe is started here and only waited for after the loop, so their half-second
            // starts overlap instead of adding up.
            auto probe = std::make_unique<testenv::ChildProcess>(
                QStringLiteral("ffprobe"),
                QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                            QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
                            QStringLiteral("csv=p=0"), path});
            probes.emplace_back(m, std::move(probe));
        }
    }
    // Every name in probed must have been among the enumerated formats.
    ASSERT_EQ(probes.size(), size_t(probed.size()));
    for (auto &[m, probe] : probes) {
        SCOPED_TRACE(m.captured(0).toStdString());
        ASSERT_TRUE(probe->WaitForFinished(30000));
        const QStringList fields = QString::fromUtf8(probe->Output()).trimmed().split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 3) << fields.join(QLatin1Char(',')).toStdString();
        // An 8-bit WAV holds unsigned samples and a 16-bit one signed little-endian samples.
        EXPECT_EQ(fields.at(0), m.captured(2) == QLatin1String("8") ? "pcm_u8" : "pcm_s16le");
        EXPECT_EQ(fields.at(1).toInt() / 1000, m.captured(1).toInt());
        EXPECT_EQ(fields.at(2).toInt(), m.captured(3) == QLatin1String("Mono") ? 1 : 2);
    }
}

TEST(SpeechEngine, RateAndVolumeReachTheSynthesizer)
{
    // The expected values fit 175 × 3^(rate/10): 5 gives 303, 10 gives 525 held to 450, and −10
    // gives 58 raised to 80.
    EXPECT_EQ(EspeakSpeechEngine::WordsPerMinute(0), 175);
    EXPECT_EQ(EspeakSpeechEngine::WordsPerMinute(5), 303);
    EXPECT_EQ(EspeakSpeechEngine::WordsPerMinute(10), 450); // 525, beyond espeak-ng's fastest
    EXPECT_EQ(EspeakSpeechEngine::WordsPerMinute(-10), 80); // 58, below its slowest
    const QString folder = testenv::NewFolder(QStringLiteral("rate"));
    Speaker s;
    // Writes each setting to its own file. It then scans the data after the 44-byte header as
    // 16-bit samples for the largest magnitude, and returns the byte count and that peak. The i +
    // 1 bound skips a trailing odd byte.
    const auto speak = [&](qint32 rate, qint32 volume) {
        s.engine->SetRate(rate);
        s.engine->SetVolume(volume);
        const QString path = folder + QStringLiteral("r%1v%2.wav").arg(rate).arg(volume);
        EXPECT_EQ(s.engine->SpeakToFile(QStringLiteral("A sentence of some length for the rate."), path), 0);
        const QByteArray pcm = testenv::ReadFile(path).mid(44);
        int peak = 0;
        for (int i = 0; i + 1 < pcm.size(); i += 2)
            peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
        return qMakePair(pcm.size(), peak);
    };
    const auto normal = speak(0, 100);
    const auto fast = speak(5, 100);
    const auto quiet = speak(0, 30);
    // A faster rate must give under three quarters of the bytes, and volume 30 a peak under two
    // thirds of full volume's.
    EXPECT_LT(fast.first, normal.first * 3 / 4);
    EXPECT_LT(quiet.second, normal.second * 2 / 3);
}

TEST(SpeechEngine, StopEndsTheSpeakingOnce)
{
    Speaker s; // the dummy driver: real time
    s.engine->SetSpeakFlags(11);
    s.engine->Speak(
        QStringLiteral("This is a long sentence that will not be heard to its end, because it is stopped."));
    // Waits for the first word, so the stop falls in the middle of the sentence.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.events.isEmpty(); }, 10000));
    s.engine->StopSpeaking();
    EXPECT_FALSE(s.engine->IsBusy());
    const QStringList atStop = s.events;
    // The "done" of a stopped text is already recorded when StopSpeaking returns.
    EXPECT_EQ(atStop.last(), "done");
    QTest::qWait(300);
    EXPECT_EQ(s.events, atStop); // nothing of the stopped speech comes later
    s.engine->StopSpeaking();    // not speaking: nothing
    EXPECT_EQ(s.events, atStop);
}

// With "purge" a new text ends the one being spoken; without it, it waits its turn.
TEST(SpeechEngine, PurgeOrQueue)
{
    const QString folder = testenv::NewFolder(QStringLiteral("turns"));
    // A pace of 5 ms per buffer, slower than kFast, so the first text is still being spoken when
    // the second one arrives.
    DiskAudio disk(folder + QStringLiteral("in.raw"), folder + QStringLiteral("out.raw"), 5);
    ASSERT_TRUE(disk.ok());
    {
        Speaker s;
        s.engine->SetSpeakFlags(11);
        s.engine->Speak(QStringLiteral("first words spoken here"));
        s.engine->Speak(QStringLiteral("two three"));
        ASSERT_TRUE(s.WaitDone(2));
        QTest::qWait(20);
        // The purged first text reports "done" without any words. The second text's positions then
        // start at 0 within that text.
        EXPECT_EQ(s.events, (QStringList{"done", "0,3", "4,5", "done"}));
    }
    {
        Speaker s;
        s.engine->SetSpeakFlags(9); // asynchronous, markup, no purge
        s.engine->Speak(QStringLiteral("one two"));
        s.engine->Speak(QStringLiteral("three"));
        ASSERT_TRUE(s.WaitDone(2));
        QTest::qWait(20);
        // Queued texts are each spoken whole, and each text's positions start from 0.
        EXPECT_EQ(s.events, (QStringList{"0,3", "4,3", "done", "0,5", "done"}));
    }
    {
        Speaker s;
        s.engine->SetSpeakFlags(0); // returns when spoken
        s.engine->Speak(QStringLiteral("one two"));
        EXPECT_FALSE(s.engine->IsBusy());
        // With flags 0 every signal has been emitted before Speak returns, so no waiting is
        // needed.
        EXPECT_EQ(s.events, (QStringList{"0,3", "4,3", "done"}));
    }
}

TEST(SpeechEngine, SpeakToFileThatCannotBeWrittenChangesNothing)
{
    const QString folder = testenv::NewFolder(QStringLiteral("nofile"));
    Speaker s;
    // A file in a folder that does not exist gives a non-zero result.
    EXPECT_NE(s.engine->SpeakToFile(QStringLiteral("Hello."), folder + QStringLiteral("missing/x.wav")), 0);
    const QString kept = testenv::WriteFile(folder + QStringLiteral("kept"), "keep");
    // The folder is now readable but not writable. The write below runs under
    // WithoutOverrideRights, and the rights are given back before the folder is listed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        EXPECT_NE(s.engine->SpeakToFile(QStringLiteral("Hello."), folder + QStringLiteral("new.wav")), 0);
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Hidden files are listed too, so any leftover file, hidden or not, would show up next to
    // "kept".
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"kept"});
    EXPECT_EQ(testenv::ReadFile(kept), "keep");
}

TEST(SpeechEngine, WithoutTheSynthesizerLibraryNothingIsSpokenAndNothingWritten)
{
    // espeak-ng is opened when speech is first asked for: a machine without it gets no voice, a
    // failed SpeakToFile and no file
    const QString folder = testenv::NewFolder(QStringLiteral("nolib"));
    // EspeakLibrary is shared, so every later use sees this file name until it is reset. The
    // engine is made only after the switch.
    espeak::EspeakLibrary().SetFileName(QStringLiteral("libespeak-ng-not-installed.so.1"));
    QString error;
    const auto ignore = [](const qint16 *, int, const QList<espeak::Word> &) { return true; };
    const bool spoken = espeak::Synthesize(QStringLiteral("Hello."), {}, ignore, &error);
    const QList<espeak::Voice> voices = espeak::Voices();
    Speaker s;
    const qint32 written = s.engine->SpeakToFile(QStringLiteral("Hello."), folder + QStringLiteral("x.wav"));
    // The library's file is reset before any check, so a failing assertion cannot leave it
    // pointing at the missing file.
    espeak::EspeakLibrary().SetFileName(QString());
    EXPECT_FALSE(spoken);
    EXPECT_EQ(error,
              QStringLiteral("The speech synthesizer cannot start: the library libespeak-ng.so.1 is not installed."));
    EXPECT_TRUE(voices.isEmpty());
    EXPECT_EQ(written, EspeakSpeechEngine::ErrorSpeech);
    EXPECT_TRUE(QDir(folder).isEmpty());
    // the library there again: the same file is written
    EXPECT_EQ(s.engine->SpeakToFile(QStringLiteral("Hello."), folder + QStringLiteral("x.wav")), 0);
}
