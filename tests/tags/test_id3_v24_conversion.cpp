// Version 2.4 frames that version 2.3 holds in another form, or only once a tag: read by our class,
// written back unchanged, and read before and after by TagLib and by FFmpeg.
#include "FfprobeView.h"
#include "TagLibView.h"
#include "TagTestSupport.h"

#include "tags/cMP3ID3v2.h"

#include <gtest/gtest.h>

#include <taglib/ownershipframe.h>
#include <taglib/synchronizedlyricsframe.h>

using namespace tagtest;

namespace {

QByteArray Utf8(const char *text)
{
    return QByteArray(text);
}

QByteArray Latin1(const char *text)
{
    return QByteArray(1, '\0') + text;
}

// Strings as UTF-16 with their byte order marks, each but the last followed by its terminator.
QByteArray Utf16Run(const QStringList &strings)
{
    QByteArray out;
    for (qsizetype i = 0; i < strings.size(); ++i)
        out += (i > 0 ? QByteArray(2, '\0') : QByteArray()) + Utf16(strings.at(i));
    return out;
}

// The data of every frame of the written tag with the ID, in file order.
QList<QByteArray> DataOf(const QString &path, const QByteArray &id)
{
    QList<QByteArray> data;
    for (const auto &frame : Frames23(Read(path)))
        if (frame.first == id)
            data += frame.second;
    return data;
}

// The values TagLib reads from each text frame with the ID (TagLib reads IPLS as TIPL).
QList<QStringList> TagLibFields(const QString &path, const char *id)
{
    QList<QStringList> out;
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.hasID3v2Tag())
        return out;
    for (TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameListMap()[id]) {
        QStringList values;
        if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
            for (const TagLib::String &value : text->fieldList())
                values += Q(value);
        out += values;
    }
    return out;
}

QList<TagLibFrame> Without(QList<TagLibFrame> frames, const QStringList &ids)
{
    frames.removeIf([&](const TagLibFrame &f) { return ids.contains(f.id); });
    return frames;
}

// Reads the file and writes its tag back with nothing changed.
void WriteUnchanged(const QString &path, cMP3ID3v2 &tag)
{
    tag.SetMP3File(path);
    ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));
}

} // namespace

