#pragma once
// Audio files whose tags are composed from parts: many entries, large values, one format inside
// another, odd leading frames, junk, chapters, tags in a row, streams side by side and chained,
// pictures, texts of every encoding, and the shapes that once cost FFmpeg minutes (long and odd
// names, "ID3" attributes, comment blocks, refused pages, picture bombs, padded tags). Others stand
// just below or just above a limit of the tag gate. Each composition is drawn from its seed and
// index alone, so that a run can be repeated.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tagshapes {

// What a reader of the file's tags must give: its title, no tag at all, or either.
enum class Expect { Either, Read, Unread };
// What FFmpeg must do with the file: decode its sound, refuse it for a structure no real file has,
// or either.
enum class Sound { Opened, Refused, Either };

QString ExpectName(Expect expect);
Expect ExpectNamed(const QString &name);
QString SoundName(Sound sound);
Sound SoundNamed(const QString &name);

struct Composition {
    // the file's extension: mp3, wav, ogg, opus or wma
    QString format;
    QByteArray bytes;
    // what the file is made of, a part a line
    QStringList parts;
    // the title every tag of the file holds
    QByteArray title;
    // every part stays within what real files hold
    bool real = false;
    // the limit the file was composed at, and on which side ("just above the limit of entries
    // (4096): 4120"); empty for a file drawn from parts
    QString limit;
    // TagLib's read, and the MP3 tag editor's reader of the ID3v2 tag it finds
    Expect tags = Expect::Either, editor = Expect::Either;
    Sound sound = Sound::Opened;
    // how many times the plain file's sound the decoding gives; 0 where it cannot be told
    qint64 soundCopies = 1;
};

QStringList Formats();

// A file of the format with a title only: the reference each composed file is measured against.
Composition Plain(const QString &format);
// The plain file's sound many times over, chained (Ogg and Opus), for what FFmpeg's decoding costs
// a second of sound; empty for a format whose sound a composition never lengthens.
Composition LongPlain(const QString &format);

// Composition number `index` of the run of `seed`: every fourth stands at a limit (below it, then
// above it, each limit in turn), the others are drawn from parts holding at most about `cap` bytes
// (a picture counts decoded: its base64 form makes the file larger).
Composition Compose(quint64 seed, qint64 index, qint64 cap);

// Composition number `index` at a limit: `at` counts the limits and their sides in turn.
Composition ComposeAtLimit(quint64 seed, qint64 index, qint64 at);

} // namespace tagshapes
