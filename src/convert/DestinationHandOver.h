#pragma once
#include "app/mdlFunctions.h"
#include "convert/AudioOutputSettings.h"
#include "engines/DestinationFormats.h"

#include <QString>

class QPlainTextEdit;

// Each job tells its audio component once per run which format to write and how: the format code,
// then that format's one settings call built from the output settings, then a log line. The
// converter, splitter, joiner, CD ripper, data disc maker and the one-file dialog all go through
// here; the engine is any component with the converter's format members (OutputFormat,
// SetWavFormat ... SetApeLevel).
namespace DestinationHandOver {

// The records the settings calls take; every field not set from the settings is 0.
WavDestinationFormat WavDestination(const WavOutputSettings &settings);
Mp3DestinationFormat Mp3Destination(const Mp3OutputSettings &settings);
WmaDestinationFormat WmaDestination(const WmaOutputSettings &settings);
OggDestinationFormat OggDestination(const OggOutputSettings &settings);

// The format code of a target-format entry: WAV 1 ... APE 6 by its first three letters in any
// case; anything else is WAV.
qint32 DestinationCode(const QString &targetText);
// The same, but 0 when the first three letters name no format.
qint32 NamedDestinationCode(const QString &targetText);
// "Destination format: WAV", "... ACM WAV", "... MP3", "... WMA", "... OGG", "... APE".
QString LogText(qint32 code);

// Writes the code, then makes that format's one settings call (WAV for an unknown code).
template <class Engine> void HandOver(Engine &engine, qint32 code, const OutputFormatSettings &settings)
{
    engine.SetOutputFormat(code);
    switch (code) {
    case DestAcm: engine.SetAcmFormat(settings.AcmSettings.TagName, settings.AcmSettings.FormatName); break;
    case DestMp3: engine.SetMp3Format(Mp3Destination(settings.Mp3Settings)); break;
    case DestWma: engine.SetWmaFormat(WmaDestination(settings.WmaSettings)); break;
    case DestOgg: engine.SetOggFormat(OggDestination(settings.OggSettings)); break;
    case DestApe: engine.SetApeLevel(settings.ApeSettings.Level); break;
    default: engine.SetWavFormat(WavDestination(settings.WavSettings)); break;
    }
}

// A job window's hand-over: the format of its target box's entry text, from the program's output
// settings, and the log line in its log box. Returns 0.
template <class Engine> qint32 SetDestination(Engine &engine, const QString &targetText, QPlainTextEdit *log)
{
    const qint32 code = DestinationCode(targetText);
    HandOver(engine, code, AudioOutputSettings);
    mdlFunctions::AddLogLine(LogText(code), log);
    return 0;
}

// The one-file dialog's hand-over: only a text whose first three letters name a format sets
// anything, and nothing is logged. False when nothing was set.
template <class Engine> bool SetNamedDestination(Engine &engine, const QString &targetText)
{
    const qint32 code = NamedDestinationCode(targetText);
    if (code == 0)
        return false;
    HandOver(engine, code, AudioOutputSettings);
    return true;
}

} // namespace DestinationHandOver