// TIPL and TMCL hold pairs of an involvement and a person; version 2.3 holds them as the pairs of
// one IPLS frame, where the first of them stood. TagLib reads every value of it, FFmpeg (which
// shows no IPLS) reads the rest of the tag as before, and a second write keeps it as it is.
TEST(V24Conversion, InvolvedPeopleBecomeOneListOfPairs)
{
    const QString japanese = QString::fromUtf8("\u65e5\u672c");
    struct Case {
        const char *name;
        QByteArray frames;
        QByteArray ipls;       // the data of the one IPLS frame written
        QStringList taglib;    // what TagLib reads from it
        QStringList idsBefore; // the frame IDs written, up to the TIT2
    };
    const Case cases[] = {
        {"producer and mixer in UTF-8, a musician after them",
         Frame("TIPL",
               Hex("03") + Utf8("producer") + Hex("00") + "Person A" + Hex("00") + "mixer" + Hex("00") + "Person B", 4)
             + Frame("TMCL", Hex("03") + Utf8("guitar") + Hex("00") + "Person C" + Hex("00"), 4),
         Latin1("producer") + Hex("00") + "Person A" + Hex("00") + "mixer" + Hex("00") + "Person B" + Hex("00")
             + "guitar" + Hex("00") + "Person C",
         {"producer", "Person A", "mixer", "Person B", "guitar", "Person C"},
         {"IPLS"}},
        {"a person in another script",
         Frame("TIPL", Hex("03") + Utf8("producer") + Hex("00") + japanese.toUtf8(), 4),
         Hex("01") + Utf16Run({"producer", japanese}),
         {"producer", japanese},
         {"IPLS"}},
        {"musicians in UTF-16 first, then a role without its person in UTF-8",
         Frame("TMCL", Hex("01") + Utf16Run({"guitar", "Person C"}), 4) + Frame("TALB", Latin1("Album"), 4)
             + Frame("TIPL", Hex("03") + Utf8("mixer"), 4),
         // the empty person keeps the pairs in step
         Latin1("guitar") + Hex("00") + "Person C" + Hex("00") + "mixer" + Hex("00"),
         {"guitar", "Person C", "mixer"},
         {"IPLS", "TALB"}},
    };
    const QByteArray audio = MpegFrames(40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("people.mp3", Tag(c.frames + Frame("TIT2", Latin1("Song"), 4), 4, 64) + audio);
        const TagLibView taglibBefore = ViewOf(path);
        const FfprobeView ffmpegBefore = FfprobeOf(path);
        ASSERT_TRUE(ffmpegBefore.ran);

        cMP3ID3v2 tag;
        WriteUnchanged(path, tag);
        QStringList ids;
        for (const auto &frame : Frames23(Read(path)))
            ids += QString::fromLatin1(frame.first);
        EXPECT_EQ(ids, c.idsBefore + QStringList{"TIT2"});
        EXPECT_EQ(DataOf(path, "IPLS"), QList<QByteArray>{c.ipls});
        EXPECT_EQ(TagLibFields(path, "TIPL"), QList<QStringList>{c.taglib});
        EXPECT_EQ(Without(ViewOf(path).frames, {"TIPL", "TMCL"}), Without(taglibBefore.frames, {"TIPL", "TMCL"}));
        const FfprobeView ffmpegAfter = FfprobeOf(path);
        EXPECT_EQ(ffmpegAfter.warnings, "");
        QMap<QString, QString> expected = ffmpegBefore.tags;
        expected.remove("TIPL");
        expected.remove("TMCL");
        EXPECT_EQ(ffmpegAfter.tags, expected);
        EXPECT_TRUE(Read(path).endsWith(audio));

        const QByteArray once = Read(path);
        WriteUnchanged(path, tag);
        EXPECT_EQ(Read(path), once);
    }
}

// A version 2.4 tag that holds a recording time beside version 2.3 date frames: the written tag
// holds one year, date and time, all from the recording time, as TagLib and our reader show it
// in the original. A recording time that is no time leaves the tag's own year as it is.
TEST(V24Conversion, TheRecordingTimeGivesTheOnlyYearDateAndTime)
{
    struct Case {
        const char *name;
        QByteArray frames;
        QString year;        // ours, before and after
        unsigned taglibYear; // TagLib's, before and after
        QList<QByteArray> tyer, tdat, time;
        QString ffmpegDate; // after the write
    };
    const auto text = [](const char *t) { return QList<QByteArray>{Latin1(t)}; };
    const Case cases[] = {
        {"an older year before the recording time, an older date after it",
         Frame("TYER", Latin1("1999"), 4) + Frame("TDRC", Latin1("2001-05-11T10"), 4)
             + Frame("TDAT", Latin1("0101"), 4),
         "2001", 2001, text("2001"), text("1105"), text("1000"), "2001-05-11 10:00"},
        {"a year alone, an older year after it",
         Frame("TDRC", Latin1("2001"), 4) + Frame("TYER", Latin1("1999"), 4),
         "2001",
         2001,
         text("2001"),
         {},
         {},
         "2001"},
        {"minutes, beside an older date and time",
         Frame("TIME", Latin1("0900"), 4) + Frame("TDAT", Latin1("0101"), 4)
             + Frame("TDRC", Hex("03") + Utf8("2011-09-27T10:20"), 4),
         "2011", 2011, text("2011"), text("2709"), text("1020"), "2011-09-27 10:20"},
        {"an hour without minutes", Frame("TDRC", Latin1("2001-05-11T10"), 4), "2001", 2001, text("2001"), text("1105"),
         text("1000"), "2001-05-11 10:00"},
        {"two recording times",
         Frame("TDRC", Latin1("2003-02-01"), 4) + Frame("TDRC", Latin1("1990"), 4),
         "2003",
         2003,
         text("2003"),
         text("0102"),
         {},
         "2003-02-01"},
        {"a recording time that is no time",
         Frame("TDRC", Latin1("unknown"), 4) + Frame("TYER", Latin1("1999"), 4),
         // (TagLib takes the year from the recording time alone)
         "1999",
         0,
         text("1999"),
         {},
         {},
         "1999"},
    };
    const QByteArray audio = MpegFrames(40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("date.mp3", Tag(Frame("TIT2", Latin1("Song"), 4) + c.frames, 4, 64) + audio);
        EXPECT_EQ(ViewOf(path).year, c.taglibYear);

        cMP3ID3v2 tag;
        tag.SetMP3File(path);
        EXPECT_EQ(tag.Year(), c.year);
        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));
        EXPECT_EQ(DataOf(path, "TYER"), c.tyer);
        EXPECT_EQ(DataOf(path, "TDAT"), c.tdat);
        EXPECT_EQ(DataOf(path, "TIME"), c.time);
        EXPECT_EQ(ViewOf(path).year, c.taglibYear);
        const FfprobeView ffmpeg = FfprobeOf(path);
        ASSERT_TRUE(ffmpeg.ran);
        EXPECT_EQ(ffmpeg.warnings, "");
        EXPECT_EQ(ffmpeg.tags.value("date"), c.ffmpegDate);
        tag.SetMP3File(path);
        EXPECT_EQ(tag.Year(), c.year);
    }
}

