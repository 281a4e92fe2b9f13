// Reading the tags a row shows: TagLib is handed their texts alone, so a cover of megabytes costs
// what a plain file costs, the tags of every writer read as TagLib reads them from the whole file,
// and tags past a limit are still left unread.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/TagLimits.h"
#include "engines/taglib/FileTags.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"
#include "support/ThreadSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>

#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

using hostile::Id3Frame;
using hostile::Le16;
using hostile::Le32;
using hostile::Synchsafe;

namespace {

// The child of the tests below: the tags read as a row reads them and the bytes that read, then
// what adding the file reads (the converter's open, then its tags), one "name=value" line each.
int ChildReadTags()
{
    const QString path = qEnvironmentVariable("CORVANE_TEST_TAG_FILE");
    // the look at the process's own count reads a hundred bytes or so, taken off what is counted
    qint64 before = testenv::BytesRead();
    const qint64 look = testenv::BytesRead() - before;
    before = testenv::BytesRead();
    const filetags::FileTags t = filetags::ReadFileTags(path);
    const qint64 tagBytes = testenv::BytesRead() - before - look;
    const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    before = testenv::BytesRead();
    const qint32 opened = e->OpenFile(path);
    const qint64 openBytes = testenv::BytesRead() - before - look;
    e->ReadTags(path);
    const qint64 addBytes = testenv::BytesRead() - before - 2 * look;
    std::printf("title=%s\nartist=%s\nopened=%d\ntagBytes=%lld\nopenBytes=%lld\naddBytes=%lld\npeakKb=%lld\n",
                qPrintable(t.title), qPrintable(t.artist), opened, static_cast<long long>(tagBytes),
                static_cast<long long>(openBytes), static_cast<long long>(addBytes),
                static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
const bool childReadTags = testenv::RegisterChild("read-tags", ChildReadTags);

QMap<QByteArray, QString> readInChild(const QString &path)
{
    return testenv::RunChildForValues("read-tags", {QStringLiteral("CORVANE_TEST_TAG_FILE=") + path});
}

// The plain file of the kind, tagged by TagLib.
QString taggedFile(const QString &dir, const char *name, const std::function<bool(const char *)> &tag)
{
    const QString kind = QFileInfo(QString::fromLatin1(name)).suffix();
    const QString path = testenv::WriteFile(dir + name,
                                            kind == "mp3"       ? hostile::PlainMp3()
                                                : kind == "wav" ? hostile::PlainWav()
                                                                : hostile::PlainWma());
    const QByteArray local = QFile::encodeName(path);
    EXPECT_TRUE(tag(local.constData())) << name;
    return path;
}

TagLib::ByteVector coverBytes(qint64 bytes)
{
    const QByteArray b = hostile::CoverBytes(bytes);
    return TagLib::ByteVector(b.constData(), uint(b.size()));
}

TagLib::ID3v2::AttachedPictureFrame *apic(qint64 bytes)
{
    auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setPicture(coverBytes(bytes));
    return picture;
}

TagLib::String note(int i)
{
    return TagLib::String("A note of some length, as taggers keep them: number ") + TagLib::String::number(i);
}

// An MP3 file of a title, an artist and a cover in an ID3v2 tag of the version.
std::function<bool(const char *)> mp3Cover(qint64 bytes, int version)
{
    return [bytes, version](const char *path) {
        TagLib::MPEG::File file(path);
        TagLib::ID3v2::Tag *id3 = file.ID3v2Tag(true);
        id3->setTitle("Real title");
        id3->setArtist("Real artist");
        id3->addFrame(apic(bytes));
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                         version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
    };
}

std::function<bool(const char *)> apeCover(qint64 bytes)
{
    return [bytes](const char *path) {
        TagLib::MPEG::File file(path);
        TagLib::APE::Tag *ape = file.APETag(true);
        ape->setTitle("Real title");
        ape->setArtist("Real artist");
        TagLib::ByteVector value("front.jpg", 10);
        value.append(coverBytes(bytes));
        ape->setItem("Cover Art (Front)", TagLib::APE::Item("Cover Art (Front)", value, true));
        return file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone);
    };
}

TagLib::ASF::Attribute asfPicture(qint64 bytes)
{
    TagLib::ASF::Picture picture;
    picture.setType(TagLib::ASF::Picture::FrontCover);
    picture.setMimeType("image/jpeg");
    picture.setPicture(coverBytes(bytes));
    return TagLib::ASF::Attribute(picture);
}

std::function<bool(const char *)> wmaCover(qint64 bytes)
{
    return [bytes](const char *path) {
        TagLib::ASF::File file(path);
        TagLib::ASF::Tag *t = file.tag();
        t->setTitle("Real title");
        t->setArtist("Real artist");
        t->addAttribute("WM/Picture", asfPicture(bytes));
        return file.save();
    };
}

std::function<bool(const char *)> wavCover(qint64 bytes)
{
    return [bytes](const char *path) {
        TagLib::RIFF::WAV::File file(path);
        TagLib::ID3v2::Tag *id3 = file.ID3v2Tag();
        id3->setTitle("Real title");
        id3->setArtist("Real artist");
        id3->addFrame(apic(bytes));
        return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone);
    };
}

} // namespace

