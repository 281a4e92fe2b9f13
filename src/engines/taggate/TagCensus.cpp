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

// What a file's first bytes say it is.
TagKind kindOf(const QByteArray &head)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(head.constData());
    if (RiffFormOf(head) != RiffForm::None)
        return TagKind::Wav;
    if (head.startsWith("OggS"))
        return TagKind::Ogg;
    if (census::IsAsfHeader(bytes, head.size()))
        return TagKind::Asf;
    if (head.startsWith("ID3") || (head.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0))
        return TagKind::Mp3;
    return TagKind::Unknown;
}

QByteArray headAt(FileBytes &file, qint64 at)
{
    QByteArray head;
    file.Read(at, qMin<qint64>(16, file.Size() - at), head);
    return head;
}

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

void readWav(FileBytes &file, census::Budget &budget, ReaderTags &tags)
{
    // the first ID3v2 chunk and the first INFO list, as TagLib takes them
    const RiffWalk walk = WalkRiff(file, RiffRule::TagReader);
    if (walk.stop == RiffStop::TooMany) {
        budget.Pass(Limit::Chunks);
        return;
    }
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
    if (id3) {
        tags.id3v2 = census::Id3v2TagAt(file, id3->DataAt(), budget, id3->DataAt() + id3->size);
        census::MeasureId3v2(tags.id3v2, budget);
    }
    if (info) {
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
                p += ((qint64(length) + 1) & ~qint64(1)) + 8;
            }
        }
        census::MeasureInfo(tags.info, budget);
    }
}

} // namespace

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
    case Limit::Work:
        return QStringLiteral("its tags would take far longer to read than any real file's: values by the thousand "
                              "under one name, or entries by the thousand again and again");
    case Limit::Scan:
        return QStringLiteral("its tags would take far longer to read than any real file's: searches that go over "
                              "the same bytes again and again");
    case Limit::Chunks:
        return QStringLiteral("it holds more than %1 chunks, more than any WAVE file has").arg(kMaxRiffChunks);
    case Limit::Streams:
        return QStringLiteral("it holds more than %1 streams side by side, more than any real file has")
            .arg(kMaxOggStreams);
    case Limit::None: break;
    }
    return QString();
}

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
    // the first bytes alone: the reader that follows reads its own blocks
    char head[16];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const TagKind kind = kindOf(QByteArray(head, got > 0 ? int(got) : 0));
    if (kind == TagKind::Unknown && QFileInfo(path).suffix().toLower() == QLatin1String("mp3"))
        return TagKind::Mp3; // garbage before the first frame
    return kind;
}

ReaderTags TagsForReader(int fd, TagKind kind)
{
    ReaderTags tags;
    FileBytes file(fd);
    census::Budget budget;
    switch (kind) {
    case TagKind::Mp3: readMp3(file, budget, tags); break;
    case TagKind::Wav: readWav(file, budget, tags); break;
    case TagKind::Ogg: tags.vorbisComments = census::OggCommentsForReader(file, budget); break;
    case TagKind::Asf: tags.asfHeader = census::AsfHeaderForReader(file, budget); break;
    case TagKind::Unknown: break;
    }
    if (budget.Over()) {
        tags = ReaderTags();
        tags.passed = budget.Passed();
    }
    return tags;
}

DecoderView ViewForDecoder(int fd)
{
    DecoderView view;
    FileBytes file(fd);
    // a skip past the end of the file fails, and FFmpeg then parses the tags it was to skip
    view.skipInitial = qMin(census::LeadingId3v2End(file), file.Size());
    // what FFmpeg's format probe finds behind those tags
    switch (kindOf(headAt(file, view.skipInitial))) {
    case TagKind::Wav: {
        const RiffWalk walk = WalkRiff(file, RiffRule::Decoder, view.skipInitial);
        if (walk.stop == RiffStop::TooMany) {
            view.refusal = Limit::Chunks;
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
    case TagKind::Ogg: view.ogg = true; return view;
    case TagKind::Asf: {
        census::Budget budget;
        view.asfPlayLength = census::MeasureAsfForDecoder(file, view.skipInitial, budget);
        view.refusal = budget.Passed();
        return view;
    }
    case TagKind::Mp3:
    case TagKind::Unknown: break;
    }
    // MPEG audio (or a file FFmpeg finds no other reader for): an APE tag behind the sound is no
    // part of it
    view.end = census::ApeTagStart(file, view.skipInitial);
    return view;
}

} // namespace taggate
