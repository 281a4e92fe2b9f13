/*
 * Reads and writes the seven tag texts of MP3, Ogg Vorbis, ASF and WAV files through TagLib.
 * ReadFileTags takes the tag bytes that taggate cut from an opened file and parses each one in
 * memory. It merges them with fillFrom, so the first tag holding a field keeps it. WriteFileTags
 * moves the caller's descriptor to 0, opens TagLib on a duplicate of it and hands it to one writer
 * per container. Each writer clears a field's old entries before adding the new text. Texts pass
 * between QString and TagLib::String as UTF-8 in both directions.
 */
#include "engines/taglib/FileTags.h"

#include "engines/RegularFile.h"
#include "engines/taggate/Census.h"
#include "engines/taggate/TagCensus.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace filetags {

namespace {

TagLib::String toTag(const QString &text)
{
    // The UTF-8 bytes are kept in a named array so that constData() points into storage that lives
    // through the constructor call.
    const QByteArray utf8 = text.toUtf8();
    return TagLib::String(utf8.constData(), TagLib::String::UTF8);
}

QString fromTag(const TagLib::String &text)
{
    // to8Bit(true) gives UTF-8, which fromStdString decodes; surrounding whitespace is trimmed, so
    // a field of only spaces counts as empty in fillFrom.
    return QString::fromStdString(text.to8Bit(true)).trimmed();
}

QString number(unsigned value)
{
    // TagLib reports a missing track or year as 0, so 0 becomes an empty text rather than "0",
    // while 7 gives "7".
    return value ? QString::number(value) : QString();
}

FileTags fromTagLib(const TagLib::Tag *tag)
{
    // A null tag yields all seven texts empty, which fillFrom treats as nothing to add.
    FileTags t;
    if (!tag)
        return t;
    t.album = fromTag(tag->album());
    t.artist = fromTag(tag->artist());
    t.comment = fromTag(tag->comment());
    t.genre = fromTag(tag->genre());
    t.title = fromTag(tag->title());
    t.track = number(tag->track());
    t.year = number(tag->year());
    return t;
}

void setId3Text(TagLib::ID3v2::Tag *tag, const char *id, const QString &text)
{
    // Every frame of this id goes first, so writing over an earlier save replaces the text instead
    // of adding a second frame, and an empty text leaves the field absent.
    tag->removeFrames(id);
    if (text.isEmpty())
        return;
    // UTF-16 because ID3v2.3, the version saved, has no UTF-8 encoding; once added, the frame is
    // owned by the tag.
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
    frame->setText(toTag(text));
    tag->addFrame(frame);
}

bool writeMp3(TagLib::IOStream *stream, const FileTags &t)
{
    // The false skips reading audio properties, which a tag write does not need; a file TagLib
    // cannot parse as MPEG is refused before anything changes.
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        return false;
    // The true creates an ID3v2 tag when the file has none, so tag is never null; StripOthers at
    // save then drops any ID3v1 or APE tag, leaving this one alone.
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    setId3Text(tag, "TIT2", t.title);
    setId3Text(tag, "TPE1", t.artist);
    setId3Text(tag, "TALB", t.album);
    setId3Text(tag, "TCON", t.genre);
    setId3Text(tag, "TDRC", t.year); // saved as TYER in ID3v2.3
    setId3Text(tag, "TRCK", t.track);
    // Every comment frame is dropped, whatever its language or description, before at most one
    // English one is added.
    tag->removeFrames("COMM");
    if (!t.comment.isEmpty()) {
        auto *comm = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
        comm->setLanguage("eng");
        comm->setText(toTag(t.comment));
        tag->addFrame(comm);
    }
    // ID3v2.3: what most players and other systems read.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
}

bool writeOgg(TagLib::IOStream *stream, const FileTags &t)
{
    // An invalid file or one without a comment block is refused before any field is touched.
    TagLib::Ogg::Vorbis::File file(stream, false);
    if (!file.isValid() || !file.tag())
        return false;
    TagLib::Ogg::XiphComment *x = file.tag();
    // All of a key's fields are removed first and addField replaces any that are left, so a key
    // ends with at most one value, and an empty text leaves none.
    const auto set = [x](const char *key, const QString &text) {
        x->removeFields(key);
        if (!text.isEmpty())
            x->addField(key, toTag(text), true);
    };
    set("TITLE", t.title);
    set("ARTIST", t.artist);
    set("ALBUM", t.album);
    set("GENRE", t.genre);
    set("DATE", t.year);
    set("TRACKNUMBER", t.track);
    set("COMMENT", t.comment);
    return file.save();
}

bool writeAsf(TagLib::IOStream *stream, const FileTags &t)
{
    // setTitle, setArtist and setComment get the texts as they are, empty ones included; only the
    // four WM attributes go through set and are removed when empty.
    TagLib::ASF::File file(stream, false);
    if (!file.isValid() || !file.tag())
        return false;
    TagLib::ASF::Tag *tag = file.tag();
    tag->setTitle(toTag(t.title));
    tag->setArtist(toTag(t.artist));
    tag->setComment(toTag(t.comment));
    const auto set = [tag](const char *key, const QString &text) {
        tag->removeItem(key);
        if (!text.isEmpty())
            tag->setAttribute(key, TagLib::ASF::Attribute(toTag(text)));
    };
    set("WM/AlbumTitle", t.album);
    set("WM/Genre", t.genre);
    set("WM/Year", t.year);
    set("WM/TrackNumber", t.track);
    return file.save();
}

bool writeWav(TagLib::IOStream *stream, const FileTags &t)
{
    TagLib::RIFF::WAV::File file(stream, false);
    if (!file.isValid())
        return false;
    TagLib::RIFF::Info::Tag *info = file.InfoTag();
    const auto set = [info](const char *id, const QString &text) {
        if (text.isEmpty())
            info->removeField(id);
        else
            info->setFieldText(id, toTag(text)); // the default INFO string handler writes UTF-8
    };
    set("INAM", t.title);
    set("IART", t.artist);
    set("IPRD", t.album);
    set("IGNR", t.genre);
    set("ICRD", t.year);
    set("IPRT", t.track);
    set("ICMT", t.comment);
    // Saving only the INFO chunk with StripOthers drops any ID3v2 chunk, so ReadFileTags, which
    // prefers ID3v2, then sees the new texts.
    return file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripOthers);
}