TEST(TagReader, ACoverOfMegabytesCostsWhatAPlainFileCosts)
{
    const QString dir = testenv::NewFolder("covers");
    constexpr qint64 kCover = 15 << 20;
    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"plain.mp3", taggedFile(dir, "plain.mp3", mp3Cover(100, 4))},
        {"apic-v4.mp3", taggedFile(dir, "apic-v4.mp3", mp3Cover(kCover, 4))},
        {"apic-v3.mp3", taggedFile(dir, "apic-v3.mp3", mp3Cover(kCover, 3))},
        {"ape.mp3", taggedFile(dir, "ape.mp3", apeCover(kCover))},
        {"cover.wma", taggedFile(dir, "cover.wma", wmaCover(kCover))},
        {"id3-chunk.wav", taggedFile(dir, "id3-chunk.wav", wavCover(kCover))},
        {"cover.ogg",
         testenv::WriteFile(dir + "cover.ogg", hostile::OggWithCover(kCover, "Real title", "Real artist"))},
    };
    qint64 plainPeakKb = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = readInChild(c.path);
        ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
        EXPECT_EQ(child.value("title"), "Real title");
        EXPECT_EQ(child.value("artist"), "Real artist");
        EXPECT_EQ(child.value("opened"), "0");
        // the walks read headers and texts; the cover is passed over
        EXPECT_LT(child.value("tagBytes").toLongLong(), kCover / 16);
        EXPECT_LT(child.value("addBytes").toLongLong(), kCover / 16);
        if (plainPeakKb < 0)
            plainPeakKb = child.value("peakKb").toLongLong();
        if (testenv::kMemoryBoundsHold) {
            EXPECT_LT(child.value("peakKb").toLongLong(), plainPeakKb + 8 * 1024);
        }
    }
}

namespace {

QStringList sevenOf(const filetags::FileTags &t)
{
    return {t.title, t.artist, t.album, t.comment, t.genre, t.year, t.track};
}

// The seven fields as TagLib reads them from the whole file, in the program's own form.
QStringList wholeFileByTagLib(const QString &path)
{
    const auto seven = [](const TagLib::Tag *tag) {
        const auto text = [](const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)).trimmed(); };
        const auto number = [](unsigned n) { return n ? QString::number(n) : QString(); };
        if (!tag)
            return QStringList(7, QString());
        return QStringList{text(tag->title()), text(tag->artist()), text(tag->album()),  text(tag->comment()),
                           text(tag->genre()), number(tag->year()), number(tag->track())};
    };
    const QByteArray local = QFile::encodeName(path);
    const QString kind = QFileInfo(path).suffix();
    if (kind == "wma") {
        TagLib::ASF::File file(local.constData(), false);
        return seven(file.isValid() ? file.tag() : nullptr);
    }
    if (kind == "wav") {
        // its ID3v2 tag first, its INFO list for the fields that leaves empty
        TagLib::RIFF::WAV::File file(local.constData(), false);
        QStringList fields = seven(file.ID3v2Tag());
        const QStringList info = seven(file.InfoTag());
        for (int i = 0; i < fields.size(); ++i)
            fields[i] = fields[i].isEmpty() ? info[i] : fields[i];
        return fields;
    }
    TagLib::MPEG::File file(local.constData(), false);
    return seven(file.tag());
}