// Text in UTF-8 becomes UTF-16, where every string has its byte order mark: also an empty last
// one that the version 2.4 data ended without a terminator, or left out. FFmpeg, which drops a
// frame with a string that has no mark, and TagLib read the frame as before. A terminator that
// ends the data with no string after it stays a terminator.
TEST(V24Conversion, EveryUtf16StringHasItsByteOrderMark)
{
    struct Case {
        const char *name;
        QByteArray frame;   // version 2.4
        QByteArray written; // its data in the written tag
    };
    const Case cases[] = {
        {"a user text without a value", Frame("TXXX", Hex("03") + Utf8("MusicIP PUID") + Hex("00"), 4),
         Hex("01") + Utf16Run({"MusicIP PUID", ""})},
        {"a user text with its description alone", Frame("TXXX", Hex("03") + Utf8("MusicIP PUID"), 4),
         Hex("01") + Utf16Run({"MusicIP PUID", ""})},
        {"a comment with an empty text", Frame("COMM", Hex("03") + "eng" + Utf8("Note") + Hex("00"), 4),
         Hex("01") + "eng" + Utf16Run({"Note", ""})},
        {"lyrics with an empty description and text", Frame("USLT", Hex("03") + "eng" + Hex("00"), 4),
         Hex("01") + "eng" + Utf16Run({"", ""})},
        {"a comment whose text has a terminator", Frame("COMM", Hex("03") + "eng" + Hex("00") + "Hi" + Hex("00"), 4),
         Hex("01") + "eng" + Utf16Run({"", "Hi"}) + Hex("00 00")},
        {"a user text whose value has a terminator",
         Frame("TXXX", Hex("03") + Utf8("MOOD") + Hex("00") + "calm" + Hex("00"), 4),
         Hex("01") + Utf16Run({"MOOD", "calm"}) + Hex("00 00")},
        {"a text frame whose value has a terminator", Frame("TPE2", Hex("03") + Utf8("Various") + Hex("00"), 4),
         Hex("01") + Utf16Run({"Various"}) + Hex("00 00")},
    };
    const QByteArray audio = MpegFrames(40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // the frame before the one converted is what FFmpeg loses with it
        const QString path =
            NewFile("text.mp3",
                    Tag(Frame("TIT2", Latin1("Song"), 4) + Frame("TXXX", Latin1("Before") + Hex("00") + "kept", 4)
                            + c.frame + Frame("TALB", Latin1("Album"), 4),
                        4, 64)
                        + audio);
        const TagLibView taglibBefore = ViewOf(path);
        const FfprobeView ffmpegBefore = FfprobeOf(path);
        ASSERT_TRUE(ffmpegBefore.ran);

        cMP3ID3v2 tag;
        WriteUnchanged(path, tag);
        const auto frames = Frames23(Read(path));
        ASSERT_EQ(frames.size(), 4);
        EXPECT_EQ(frames.at(2).second, c.written);
        EXPECT_EQ(ViewOf(path).frames, taglibBefore.frames);
        const FfprobeView ffmpegAfter = FfprobeOf(path);
        EXPECT_EQ(ffmpegAfter.warnings, "");
        EXPECT_EQ(ffmpegAfter.tags, ffmpegBefore.tags);
    }
}

