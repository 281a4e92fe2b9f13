#include "tags/ID3v2Frames.h"

#include "tags/ID3Text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <zlib.h>

namespace ID3v2Frames {

namespace {

enum Encoding : char { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };

int termWidth(char enc)
{
    return enc == Utf16 || enc == Utf16BE ? 2 : 1;
}

// Where the string that starts at from ends (its terminator), or -1 when it runs to the end.
qsizetype findTerm(char enc, const QByteArray &data, qsizetype from)
{
    if (termWidth(enc) == 1)
        return data.indexOf('\0', from);
    for (qsizetype i = from; i + 1 < data.size(); i += 2)
        if (data.at(i) == '\0' && data.at(i + 1) == '\0')
            return i;
    return -1;
}

QString fromUtf16(const QByteArray &bytes, bool littleEndian)
{
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const uchar a = uchar(bytes.at(i)), b = uchar(bytes.at(i + 1));
        out += QChar(littleEndian ? ushort(a | (b << 8)) : ushort((a << 8) | b));
    }
    return out;
}

// One string of the given encoding, without its terminator; it ends at a NUL, as other readers end it.
QString decodeString(char enc, const QByteArray &bytes)
{
    QString text;
    switch (enc) {
    case Utf16:
    case Utf16BE: {
        bool little = enc == Utf16;
        qsizetype from = 0;
        if (bytes.size() >= 2) {
            const uchar a = uchar(bytes.at(0)), b = uchar(bytes.at(1));
            if (a == 0xFF && b == 0xFE) {
                little = true;
                from = 2;
            } else if (a == 0xFE && b == 0xFF) {
                little = false;
                from = 2;
            }
        }
        text = fromUtf16(bytes.mid(from), little);
        break;
    }
    case Utf8: text = QString::fromUtf8(bytes); break;
    default: text = ID3Text::FromLatin1(bytes); break;
    }
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// Every string of a UTF-16 frame starts with its byte order mark, an empty one too: readers that
// take the mark as given drop the whole frame without it.
QByteArray utf16WithBom(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + 2 * text.size());
    for (const QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

const QByteArray kUtf16Term(2, '\0');

// Strings as UTF-16, each with its byte order mark, one terminator between two.
QByteArray utf16Strings(const QStringList &strings)
{
    QByteArray out;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i > 0)
            out += kUtf16Term;
        out += utf16WithBom(strings.at(i));
    }
    return out;
}

// The strings of a run, split at their terminators (empty ones kept, so the layout stays).
QList<QByteArray> splitStrings(char enc, const QByteArray &data)
{
    QList<QByteArray> pieces;
    const int w = termWidth(enc);
    qsizetype from = 0;
    for (;;) {
        const qsizetype t = findTerm(enc, data, from);
        if (t < 0) {
            pieces += data.mid(from);
            break;
        }
        pieces += data.mid(from, t - from);
        from = t + w;
    }
    return pieces;
}

// A run of strings in UTF-8 or UTF-16BE as UTF-16 with byte order marks. The first strings of a
// layout that has them (a description and a text) are always there, empty ones too, and the data
// may end without them. Past those, a terminator at the very end stays a terminator: no string
// follows it.
QByteArray toUtf16Run(char enc, const QByteArray &data, int layoutStrings = 1)
{
    QByteArray out;
    QList<QByteArray> pieces = splitStrings(enc, data);
    while (pieces.size() < layoutStrings)
        pieces += QByteArray();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += kUtf16Term;
        if (i >= layoutStrings && i == pieces.size() - 1 && pieces.at(i).isEmpty())
            break;
        out += utf16WithBom(decodeString(enc, pieces.at(i)));
    }
    return out;
}

// The values of a version 2.4 text frame, which a zero byte separates; an empty last one is only
// a terminator.
QStringList textValues(char enc, const QByteArray &data)
{
    QStringList values;
    for (const QByteArray &piece : splitStrings(enc, data))
        values += decodeString(enc, piece);
    while (values.size() > 1 && values.last().isEmpty())
        values.removeLast();
    return values;
}

// Text in the encoding version 2.3 gives it: single-byte where it can be, else UTF-16.
QByteArray encodedFor23(const QString &text)
{
    if (ID3Text::IsLatin1(text))
        return QByteArray(1, char(Latin1)) + ID3Text::ToLatin1(text);
    return QByteArray(1, char(Utf16)) + utf16WithBom(text);
}