QByteArray text8(const QByteArray &text)
{
    return '\x03' + text;
}

QByteArray latin1(const QByteArray &text)
{
    return '\0' + text;
}

// UTF-16 with its byte order mark, whose FF FE unsynchronisation breaks up.
QByteArray text16(const QString &text)
{
    return '\x01' + QByteArray::fromHex("FFFE")
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), int(text.size() * 2));
}

QByteArray comment(const QByteArray &description, const QByteArray &text)
{
    return "\x03"
           "eng"
        + description + '\0' + text;
}

QByteArray pictureBody(qint64 bytes)
{
    return QByteArray("\0image/jpeg\0\x03\0", 14) + hostile::CoverBytes(bytes);
}

// An ID3v2.2 frame: a three-letter ID and a size of three bytes.
QByteArray v22Frame(const char *id, const QByteArray &body)
{
    const QByteArray size = Le32(quint32(body.size()));
    return id + QByteArray(1, size[2]) + size[1] + size[0] + body;
}

QByteArray id3(int version, quint8 flags, const QByteArray &body)
{
    return "ID3" + QByteArray(1, char(version)) + '\0' + char(flags) + Synchsafe(quint32(body.size())) + body;
}

// An ID3v2.3 frame's size, or a plain number in an ID3v2.4 frame as iTunes writes it.
QByteArray plainSizedFrame(const QByteArray &id, const QByteArray &body, quint16 flags = 0)
{
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), size.data());
    return id + size + char(flags >> 8) + char(flags & 0xFF) + body;
}

// What unsynchronisation makes of bytes: a zero after every FF that a reader could take for the
// start of a sync.
QByteArray unsynchronised(const QByteArray &bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (uchar(bytes[i]) == 0xFF && (i + 1 == bytes.size() || uchar(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == 0))
            out += '\0';
    }
    return out;
}

// zlib, with the size TagLib's ID3v2.3 reading expects before it.
QByteArray compressedV3(const char *id, const QByteArray &body)
{
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), size.data());
    return plainSizedFrame(id, size + qCompress(body, 9).mid(4), 0x0080);
}

QByteArray compressedV4(const char *id, const QByteArray &body)
{
    return Id3Frame(id, Synchsafe(quint32(body.size())) + qCompress(body, 9).mid(4), 4, 0x0009);
}

// A tag of nearly every kind of frame, written by TagLib in the version given.
std::function<bool(const char *)> manyFrames(int version)
{
    return [version](const char *path) {
        using namespace TagLib::ID3v2;
        TagLib::MPEG::File file(path);
        Tag *id3 = file.ID3v2Tag(true);
        // a comment with a description first: TagLib shows the one without
        auto *described = new CommentsFrame(TagLib::String::UTF16);
        described->setLanguage("deu");
        described->setDescription("Note");
        described->setText("A described comment");
        id3->addFrame(described);
        id3->setTitle("Real title");
        id3->setArtist("Real artist");
        id3->setAlbum("Real album");
        id3->setComment("Real comment");
        id3->setGenre("Jazz");
        id3->setYear(1999);
        id3->setTrack(7);
        for (int i = 0; i < 300; ++i)
            id3->addFrame(new UserTextIdentificationFrame("Note " + TagLib::String::number(i), note(i)));
        id3->addFrame(apic(200000));
        id3->addFrame(new PrivateFrame);
        auto *object = new GeneralEncapsulatedObjectFrame;
        object->setObject(coverBytes(5000));
        id3->addFrame(object);
        auto *chapterTitle = new TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        chapterTitle->setText("A chapter");
        FrameList embedded;
        embedded.append(chapterTitle);
        embedded.append(apic(10000));
        id3->addFrame(new ChapterFrame("ch1", 0, 1000, 0xFFFFFFFF, 0xFFFFFFFF, embedded));
        TagLib::ByteVectorList children;
        children.append("ch1");
        id3->addFrame(new TableOfContentsFrame("toc", children));
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version == 3 ? v3 : v4);
    };
}

} // namespace

