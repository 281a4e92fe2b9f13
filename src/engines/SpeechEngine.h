#pragma once
#include <QObject>
#include <QString>

// The speech component: voices, audio outputs and speech audio formats; speaks text aloud
// (reporting each word as it is heard) or into a WAV file. Create it through
// Engines::NewSpeechEngine. Speaking aloud runs off the user-interface thread; its events arrive
// on that thread, queued. A speaking ends with exactly one SpeakDone.
//
// The settings of the next speaking are kept here, so a test fake only has to implement the work.
class SpeechEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // SpeakFlags bits.
    static constexpr qint32 FlagAsync = 1;  // Speak returns at once
    static constexpr qint32 FlagPurge = 2;  // Speak ends what is being spoken first (else it waits its turn)
    static constexpr qint32 FlagMarkup = 8; // the text is SSML

    // Voices and outputs are numbered from 1 to the count.
    virtual qint32 VoiceCount() = 0;
    virtual QString VoiceName(qint32 index) = 0;
    virtual qint32 OutputCount() = 0;
    virtual QString OutputName(qint32 index) = 0;
    // Raises FormatFound once per speech audio format, within the call.
    virtual void EnumFormats() = 0;

    // ---- settings of the next speaking ----
    // Positions in the lists, from 0; -1 (or out of range): the first voice, the default output.
    qint32 OutputIndex() const { return m_outputIndex; }
    virtual void SetOutputIndex(qint32 index) { m_outputIndex = index; }
    qint32 VoiceIndex() const { return m_voiceIndex; }
    virtual void SetVoiceIndex(qint32 index) { m_voiceIndex = index; }
    // -10 (slowest) to 10 (fastest), 0 normal.
    qint32 Rate() const { return m_rate; }
    virtual void SetRate(qint32 rate) { m_rate = rate; }
    // 0 to 100 (normal).
    qint32 Volume() const { return m_volume; }
    virtual void SetVolume(qint32 volume) { m_volume = volume; }
    qint32 SpeakFlags() const { return m_flags; }
    virtual void SetSpeakFlags(qint32 flags) { m_flags = flags; }
    // An id FormatFound reported; another id leaves the format as it was.
    qint32 FormatId() const { return m_formatId; }
    virtual void SetFormatId(qint32 id) = 0;

    // True from Speak until its SpeakDone.
    virtual bool IsBusy() const = 0;
    virtual void Speak(const QString &text) = 0;
    virtual void StopSpeaking() = 0;
    // Writes the speech of the text as a WAV file in the chosen format, complete on return; 0 when
    // the file was written.
    virtual qint32 SpeakToFile(const QString &text, const QString &path) = 0;
    // Stops speaking and lets go of the sound output; the hosting window calls it when it unloads.
    virtual void Release() = 0;

signals:
    void FormatFound(const QString &name, qint32 id);
    // The word being heard: its first character (from 0) and length within the spoken text.
    void WordPosition(qint32 selStart, qint32 selLength);
    void SpeakDone();
    // The speaking cannot be heard (no sound output): why, for the user, just before its SpeakDone.
    void SpeakFailed(const QString &text);

protected:
    qint32 m_formatId = 0;

private:
    qint32 m_outputIndex = -1;
    qint32 m_voiceIndex = -1;
    qint32 m_rate = 0;
    qint32 m_volume = 100;
    qint32 m_flags = 0;
};