// The pairs of a list of involved people (TIPL, TMCL, IPLS), an involvement and then a person;
// false when its encoding is unknown.
bool peopleOf(const QByteArray &data, QStringList &people)
{
    if (data.isEmpty() || data.at(0) < Latin1 || data.at(0) > Utf8)
        return false;
    people = textValues(data.at(0), data.mid(1));
    if (people == QStringList{QString()})
        people.clear();
    if (people.size() % 2)
        people += QString(); // an involvement without its person keeps the pairs in step
    return true;
}

// A list of involved people as version 2.3's IPLS holds it: single-byte where it can be, else
// UTF-16.
QByteArray peopleFor23(const QStringList &people)
{
    const QString all = people.join(QChar(0));
    if (ID3Text::IsLatin1(all))
        return QByteArray(1, char(Latin1)) + ID3Text::ToLatin1(all);
    return QByteArray(1, char(Utf16)) + utf16Strings(people);
}

// Version 2.3 has one value a text frame: several values of version 2.4 are joined with "/", as
// other writers of version 2.3 join them (the user-defined TXXX keeps its description apart).
bool joinValuesFor23(const QByteArray &id, const QByteArray &data, QByteArray &out)
{
    if (data.isEmpty() || data.at(0) < Latin1 || data.at(0) > Utf8)
        return false;
    const char enc = data.at(0);
    QStringList values = textValues(enc, data.mid(1));
    QString description;
    if (id == "TXXX") {
        if (values.size() < 2)
            return false;
        description = values.takeFirst();
    }
    if (values.size() < 2)
        return false;
    const QString joined = values.join(QLatin1Char('/'));
    if (id != "TXXX") {
        out = encodedFor23(joined);
        return true;
    }
    if (ID3Text::IsLatin1(description) && ID3Text::IsLatin1(joined))
        out = QByteArray(1, char(Latin1)) + ID3Text::ToLatin1(description) + '\0' + ID3Text::ToLatin1(joined);
    else
        out = QByteArray(1, char(Utf16)) + utf16WithBom(description) + kUtf16Term + utf16WithBom(joined);
    return true;
}

// A field of a frame that has an encoding byte, after that byte.
struct Part {
    enum Kind {
        Latin1,     // single-byte text and its zero byte
        Text,       // a string in the frame's encoding and its terminator
        Bytes,      // that many bytes as they are
        Rest,       // the rest as it is
        Texts,      // the rest as strings in the frame's encoding
        TimedTexts, // the rest as strings in the frame's encoding, each followed by a four-byte time
    } kind;
    int bytes = 0;
};

// The fields of the frames with an encoding byte whose strings do not simply follow each other
// (as they do in text frames, COMM, USLT and WXXX).
const QList<Part> *partsOf(const QByteArray &id)
{
    using P = Part;
    static const QHash<QByteArray, QList<Part>> parts = {
        // MIME type, picture type, description, picture
        {"APIC", {{P::Latin1}, {P::Bytes, 1}, {P::Text}, {P::Rest}}},
        // MIME type, file name, description, object
        {"GEOB", {{P::Latin1}, {P::Text}, {P::Text}, {P::Rest}}},
        // language, time stamp format, content type, description, then the timed texts
        {"SYLT", {{P::Bytes, 5}, {P::Text}, {P::TimedTexts}}},
        // language, terms of use
        {"USER", {{P::Bytes, 3}, {P::Texts}}},
        // price paid, date of purchase, seller
        {"OWNE", {{P::Latin1}, {P::Bytes, 8}, {P::Texts}}},
        // price, valid until, contact URL, received as, seller, description, logo's MIME type, logo
        {"COMR",
         {{P::Latin1}, {P::Bytes, 8}, {P::Latin1}, {P::Bytes, 1}, {P::Text}, {P::Text}, {P::Latin1}, {P::Rest}}},
    };
    const auto found = parts.constFind(id);
    return found == parts.cend() ? nullptr : &found.value();
}