TEST(TagReader, TagsOfEveryWriterReadAsTagLibReadsTheWholeFile)
{
    const QString dir = testenv::NewFolder("writers");
    const QByteArray mp3 = hostile::PlainMp3();
    const QByteArray title = text8("Real title"), artist = text8("Real artist");
    const QByteArray cover = pictureBody(70000); // FF D8: what unsynchronisation breaks up
    const QByteArray v3Texts = plainSizedFrame("TIT2", text16("Real title")) + plainSizedFrame("APIC", cover)
        + plainSizedFrame("TPE1", text16("Real artist"));
    QByteArray v4Unsynchronised;
    for (const auto &[id, body] :
         {std::pair("TIT2", text16("Real title")), std::pair("APIC", cover), std::pair("TPE1", text16("Real artist"))})
        v4Unsynchronised += Id3Frame(id, unsynchronised(body));
    const QByteArray v4Frames = Id3Frame("TIT2", title) + Id3Frame("APIC", cover) + Id3Frame("TPE1", artist);
    const QByteArray footer = "3DI" + QByteArray::fromHex("040010") + Synchsafe(quint32(v4Frames.size()));
    // a comment of 300 bytes and a picture of 3952, their sizes written plain: read as synchsafe
    // numbers, neither would end where a frame begins. The comment is the last frame shown.
    const QByteArray plainSizes = Id3Frame("TIT2", title) + Id3Frame("TPE1", artist)
        + plainSizedFrame("COMM", comment("", QByteArray(295, 'c'))) + plainSizedFrame("APIC", pictureBody(3952 - 14))
        + Id3Frame("PRIV", QByteArray("owner\0data", 10));
    // damaged frames whose fields TagLib reads on past their end, into the frames behind them: a
    // length indicator counting its own four bytes, a compressed stream cut a byte short
    const QByteArray indicatorPast = Id3Frame("TIT2", Synchsafe(quint32(title.size() + 4)) + title, 4, 0x0001)
        + Id3Frame("APIC", cover) + Id3Frame("TPE1", artist);
    QByteArray cutShort = compressedV3("TIT2", latin1("Real title"));
    cutShort.chop(1);
    qToBigEndian<quint32>(quint32(cutShort.size() - 10), cutShort.data() + 4);
    cutShort = plainSizedFrame("TPE1", latin1("Real artist")) + cutShort + plainSizedFrame("APIC", cover);
    const QByteArray apeItems = hostile::ApeItem("Title", "Real title") + hostile::ApeItem("Album", "Lost album")
        + hostile::ApeItem("ALBUM", hostile::CoverBytes(5000), 2) + hostile::ApeItem("Year", "x", 2)
        + hostile::ApeItem("YEAR", "2001");

    const struct {
        const char *name;
        QString path;
        const char *title; // what TagLib reads of the whole file
    } cases[] = {
        {"taglib-v4.mp3", taggedFile(dir, "taglib-v4.mp3", manyFrames(4)), "Real title"},
        {"taglib-v3.mp3", taggedFile(dir, "taglib-v3.mp3", manyFrames(3)), "Real title"},
        {"v22.mp3",
         testenv::WriteFile(dir + "v22.mp3",
                            id3(2, 0,
                                v22Frame("TT2", latin1("Real title"))
                                    + v22Frame("PIC", QByteArray("\0JPG\x03\0", 6) + cover)
                                    + v22Frame("TP1", latin1("Real artist")) + v22Frame("TAL", latin1("Real album"))
                                    + v22Frame("COM", QByteArray("\0eng\0Real comment", 17))
                                    + v22Frame("TCO", latin1("(8)")) + v22Frame("TYE", latin1("1999"))
                                    + v22Frame("TRK", latin1("7/12")) + v22Frame("TXX", QByteArray("\0Note\0v", 7)))
                                + mp3),
         "Real title"},
        {"itunes-ids-v3.mp3",
         testenv::WriteFile(dir + "itunes-ids-v3.mp3",
                            id3(3, 0,
                                plainSizedFrame(QByteArray("TT2\0", 4), latin1("Real title"))
                                    + plainSizedFrame("APIC", cover)
                                    + plainSizedFrame(QByteArray("TP1\0", 4), latin1("Real artist")))
                                + mp3),
         "Real title"},
        {"unsynchronised-v3.mp3",
         testenv::WriteFile(dir + "unsynchronised-v3.mp3", id3(3, 0x80, unsynchronised(v3Texts)) + mp3), "Real title"},
        {"unsynchronised-v4.mp3",
         testenv::WriteFile(dir + "unsynchronised-v4.mp3", id3(4, 0x80, v4Unsynchronised) + mp3), "Real title"},
        {"compressed-v3.mp3",
         testenv::WriteFile(dir + "compressed-v3.mp3",
                            id3(3, 0,
                                compressedV3("TIT2", latin1("Real title")) + compressedV3("APIC", cover)
                                    + plainSizedFrame("TPE1", latin1("Real artist")))
                                + mp3),
         "Real title"},
        {"compressed-v4.mp3",
         testenv::WriteFile(dir + "compressed-v4.mp3",
                            id3(4, 0,
                                compressedV4("TIT2", title) + compressedV4("APIC", cover)
                                    + Id3Frame("TPE1", unsynchronised(text16("Real artist")), 4, 0x0002))
                                + mp3),
         "Real title"},
        {"extended-v4.mp3",
         testenv::WriteFile(dir + "extended-v4.mp3", id3(4, 0x40, Synchsafe(6) + "\x01" + '\0' + v4Frames) + mp3),
         "Real title"},
        // TagLib takes the size of a version 2.3 extended header for the whole of it, and finds
        // padding where the frames should begin
        {"extended-v3.mp3",
         testenv::WriteFile(dir + "extended-v3.mp3",
                            id3(3, 0x40, Le32(0x06000000) + QByteArray(6, '\0') + v3Texts) + mp3),
         ""},
        {"footer-v4.mp3", testenv::WriteFile(dir + "footer-v4.mp3", id3(4, 0x10, v4Frames) + footer + mp3),
         "Real title"},
        {"indicator-past.mp3", testenv::WriteFile(dir + "indicator-past.mp3", id3(4, 0, indicatorPast) + mp3),
         "Real titleAPIC"},
        {"compressed-cut.mp3", testenv::WriteFile(dir + "compressed-cut.mp3", id3(3, 0, cutShort) + mp3), ""},
        {"plain-sizes-v4.mp3", testenv::WriteFile(dir + "plain-sizes-v4.mp3", id3(4, 0, plainSizes) + mp3),
         "Real title"},
        {"ape.mp3",
         taggedFile(dir, "ape.mp3",
                    [](const char *path) {
                        TagLib::MPEG::File file(path);
                        TagLib::APE::Tag *ape = file.APETag(true);
                        ape->setTitle("Real title");
                        ape->setArtist("Real artist");
                        ape->setAlbum("Real album");
                        ape->setComment("Real comment");
                        ape->setGenre("Jazz");
                        ape->setYear(1999);
                        ape->setTrack(7);
                        for (int i = 0; i < 300; ++i)
                            ape->addValue("Note" + TagLib::String::number(i), note(i));
                        TagLib::ByteVector value("front.jpg", 10);
                        value.append(coverBytes(200000));
                        ape->setItem("Cover Art (Front)", TagLib::APE::Item("Cover Art (Front)", value, true));
                        file.ID3v1Tag(true)->setTitle("Old title");
                        file.ID3v1Tag()->setAlbum("Old album");
                        return file.save(TagLib::MPEG::File::APE | TagLib::MPEG::File::ID3v1, TagLib::File::StripNone);
                    }),
         "Real title"},
        // the last item of a name is the one TagLib keeps, binary or not
        {"ape-names.mp3", testenv::WriteFile(dir + "ape-names.mp3", mp3 + hostile::ApeTag(apeItems, 5)), "Real title"},
        {"taglib.wav",
         taggedFile(dir, "taglib.wav",
                    [](const char *path) {
                        TagLib::RIFF::WAV::File file(path);
                        TagLib::ID3v2::Tag *id3 = file.ID3v2Tag();
                        id3->setTitle("Real title");
                        id3->setArtist("Real artist");
                        id3->addFrame(apic(100000));
                        file.InfoTag()->setAlbum("Real album");
                        file.InfoTag()->setGenre("Jazz");
                        return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone);
                    }),
         "Real title"},
        {"taglib.wma",
         taggedFile(dir, "taglib.wma",
                    [](const char *path) {
                        TagLib::ASF::File file(path);
                        TagLib::ASF::Tag *t = file.tag();
                        t->setTitle("Real title");
                        t->setArtist("Real artist");
                        t->setComment("Real comment");
                        t->setAlbum("Real album");
                        t->setGenre("Jazz");
                        t->setAttribute("WM/Year", TagLib::String("1999"));
                        t->setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(7u)); // a DWORD
                        for (int i = 0; i < 300; ++i)
                            t->addAttribute("WM/Note" + TagLib::String::number(i), note(i));
                        t->addAttribute("WM/Picture", asfPicture(60000));
                        t->addAttribute("WM/Picture", asfPicture(3 << 20)); // in the metadata library
                        t->addAttribute("WM/IsVBR", TagLib::ASF::Attribute(true));
                        t->addAttribute("WM/Duration", TagLib::ASF::Attribute(12345ull));
                        t->addAttribute("WM/Rating", TagLib::ASF::Attribute(static_cast<unsigned short>(3)));
                        TagLib::ASF::Attribute perStream(TagLib::String("stream's own")); // in the metadata object
                        perStream.setStream(1);
                        t->addAttribute("WM/StreamNote", perStream);
                        return file.save();
                    }),
         "Real title"},
        // the first value of a name is the one TagLib shows, binary or not
        {"wma-names.wma",
         taggedFile(dir, "wma-names.wma",
                    [](const char *path) {
                        TagLib::ASF::File file(path);
                        TagLib::ASF::Tag *t = file.tag();
                        t->setTitle("Real title");
                        t->addAttribute("WM/AlbumTitle", TagLib::ASF::Attribute(coverBytes(1000)));
                        t->addAttribute("WM/AlbumTitle", TagLib::String("Lost album"));
                        t->addAttribute("WM/TrackNumber", TagLib::ASF::Attribute(coverBytes(100000)));
                        t->addAttribute("WM/Track", TagLib::ASF::Attribute(7u));
                        return file.save();
                    }),
         "Real title"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList whole = wholeFileByTagLib(c.path);
        EXPECT_EQ(whole.value(0), QString::fromUtf8(c.title));
        EXPECT_EQ(sevenOf(filetags::ReadFileTags(c.path)), whole);
    }

    // the tags of TagLib's own test files, of writers of every kind
    const QDir data(QStringLiteral(CORVANE_TESTDATA "/mp3-tags"));
    int titled = 0;
    for (const QString &name : data.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QStringList whole = wholeFileByTagLib(data.filePath(name));
        EXPECT_EQ(sevenOf(filetags::ReadFileTags(data.filePath(name))), whole);
        titled += !whole.value(0).isEmpty();
    }
    EXPECT_GT(titled, 10);
}