// A tag of twenty thousand TIPL and TMCL frames reads as one IPLS frame with every pair in
// file order, single-byte while every name is, else UTF-16 throughout. (Joined a frame at a time,
// such a tag took the reader many minutes.)
TEST(V24Conversion, ManyListsOfInvolvedPeopleBecomeOneIplsWithEveryPairInOrder)
{
    constexpr int kFrames = 20000; // with their values, within what a tag may hold
    const QString japanese = QString::fromUtf8("\u65e5\u672c");
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "a person in another script last" : "single-byte names");
        QByteArray frames;
        QStringList pairs;
        for (int i = 0; i < kFrames; ++i) {
            const QString role = i % 2 ? QStringLiteral("guitar") : QStringLiteral("producer");
            const QString person = wide && i == kFrames - 1 ? japanese : QStringLiteral("Person ") + QString::number(i);
            frames += Frame(i % 2 ? "TMCL" : "TIPL", Hex("03") + role.toUtf8() + Hex("00") + person.toUtf8(), 4);
            pairs << role << person;
        }
        const QString path = NewFile("many.mp3", Tag(frames + Frame("TIT2", Latin1("Song"), 4), 4) + MpegFrames(4));

        cMP3ID3v2 tag;
        WriteUnchanged(path, tag);
        EXPECT_EQ(tag.FrameCount(), 2);
        const QByteArray expected =
            wide ? Hex("01") + Utf16Run(pairs) : QByteArray(1, '\0') + pairs.join(QChar(0)).toLatin1();
        const auto written = Frames23(Read(path));
        ASSERT_EQ(written.size(), 2);
        EXPECT_EQ(written.at(0).first, "IPLS");
        EXPECT_TRUE(written.at(0).second == expected);
        EXPECT_EQ(written.at(1).first, "TIT2");
    }
}

namespace {

// A text in a version 2.4 encoding without a byte order mark: UTF-8 (3) or UTF-16BE (2).
QByteArray Encoded(char encoding, const QString &text)
{
    if (encoding == 3)
        return text.toUtf8();
    QByteArray out;
    for (const QChar c : text)
        out += char(c.unicode() >> 8), out += char(c.unicode() & 0xFF);
    return out;
}

} // namespace

