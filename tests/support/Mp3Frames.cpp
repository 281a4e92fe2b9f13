// Apart from the other MP3 fixtures, which need the test harness: the benchmarks compose files
// with it too.
#include "support/Mp3Fixture.h"

namespace fixtures {

QList<QPair<int, int>> Mp3Frames(const QByteArray &bytes)
{
    static constexpr int kMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    QList<QPair<int, int>> frames;
    // An ID3v2 size is four bytes of 7 bits each, excluding the 10-byte tag header: bytes 00 00 02
    // 01 give 2*128+1 = 257, so the search starts at 267.
    int i = bytes.startsWith("ID3") ? 10 + (b[6] << 21 | b[7] << 14 | b[8] << 7 | b[9]) : 0;
    while (i + 4 <= bytes.size()) {
        const int version = b[i + 1] >> 3 & 3, bitrate = b[i + 2] >> 4, rate = b[i + 2] >> 2 & 3;
        // Only an 11-bit sync, a version other than the reserved 1, layer bits 01 (layer III), and
        // bitrate and rate indices that are not free or reserved pass; anything else slides one
        // byte on.
        if (b[i] != 0xFF || (b[i + 1] & 0xE0) != 0xE0 || version == 1 || (b[i + 1] >> 1 & 3) != 1 || bitrate == 0
            || bitrate == 15 || rate == 3) {
            ++i;
            continue;
        }
        // Layer III frame bytes are 144000×kbps/rate for MPEG-1 and half that for MPEG-2 and 2.5,
        // plus the padding bit: 128 kbps at 44100 Hz gives 417, or 418 padded.
        const int length = (version == 3 ? 144000 * kMpeg1[bitrate] : 72000 * kMpeg2[bitrate]) / kRates[version][rate]
            + (b[i + 2] >> 1 & 1);
        frames.append({i, length});
        // Jumping a whole frame means bytes inside a frame are never tested as a sync.
        i += length;
    }
    return frames;
}

} // namespace fixtures