TEST(TagReader, ATagOfTwoFramesAndHundredsOfMegabytesOfPaddingIsReadForItsFrames)
{
    const QString dir = testenv::NewFolder("padding");
    constexpr qint64 kPadding = 200 << 20;
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const QByteArray frames = version == 3
            ? plainSizedFrame("TIT2", latin1("Real title")) + plainSizedFrame("TPE1", latin1("Real artist"))
            : Id3Frame("TIT2", text8("Real title")) + Id3Frame("TPE1", text8("Real artist"));
        const QByteArray head = id3(version, 0, frames);
        QByteArray tag = head;
        tag.replace(6, 4, Synchsafe(quint32(frames.size() + kPadding)));
        // the padding a hole in the file, which costs the disk nothing
        const QString path = dir + QStringLiteral("padded-v%1.mp3").arg(version);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(tag), tag.size());
        ASSERT_TRUE(file.resize(head.size() + kPadding));
        ASSERT_TRUE(file.seek(file.size()));
        ASSERT_EQ(file.write(hostile::PlainMp3()), hostile::PlainMp3().size());
        file.close();

        const auto child = readInChild(path);
        ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
        EXPECT_EQ(child.value("title"), "Real title");
        EXPECT_EQ(child.value("artist"), "Real artist");
        EXPECT_LT(child.value("tagBytes").toLongLong(), 1 << 20);
    }
}

