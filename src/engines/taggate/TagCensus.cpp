/*
 * Gathers the bytes of a file's tags for TagLib, with every tag measured against one shared
 * budget, and words the limits that budget can pass. TagsForReader sniffs the kind and hands the
 * file to a reader for that kind: readMp3, readWav, or the census walks for Ogg and ASF. It then
 * adds any ID3v2 tag at the head of a file of another kind. When any limit is passed, it empties
 * everything except the kind and the limit. StreamOn wraps a descriptor in a TagLib stream, and
 * LimitText and RefusalText turn a Limit into the program's message.
 */
#include "engines/taggate/TagCensus.h"

#include "engines/taggate/Census.h"
#include "engines/taggate/RiffChunks.h"
#include "engines/taggate/SoundView.h"

#include <QFileInfo>

#include <taglib/tfilestream.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace taggate {

namespace {

// Reads an ID3v2 tag where Mp3Id3v2Offset finds one, an APE tag by its footer, and the last 128
// bytes as ID3v1. All of these draw on the one budget, so together they count against each limit.
void readMp3(FileBytes &file, census::Budget &budget, ReaderTags &tags)
{
    if (const qint64 at = census::Mp3Id3v2Offset(file); at >= 0) {
        tags.id3v2 = census::Id3v2TagAt(file, at, budget);
        census::MeasureId3v2(tags.id3v2, budget);
    }
    if (const qint64 footer = census::ApeFooterAt(file); footer >= 0)
        tags.ape = census::ApeTag(file, footer, budget);
    if (census::HasId3v1(file))
        file.Read(file.Size() - 128, 128, tags.id3v1);
}

void readWav(FileBytes &file, qint64 from, census::Budget &budget, ReaderTags &tags)
{
    // the first ID3v2 chunk and the first INFO list, as TagLib takes them
    const RiffWalk walk = WalkRiff(file, RiffRule::TagReader, from);
    // A walk that stops at too many chunks passes the chunk limit and hands on no tag at all.
    if (walk.stop == RiffStop::TooMany) {
        budget.Pass(Limit::Chunks);
        return;
    }
    const RiffChunk *id3 = nullptr, *info = nullptr;
    for (const RiffChunk &chunk : walk.chunks) {
        if (!id3 && (chunk.Is("ID3 ") || chunk.Is("id3 ")))
            id3 = &chunk;
        // A LIST chunk is taken as INFO only when its first four data bytes say so. The size check
        // keeps those four bytes inside the chunk, and a null from At means they could not be
        // read.
        if (!info && chunk.Is("LIST") && chunk.size >= 4) {
            const uint8_t *type = file.At(chunk.DataAt(), 4);
            if (type && std::memcmp(type, "INFO", 4) == 0)
                info = &chunk;
        }
    }
    if (id3) {
        // The tag is bounded by its chunk's end, so its reading cannot run into the chunks behind
        // it.
        tags.id3v2 = census::Id3v2TagAt(file, id3->DataAt(), budget, id3->DataAt() + id3->size);
        census::MeasureId3v2(tags.id3v2, budget);
    }
    if (info) {
        // A list above kMaxTagBytes passes the limit before any of it is copied.
        if (info->size > kMaxTagBytes) {
            budget.Pass(Limit::TagBytes);
            return;
        }
        file.Read(info->DataAt(), info->size, tags.info);
        if (walk.bigEndian) {
            // TagLib reads the sizes of a list little-endian
            for (qint64 p = 4; p + 8 <= tags.info.size();) {
                uchar *size = reinterpret_cast<uchar *>(tags.info.data() + p + 4);
                const quint32 length = qFromBigEndian<quint32>(size);
                qToLittleEndian(length, size);
                // Each entry is 8 bytes of id and size followed by its data padded to an even
                // length: a 5-byte value moves p by 6 + 8 = 14. The walk starts at 4, past "INFO",
                // and stops when fewer than 8 bytes are left for a header.
                p += ((qint64(length) + 1) & ~qint64(1)) + 8;
            }
        }
        // The list is measured after its sizes are swapped, so they are read here as TagLib will
        // read them.
        census::MeasureInfo(tags.info, budget);
    }
}

} // namespace

