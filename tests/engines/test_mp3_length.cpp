// An MP3 file is as long as its sound decodes, also where its first frame cannot speak for the
// rest (files joined end to end, variable bitrate without a header): measured by its frames off the
// window's thread, and left unknown on it rather than guessed.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/EngineEvents.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A frame of MPEG-1 layer III, the longest the files hold.
constexpr qint64 kFrame = 1152;

struct Measured {
    qint64 samples = -1;
    qint32 ms = 0;
    qint64 bitRate = 0;
};

// What a worker of the list's measurer gets: the decoder's length, and the converter's.
Measured onAWorker(const QString &path)
{
    Measured m;
    std::thread worker([&] {
        if (const auto dec = ffmpeg::AudioDecoder::Open(path)) {
            m.samples = dec->DurationSamples();
            m.bitRate = dec->BitRate();
        }
        const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
        if (e->OpenFile(path) == 0)
            m.ms = e->DurationMs();
    });
    worker.join();
    return m;
}

} // namespace

// Each shape's row (the converter on a worker), the decoder's length and the decoded samples agree
// within a frame, and its bitrate is the whole file's; a look from the window's thread knows the
// same length or none.
TEST(Mp3Length, AFileMeasuredByItsFramesIsAsLongAsItsSoundDecodes)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3length"));
    QList<fixtures::Mp3Shape> shapes = fixtures::MisleadingMp3s();
    // and files whose first frame speaks for them, known on the window's thread too
    const QByteArray plain = fixtures::NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0"}, 2.0);
    const QByteArray vbr = fixtures::NoiseMp3({"-ac", "2", "-q:a", "3"}, 2.0);
    shapes += {{QStringLiteral("CBR without a header"), plain}, {QStringLiteral("VBR with an Info header"), vbr}};
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 decoded = fixtures::DecodedSamples(path);
        const int rate = fixtures::DecodedShape(path).rate;
        ASSERT_GT(decoded, 0);
        const Measured row = onAWorker(path);
        EXPECT_NEAR(row.samples, decoded, kFrame);
        EXPECT_NEAR(row.ms, decoded * 1000 / rate, kFrame * 1000 / rate + 1);
        // the bitrate, what the file's frames take a second (its tags and junk are a few hundred
        // bytes), not the first frame's
        const double bitRate = double(shapes[i].bytes.size()) * 8 * rate / double(decoded);
        EXPECT_NEAR(double(row.bitRate), bitRate, bitRate * 0.05);

        const auto look = ffmpeg::AudioDecoder::Open(path, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
        ASSERT_TRUE(look);
        if (i >= shapes.size() - 2)
            EXPECT_NEAR(look->DurationSamples(), decoded, kFrame);
        else if (look->DurationSamples() >= 0)
            ADD_FAILURE() << "the window's look guessed " << look->DurationSamples() << " for " << decoded;
    }
}
