#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Files whose own structures cost the walk that shows FFmpeg a file's sound, or lead a tag past it:
// heads of a million empty pages or of thousands of false ones, header packets of megabytes, many
// streams side by side each with a cover or with packets as large as the limits allow, comments
// amid the sound that FFmpeg holds whole, a comment spread over tens of thousands of pages, ASF
// headers of a hundred thousand objects or of a hundred streams, an ID3v1 tag behind the bytes of
// an APE tag's magic, and streams begun amid the sound. Made in memory at any scale; shared by the
// tests (small ones) and the benchmarks (the sizes that cost seconds and hundreds of megabytes).
namespace viewshapes {

// The plain Ogg Vorbis file with `pages` empty pages of its stream (no segment, good checksums)
// between its first page and its comments.
QByteArray EmptyPagesInHead(qint64 pages, const QByteArray &title = "Tone");
// The plain Ogg Vorbis file with `count` false pages before its comments, each a page of another
// serial claiming a body of 65 KB under a wrong checksum (flagged as a stream's first page, or
// not), each followed by an empty page of the stream.
QByteArray FalsePagesInHead(qint64 count, bool firstPages, const QByteArray &title = "Tone");
// The Ogg Vorbis file with its setup packet padded to `bytes`; the plain one's.
QByteArray WithPaddedSetup(const QByteArray &vorbis, qint64 bytes);
QByteArray PaddedSetup(qint64 bytes);
// The Ogg file (of `headers` header packets) with a packet of sound of `bytes` zeros behind them.
QByteArray WithSoundPacket(const QByteArray &ogg, qint64 bytes, int headers);
// `streams` Ogg Vorbis streams side by side, each with a title and a cover of `coverBytes`.
QByteArray StreamsWithCovers(int streams, qint64 coverBytes);
// `streams` plain Ogg Vorbis streams side by side, each with its setup packet padded to
// `setupBytes` and a packet of sound of `soundBytes` behind its headers.
QByteArray StreamsOfLargePackets(int streams, qint64 setupBytes, qint64 soundBytes);
// The plain Ogg Vorbis file with a title and a comment of `bytes`, its comment packet over pages of
// `segmentsPerPage` segments each (one: 255 bytes a page).
QByteArray CommentOverPages(qint64 bytes, int segmentsPerPage, const QByteArray &title = "Tone");
// The plain WMA file with `objects` empty objects of a kind FFmpeg does not know in its header.
QByteArray WmaOfObjects(qint64 objects);
// The plain WMA file with its stream properties object `streams` times, each of a stream of its own.
QByteArray WmaOfStreams(int streams);
// Silent MPEG audio, then the three letters "APE", then an ID3v1 tag of the title (whose first
// letters may make "APETAGEX" of what stands before it).
QByteArray Mp3ApeThenId3v1(const QByteArray &title);
// The Ogg file with its second page of sound flagged as a stream's first, and behind it `streams`
// Speex streams with comments of the title begun there amid the sound (their first pages, then
// their comments): FFmpeg takes them for streams beside the first, and reads their header
// packets. Empty for a file of fewer pages of sound.
QByteArray WithSpeexAmidSound(const QByteArray &ogg, int streams, const QByteArray &title);
// The Ogg file with its page of that index flagged as a stream's first, and Speex streams behind it
// as above; empty where it has no such page.
QByteArray WithSpeexBehindPage(const QByteArray &ogg, qsizetype page, int streams, const QByteArray &title);
// The same of an Ogg Vorbis file of 64 KB.
QByteArray SpeexAmidSound(int streams, const QByteArray &title);

// The shapes, by name, at a scale (1: what a test needs, a few hundred KB at most; more: the sizes of
// the benchmarks' tables): the file; the refusal it ends in where it holds more than any real file,
// empty where its sound is added; and then the title its row shows.
struct Shape {
    QString name;
    std::function<QByteArray()> bytes;
    QString refusal, title;
};
QList<Shape> Shapes(int scale = 1);

} // namespace viewshapes