namespace {

// A WMA file of a title and a binary value in its metadata library, of the name and length given.
QByteArray wmaWithLibraryValue(const QByteArray &name, qint64 bytes)
{
    const QByteArray utf16 = hostile::Utf16(name);
    const QByteArray record = Le16(0) + Le16(0) + Le16(quint16(utf16.size())) + Le16(1) + Le32(quint32(bytes)) + utf16
        + hostile::CoverBytes(bytes);
    const QByteArray library = hostile::AsfObject(hostile::AsfMetadataLibraryGuid(), Le16(1) + record);
    const QByteArray extension = hostile::AsfObject(hostile::AsfHeaderExtensionGuid(),
                                                    QByteArray::fromHex("11D3D3ABBAA9CF118EE600C00C205365") + Le16(6)
                                                        + Le32(quint32(library.size())) + library);
    return hostile::WmaWithObject(hostile::AsfContentDescription("Title", "Artist") + extension, 2);
}

QByteArray apeWithBinaryItems(qint64 count, qint64 bytes)
{
    QByteArray items = hostile::ApeItem("Title", "Title");
    for (qint64 i = 0; i < count; ++i)
        items += hostile::ApeItem("Cover" + QByteArray::number(i), hostile::CoverBytes(bytes), 2);
    return hostile::PlainMp3() + hostile::ApeTag(items, quint32(count + 1));
}

} // namespace

