#pragma once
#include <QObject>
#include <QString>
#include <functional>

class ConverterEngine;
class CdRipperEngine;
class PlayerEngine;
class AudioCdBurnerEngine;
class DataDiscWriterEngine;
class DiscWriterEngine;
class DiscLookupClient;
class JoinEngine;
class WaveRecorderEngine;
class EditorEngine;
class SpeechEngine;
class QWidget;

// Creates the audio components. Each window hosts its own instances (created with the window as
// parent). Tests may install another factory; an empty function brings back the real one.
namespace Engines {

ConverterEngine *NewConverterEngine(QObject *parent);
CdRipperEngine *NewCdRipperEngine(QObject *parent);
PlayerEngine *NewPlayerEngine(QObject *parent);
AudioCdBurnerEngine *NewAudioCdBurnerEngine(QObject *parent);
DataDiscWriterEngine *NewDataDiscWriterEngine(QObject *parent);
DiscWriterEngine *NewDiscWriterEngine(QObject *parent);
DiscLookupClient *NewDiscLookupClient(QObject *parent);
JoinEngine *NewJoinEngine(QObject *parent);
WaveRecorderEngine *NewWaveRecorderEngine(QObject *parent);
// The editor is a control: it lives in the window that shows it.
EditorEngine *NewEditorEngine(QWidget *parent);
SpeechEngine *NewSpeechEngine(QObject *parent);

// Starts opening the codec libraries on a pool thread and returns at once: start-up calls it
// before the splash fades, so the output-format dialog's look at the encoders finds them open
// instead of waiting for them on the window's thread.
void StartOpeningCodecs();
// Waits for that opening. Empty when the codec libraries are open; otherwise what the user is told
// (the libraries by name, a line break and the loader's reason), also written to stderr.
QString CodecsMissing();

void InstallConverterEngine(std::function<ConverterEngine *(QObject *)> factory);
void InstallCdRipperEngine(std::function<CdRipperEngine *(QObject *)> factory);
void InstallPlayerEngine(std::function<PlayerEngine *(QObject *)> factory);
void InstallAudioCdBurnerEngine(std::function<AudioCdBurnerEngine *(QObject *)> factory);
void InstallDataDiscWriterEngine(std::function<DataDiscWriterEngine *(QObject *)> factory);
void InstallDiscWriterEngine(std::function<DiscWriterEngine *(QObject *)> factory);
void InstallDiscLookupClient(std::function<DiscLookupClient *(QObject *)> factory);
void InstallJoinEngine(std::function<JoinEngine *(QObject *)> factory);
void InstallWaveRecorderEngine(std::function<WaveRecorderEngine *(QObject *)> factory);
void InstallEditorEngine(std::function<EditorEngine *(QWidget *)> factory);
void InstallSpeechEngine(std::function<SpeechEngine *(QObject *)> factory);

} // namespace Engines
