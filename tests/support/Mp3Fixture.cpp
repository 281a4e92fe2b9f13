#include "support/Mp3Fixture.h"

#include "support/AudioFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace fixtures {

QString WriteMp3(const QString &path, int sampleRate, int channels, double seconds, int kbits)
{
    const QString wav = WriteWav(path + QStringLiteral(".source.wav"), sampleRate, channels, 16, seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                  QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbits), path});
    const bool ok =
        ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    QFile::remove(wav);
    return ok && QFileInfo(path).isFile() ? path : QString();
}

} // namespace fixtures