TEST(TagReader, WhatIsPassedOverUnreadStillCountsAgainstTheLimits)
{
    const QString dir = testenv::NewFolder("limits");
    const QByteArray title = Id3Frame("TIT2", text8("Title"));
    const QByteArray privates = Id3Frame("PRIV", QByteArray("owner\0d", 7));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *title;
    } cases[] = {
        // pictures and other binary values of more than 16 MB together, whatever holds them
        {"apic-16m.mp3", hostile::Mp3WithCover((16 << 20) - 4096, "Title", "Artist"), "Title"},
        {"apic-17m.mp3", hostile::Mp3WithCover(17 << 20, "Title", "Artist"), ""},
        {"objects-v3.mp3",
         id3(3, 0,
             plainSizedFrame("TIT2", latin1("Title")) + plainSizedFrame("GEOB", hostile::CoverBytes(9 << 20))
                 + plainSizedFrame("APIC", pictureBody(8 << 20)))
             + hostile::PlainMp3(),
         ""},
        {"ape-17m.mp3", apeWithBinaryItems(1, 17 << 20), ""},
        {"library-17m.wma", wmaWithLibraryValue("WM/Picture", 17 << 20), ""},
        // frames and entries past the limits of pieces and entries, however small
        {"frames-49000.mp3", id3(4, 0, title + privates.repeated(49000)) + hostile::PlainMp3(), "Title"},
        {"frames-50001.mp3", id3(4, 0, title + privates.repeated(50001)) + hostile::PlainMp3(), ""},
        {"ape-4096.mp3", apeWithBinaryItems(taggate::kMaxEntries - 1, 1), "Title"},
        {"ape-4097.mp3", apeWithBinaryItems(taggate::kMaxEntries, 1), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testenv::WriteFile(dir + c.name, c.bytes);
        EXPECT_EQ(filetags::ReadFileTags(path).title, QString::fromUtf8(c.title));
        QFile::remove(path);
    }
}

