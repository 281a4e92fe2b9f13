/*
 * Speaks text through espeak with SDL output, one request at a time, and queues the rest in
 * m_waiting. Speak builds a Request from the current settings. begin opens a PcmOutput whose pull
 * callback, on SDL's audio thread, waits for bytes that a synthesis thread appends to the Job, and
 * posts word marks and the end back to the object's thread, where finishJob starts the next
 * request. Generations make posted calls from a replaced job be ignored. m_last keeps the last
 * complete utterance, so the same text and settings skip espeak.
 */
#include "engines/speech/EspeakSpeechEngine.h"

#include "engines/OutputFile.h"
#include "engines/sdl/SdlAudio.h"
#include "engines/sdl/WavFile.h"

#include <QEventLoop>
#include <QLocale>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace {

// Beyond this much speech (ten minutes) the last utterance is not kept.
constexpr size_t kKeptSamples = size_t(speechformats::kSpeechRate) * 600;

bool sameSettings(const espeak::Settings &a, const espeak::Settings &b)
{
    return a.voice == b.voice && a.wordsPerMinute == b.wordsPerMinute && a.volume == b.volume && a.markup == b.markup;
}

} // namespace

// One text being spoken aloud. The synthesis thread appends converted bytes and word marks; SDL's
// audio thread takes them, waiting for the synthesis when it is ahead of it.
struct EspeakSpeechEngine::Job {
    quint64 generation = 0;
    Request request;
    std::mutex mutex;
    std::condition_variable more;
    // Converted output bytes; read counts those the output has already taken.
    std::vector<quint8> pcm;
    size_t read = 0;
    struct Mark {
        qint64 frame;
        qint32 start, length;
    };
    // Word marks in output frames, in espeak's order; nextMark is the first one not yet posted.
    std::vector<Mark> marks;
    size_t nextMark = 0;
    // synthesized means all bytes are in, so pull may return fewer than asked. stop means the job
    // is being torn down; it wakes and ends both threads.
    bool synthesized = false;
    bool stop = false;
    std::thread synthesis;
    sdl::PcmOutput out;
};

bool EspeakSpeechEngine::Utterance::same(const QString &t, const espeak::Settings &s) const
{
    return text == t && sameSettings(settings, s);
}

EspeakSpeechEngine::EspeakSpeechEngine(QObject *parent) : SpeechEngine(parent)
{
    m_formatId = speechformats::kDefaultId;
}

EspeakSpeechEngine::~EspeakSpeechEngine()
{
    Release();
}

int EspeakSpeechEngine::WordsPerMinute(qint32 rate)
{
    // Rate from -10 to 10 scales 175 words a minute by powers of 3. For example, 5 gives 303, 10
    // gives 525 and -10 gives 58, and the result is held to 80 to 450.
    const double wpm = 175.0 * std::pow(3.0, qBound(-10, rate, 10) / 10.0);
    return qBound(80, int(std::lround(wpm)), 450);
}

const QList<espeak::Voice> &EspeakSpeechEngine::voices()
{
    // Read once; later calls give the same list.
    if (m_voicesRead)
        return m_voices;
    m_voicesRead = true;
    m_voices = espeak::Voices();
    // The voice of the user's own language comes first: the one a new window selects.
    const QString locale = QLocale::system().name().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString language = locale.section(QLatin1Char('-'), 0, 0);
    qsizetype best = -1;
    for (qsizetype i = 0; i < m_voices.size() && best < 0; ++i)
        if (m_voices.at(i).language == locale)
            best = i;
    for (qsizetype i = 0; i < m_voices.size() && best < 0; ++i)
        if (m_voices.at(i).language == language || m_voices.at(i).language.startsWith(language + QLatin1Char('-')))
            best = i;
    for (qsizetype i = 0; i < m_voices.size() && best < 0; ++i)
        if (m_voices.at(i).identifier == "gmw/en")
            best = i;
    if (best > 0)
        m_voices.move(best, 0);
    return m_voices;
}