// Sizes are shown in MB or KB by shifting right 20 or 10 bits: kMaxTextBytes, 1 << 20, shows as 1.
// None falls through to an empty string.
QString LimitText(Limit limit)
{
    switch (limit) {
    case Limit::Pieces:
        return QStringLiteral("its tags hold more than %1 frames, values and other pieces, more than any real file has")
            .arg(kMaxTagPieces);
    case Limit::Text:
        return QStringLiteral("its tags hold more than %1 MB of text, more than any real file has")
            .arg(kMaxTextBytes >> 20);
    case Limit::Inflated:
        return QStringLiteral("its tags hold compressed frames that inflate to more than %1 MB, more than any real "
                              "file's do")
            .arg(kMaxInflatedBytes >> 20);
    case Limit::Nesting:
        return QStringLiteral("its tags nest chapters more than %1 deep, more than any real file's do")
            .arg(kMaxNesting);
    case Limit::Entries:
        return QStringLiteral("its tags hold more than %1 entries, more than any real file has").arg(kMaxEntries);
    case Limit::Binary:
        return QStringLiteral("its tags hold more than %1 MB of pictures and other binary values, more than any real "
                              "file has")
            .arg(kMaxBinaryBytes >> 20);
    case Limit::TagBytes:
        return QStringLiteral("it holds a tag of more than %1 MB, more than any real file has").arg(kMaxTagBytes >> 20);
    case Limit::Scan:
        return QStringLiteral("its tags send a reader over the same bytes again and again, as no real file's do");
    case Limit::Chunks:
        return QStringLiteral("it holds more than %1 chunks, more than any WAVE file has").arg(kMaxRiffChunks);
    case Limit::Streams:
        return QStringLiteral("it holds more than %1 streams side by side, more than any real file has")
            .arg(kMaxStreams);
    case Limit::Packet:
        return QStringLiteral("it holds a packet of more than %1 MB, more than any real file has")
            .arg(kMaxOggPacket >> 20);
    case Limit::SoundPacket:
        return QStringLiteral("it holds a packet of sound or video of more than %1 MB, more than any real file has")
            .arg(kMaxSoundPacket >> 20);
    case Limit::HeaderPacket:
        return QStringLiteral("it holds a header packet of more than %1 KB, more than any real file has")
            .arg(kMaxHeaderPacket >> 10);
    case Limit::HeadPages:
        return QStringLiteral("its sound starts behind more than %1 pages, more than any real file has")
            .arg(kMaxOggHeadPages);
    case Limit::HeadJunk:
        return QStringLiteral("it holds more than %1 damaged pages or stretches of junk before its sound, more than "
                              "any real file has")
            .arg(kMaxOggHeadJunk);
    case Limit::None: break;
    }
    return QString();
}

// Chunks and Streams get sentences of their own, and every other limit is worded as damage.
QString RefusalText(Limit limit)
{
    if (limit == Limit::Chunks)
        return QStringLiteral("The file holds more than %1 chunks, more than any WAVE file has.").arg(kMaxRiffChunks);
    // a well-formed file may hold them: it is more than the program reads, not damaged
    if (limit == Limit::Streams)
        return QStringLiteral("The file holds more than %1 streams side by side, more than the program reads.")
            .arg(kMaxStreams);
    return QStringLiteral("The file is damaged: %1.").arg(LimitText(limit));
}

// Gives nullptr for a negative fd. When the stream fails to open, the fd is closed here, so a
// nullptr means the caller no longer holds it.
std::unique_ptr<TagLib::FileStream> StreamOn(int fd, bool readOnly)
{
    if (fd < 0)
        return nullptr;
    auto stream = std::make_unique<TagLib::FileStream>(fd, readOnly);
    if (!stream->isOpen()) {
        ::close(fd);
        return nullptr;
    }
    return stream;
}

ReaderTags TagsForReader(int fd, const FileHead *head)
{
    ReaderTags tags;
    FileBytes file(fd);
    // The bytes another reader already took from the file's head are seeded here and not read
    // again.
    if (head)
        file.Seed(*head);
    file.StartSmall();
    census::Budget budget;
    Sniffed sniffed = Sniff(file);
    // a tag with no sound behind it is read all the same, as a tagged MPEG file
    if (sniffed.kind == TagKind::Unknown && file.Size() >= 3 && std::memcmp(file.Small(0, 3), "ID3", 3) == 0)
        sniffed.kind = TagKind::Mp3;
    tags.kind = sniffed.kind;
    switch (sniffed.kind) {
    case TagKind::Mp3: readMp3(file, budget, tags); break;
    // The WAVE walk starts past the ID3v2 tags at the head, and the Ogg walk starts at the first
    // page, past any junk before it.
    case TagKind::Wav: readWav(file, sniffed.skip, budget, tags); break;
    case TagKind::Ogg: tags.vorbisComments = census::OggCommentsForReader(file, sniffed.at, budget); break;
    case TagKind::Asf: tags.asfHeader = census::AsfHeaderForReader(file, sniffed.skip, budget); break;
    case TagKind::Voc:
    case TagKind::Unknown: break;
    }
    // an ID3v2 tag at the head of a file of another kind (the id3v2 tool writes one onto any file)
    if (sniffed.kind != TagKind::Mp3 && sniffed.skip > 0) {
        // The head tag is read from byte 0 and measured against the same budget as the kind's own
        // tags.
        tags.headId3v2 = census::Id3v2TagAt(file, 0, budget);
        census::MeasureId3v2(tags.headId3v2, budget);
    }
    // Once any limit is passed every tag is dropped, so TagLib is handed none; the kind and the
    // limit stay for the caller's message.
    if (budget.Over()) {
        tags = ReaderTags();
        tags.kind = sniffed.kind;
        tags.passed = budget.Passed();
    }
    return tags;
}

} // namespace taggate