// Adding a file reads its head twice over unless the tags take it from the measuring: a chain of
// short links, which its measuring reads whole, is added for no more bytes than it holds. What the
// measuring read stands in for the file only while it is the same file, unchanged: another file, a
// file renamed over it, and one rewritten in place of the same size each have their own tags read.
TEST(TagReader, AFileJustMeasuredHasItsTagsReadFromItsHeadWhileItIsUnchanged)
{
    const QString dir = testenv::NewFolder("measured-head");
    // links of a fifth of a second of Opus, walked in steps over 512 KB and page by page under it,
    // and of FLAC pages of a few hundred bytes, where the pages run across every block's end
    const struct {
        const char *codec;
        double seconds;
        int rate, links;
    } chains[] = {{"libopus", 0.2, 48000, 60}, {"libopus", 0.2, 48000, 800}, {"flac", 0.02, 8000, 400}};
    for (const auto &c : chains) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(QString::fromLatin1(c.codec)).arg(c.links).toStdString());
        ffmpegshapes::OggEncoding e;
        e.codec = c.codec;
        e.seconds = c.seconds;
        e.rate = c.rate;
        e.metadata = {QStringLiteral("title=Real title")};
        const QByteArray link = ffmpegshapes::EncodedOgg(e);
        ASSERT_FALSE(link.isEmpty());
        QByteArray chain;
        for (int k = 0; k < c.links; ++k)
            chain += hostile::OggWithSerial(link, quint32(100 + k));
        const QString path = testenv::WriteFile(dir + QStringLiteral("chain-%1.ogg").arg(c.links), chain);
        const auto child = readInChild(path);
        ASSERT_TRUE(child.contains("addBytes")) << "the child did not finish";
        EXPECT_EQ(child.value("opened"), "0");
        EXPECT_EQ(child.value("title"), "Real title");
        // (give or take the few digits by which the process's count itself grows)
        constexpr qint64 kLook = 16;
        EXPECT_LE(child.value("addBytes").toLongLong(), chain.size() + kLook);
        // the comments stand in the head the measuring read: the tags read nothing of the file
        EXPECT_LE(child.value("addBytes").toLongLong(), child.value("openBytes").toLongLong() + kLook);
    }

    // two files of one size, told apart by their titles
    const QByteArray first = hostile::OpusWithComments({"TITLE=First"});
    const QByteArray other = hostile::OpusWithComments({"TITLE=Other"});
    ASSERT_EQ(first.size(), other.size());
    const QString a = dir + "a.opus", b = testenv::WriteFile(dir + "b.opus", other);
    const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    const auto titleAfterOpening = [&](const std::function<void()> &meanwhile, const QString &read) {
        testenv::WriteFile(a, first);
        // an old time, which any write afterwards changes however coarse the clock
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), old, 0);
        if (e->OpenFile(a) != 0)
            return QStringLiteral("not opened");
        meanwhile();
        e->ReadTags(read);
        e->CloseFile();
        return e->TagTitle();
    };
    EXPECT_EQ(titleAfterOpening([] {}, a), "First");
    EXPECT_EQ(titleAfterOpening([] {}, b), "Other");
    const QString renamed = dir + "renamed.opus";
    EXPECT_EQ(titleAfterOpening(
                  [&] {
                      testenv::WriteFile(renamed, other);
                      ASSERT_EQ(std::rename(QFile::encodeName(renamed).constData(), QFile::encodeName(a).constData()),
                                0);
                  },
                  a),
              "Other");
    EXPECT_EQ(titleAfterOpening(
                  [&] {
                      QFile file(a);
                      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                      ASSERT_EQ(file.write(other), other.size());
                  },
                  a),
              "Other");

    // Where the file system keeps coarse times (FAT's are of 2 s), a file rewritten in place at its
    // size within them keeps its times: there a head stands in for the file only where its first
    // bytes are the same. A file of such times, and its head as if kept before such a rewrite:
    testenv::WriteFile(a, first);
    const struct timespec whole[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), whole, 0), 0);
    taggate::FileHead kept;
    {
        const int fd = ::open(QFile::encodeName(a).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        taggate::FileBytes bytes(fd);
        ASSERT_TRUE(bytes.At(0, qMin<qint64>(bytes.Size(), taggate::FileBytes::kHead)));
        kept = bytes.Head();
        ::close(fd);
    }
    ASSERT_FALSE(kept.bytes.isEmpty());
    EXPECT_EQ(filetags::ReadFileTags(a, &kept).title, "First");
    kept.bytes = other.first(kept.bytes.size());
    EXPECT_EQ(filetags::ReadFileTags(a, &kept).title, "First");
}