qint32 EspeakSpeechEngine::VoiceCount()
{
    return qint32(voices().size());
}

QString EspeakSpeechEngine::VoiceName(qint32 index)
{
    const QList<espeak::Voice> &list = voices();
    return index >= 1 && index <= list.size() ? list.at(index - 1).name : QString();
}

qint32 EspeakSpeechEngine::OutputCount()
{
    return qint32(sdl::DeviceNames(false).size());
}

QString EspeakSpeechEngine::OutputName(qint32 index)
{
    const QStringList names = sdl::DeviceNames(false);
    return index >= 1 && index <= names.size() ? names.at(index - 1) : QString();
}

void EspeakSpeechEngine::EnumFormats()
{
    for (const speechformats::Format &f : speechformats::All())
        emit FormatFound(f.name, f.id);
}

void EspeakSpeechEngine::SetFormatId(qint32 id)
{
    if (speechformats::ById(id))
        m_formatId = id;
}

bool EspeakSpeechEngine::IsBusy() const
{
    return m_job != nullptr;
}

EspeakSpeechEngine::Request EspeakSpeechEngine::requestFor(const QString &text)
{
    Request r;
    r.text = text;
    const QList<espeak::Voice> &list = voices();
    if (!list.isEmpty())
        r.settings.voice = list.at(VoiceIndex() >= 0 && VoiceIndex() < list.size() ? VoiceIndex() : 0).identifier;
    r.settings.wordsPerMinute = WordsPerMinute(Rate());
    r.settings.volume = qBound(0, Volume(), 100);
    r.settings.markup = SpeakFlags() & FlagMarkup;
    const speechformats::Format *format = speechformats::ById(FormatId());
    // An unknown format id falls back to the default format.
    r.format = format ? *format : *speechformats::ById(speechformats::kDefaultId);
    const QStringList outputs = sdl::DeviceNames(false);
    if (OutputIndex() >= 0 && OutputIndex() < outputs.size())
        r.output = outputs.at(OutputIndex());
    return r;
}

void EspeakSpeechEngine::Speak(const QString &text)
{
    const Request request = requestFor(text);
    if (m_job) {
        // With FlagPurge, the running job is cut, the queue dropped and SpeakDone raised for the
        // cut job. Without it, the request waits its turn and begin below is skipped.
        if (SpeakFlags() & FlagPurge) {
            stopJob();
            m_waiting.clear();
            emit SpeakDone();
        } else {
            m_waiting << request;
        }
    }
    if (!m_job)
        begin(request);
    // Without FlagAsync, the call blocks in waitUntilIdle.
    if (!(SpeakFlags() & FlagAsync))
        waitUntilIdle();
}