// Bytes taken out of a file, as a file of their own for TagLib's readers of one tag.
struct InMemory {
    // TagLib::File is abstract, so this subclass answers with no tag and no properties and refuses
    // to save; it serves only as the byte source that tag readers taking a File seek in.
    class BytesFile : public TagLib::File
    {
    public:
        explicit BytesFile(TagLib::IOStream *stream) : TagLib::File(stream) {}
        TagLib::Tag *tag() const override { return nullptr; }
        TagLib::AudioProperties *audioProperties() const override { return nullptr; }
        bool save() override { return false; }
    };
    // data, stream and file are built in declaration order, each from the one before it, so the
    // members must keep this order.
    explicit InMemory(const QByteArray &bytes)
        : data(bytes.constData(), uint(bytes.size())), stream(data), file(&stream)
    {
    }
    TagLib::ByteVector data;
    TagLib::ByteVectorStream stream;
    BytesFile file;
};

FileTags readId3v2(const QByteArray &tag)
{
    // An absent tag costs nothing: no stream or TagLib object is built.
    if (tag.isEmpty())
        return FileTags();
    InMemory bytes(tag);
    // Offset 0, because the bytes start with the tag header itself.
    const TagLib::ID3v2::Tag id3v2(&bytes.file, 0);
    return fromTagLib(&id3v2);
}

// Fields still empty taken from another tag.
void fillFrom(FileTags &t, const FileTags &other)
{
    // Only empty fields are filled, so the order of calls sets precedence: with an ID3v2 title "A"
    // and an APE title "B" the result is "A", while an ID3v2 year left empty takes an ID3v1
    // "1999".
    for (auto field : {&FileTags::album, &FileTags::artist, &FileTags::comment, &FileTags::genre, &FileTags::title,
                       &FileTags::track, &FileTags::year})
        if ((t.*field).isEmpty())
            t.*field = other.*field;
}

} // namespace

