#pragma once
#include "engines/JobOutputSettings.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QString>

namespace ffmpeg {
class AudioDecoder;
}

// What engine tests of the job components share: the end events of a job, the samples an output
// decodes to and the tags it carries.
namespace fixtures {

struct JobEnd {
    QString end; // "Done", "Aborted", "Error" or "" (timed out)
    int ends = 0;
    qint32 code = 0;
    QString text;
};

// Records a component's end events: the given done signal (Done, TrackDone), Aborted and Error.
class EndRecorder
{
public:
    template <class Engine, class DoneSignal> EndRecorder(Engine &engine, DoneSignal done)
    {
        QObject::connect(&engine, done, &m_ctx, [this] { end(QStringLiteral("Done")); });
        QObject::connect(&engine, &Engine::Aborted, &m_ctx, [this] { end(QStringLiteral("Aborted")); });
        QObject::connect(&engine, &Engine::Error, &m_ctx, [this](qint32 code, const QString &text) {
            m_out.code = code;
            m_out.text = text;
            end(QStringLiteral("Error"));
        });
    }
    // Waits for an end event, then a moment longer to catch a second one.
    JobEnd Wait(int timeoutMs = 60000);
    // The context of the connections: a test's own connections made on it go with the recorder.
    QObject *Context() { return &m_ctx; }

private:
    void end(const QString &what);

    QObject m_ctx;
    QEventLoop m_loop;
    JobEnd m_out;
};

// Samples a file decodes to (whatever its header claims); -1 when it does not open.
qint64 DecodedSamples(const QString &path);
// Rate and channels of the audio a file decodes to.
struct AudioShape {
    int rate = 0;
    int channels = 0;
};
AudioShape DecodedShape(const QString &path);
// Every sample a file decodes to, interleaved, in the decoder's own sample format (16-bit, or float
// for sources that decode to more than 16 bits); empty when it does not open.
QByteArray DecodedBytes(const QString &path);
// The same of what the decoder gives from where it stands (after a seek, say): to its end, or to
// the frame that holds the sample before `until`; *first the index of the first sample given (-1:
// none).
QByteArray DecodedFrom(ffmpeg::AudioDecoder &decoder, qint64 *first, qint64 until = -1);

// Sets seven tags with texts beyond Latin-1, and checks that TagLib reads them back from a file
// (a WAV file keeps them in its RIFF INFO list).
void SetTestTags(JobOutputSettings &engine);
void ExpectTestTags(const QString &path);

// The bytes of the data chunk of a WAV file; empty when it has none.
QByteArray WavData(const QString &path);

// The unfinished outputs ("….part") left in a folder.
QStringList Leftovers(const QString &folder);

} // namespace fixtures
