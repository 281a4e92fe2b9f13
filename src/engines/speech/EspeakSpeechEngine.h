#pragma once
#include "engines/SpeechEngine.h"
#include "engines/speech/Espeak.h"
#include "engines/speech/SpeechFormats.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// Speech over espeak-ng in its synchronous mode: the synthesizer hands its samples to us, we
// convert them to the chosen format and play them through SDL2 ourselves, so each word is
// reported when the sound output reaches it. The last utterance is kept: speaking the same text
// with the same settings again (aloud or into a file) gives the very samples heard before
// (espeak-ng's generator carries state from one utterance to the next, so a second synthesis
// would differ slightly).
class EspeakSpeechEngine : public SpeechEngine
{
    Q_OBJECT
public:
    explicit EspeakSpeechEngine(QObject *parent = nullptr);
    ~EspeakSpeechEngine() override;

    qint32 VoiceCount() override;
    QString VoiceName(qint32 index) override;
    qint32 OutputCount() override;
    QString OutputName(qint32 index) override;
    void EnumFormats() override;
    void SetFormatId(qint32 id) override;

    bool IsBusy() const override;
    void Speak(const QString &text) override;
    void StopSpeaking() override;
    qint32 SpeakToFile(const QString &text, const QString &path) override;
    void Release() override;

    // Codes of SpeakToFile.
    static constexpr qint32 ErrorSpeech = 1;
    static constexpr qint32 ErrorFile = 2;
    static constexpr qint32 ErrorFormat = 3;

    // The speaking rate of espeak-ng for a rate of -10 to 10 (words a minute, 175 normal; each
    // step of 10 three times as fast).
    static int WordsPerMinute(qint32 rate);

private:
    struct Request {
        QString text;
        espeak::Settings settings;
        speechformats::Format format;
        QString output; // device name, empty: the default
    };
    struct Utterance {
        QString text;
        espeak::Settings settings;
        std::vector<qint16> samples;
        QList<espeak::Word> words;
        bool same(const QString &t, const espeak::Settings &s) const;
    };
    struct Job;

    const QList<espeak::Voice> &voices();
    Request requestFor(const QString &text);
    void begin(const Request &request);
    void finishJob(quint64 generation);
    void stopJob();
    void synthesize(Job *job);
    void waitUntilIdle();

    QList<espeak::Voice> m_voices;
    bool m_voicesRead = false;
    std::unique_ptr<Job> m_job;
    QList<Request> m_waiting; // spoken in turn after the current one
    quint64 m_generation = 0;

    // The last utterance, and the lock that keeps a synthesis and its storing together.
    std::mutex m_synthesisLock;
    std::shared_ptr<const Utterance> m_last;
};