FileTags ReadFileTags(const QString &path, const taggate::FileHead *head)
{
    // raw OKI ADPCM: no header to tell a kind by, and no tags
    if (QFileInfo(path).suffix().compare(QLatin1String("vox"), Qt::CaseInsensitive) == 0)
        return FileTags();
    // A negative descriptor gives empty texts without reading anything.
    const int fd = engines::OpenRegularFile(path, nullptr);
    if (fd < 0)
        return FileTags();
    // TagLib is handed each tag's own bytes, as they were measured, and nothing else of the file
    const taggate::ReaderTags tags = taggate::TagsForReader(fd, head);
    ::close(fd);
    FileTags t;
    switch (tags.kind) {
    case taggate::TagKind::Mp3: {
        // ID3v2 first, then APE, then ID3v1, field by field
        fillFrom(t, readId3v2(tags.id3v2));
        if (!tags.ape.isEmpty()) {
            InMemory ape(tags.ape);
            // size - 32 is the offset of APE's 32-byte footer at the end of the bytes, where
            // TagLib starts reading an APE tag.
            fillFrom(t, fromTagLib(std::make_unique<TagLib::APE::Tag>(&ape.file, long(tags.ape.size() - 32)).get()));
        }
        if (!tags.id3v1.isEmpty()) {
            InMemory id3v1(tags.id3v1);
            // The ID3v1 tag is read from offset 0 of its own bytes.
            fillFrom(t, fromTagLib(std::make_unique<TagLib::ID3v1::Tag>(&id3v1.file, 0L).get()));
        }
        break;
    }
    case taggate::TagKind::Wav:
        // the ID3v2 chunk first; RIFF INFO, where most WAV tags live, for the rest
        fillFrom(t, readId3v2(tags.id3v2));
        if (!tags.info.isEmpty()) {
            // RIFF INFO tags and Vorbis comments have constructors that parse a ByteVector
            // directly, so no InMemory is needed for them.
            const TagLib::RIFF::Info::Tag info(TagLib::ByteVector(tags.info.constData(), uint(tags.info.size())));
            fillFrom(t, fromTagLib(&info));
        }
        break;
    case taggate::TagKind::Ogg:
        if (!tags.vorbisComments.isEmpty()) {
            const TagLib::Ogg::XiphComment comments(
                TagLib::ByteVector(tags.vorbisComments.constData(), uint(tags.vorbisComments.size())));
            // Assigned whole rather than merged, since t is still empty here; the head ID3v2 below
            // fills what the comments leave.
            t = fromTagLib(&comments);
        }
        break;
    case taggate::TagKind::Asf:
        if (!tags.asfHeader.isEmpty()) {
            InMemory header(tags.asfHeader);
            // TagLib parses the header bytes as a whole ASF file; when it cannot, t stays empty.
            TagLib::ASF::File file(&header.stream, false);
            if (file.isValid())
                t = fromTagLib(file.tag());
        }
        break;
    case taggate::TagKind::Voc:
    // VOC and unknown files have no tag of their own here, so only the head ID3v2 below can fill
    // them.
    case taggate::TagKind::Unknown: break;
    }
    // an ID3v2 tag at the head of a file of another kind, for what its own tags leave empty
    fillFrom(t, readId3v2(tags.headId3v2));
    return t;
}

bool WriteFileTags(int fd, TagContainer kind, const FileTags &tags)
{
    // TagLib reads from where the descriptor stands; a copy of it, as TagLib closes what it is given.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    // The duplicate shares the open file description, so the offset just set to 0 holds for it
    // too; close-on-exec keeps it out of child processes.
    const auto stream = taggate::StreamOn(::fcntl(fd, F_DUPFD_CLOEXEC, 0), false);
    // A stream that could only be opened read-only cannot take a save, so nothing is tried.
    if (!stream || stream->readOnly())
        return false;
    switch (kind) {
    case TagContainer::Mp3: return writeMp3(stream.get(), tags);
    case TagContainer::Ogg: return writeOgg(stream.get(), tags);
    case TagContainer::Asf: return writeAsf(stream.get(), tags);
    case TagContainer::Wav: return writeWav(stream.get(), tags);
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

} // namespace filetags
