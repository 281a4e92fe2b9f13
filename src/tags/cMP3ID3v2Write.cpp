// Writing the frame store into the file as a version 2.3 tag.
#include "tags/cMP3ID3v2.h"

#include "tags/ID3Error.h"
#include "tags/ID3FileIO.h"
#include "tags/ID3Text.h"
#include "tags/ID3v2Frames.h"
#include "tags/MpegAudio.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString source()
{
    return ID3Error::SourceOf("cMP3ID3v2");
}

constexpr qint64 kAreaStep = 2048;
constexpr qint64 kMaxTagSize = 0x0FFFFFFF; // the largest size a syncsafe number holds
constexpr qint64 kCopyBlock = 1 << 20;

void putBigEndian(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

void putLittleEndian(QByteArray &out, quint64 value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void putNumber(QByteArray &out, quint64 value, int bytes, bool bigEndian)
{
    if (bigEndian)
        putBigEndian(out, value, bytes);
    else
        putLittleEndian(out, value, bytes);
}

// The tag area of an image: the multiple of the step next above its length.
qint64 areaFor(qint64 imageLength)
{
    return (imageLength / kAreaStep + 1) * kAreaStep;
}

void putSyncSafeSize(QByteArray &image, qint64 size)
{
    for (int i = 0; i < 4; ++i)
        image[6 + i] = char((size >> (7 * (3 - i))) & 0x7F);
}

} // namespace

void cMP3ID3v2::Update()
{
    WriteTag();
}

void cMP3ID3v2::CheckWritable() const
{
    if (m_bFramesCutShort)
        throw ID3Error::TagNotReadWhole(m_sMP3File, source());
    if (m_tagOverLimit != ID3v2Budget::Limit::None)
        throw ID3Error::TagTooCostly(m_sMP3File, source(), m_tagOverLimit);
    if (m_bRiffTooManyChunks)
        throw ID3Error::RiffTooManyChunks(m_sMP3File, source());
    if (m_bRiffNotSound)
        throw ID3Error::RiffNotReadWhole(m_sMP3File, source());
}

QByteArray cMP3ID3v2::BuildImage() const
{
    QByteArray image("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    // Frames whose IDs are their writers' own go last, as they were: some readers stop at the
    // first one, and would miss every frame behind it.
    QList<const StoredFrame *> order;
    for (const bool own : {false, true})
        for (const StoredFrame &frame : Store())
            if (frame.OwnId == own)
                order += &frame;
    for (const StoredFrame *stored : order) {
        const StoredFrame &frame = *stored;
        if (frame.ID.contains(QLatin1String("ID3")))
            continue;
        if (frame.ID.size() < 4)
            throw ID3Error::InvalidArgument(source());
        const QByteArray id = ID3Text::ToLatin1(frame.ID.left(4));
        for (const StoredValue &value : frame.Values) {
            QByteArray data = value.FromFile ? value.Data : ID3v2Frames::DataFor(frame.ID, value.Text);
            // a frame of no bytes ends other readers' frame loops
            if (data.isEmpty())
                data = QByteArray(1, '\0');
            if (image.size() + 10 + data.size() + 4 + kAreaStep > kMaxTagSize)
                throw ID3Error::InvalidArgument(source());
            image += id;
            putBigEndian(image, quint32(data.size()), 4);
            putBigEndian(image, value.FromFile ? value.Flags : 0, 2);
            image += data;
        }
    }
    image.append(4, '\0');
    return image;
}

void cMP3ID3v2::WriteTag()
{
    CheckWritable();
    // the whole image is built before the file is touched
    QByteArray image = BuildImage();

    ID3FileIO::File file;
    if (const int e = file.Open(m_sMP3File, O_RDWR))
        throw ID3Error::FromSystem(e, source());
    if (!file.IsRegular())
        throw ID3Error::NotValidMp3(m_sMP3File, source());

    RiffLayout riff;
    const TagHeader old = FindTagStart(file, &riff);
    if (riff.IsRiff) {
        WriteIntoRiff(file, riff, old, image);
        return;
    }
    // an old tag is replaced only when its header can be trusted; bytes that merely look like a
    // marker stay where they are, and the new tag goes in front of them
    const bool sound = old.Marker >= 0 && old.Readable() && old.Marker + old.Area() <= file.Size();
    // a tag behind the audio is one other programs never look for: the new one goes to the head
    // of the file, and the old one leaves
    bool behindAudio = old.Trailing;
    if (sound && old.Marker > 0 && !behindAudio) {
        if (const int e = MpegAudio::HoldsAudio(file, old.Marker, behindAudio))
            throw ID3Error::FromSystem(e, source());
    }

    if (sound && !behindAudio && image.size() < old.Area()) {
        WriteInPlace(file, old, image);
        return;
    }
    const qint64 oldFrom = sound ? old.Marker : 0, oldTo = sound ? old.Marker + old.Area() : 0;
    ReplaceFile(file, behindAudio ? 0 : oldFrom, oldFrom, oldTo, image);
}

void cMP3ID3v2::WriteInPlace(ID3FileIO::File &file, const TagHeader &old, QByteArray image)
{
    // the image (its frames ended by zeros), then zeros up to the old area's end from one small
    // block, however large the padding
    putSyncSafeSize(image, old.Area() - 10);
    if (const int e = file.WriteAt(old.Marker, image))
        throw ID3Error::FromSystem(e, source());
    const QByteArray zeros(qMin(kCopyBlock, old.Area() - image.size()), '\0');
    for (qint64 at = image.size(); at < old.Area(); at += zeros.size()) {
        if (const int e = file.WriteAt(old.Marker + at, zeros.constData(), qMin<qint64>(zeros.size(), old.Area() - at)))
            throw ID3Error::FromSystem(e, source());
    }
    if (const int e = file.Close())
        throw ID3Error::FromSystem(e, source());
}

void cMP3ID3v2::WriteIntoRiff(ID3FileIO::File &file, const RiffLayout &riff, const TagHeader &old,
                              const QByteArray &image)
{
    // the file may have changed since the read
    if (riff.TooManyChunks)
        throw ID3Error::RiffTooManyChunks(m_sMP3File, source());
    if (!riff.Sound)
        throw ID3Error::RiffNotReadWhole(m_sMP3File, source());
    const qint64 area = areaFor(image.size());
    // the RIFF's size, grown by `by` bytes: in its header, and for RF64 and BW64 in ds64 as well
    // (their header's field holds 0xFFFFFFFF once the size no longer fits)
    const auto riffSizes = [&](qint64 by) {
        const bool wide = riff.Ds64At >= 0;
        const quint64 grown = (wide ? riff.WideSize : quint64(riff.Size)) + quint64(by);
        QList<SizePatch> patches;
        if (wide) {
            patches += SizePatch{riff.Ds64At + 8, grown, 8, false};
            if (riff.Size != 0xFFFFFFFFu)
                patches += SizePatch{4, grown < 0xFFFFFFFFull ? grown : 0xFFFFFFFFull, 4, false};
        } else {
            if (grown > 0xFFFFFFFFull)
                throw ID3Error::InvalidArgument(source());
            patches += SizePatch{4, grown, 4, riff.BigEndian};
        }
        return patches;
    };
    if (riff.ChunkAt < 0) {
        // a new chunk at the RIFF's end, after the pad byte its last chunk lacks
        QByteArray prefix = riff.LastPadMissing ? QByteArray(1, '\0') : QByteArray();
        prefix += "id3 ";
        putNumber(prefix, quint64(area), 4, riff.BigEndian);
        ReplaceFile(file, riff.End, riff.End, riff.End, image, prefix, riffSizes(prefix.size() + area));
        return;
    }
    const qint64 dataAt = riff.ChunkAt + 8, dataEnd = dataAt + riff.ChunkSize;
    const bool sound = old.Marker == dataAt && old.Readable() && old.Marker + old.Area() <= dataEnd;
    if (sound && image.size() < old.Area()) {
        WriteInPlace(file, old, image);
        return;
    }
    // the chunk's data (and its pad byte) give way to the new area; the chunk and the RIFF are
    // given their new sizes
    const qint64 oldTo = qMin(dataEnd + (riff.ChunkSize & 1), riff.End);
    QList<SizePatch> patches{SizePatch{riff.ChunkAt + 4, quint64(area), 4, riff.BigEndian}};
    patches += riffSizes(area - (oldTo - dataAt));
    ReplaceFile(file, dataAt, dataAt, oldTo, image, QByteArray(), patches);
}

void cMP3ID3v2::ReplaceFile(ID3FileIO::File &file, qint64 at, qint64 oldFrom, qint64 oldTo, QByteArray image,
                            const QByteArray &prefix, const QList<SizePatch> &patches)
{
    const qint64 imageLength = image.size();
    const qint64 area = areaFor(imageLength);
    putSyncSafeSize(image, area - 10);
    image.append(area - imageLength, '\0');

    // the new file: the bytes in front of at, the new tag area, then the rest of the file without
    // the old tag's bytes
    const QString target = ID3FileIO::ResolvedPath(m_sMP3File);
    ID3FileIO::File temp;
    QString tempPath;
    if (const int e = ID3FileIO::CreateTempBeside(target, file, temp, tempPath))
        throw ID3Error::FromSystem(e, source());
    // whatever ends the write early, the half-made copy goes
    struct RemoveUnlessPlaced {
        QString path;
        ~RemoveUnlessPlaced()
        {
            if (!path.isEmpty())
                ::unlink(QFile::encodeName(path).constData());
        }
    } pending{tempPath};
    const auto check = [](int e) {
        if (e)
            throw ID3Error::FromSystem(e, source());
    };
    const auto copy = [&](qint64 from, qint64 count, qint64 to) {
        QByteArray block;
        for (qint64 done = 0; done < count; done += block.size()) {
            check(file.ReadExactly(from + done, qMin(kCopyBlock, count - done), block));
            check(temp.WriteAt(to + done, block));
        }
    };

    copy(0, at, 0);
    check(temp.WriteAt(at, prefix + image));
    const qint64 after = at + prefix.size() + area;
    copy(at, oldFrom - at, after);
    copy(oldTo, file.Size() - oldTo, after + (oldFrom - at));
    for (const SizePatch &patch : patches) {
        QByteArray number;
        putNumber(number, patch.Value, patch.Bytes, patch.BigEndian);
        check(temp.WriteAt(patch.At, number));
    }
    check(temp.Sync());
    check(temp.Close());
    check(ID3FileIO::ReplaceWith(tempPath, target));
    pending.path.clear();
    file.Close();
}
