#include "support/Mp3Fixture.h"

#include "support/AudioFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace fixtures {

namespace {

bool ffmpegRuns(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

QString WriteMp3(const QString &path, int sampleRate, int channels, double seconds, int kbits)
{
    const QString wav = WriteWav(path + QStringLiteral(".source.wav"), sampleRate, channels, 16, seconds);
    const bool ok = ffmpegRuns({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbits), path});
    QFile::remove(wav);
    return ok && QFileInfo(path).isFile() ? path : QString();
}

QByteArray NoiseMp3(const QStringList &args, double seconds, int rate, int seed)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("noise.mp3"));
    const QString noise = QStringLiteral("anoisesrc=color=pink:seed=%1:amplitude=0.5:duration=%2:sample_rate=%3")
                              .arg(seed)
                              .arg(seconds)
                              .arg(rate);
    QFile file(out);
    if (!dir.isValid()
        || !ffmpegRuns(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), noise,
                                   QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}
                       + args + QStringList{out})
        || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QList<Mp3Shape> MisleadingMp3s()
{
    const auto joined = [](const QList<QByteArray> &parts) {
        QByteArray all;
        for (const QByteArray &part : parts) {
            if (part.isEmpty())
                return QByteArray();
            all += part;
        }
        return all;
    };
    const QByteArray cbr128 = NoiseMp3({"-ac", "2", "-b:a", "128k"}, 1.0, 44100, 2);
    const QByteArray cbr320 = NoiseMp3({"-ac", "2", "-b:a", "320k"}, 1.0, 44100, 3);
    const QByteArray plain = NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"});
    return {
        {QStringLiteral("mono 64 + stereo 128"), joined({NoiseMp3({"-ac", "1", "-b:a", "64k"}), cbr128})},
        {QStringLiteral("CBR 128 + CBR 320"), joined({cbr128, cbr320})},
        {QStringLiteral("CBR 320 + CBR 128"), joined({cbr320, cbr128})},
        {QStringLiteral("two VBR files, each with its Info header"),
         joined(
             {NoiseMp3({"-ac", "2", "-q:a", "2"}, 1.0, 44100, 4), NoiseMp3({"-ac", "2", "-q:a", "6"}, 1.5, 44100, 5)})},
        {QStringLiteral("two 22.05 kHz files, mono CBR + stereo VBR"),
         joined({NoiseMp3({"-ac", "1", "-b:a", "32k"}, 1.0, 22050, 6),
                 NoiseMp3({"-ac", "2", "-q:a", "7"}, 1.5, 22050, 7)})},
        {QStringLiteral("CBR files without headers, junk between"),
         joined({plain, QByteArray::fromHex("00ff0fffe3a1").repeated(50), plain})},
        {QStringLiteral("VBR without a header"),
         NoiseMp3({"-ac", "2", "-q:a", "4", "-write_xing", "0"}, 3.0, 44100, 8)},
        {QStringLiteral("8 kHz VBR without a header"),
         NoiseMp3({"-ac", "1", "-q:a", "9", "-write_xing", "0"}, 2.0, 8000, 9)},
    };
}

} // namespace fixtures