void EspeakSpeechEngine::waitUntilIdle()
{
    if (!m_job)
        return;
    QEventLoop loop;
    // Quits at a SpeakDone raised while no job is current. finishJob raises it after stopJob and
    // before beginning the next waiting request, so this returns when the current job ends; user
    // input is held meanwhile.
    const QMetaObject::Connection done = connect(this, &SpeechEngine::SpeakDone, &loop, [this, &loop] {
        if (!m_job)
            loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(done);
}

void EspeakSpeechEngine::begin(const Request &request)
{
    auto job = std::make_unique<Job>();
    Job *j = job.get();
    j->generation = ++m_generation;
    j->request = request;
    const int frameBytes = request.format.channels * request.format.bits / 8;
    // Runs on SDL's audio thread and holds j as a raw pointer, so stopJob closes the output before
    // the Job is freed.
    const auto pull = [this, j, frameBytes](quint8 *buffer, int bytes) {
        std::unique_lock<std::mutex> lock(j->mutex);
        // Waits for a full buffer unless synthesis is done or stopped, so a short count only comes
        // at the end.
        j->more.wait(lock, [&] { return j->stop || j->synthesized || j->pcm.size() - j->read >= size_t(bytes); });
        if (j->stop)
            return 0;
        size_t n = qMin(size_t(bytes), j->pcm.size() - j->read);
        // Whole frames only: at 2 bytes per frame, 1023 available bytes give 1022.
        n -= n % size_t(frameBytes);
        std::memcpy(buffer, j->pcm.data() + j->read, n);
        j->read += n;
        // Each word once the output has taken its first sample; all that are left at the end.
        const qint64 reached = qint64(j->read / size_t(frameBytes));
        const bool atEnd = n < size_t(bytes);
        for (; j->nextMark < j->marks.size() && (atEnd || j->marks[j->nextMark].frame < reached); ++j->nextMark) {
            const Job::Mark m = j->marks[j->nextMark];
            // Posted to the object's thread; a mark that arrives after its job was replaced is
            // dropped by the generation check.
            QMetaObject::invokeMethod(
                this,
                [this, g = j->generation, m] {
                    if (m_job && m_job->generation == g)
                        emit WordPosition(m.start, m.length);
                },
                Qt::QueuedConnection);
        }
        return int(n);
    };
    const auto ended = [this, g = j->generation] {
        QMetaObject::invokeMethod(
            this, [this, g] { finishJob(g); }, Qt::QueuedConnection);
    };
    QString error;
    sdl::OutputProblem problem = sdl::OutputProblem::None;
    // 8-bit formats play as unsigned samples, all others as native-order 16-bit.
    if (!j->out.Open(request.output, request.format.rate, request.format.channels,
                     request.format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS, 1024, pull, ended, &error, &problem)) {
        // Nothing can be heard: the speaking ends at once, and what waited its turn would fare
        // no better (and must not be heard long after, behind a later text).
        m_waiting.clear();
        const QString text = sdl::OutputProblemText(problem, QStringLiteral("say the text"), error);
        // Queued, so the signals arrive after Speak has returned. The Job is freed on return, and
        // no synthesis thread was started.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                emit SpeakFailed(text);
                emit SpeakDone();
            },
            Qt::QueuedConnection);
        return;
    }
    // m_job is set before the thread starts, and the output is unpaused last; pull waits for bytes
    // in any case.
    m_job = std::move(job);
    j->synthesis = std::thread([this, j] { synthesize(j); });
    j->out.SetPaused(false);
}

void EspeakSpeechEngine::synthesize(Job *job)
{
    // Held for the whole synthesis, so this thread and SpeakToFile synthesize one at a time. Every
    // write of m_last here is made under it.
    std::lock_guard<std::mutex> synthesisGuard(m_synthesisLock);
    speechformats::Converter converter(job->request.format);
    // Converts a piece and appends it with its word marks under the job's mutex, then wakes pull.
    // Once stop is set it returns false, which ends espeak early.
    const auto add = [job, &converter](const qint16 *samples, int count, const QList<espeak::Word> &words) {
        std::vector<quint8> bytes;
        if (count > 0)
            converter.Add(samples, size_t(count), bytes);
        std::lock_guard<std::mutex> lock(job->mutex);
        job->pcm.insert(job->pcm.end(), bytes.begin(), bytes.end());
        for (const espeak::Word &w : words)
            job->marks.push_back(Job::Mark{converter.OutputFrame(w.sample), w.start, w.length});
        job->more.notify_all();
        return !job->stop;
    };
    std::shared_ptr<const Utterance> last = m_last;
    // Same text and settings as the last complete utterance: its samples and words are replayed in
    // one piece without espeak.
    if (last && last->same(job->request.text, job->request.settings)) {
        add(last->samples.data(), int(last->samples.size()), last->words);
    } else {
        auto fresh = std::make_shared<Utterance>();
        fresh->text = job->request.text;
        fresh->settings = job->request.settings;
        QString error;
        const bool spoken = espeak::Synthesize(
            job->request.text, job->request.settings,
            [&](const qint16 *samples, int count, const QList<espeak::Word> &words) {
                // Keeping stops once past kKeptSamples, and such an utterance is then not kept at
                // all.
                if (fresh->samples.size() <= kKeptSamples) {
                    fresh->samples.insert(fresh->samples.end(), samples, samples + count);
                    fresh->words << words;
                }
                return add(samples, count, words);
            },
            &error);
        std::lock_guard<std::mutex> lock(job->mutex);
        // Only a synthesis that completed, was not stopped and stays within the limit replaces
        // m_last.
        if (spoken && !job->stop && fresh->samples.size() <= kKeptSamples)
            m_last = fresh;
    }
    std::vector<quint8> tail;
    // What the converter still holds goes in last, before synthesized wakes pull for the end.
    converter.Finish(tail);
    std::lock_guard<std::mutex> lock(job->mutex);
    job->pcm.insert(job->pcm.end(), tail.begin(), tail.end());
    job->synthesized = true;
    job->more.notify_all();
}

