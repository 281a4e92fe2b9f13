/*
 * Stands in for the speech engine in tests. It answers voice and output queries from lists a test
 * can edit, and reports three formats through FormatFound when asked to enumerate. Each format
 * set, speak, stop and release is appended to calls as a text line. Speak and SpeakToFile lines
 * also carry the engine's current settings, so a test sees what the window had set when speech
 * began. word() and done() let the test raise WordPosition and SpeakDone when it chooses, and busy
 * drives IsBusy.
 */
#pragma once
#include "engines/SpeechEngine.h"

#include <QStringList>

// A speech component that records what the window set and asked, with three formats.
class FakeSpeech : public SpeechEngine
{
public:
    using SpeechEngine::SpeechEngine;

    qint32 VoiceCount() override { return qint32(voices.size()); }
    // Indexes are 1-based. Out of range, value() gives an empty name.
    QString VoiceName(qint32 index) override { return voices.value(index - 1); }
    qint32 OutputCount() override { return qint32(outputs.size()); }
    QString OutputName(qint32 index) override { return outputs.value(index - 1); }
    void EnumFormats() override
    {
        // Emits one FormatFound per entry, in list order.
        for (const auto &f : formats)
            emit FormatFound(f.first, f.second);
    }
    void SetFormatId(qint32 id) override
    {
        calls << QStringLiteral("FormatId %1").arg(id);
        m_formatId = id;
    }
    bool IsBusy() const override { return busy; }
    void Speak(const QString &text) override
    {
        calls << QStringLiteral("Speak ") + settings() + QLatin1Char(' ') + text;
    }
    void StopSpeaking() override { calls << QStringLiteral("StopSpeaking"); }
    qint32 SpeakToFile(const QString &text, const QString &path) override
    {
        calls << QStringLiteral("SpeakToFile ") + settings() + QLatin1Char(' ') + text + QLatin1Char(' ') + path;
        // Always reports success with 0 and writes no file.
        return 0;
    }
    void Release() override { calls << QStringLiteral("Release"); }

    // output, voice, rate, volume, flags, format
    QString settings() const
    {
        // The fields are joined by slashes in the order output, voice, rate, volume, flags and
        // format id.
        return QStringLiteral("%1/%2/%3/%4/%5/%6")
            .arg(OutputIndex())
            .arg(VoiceIndex())
            .arg(Rate())
            .arg(Volume())
            .arg(SpeakFlags())
            .arg(FormatId());
    }
    void word(qint32 start, qint32 length) { emit WordPosition(start, length); }
    void done() { emit SpeakDone(); }

    QStringList voices{QStringLiteral("English (America)"), QStringLiteral("German")};
    QStringList outputs{QStringLiteral("Speakers"), QStringLiteral("Headphones")};
    // Each format is a pair of name and id.
    QList<QPair<QString, qint32>> formats{{QStringLiteral("SAFT8kHz8BitMono"), 4},
                                          {QStringLiteral("SAFT22kHz16BitMono"), 22},
                                          {QStringLiteral("SAFT48kHz16BitStereo"), 39}};
    QStringList calls;
    bool busy = false;
};
