#include "engines/taggate/TagCensus.h"

#include "engines/taggate/Census.h"
#include "engines/taggate/RiffChunks.h"

#include <QFileInfo>

#include <taglib/tfilestream.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace taggate {

namespace {

const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// TagLib's stream over a copy of the descriptor (TagLib closes what it is given).
std::unique_ptr<TagLib::FileStream> streamOver(int fd)
{
    return StreamOn(::fcntl(fd, F_DUPFD_CLOEXEC, 0), true);
}

bool mp3TooCostly(int fd, FileBytes &file)
{
    if (census::ApeTooCostly(file))
        return true;
    const auto stream = streamOver(fd);
    if (!stream)
        return false;
    const long at = census::Mp3Id3v2Offset(stream.get());
    return at >= 0 && census::Id3v2TooCostly(stream.get(), at);
}

bool wavTooCostly(int fd, FileBytes &file)
{
    const RiffWalk walk = WalkRiff(file, RiffRule::TagReader);
    if (walk.stop == RiffStop::TooMany)
        return true;
    // TagLib reads the first ID3v2 chunk and the first INFO list
    const RiffChunk *id3 = nullptr, *info = nullptr;
    for (const RiffChunk &chunk : walk.chunks) {
        if (!id3 && (chunk.Is("ID3 ") || chunk.Is("id3 ")))
            id3 = &chunk;
        if (!info && chunk.Is("LIST") && chunk.size >= 4) {
            const uint8_t *type = file.At(chunk.DataAt(), 4);
            if (type && std::memcmp(type, "INFO", 4) == 0)
                info = &chunk;
        }
    }
    if (info && census::InfoTooCostly(file, info->DataAt(), info->size))
        return true;
    if (!id3)
        return false;
    const auto stream = streamOver(fd);
    return stream && census::Id3v2TooCostly(stream.get(), long(id3->DataAt()));
}

} // namespace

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

TagKind SniffTagKind(int fd, const QString &path)
{
    QByteArray head(16, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    head.truncate(got > 0 ? int(got) : 0);
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return TagKind::Wav;
    if (head.startsWith("OggS"))
        return TagKind::Ogg;
    if (head.startsWith(QByteArray(reinterpret_cast<const char *>(kAsfHeader), 16)))
        return TagKind::Asf;
    if (head.startsWith("ID3") || (head.size() >= 2 && uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0))
        return TagKind::Mp3;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("mp3"))
        return TagKind::Mp3; // garbage before the first frame
    return TagKind::Unknown;
}

bool TagsTooCostly(int fd, TagKind kind)
{
    FileBytes file(fd);
    switch (kind) {
    case TagKind::Mp3: return mp3TooCostly(fd, file);
    case TagKind::Wav: return wavTooCostly(fd, file);
    case TagKind::Ogg: return census::OggTooCostly(file, 0, census::Reader::TagReader);
    case TagKind::Asf: return census::AsfTooCostly(file, 0, census::Reader::TagReader);
    case TagKind::Unknown: break;
    }
    return false;
}

bool Id3v2TagTooCostly(int fd, qint64 offset)
{
    const auto stream = streamOver(fd);
    return stream && census::Id3v2TooCostly(stream.get(), long(offset));
}

DecoderView ViewForDecoder(int fd)
{
    DecoderView view;
    FileBytes file(fd);
    // a skip past the end of the file fails, and FFmpeg then parses the tags it was to skip
    view.skipInitial = qMin(census::LeadingId3v2End(file), file.Size());
    // what FFmpeg's format probe finds behind those tags
    QByteArray head;
    file.Read(view.skipInitial, qMin<qint64>(16, file.Size() - view.skipInitial), head);
    if (RiffFormOf(head) != RiffForm::None) {
        const RiffWalk walk = WalkRiff(file, RiffRule::Decoder, view.skipInitial);
        if (walk.stop == RiffStop::TooMany) {
            view.refusal = DecoderView::Refusal::TooManyChunks;
            return view;
        }
        // nothing past a chunk that claims more than the file holds can be read anyway
        if (walk.stop == RiffStop::PastEnd)
            view.end = walk.stopAt;
        for (const RiffChunk &chunk : walk.chunks) {
            // the chunks FFmpeg turns into tags or chapters, which nobody reads from it
            for (const char *name : {"LIST", "list", "id3 ", "ID3 ", "cue ", "bext"})
                if (chunk.Is(name))
                    view.hidden.emplace_back(chunk.DataAt(), chunk.DataAt() + chunk.size);
            if (chunk.Is("data") && view.wavDataBytes < 0 && chunk.size > 0)
                view.wavDataBytes = chunk.size;
        }
        return view;
    }
    if (head.startsWith("OggS")) {
        if (census::OggTooCostly(file, view.skipInitial, census::Reader::Decoder))
            view.refusal = DecoderView::Refusal::Damaged;
        return view;
    }
    if (head.startsWith(QByteArray(reinterpret_cast<const char *>(kAsfHeader), 16))) {
        if (census::AsfTooCostly(file, view.skipInitial, census::Reader::Decoder))
            view.refusal = DecoderView::Refusal::Damaged;
        return view;
    }
    // MPEG audio (or a file FFmpeg finds no other reader for): an APE tag behind the sound is no
    // part of it
    view.end = census::ApeTagStart(file, view.skipInitial);
    return view;
}

} // namespace taggate