void EspeakSpeechEngine::finishJob(quint64 generation)
{
    // A call posted for an older job is ignored.
    if (!m_job || m_job->generation != generation)
        return;
    stopJob();
    emit SpeakDone();
    if (!m_job && !m_waiting.isEmpty())
        begin(m_waiting.takeFirst());
}

void EspeakSpeechEngine::stopJob()
{
    if (!m_job)
        return;
    {
        // The order matters. stop is set under the mutex so a waiting pull cannot miss it, and the
        // waits are woken. The output is then closed so its callback stops running, and the
        // synthesis thread, whose next add returns false, is joined. Only then is the Job that
        // both use freed.
        std::lock_guard<std::mutex> lock(m_job->mutex);
        m_job->stop = true;
    }
    m_job->more.notify_all();
    m_job->out.Close();
    if (m_job->synthesis.joinable())
        m_job->synthesis.join();
    m_job.reset();
}

void EspeakSpeechEngine::StopSpeaking()
{
    // The queue is dropped even when nothing is speaking; SpeakDone is raised only when a job was
    // cut.
    m_waiting.clear();
    if (!m_job)
        return;
    stopJob();
    emit SpeakDone();
}

qint32 EspeakSpeechEngine::SpeakToFile(const QString &text, const QString &path)
{
    const Request request = requestFor(text);
    // Runs on the caller's thread; a format the converter refuses fails before any synthesis.
    speechformats::Converter converter(request.format);
    if (!converter.Ok())
        return ErrorFormat;
    std::vector<quint8> pcm;
    {
        // Waits for a running job's synthesis to finish, and reuses the last utterance when text
        // and settings match.
        std::lock_guard<std::mutex> synthesisGuard(m_synthesisLock);
        std::shared_ptr<const Utterance> utterance = m_last;
        if (!utterance || !utterance->same(text, request.settings)) {
            auto fresh = std::make_shared<Utterance>();
            fresh->text = text;
            fresh->settings = request.settings;
            QString error;
            const bool spoken = espeak::Synthesize(
                text, request.settings,
                [&fresh](const qint16 *samples, int count, const QList<espeak::Word> &) {
                    fresh->samples.insert(fresh->samples.end(), samples, samples + count);
                    return true;
                },
                &error);
            if (!spoken)
                return ErrorSpeech;
            utterance = fresh;
            // A longer result is still written, just not kept.
            if (fresh->samples.size() <= kKeptSamples)
                m_last = fresh;
        }
        converter.Add(utterance->samples.data(), utterance->samples.size(), pcm);
    }
    converter.Finish(pcm);

    const wavfile::Format format =
        wavfile::Format::Pcm(request.format.rate, request.format.channels, request.format.bits);
    engines::OutputFile out;
    QString error;
    // The data is checked against the RIFF limit, then the header and samples are written and the
    // file committed; any failing step gives ErrorFile.
    if (qint64(pcm.size()) > wavfile::kMaxDataBytes || !out.Create(path, &error)
        || !wavfile::WriteHeader(out.Fd(), format, qint64(pcm.size()))
        || !wavfile::WriteAt(out.Fd(), pcm.data(), pcm.size(), wavfile::kHeaderBytes) || !out.Commit(&error))
        return ErrorFile;
    return 0;
}

void EspeakSpeechEngine::Release()
{
    m_waiting.clear();
    stopJob();
}
