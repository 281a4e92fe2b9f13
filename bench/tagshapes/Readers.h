#pragma once
// Each reader of a file, run alone in a child process of this program with a wall-time and an
// address-space limit: FFmpeg's open as the program opens a file (with its length) and its decoding
// to the end, TagLib's read as the program reads tags, the MP3 tag editor's own ID3v2 reader, and
// TagLib alone, without the program in front of it (to tell a file TagLib cannot read from one it
// was kept from).
#include <QString>
#include <QStringList>

#include <atomic>

namespace tagshapes {

enum class Reader { FFmpeg, TagLib, Editor, TagLibAlone };
QString ReaderName(Reader reader);

// The child: reads the file as the reader named does and prints what it saw, a "name=value" line
// each. Returns the child's exit code.
int RunReader(const QString &reader, const QString &path);

struct Limits {
    double seconds = 30;
    qint64 addressSpaceMb = 2048;
    // set when the run is asked to stop: the child is killed, and its figures say nothing
    const std::atomic<bool> *stop = nullptr;
};

struct Figures {
    // the child ended and said what it saw
    bool finished = false;
    bool timedOut = false, stopped = false;
    // the signal that ended it, or its exit code
    int signal = 0, exitCode = 0;
    // the reader's own seconds and the child's peak memory
    double wall = 0, cpu = 0;
    qint64 peakKb = 0;
    // decoded or refused (FFmpeg); read, unread or no tag (TagLib, the editor); error
    QString outcome, detail, title;
    // FFmpeg: what it holds of the file's tags after the open and after decoding to the end (empty
    // when nothing), and the seconds of sound it decoded
    QString heldAfterOpen, heldAtEnd;
    double decodedSeconds = 0;

    // "0.12 s (0.11 s CPU), 35 MB, decoded (1040 ms long, 1040 ms decoded)", or how the child ended
    QString Said() const;
};

// Runs this program (`self`) as the child of the reader on the file.
Figures Measure(const QString &self, Reader reader, const QString &path, const Limits &limits);

} // namespace tagshapes
