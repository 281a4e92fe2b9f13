/*
 * Reads an MP3 file with TagLib and turns its ID3v2 and ID3v1 tags into plain Qt values that tests
 * can compare. ViewOf copies the ID3v2 header size, the common fields and every frame as an ID and
 * text pair, then the ID3v1 fields. TextOfFrame gives each frame's text, listing the embedded
 * frames of chapter and table-of-contents frames. PrintTo lets gtest print a TagLibFrame in a
 * failure message.
 */
#pragma once
// What TagLib, as an independent reader, finds in a file's ID3v2 and ID3v1 tags.
#include <QFile>
#include <QList>
#include <QString>

#include <ostream>

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace tagtest {

// Goes through the wide string, so characters outside Latin-1 survive the conversion.
inline QString Q(const TagLib::String &s)
{
    return QString::fromStdWString(s.toWString());
}

struct TagLibFrame {
    QString id;
    QString text;
    // Compares both fields, so whole lists of frames can be checked in one EXPECT_EQ.
    bool operator==(const TagLibFrame &o) const { return id == o.id && text == o.text; }
};

// gtest finds this overload by name and prints a frame as, for example, TIT2[Song].
inline void PrintTo(const TagLibFrame &f, std::ostream *os)
{
    *os << f.id.toStdString() << "[" << f.text.toStdString() << "]";
}

struct TagLibView {
    bool hasV2 = false;
    // The complete tag size, with its header, not just the frame bytes.
    qint64 v2Size = 0;
    QString title, artist, album, comment, genre, lyrics;
    unsigned year = 0, track = 0;
    QList<TagLibFrame> frames;
    bool hasV1 = false;
    QString v1Title, v1Artist, v1Album, v1Comment;
    unsigned v1Year = 0, v1Track = 0, v1Genre = 0;
};

// A frame as text; the several values of a text frame joined with "/", as version 2.3 holds them;
// a chapter or table of contents with the frames it holds.
inline QString TextOfFrame(TagLib::ID3v2::Frame *frame)
{
    // Gives the element ID, a colon, then " ID[text]" for each embedded frame, such as "ch0:
    // TIT2[Intro]"; a picture shows its MIME type and byte count instead of its data.
    const auto embedded = [](const TagLib::ByteVector &element, const TagLib::ID3v2::FrameList &frames) {
        QString out = QString::fromLatin1(element.data(), int(element.size())) + QLatin1Char(':');
        for (TagLib::ID3v2::Frame *sub : frames) {
            out += QLatin1Char(' ') + QString::fromLatin1(sub->frameID().data(), int(sub->frameID().size()))
                + QLatin1Char('[');
            if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(sub))
                out += Q(picture->mimeType()) + QLatin1Char(' ') + QString::number(picture->picture().size());
            else
                out += Q(sub->toString());
            out += QLatin1Char(']');
        }
        return out;
    };
    if (auto *chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame *>(frame))
        return embedded(chapter->elementID(), chapter->embeddedFrameList());
    if (auto *toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame *>(frame))
        return embedded(toc->elementID(), toc->embeddedFrameList());
    // This check comes before the plain text-frame check, because a TXXX frame is also a
    // TextIdentificationFrame and would otherwise lose its description.
    if (auto *user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame)) {
        // The first field is the description, so it is dropped here: fields {"key","a","b"} become
        // "[key] a/b".
        TagLib::StringList values = user->fieldList();
        if (!values.isEmpty())
            values.erase(values.begin());
        return "[" + Q(user->description()) + "] " + Q(values.toString("/"));
    }
    if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
        return Q(text->fieldList().toString("/"));
    return Q(frame->toString());
}

inline TagLibView ViewOf(const QString &path)
{
    TagLibView v;
    // false: audio properties are not read, because only the tags are needed.
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
        v.hasV2 = true;
        v.v2Size = tag->header()->completeTagSize();
        v.title = Q(tag->title());
        v.artist = Q(tag->artist());
        v.album = Q(tag->album());
        v.genre = Q(tag->genre());
        v.year = tag->year();
        v.track = tag->track();
        bool commentFound = false, lyricsFound = false;
        for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
            const QString id = QString::fromLatin1(frame->frameID().data(), int(frame->frameID().size()));
            // A frame reported with the version 2.2 ID RVA is listed as RVAD, so expectations can
            // use the version 2.3 ID.
            v.frames += TagLibFrame{id == "RVA" ? "RVAD" : id, TextOfFrame(frame)};
            auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame);
            // the comment our class shows: the first one without a description
            if (comment && !commentFound && comment->description().isEmpty()) {
                v.comment = Q(comment->text());
                commentFound = true;
            }
            auto *lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frame);
            // Only the first lyrics frame is kept, whatever its description.
            if (lyrics && !lyricsFound) {
                v.lyrics = Q(lyrics->text());
                lyricsFound = true;
            }
        }
    }
    if (file.hasID3v1Tag()) {
        TagLib::ID3v1::Tag *tag = file.ID3v1Tag();
        v.hasV1 = true;
        v.v1Title = Q(tag->title());
        v.v1Artist = Q(tag->artist());
        v.v1Album = Q(tag->album());
        v.v1Comment = Q(tag->comment());
        v.v1Year = tag->year();
        v.v1Track = tag->track();
        // The raw genre number of the ID3v1 tag, not its name.
        v.v1Genre = tag->genreNumber();
    }
    return v;
}

} // namespace tagtest