// Such a frame's strings as UTF-16 with byte order marks, its other fields as they are. A frame
// that ends after a whole field keeps the fields it has; one whose fields cannot be made out
// keeps its bytes.
QByteArray inPartsFor23(char enc, const QByteArray &data, const QList<Part> &parts)
{
    QByteArray out(1, char(Utf16));
    qsizetype at = 1;
    // one string up to its terminator; false when it has none
    const auto text = [&]() {
        const qsizetype t = findTerm(enc, data, at);
        if (t < 0)
            return false;
        out += utf16WithBom(decodeString(enc, data.mid(at, t - at))) + kUtf16Term;
        at = t + termWidth(enc);
        return true;
    };
    for (const Part &part : parts) {
        if (at == data.size() && part.kind != Part::Texts)
            return out;
        switch (part.kind) {
        case Part::Latin1: {
            const qsizetype end = data.indexOf('\0', at);
            if (end < 0)
                return data;
            out += data.mid(at, end + 1 - at);
            at = end + 1;
            break;
        }
        case Part::Text:
            if (!text())
                return data;
            break;
        case Part::Bytes:
            if (data.size() - at < part.bytes)
                return data;
            out += data.mid(at, part.bytes);
            at += part.bytes;
            break;
        case Part::Rest: return out + data.mid(at);
        case Part::Texts: return out + toUtf16Run(enc, data.mid(at));
        case Part::TimedTexts:
            while (at < data.size()) {
                if (!text() || data.size() - at < 4)
                    return data;
                out += data.mid(at, 4);
                at += 4;
            }
            return out;
        }
    }
    return out + data.mid(at);
}

// Text of a version 2.4 frame that version 2.3 cannot hold (UTF-8, UTF-16BE) as UTF-16 with a
// byte order mark, in every frame of version 2.3 that has an encoding byte; any other frame keeps
// its bytes.
QByteArray reencodeFor23(const QByteArray &id, const QByteArray &data)
{
    if (data.isEmpty() || !IsValidFrameId(id, 4))
        return data;
    QByteArray joined;
    if (id.startsWith('T') && joinValuesFor23(id, data, joined))
        return joined;
    const char enc = data.at(0);
    if (enc != Utf8 && enc != Utf16BE)
        return data;
    const QByteArray one(1, char(Utf16));
    if (id.startsWith('T'))
        return one + toUtf16Run(enc, data.mid(1), id == "TXXX" ? 2 : 1);
    if (id == "COMM" || id == "USLT") {
        if (data.size() < 4)
            return data;
        return one + data.mid(1, 3) + toUtf16Run(enc, data.mid(4), 2);
    }
    if (id == "WXXX") {
        const qsizetype t = findTerm(enc, data, 1);
        if (t < 0)
            return one + utf16WithBom(decodeString(enc, data.mid(1)));
        return one + utf16WithBom(decodeString(enc, data.mid(1, t - 1))) + kUtf16Term + data.mid(t + termWidth(enc));
    }
    if (const QList<Part> *parts = partsOf(id))
        return inPartsFor23(enc, data, *parts);
    return data;
}

bool isOwnLyrics(const QByteArray &data)
{
    // lyrics as this program once wrote them: a zero encoding byte, a zero byte and the text, with
    // no language
    return data.size() >= 2 && data.at(0) == '\0' && data.at(1) == '\0' && data.indexOf('\0', 2) < 0;
}

QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

} // namespace

