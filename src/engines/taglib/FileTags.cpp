#include "engines/taglib/FileTags.h"

#include "engines/RegularFile.h"
#include "engines/taggate/Census.h"
#include "engines/taggate/TagCensus.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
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
    const QByteArray utf8 = text.toUtf8();
    return TagLib::String(utf8.constData(), TagLib::String::UTF8);
}

QString fromTag(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true)).trimmed();
}

QString number(unsigned value)
{
    return value ? QString::number(value) : QString();
}

FileTags fromTagLib(const TagLib::Tag *tag)
{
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
    tag->removeFrames(id);
    if (text.isEmpty())
        return;
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
    frame->setText(toTag(text));
    tag->addFrame(frame);
}

bool writeMp3(TagLib::IOStream *stream, const FileTags &t)
{
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    setId3Text(tag, "TIT2", t.title);
    setId3Text(tag, "TPE1", t.artist);
    setId3Text(tag, "TALB", t.album);
    setId3Text(tag, "TCON", t.genre);
    setId3Text(tag, "TDRC", t.year); // saved as TYER in ID3v2.3
    setId3Text(tag, "TRCK", t.track);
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
    TagLib::Ogg::Vorbis::File file(stream, false);
    if (!file.isValid() || !file.tag())
        return false;
    TagLib::Ogg::XiphComment *x = file.tag();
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
    return file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripOthers);
}

} // namespace

FileTags ReadFileTags(const QString &path)
{
    const int fd = engines::OpenRegularFile(path, nullptr);
    if (fd < 0)
        return FileTags();
    const taggate::TagKind kind = taggate::SniffTagKind(fd, path);
    // the census reads through copies of the descriptor, which share its place in the file
    if (kind == taggate::TagKind::Unknown || taggate::TagsTooCostly(fd, kind) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return FileTags();
    }
    const auto stream = taggate::StreamOn(fd, true);
    if (!stream)
        return FileTags();
    switch (kind) {
    case taggate::TagKind::Mp3: {
        TagLib::MPEG::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
        return file.isValid() ? fromTagLib(file.tag()) : FileTags();
    }
    case taggate::TagKind::Ogg: {
        {
            TagLib::Ogg::Vorbis::File vorbis(stream.get(), false);
            if (vorbis.isValid())
                return fromTagLib(vorbis.tag());
        }
        stream->seek(0);
        TagLib::Ogg::Opus::File opus(stream.get(), false);
        return opus.isValid() ? fromTagLib(opus.tag()) : FileTags();
    }
    case taggate::TagKind::Asf: {
        TagLib::ASF::File file(stream.get(), false);
        return file.isValid() ? fromTagLib(file.tag()) : FileTags();
    }
    case taggate::TagKind::Wav: {
        // tag() of a WAV file is its ID3v2 chunk only; RIFF INFO is where most WAV tags live.
        TagLib::RIFF::WAV::File file(stream.get(), false);
        if (!file.isValid())
            return FileTags();
        FileTags t = file.hasID3v2Tag() ? fromTagLib(file.ID3v2Tag()) : FileTags();
        const FileTags info = file.hasInfoTag() ? fromTagLib(file.InfoTag()) : FileTags();
        for (auto field : {&FileTags::album, &FileTags::artist, &FileTags::comment, &FileTags::genre, &FileTags::title,
                           &FileTags::track, &FileTags::year})
            if ((t.*field).isEmpty())
                t.*field = info.*field;
        return t;
    }
    case taggate::TagKind::Unknown: break;
    }
    return FileTags();
}

bool WriteFileTags(int fd, TagContainer kind, const FileTags &tags)
{
    // TagLib reads from where the descriptor stands; a copy of it, as TagLib closes what it is given.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    const auto stream = taggate::StreamOn(::fcntl(fd, F_DUPFD_CLOEXEC, 0), false);
    if (!stream || stream->readOnly())
        return false;
    switch (kind) {
    case TagContainer::Mp3: return writeMp3(stream.get(), tags);
    case TagContainer::Ogg: return writeOgg(stream.get(), tags);
    case TagContainer::Asf: return writeAsf(stream.get(), tags);
    case TagContainer::Wav: return writeWav(stream.get(), tags);
    }
    return false;
}

} // namespace filetags
