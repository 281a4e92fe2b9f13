#pragma once
#include "engines/RuntimeLibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

// The espeak-ng synthesizer, shared by the whole process: it keeps global state, so every call
// goes through one lock. It speaks 22050 Hz 16-bit mono.
namespace espeak {

struct Voice {
    QString name;
    QByteArray identifier; // the voice file, as espeak names it ("gmw/en-US")
    QString language;      // its first language ("en-us")
};

// The voices in espeak's order (mbrola voices need a program that is not there: left out).
QList<Voice> Voices();

struct Settings {
    QByteArray voice; // identifier; empty: espeak's default
    int wordsPerMinute = 175;
    int volume = 100;    // 0 to 200, 100 normal
    bool markup = false; // SSML
};

struct Word {
    qint64 sample = 0; // where it starts in the speech
    qint32 start = 0;  // its place in the text (UTF-16 units, from 0)
    qint32 length = 0;
};

// Receives the speech piece by piece with the words that begin in it; returning false stops.
using Chunk = std::function<bool(const qint16 *samples, int count, const QList<Word> &words)>;

// Speaks text into chunk; false with a text for the user when espeak-ng cannot speak.
bool Synthesize(const QString &text, const Settings &settings, const Chunk &chunk, QString *error);

// The synthesizer's library, opened when speech is first asked for (the program does not link it).
#define CORVANE_ESPEAK_FUNCTIONS(X)                                                                                    \
    X(::, espeak_ng_InitializePath)                                                                                    \
    X(::, espeak_ng_Initialize)                                                                                        \
    X(::, espeak_ng_InitializeOutput)                                                                                  \
    X(::, espeak_SetSynthCallback)                                                                                     \
    X(::, espeak_ng_GetStatusCodeMessage)                                                                              \
    X(::, espeak_ListVoices) X(::, espeak_ng_SetVoiceByName) X(::, espeak_ng_SetParameter) X(::, espeak_ng_Synthesize)

struct EspeakFunctions {
    CORVANE_ESPEAK_FUNCTIONS(CORVANE_LIBRARY_FUNCTION)
};

engines::RuntimeLibrary<EspeakFunctions> &EspeakLibrary();

} // namespace espeak