// Version 2.3 knows single-byte text and UTF-16 with byte order marks. Every frame of a version 2.4
// tag that carries an encoding byte is written in one of those, with its texts as they were:
// synchronised lyrics, terms of use, ownership, a commercial frame and a lone list of involved
// people, in UTF-8 and in UTF-16BE, as TagLib reads them back.
TEST(V24Conversion, EveryFrameWithATextEncodingIsWrittenInOneVersion23Knows)
{
    const QString japanese = QString::fromUtf8("\u65e5\u672c");
    const QString description = "Words " + japanese, line1 = "Line one", line2 = "Line " + japanese;
    const QString terms = "Terms " + japanese, seller = "Seller " + japanese;
    const QByteArray logo = Hex("89 50 4E 47 00 00 0D 0A");
    for (const char encoding : {char(3), char(2)}) {
        SCOPED_TRACE(encoding == 3 ? "UTF-8" : "UTF-16BE");
        const QByteArray term(encoding == 3 ? 1 : 2, '\0');
        const auto text = [&](const QString &t) { return Encoded(encoding, t); };
        const QByteArray enc(1, encoding);
        const QByteArray frames = Frame("TIT2", Latin1("Song"), 4)
            + Frame("SYLT",
                    enc + "eng" + Hex("02 01") + text(description) + term + text(line1) + term + BigEndian(1000, 4)
                        + text(line2) + term + BigEndian(2000, 4),
                    4)
            + Frame("USER", enc + "eng" + text(terms), 4)
            + Frame("OWNE", enc + "EUR9.99" + Hex("00") + "20240101" + text(seller), 4)
            + Frame("COMR",
                    enc + "EUR9.99" + Hex("00") + "20241231" + "https://shop.example" + Hex("00 01") + text(seller)
                        + term + text(description) + term + "image/png" + Hex("00") + logo,
                    4)
            + Frame("IPLS", enc + text("producer") + term + text(seller), 4);
        const QString path = NewFile("encodings.mp3", Tag(frames, 4, 64) + MpegFrames(40));

        cMP3ID3v2 tag;
        WriteUnchanged(path, tag);
        const auto written = Frames23(Read(path));
        ASSERT_EQ(written.size(), 6);
        for (const auto &frame : written)
            EXPECT_TRUE(frame.second.startsWith('\0') || frame.second.startsWith('\1')) << frame.first.constData();
        // TagLib reads no terms of use or commercial frames: their bytes, as version 2.3 lays them out
        const QByteArray utf16Term(2, '\0');
        EXPECT_EQ(DataOf(path, "USER"), QList<QByteArray>{Hex("01") + "eng" + Utf16(terms)});
        EXPECT_EQ(DataOf(path, "COMR"),
                  QList<QByteArray>{Hex("01") + "EUR9.99" + Hex("00") + "20241231" + "https://shop.example"
                                    + Hex("00 01") + Utf16(seller) + utf16Term + Utf16(description) + utf16Term
                                    + "image/png" + Hex("00") + logo});

        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        ASSERT_TRUE(file.hasID3v2Tag());
        TagLib::ID3v2::Tag *v2 = file.ID3v2Tag();
        const TagLib::ID3v2::FrameList lyrics = v2->frameListMap()["SYLT"];
        ASSERT_EQ(lyrics.size(), 1u);
        const auto *synced = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame *>(lyrics.front());
        ASSERT_TRUE(synced);
        EXPECT_EQ(Q(synced->description()), description);
        EXPECT_EQ(QByteArray(synced->language().data(), 3), "eng");
        QStringList entries;
        for (const auto &entry : synced->synchedText())
            entries << QString::number(entry.time) + " " + Q(entry.text);
        EXPECT_EQ(entries, QStringList({"1000 " + line1, "2000 " + line2}));
        const TagLib::ID3v2::FrameList owned = v2->frameListMap()["OWNE"];
        ASSERT_EQ(owned.size(), 1u);
        const auto *ownership = dynamic_cast<TagLib::ID3v2::OwnershipFrame *>(owned.front());
        ASSERT_TRUE(ownership);
        EXPECT_EQ(Q(ownership->pricePaid()), "EUR9.99");
        EXPECT_EQ(Q(ownership->datePurchased()), "20240101");
        EXPECT_EQ(Q(ownership->seller()), seller);
        EXPECT_EQ(TagLibFields(path, "TIPL"), QList<QStringList>{QStringList({"producer", seller})});
    }
}
