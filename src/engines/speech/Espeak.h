#pragma once
#include "engines/RuntimeLibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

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
    int volume = 100; // 0 to 200, 100 normal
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

// espeak-ng is opened on first use (the program does not link it).
struct EspeakFunctions;
engines::RuntimeLibrary<EspeakFunctions> &EspeakLibrary();

} // namespace espeak
