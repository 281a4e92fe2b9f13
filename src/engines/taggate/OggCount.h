#pragma once
// The length of an Ogg stream whose granule positions cannot be believed, counted from its packets'
// own headers: a Vorbis packet's mode, an Opus packet's TOC, a FLAC frame's header, a Speex
// packet's frames as the modes of their bits tell. What is counted is what FFmpeg's decoding of
// the stream gives, the samples its reader and decoder cut off the start and the end as they do
// included, and a packet its decoder refuses (a damaged one) giving none. The cost is the reading:
// each packet is looked at once.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/OggPages.h"

#include <array>
#include <vector>

namespace taggate::ogg {

class PacketCount
{
public:
    // The stream whose first page is `first`.
    void Begin(FileBytes &file, const Page &first);
    // Its pages in turn, every one of them (those of other streams are passed over).
    void Take(FileBytes &file, const Page &page);
    // The samples its decoding gives, at its own rate; -1 where a packet cannot be counted (a
    // codec, a header or a packet this count does not know), which decoding then tells.
    qint64 Samples() const { return m_failed ? -1 : m_samples; }
    // ... and what the decoder gives before any cut: what a decoder told to leave them undone gives.
    qint64 Uncut() const { return m_failed || m_stopped ? -1 : m_uncut; }
    // Whether the pages taken so far left a packet unfinished, which the next page goes on with
    // whatever it says.
    bool Unfinished() const { return m_partial; }

    // What the packets that end on the page `last` of a Speex stream (whose first page is `first`)
    // decode to, one begun on the page before included, and that page's granule position into
    // *before; -1 where they cannot be counted, or no page of the stream ends where it begins.
    static qint64 SpeexEnding(FileBytes &file, const Page &first, const Page &last, qint64 *before);
    // How far the packets that end on the last page `last` of a Vorbis or Opus stream (whose first
    // page is `first`, its header packets on the pages up to `soundAt`, and `before` the page of
    // the stream right before `last`) reach past its granule position: an encoder pads the end of
    // its sound to a block or a frame and the last position cuts that off, where a stream cut
    // short at a page ends where its packets do (0). -1 where it cannot be told.
    static qint64 Overhang(FileBytes &file, const Page &first, qint64 soundAt, const Page &before, const Page &last);

private:
    // a packet as far as the count needs it: its first bytes and its size, and an Opus or Speex
    // packet's samples, which its TOC or its bits tell (-1 where they do not)
    struct Packet {
        std::array<uint8_t, 16> head{};
        qint64 size = 0;
        qint64 samples = -1;
    };
    bool opusPage(FileBytes &file, const Page &page);
    Packet packetOf(const uint8_t *bytes, qint64 size, qint64 held) const;
    void ended(const Page &page, bool pageEnd);
    void header(const Packet &packet);
    void sound(const Page &page, size_t index, bool pageEnd);
    int vorbisDuration(const Packet &packet, int *parserPrevious) const;
    qint64 later(size_t index, int parserPrevious);
    bool parseSetup();
    qint64 speexSamples(const uint8_t *bytes, qint64 size, qint64 held) const;

    Codec m_codec = Codec::Unknown;
    quint32 m_serial = 0;
    bool m_failed = true;
    bool m_stopped = false; // FFmpeg's reader stops at a packet it cannot time
    qint64 m_samples = 0, m_uncut = 0;
    int m_headers = 0; // header packets seen
    bool m_inHeaders = true;
    // the packet in the making: its bytes (all of a Vorbis setup header, the first few of others)
    bool m_partial = false;
    std::vector<uint8_t> m_bytes;
    qint64 m_size = 0;
    bool m_whole = false;        // its bytes are kept whole
    std::vector<Packet> m_ended; // the packets the page at hand ends
    // What the packets of the page at hand from each one on last, as FFmpeg's reader adds them
    // for the page's first packet it times (-1 where one cannot be timed): for Vorbis by the block
    // size the parser had before the first of them, short [0] or long [1]. Summed once a page.
    std::vector<qint64> m_later[2];
    bool m_laterSummed = false;
    // Vorbis
    int m_blocks[2] = {0, 0};
    int m_modes = 0;
    bool m_modeLong[64] = {};
    int m_modeMask = 0, m_prevMask = 0;
    int m_decoderPrevious = -1; // the decoder's last block size; -1 before its first packet
    int m_parserPrevious = 0;
    qint64 m_finalPts = 0, m_finalDuration = 0;
    // Opus
    qint64 m_preskip = 0;
    qint64 m_toSkip = 0;       // what the decoder still drops of the start
    bool m_firstPacket = true; // the stream's first packet of sound, which carries the pre-skip
    qint64 m_curDts = 0;
    // FLAC: the longest frame its header allows
    qint64 m_flacLongest = 65535;
    // Speex
    qint64 m_packetSamples = 0;
    int m_speexMode = 0, m_speexFrames = 0;
    // FFmpeg's reader: the position of the next packet, from the granule position of the page
    // before (kNone where none is known)
    qint64 m_lastPts = 0;
};

} // namespace taggate::ogg