bool IsValidFrameId(const QByteArray &id, int length)
{
    if (id.size() != length)
        return false;
    for (const char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

QString MapV22FrameId(const QString &id22)
{
    // the version 2.2 frames and their version 2.3 counterparts, with the ones iTunes writes
    static const QHash<QString, QString> map = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
        {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"},
        {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
        {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
        {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
        {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
        {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},
        {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
        {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
        {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
        {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSA", "TSOA"}, {"TSP", "TSOP"}, {"TS2", "TSO2"},
        {"TSC", "TSOC"}, {"PCS", "PCST"}, {"TCT", "TCAT"}, {"TDR", "TDRL"}, {"TDS", "TDES"}, {"TID", "TGID"},
        {"WFD", "WFED"}, {"MVN", "MVNM"}, {"MVI", "MVIN"}, {"GP1", "GRP1"},
    };
    return map.value(id22);
}

bool FromV22(const QByteArray &id22, const QByteArray &data, Frame23 &out)
{
    const QString id = MapV22FrameId(QString::fromLatin1(id22));
    if (id.isEmpty())
        return false;
    out.ID = id.toLatin1();
    out.Flags = 0;
    if (id22 != "PIC") {
        out.Data = data;
        return true;
    }
    // a three-letter image format in place of the MIME type
    if (data.size() < 5)
        return false;
    QByteArray format = data.mid(1, 3);
    while (format.endsWith('\0'))
        format.chop(1);
    format = format.toLower();
    const QByteArray mime = format == "jpg" ? QByteArray("image/jpeg") : QByteArray("image/") + format;
    out.Data = data.left(1) + mime + '\0' + data.mid(4);
    return true;
}

namespace {

bool fromV24(const QByteArray &id, quint16 flags24, const QByteArray &data, QList<Frame23> &out, int depth,
             ID3v2Budget &budget);

QByteArray frameBytes23(const Frame23 &frame)
{
    return frame.ID + bigEndian(quint64(frame.Data.size()), 4) + bigEndian(frame.Flags, 2) + frame.Data;
}

// The frames a chapter (CHAP) or a table of contents (CTOC) holds, given version 2.3 headers: with
// their version 2.4 ones, readers of version 2.3 read a sub-frame of 128 bytes or more wrongly.
// False when the frame's own fields cannot be read; it then stays as it is.
bool embeddedFramesFor23(const QByteArray &id, QByteArray &body, int depth, ID3v2Budget &budget)
{
    qsizetype at = body.indexOf('\0'); // the element ID
    if (at < 0)
        return false;
    ++at;
    if (id == "CHAP") {
        at += 16; // start and end time, start and end offset
    } else {
        if (at + 2 > body.size())
            return false;
        const int entries = uchar(body.at(at + 1));
        at += 2;
        for (int i = 0; i < entries; ++i) {
            const qsizetype end = body.indexOf('\0', at);
            if (end < 0)
                return false;
            at = end + 1;
        }
    }
    if (at > body.size())
        return false;
    QByteArray out = body.left(at);
    while (at + 10 <= body.size() && body.at(at) != '\0' && budget.Piece()) {
        const char *p = body.constData() + at + 4;
        bool syncsafe = true;
        for (int i = 0; i < 4; ++i)
            syncsafe = syncsafe && !(uchar(p[i]) & 0x80);
        const quint64 size = syncsafe
            ? SyncSafe(p)
            : (quint64(uchar(p[0])) << 24) | (uchar(p[1]) << 16) | (uchar(p[2]) << 8) | uchar(p[3]);
        if (size > quint64(body.size() - at - 10))
            break;
        const QByteArray subId = body.mid(at, 4);
        const quint16 subFlags = quint16((uchar(p[4]) << 8) | uchar(p[5]));
        const QByteArray subData = body.mid(at + 10, qsizetype(size));
        QList<Frame23> converted;
        if (!fromV24(subId, subFlags, subData, converted, depth + 1, budget))
            converted = {Frame23{subId, 0, subData}}; // its bytes as they were, under a size 2.3 reads
        for (const Frame23 &frame : converted)
            out += frameBytes23(frame);
        at += 10 + qsizetype(size);
    }
    // padding, or what could not be read as a frame, stays as it was
    body = out + body.mid(at);
    return true;
}

// The first value of a text frame.
QString firstTextValue(const QByteArray &data)
{
    if (data.isEmpty() || data.at(0) < Latin1 || data.at(0) > Utf8)
        return QString();
    return textValues(data.at(0), data.mid(1)).value(0);
}

// The version 2.4 recording time ("yyyy-MM-ddTHH:mm:ss", cut anywhere after the year) as version
// 2.3 holds it: the year in TYER, day and month in TDAT (DDMM), hours and minutes in TIME (HHMM).
// False when it is no such time; the frame then stays as it is.
bool splitRecordingTime(const Frame23 &recorded, QList<Frame23> &out)
{
    if (recorded.Flags & (FLAG23_COMPRESSION | FLAG23_ENCRYPTION | FLAG23_GROUPING))
        return false;
    static const QRegularExpression time(
        QStringLiteral("^([0-9]{4})(?:-([0-9]{2})(?:-([0-9]{2})(?:T([0-9]{2})(?::([0-9]{2})(?::[0-9]{2})?)?)?)?)?$"));
    const QRegularExpressionMatch m = time.match(firstTextValue(recorded.Data).trimmed());
    if (!m.hasMatch())
        return false;
    const auto frame = [&](const char *id, const QString &text) {
        out += Frame23{QByteArray(id), recorded.Flags, QByteArray(1, '\0') + text.toLatin1()};
    };
    frame("TYER", m.captured(1));
    if (!m.captured(3).isEmpty())
        frame("TDAT", m.captured(3) + m.captured(2));
    if (!m.captured(4).isEmpty())
        frame("TIME", m.captured(4) + (m.captured(5).isEmpty() ? QStringLiteral("00") : m.captured(5)));
    return true;
}

bool fromV24(const QByteArray &id, quint16 flags24, const QByteArray &data, QList<Frame23> &out, int depth,
             ID3v2Budget &budget)
{
    const bool grouping = flags24 & 0x0040, encrypted = flags24 & 0x0004;
    bool compressed = flags24 & 0x0008;
    const bool unsynchronised = flags24 & 0x0002, hasLength = flags24 & 0x0001;
    qsizetype at = 0;
    QByteArray group, method;
    qint64 length = -1;
    if (grouping) {
        if (at + 1 > data.size())
            return false;
        group = data.mid(at++, 1);
    }
    if (encrypted) {
        if (at + 1 > data.size())
            return false;
        method = data.mid(at++, 1);
    }
    if (hasLength) {
        if (at + 4 > data.size())
            return false;
        length = SyncSafe(data.constData() + at);
        at += 4;
    }
    QByteArray body = data.mid(at);
    if (unsynchronised)
        body = Resync(body);
    if (QByteArray inflated; compressed && !encrypted && Inflate(body, budget, inflated)) {
        body = inflated;
        compressed = false;
        budget.Data(id, body.size());
    }
    // what the text splits into is counted before any of it is split
    if (!compressed && !encrypted)
        budget.Values(id, body);
    if (budget.Over())
        return false;
    // version 2.3 keeps a compressed frame's full size in front of its data, and there is no
    // other place for it to come from
    if (compressed && length < 0)
        return false;

    quint16 flags = 0;
    if (flags24 & 0x4000)
        flags |= 0x8000; // tag alter preservation
    if (flags24 & 0x2000)
        flags |= 0x4000; // file alter preservation
    if (flags24 & 0x1000)
        flags |= 0x2000; // read only
    QByteArray prefix;
    if (compressed) {
        flags |= FLAG23_COMPRESSION;
        prefix += bigEndian(quint64(length), 4);
    }
    if (encrypted) {
        flags |= FLAG23_ENCRYPTION;
        prefix += method;
    }
    if (grouping) {
        flags |= FLAG23_GROUPING;
        prefix += group;
    }
    QByteArray id23 = id;
    QStringList people;
    // (an IPLS in an encoding version 2.3 knows stays as it is)
    const bool peopleToEncode = id == "IPLS" && !body.isEmpty() && (body.at(0) == Utf8 || body.at(0) == Utf16BE);
    if (!compressed && !encrypted && (id == "TIPL" || id == "TMCL" || peopleToEncode) && peopleOf(body, people)) {
        // version 2.3 holds them all as its one list of involved people
        id23 = "IPLS";
        body = peopleFor23(people);
    } else if (!compressed && !encrypted) {
        body = reencodeFor23(id, body);
        // chapters within chapters are not looked into: their depth is the file's to choose
        if ((id == "CHAP" || id == "CTOC") && depth == 0)
            embeddedFramesFor23(id, body, depth, budget);
    }
    const Frame23 frame{id23, flags, prefix + body};
    if (frame.Data.isEmpty())
        return false;
    if (id == "TDRC" && splitRecordingTime(frame, out))
        return true;
    out += frame;
    return true;
}

// The pairs of a list of involved people; false when it cannot be read here.
bool joinablePeople(const Frame23 &frame, QStringList &people)
{
    return !(frame.Flags & (FLAG23_COMPRESSION | FLAG23_ENCRYPTION | FLAG23_GROUPING)) && peopleOf(frame.Data, people);
}

bool isSplitRecordingTime(const QByteArray &id24, const QList<Frame23> &converted)
{
    return id24 == "TDRC" && !converted.isEmpty() && converted.first().ID == "TYER";
}

} // namespace

QList<Frame23> TagFromV24(const QList<Frame24> &frames, ID3v2Budget &budget)
{
    QList<QList<Frame23>> converted;
    bool split = false;
    for (const Frame24 &frame : frames) {
        QList<Frame23> out;
        fromV24(frame.ID, frame.Flags, frame.Data, out, 0, budget);
        if (budget.Over())
            return {};
        split = split || isSplitRecordingTime(frame.ID, out);
        converted += out;
    }
    // With two years or dates, readers differ in the one they show. The recording time is the
    // tag's own date: date frames of version 2.3 beside it are left over from an older tag.
    QList<Frame23> out;
    bool dated = false;
    // The first list of involved people takes the pairs of every further one that can be read,
    // gathered here and written once at the end: joining them one by one made a tag of many such
    // frames read in quadratic time.
    qsizetype people = -1;
    QStringList pairs;
    bool joinable = false, joined = false;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QByteArray &id = frames.at(i).ID;
        if (split && (id == "TYER" || id == "TDAT" || id == "TIME"))
            continue;
        if (isSplitRecordingTime(id, converted.at(i))) {
            if (dated)
                continue;
            dated = true;
        }
        for (const Frame23 &frame : converted.at(i)) {
            if (frame.ID == "IPLS") {
                if (people < 0) {
                    people = out.size();
                    joinable = joinablePeople(frame, pairs);
                } else if (QStringList more; joinable && joinablePeople(frame, more)) {
                    pairs += more;
                    joined = true;
                    continue;
                }
            }
            out += frame;
        }
    }
    if (joined)
        out[people].Data = peopleFor23(pairs);
    return out;
}

QByteArray Resync(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out += data.at(i);
        if (uchar(data.at(i)) == 0xFF && i + 1 < data.size() && data.at(i + 1) == '\0')
            ++i;
    }
    return out;
}

quint32 SyncSafe(const char *bytes)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 7) | (uchar(bytes[i]) & 0x7F);
    return value;
}

bool Inflate(const QByteArray &zlib, ID3v2Budget &budget, QByteArray &out)
{
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zlib.constData()));
    z.avail_in = uInt(zlib.size());
    // A byte of room beyond the budget: data that use it inflate past it. The size a frame claims
    // is not taken at its word.
    constexpr qint64 kChunk = 64 * 1024;
    qint64 room = budget.InflateRoom();
    int result = Z_OK;
    while (result == Z_OK && room >= 0) {
        const qsizetype at = out.size();
        const qint64 chunk = qMin(kChunk, room + 1);
        out.resize(at + chunk);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + at);
        z.avail_out = uInt(chunk);
        result = ::inflate(&z, Z_NO_FLUSH);
        const qint64 given = chunk - z.avail_out;
        out.resize(at + given);
        room -= given;
    }
    inflateEnd(&z);
    const bool whole = budget.Inflated(out.size()) && result == Z_STREAM_END;
    if (!whole)
        out.clear();
    return whole;
}

bool InflatedData(const Frame23 &frame, ID3v2Budget &budget, QByteArray &out)
{
    out.clear();
    if (!(frame.Flags & FLAG23_COMPRESSION) || (frame.Flags & FLAG23_ENCRYPTION))
        return false;
    const qsizetype at = 4 + (frame.Flags & FLAG23_GROUPING ? 1 : 0);
    return frame.Data.size() > at && Inflate(frame.Data.mid(at), budget, out);
}

bool ReadableData(const Frame23 &frame, QByteArray &out)
{
    if (frame.Flags & (FLAG23_COMPRESSION | FLAG23_ENCRYPTION)) {
        out.clear();
        return false;
    }
    out = frame.Flags & FLAG23_GROUPING ? frame.Data.mid(1) : frame.Data;
    return true;
}

QString TextOf(const QByteArray &data)
{
    if (data.isEmpty())
        return QString();
    const char enc = data.at(0);
    if (enc < Latin1 || enc > Utf8)
        return decodeString(Latin1, data.mid(1));
    QStringList parts;
    for (const QByteArray &piece : splitStrings(enc, data.mid(1))) {
        const QString s = decodeString(enc, piece);
        if (!s.isEmpty())
            parts += s;
    }
    return parts.join(QLatin1Char('/'));
}

QString UrlOf(const QByteArray &data)
{
    return decodeString(Latin1, data);
}

QString UserUrlOf(const QByteArray &data)
{
    if (data.isEmpty())
        return QString();
    const char enc = data.at(0);
    const qsizetype t = findTerm(enc, data, 1);
    return t < 0 ? QString() : decodeString(Latin1, data.mid(t + termWidth(enc)));
}

LangText LangTextOf(const QByteArray &id, const QByteArray &data)
{
    LangText out;
    if (id == "USLT" && isOwnLyrics(data)) {
        out.Text = ID3Text::FromLatin1(data.mid(2));
        return out;
    }
    if (data.size() < 4)
        return out;
    const char enc = data.at(0);
    const qsizetype t = findTerm(enc, data, 4);
    if (t < 0) {
        out.Description = decodeString(enc, data.mid(4));
        return out;
    }
    out.Description = decodeString(enc, data.mid(4, t - 4));
    out.Text = decodeString(enc, data.mid(t + termWidth(enc)));
    return out;
}

QByteArray LyricsWithLanguage(const QByteArray &data)
{
    return isOwnLyrics(data) ? QByteArray(1, '\0') + "XXX" + QByteArray(1, '\0') + data.mid(2) : data;
}

QString CounterOf(const QByteArray &data)
{
    qsizetype from = 0;
    while (from < data.size() && data.at(from) == '\0')
        ++from;
    if (data.size() - from > 8)
        return QString();
    quint64 value = 0;
    for (qsizetype i = from; i < data.size(); ++i)
        value = (value << 8) | uchar(data.at(i));
    return QString::number(value);
}

QByteArray DataFor(const QString &id, const QString &value)
{
    const QString upper = id.toUpper();
    if (upper == QLatin1String("PCNT")) {
        bool ok = false;
        const quint64 count = value.trimmed().toULongLong(&ok);
        if (ok && !value.trimmed().startsWith(QLatin1Char('+')))
            return bigEndian(count, count > 0xFFFFFFFFull ? 8 : 4);
    }
    if (upper.startsWith(QLatin1Char('W')) && upper != QLatin1String("WXXX"))
        return ID3Text::ToLatin1(value);
    const QByteArray one(1, char(Utf16));
    if (upper == QLatin1String("USLT")) {
        // the layout every reader expects: encoding, language (unknown), an empty description,
        // the text
        const QString text = value.startsWith(QChar(0)) ? value.mid(1) : value;
        if (ID3Text::IsLatin1(text))
            return QByteArray(1, '\0') + QByteArray("XXX") + QByteArray(1, '\0') + ID3Text::ToLatin1(text);
        return one + QByteArray("XXX") + utf16WithBom(QString()) + kUtf16Term + utf16WithBom(text);
    }
    if (ID3Text::IsLatin1(value))
        return QByteArray(1, '\0') + ID3Text::ToLatin1(value);

    if (upper == QLatin1String("COMM")) {
        QByteArray language = ID3Text::ToLatin1(value.left(3));
        language.append(3 - language.size(), '\0');
        const QString rest = value.mid(3);
        const qsizetype nul = rest.indexOf(QChar(0));
        // without a NUL the whole rest is the description, as a reader takes it
        const QString description = nul < 0 ? rest : rest.left(nul);
        const QString text = nul < 0 ? QString() : rest.mid(nul + 1);
        return one + language + utf16WithBom(description) + kUtf16Term + utf16WithBom(text);
    }
    if (upper == QLatin1String("WXXX")) {
        const qsizetype nul = value.indexOf(QChar(0));
        const QString description = nul < 0 ? value : value.left(nul);
        const QString url = nul < 0 ? QString() : value.mid(nul + 1);
        // the link is single-byte text whatever the description's encoding
        const bool wide = !ID3Text::IsLatin1(description);
        QByteArray out = wide ? one + utf16WithBom(description) : QByteArray(1, '\0') + ID3Text::ToLatin1(description);
        if (nul >= 0)
            out += (wide ? kUtf16Term : QByteArray(1, '\0')) + ID3Text::ToLatin1(url);
        return out;
    }
    return one + utf16Strings(value.split(QChar(0)));
}

QString CommentDescriptionOf(const QString &value)
{
    const QString rest = value.mid(3);
    const qsizetype nul = rest.indexOf(QChar(0));
    return nul < 0 ? rest : rest.left(nul);
}

} // namespace ID3v2Frames
