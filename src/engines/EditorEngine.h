#pragma once
#include <QString>
#include <QWidget>

// The audio editor component: a control that shows an audio file as a waveform, lets the user
// select a stretch of it with the mouse, plays it, zooms, and writes a stretch of a file to a
// new PCM WAV file. Create it through Engines::NewEditorEngine with the window as parent.
// Reading the waveform runs off the user-interface thread (Progress, then FileInfo and
// OpenDone); a save is complete when SaveSelection returns, its SaveDone or SaveFailed raised
// before that.
//
// The values of a save are kept here, so a test fake only has to implement the work.
class EditorEngine : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows the file; its facts and the end of the reading come as FileInfo and OpenDone. A file
    // that cannot be read shows why in the view and raises neither.
    virtual void OpenFile(const QString &path) = 0;

    // 0 when playback has started (the selection, or from the selection's start to the end when
    // it is empty); playback ends with one PlayDone.
    virtual qint32 Play() = 0;
    // Tells the user why Play did not start, for a code it returned (nothing where the view
    // already says it: no file, or one that could not be read).
    virtual void ReportError(qint32 code) = 0;
    virtual bool IsPaused() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void StopPlay() = 0;

    // Shows the selection across the whole view (or twice as close when there is none);
    // RestoreZoom shows the whole file again.
    virtual void Zoom() = 0;
    virtual void RestoreZoom() = 0;

    // The file the user knows the one shown as (the item's own file, where what is shown is a work
    // copy made of it): messages name it. Empty: the file shown.
    QString ShownName() const { return m_shownName; }
    void SetShownName(const QString &path) { m_shownName = path; }

    // ---- a save ----
    QString SourceFile() const { return m_sourceFile; }
    virtual void SetSourceFile(const QString &path) { m_sourceFile = path; }
    QString DestinationFile() const { return m_destinationFile; }
    virtual void SetDestinationFile(const QString &path) { m_destinationFile = path; }
    qint32 SelectionStartMs() const { return m_selectionStartMs; }
    virtual void SetSelectionStartMs(qint32 ms) { m_selectionStartMs = ms; }
    // -1: to the end of the file.
    qint32 SelectionLengthMs() const { return m_selectionLengthMs; }
    virtual void SetSelectionLengthMs(qint32 ms) { m_selectionLengthMs = ms; }
    // Writes [start, start + length) ms of the source file to the destination as a PCM WAV file
    // (the source's own samples when it is PCM), replacing the destination in one step.
    virtual void SaveSelection() = 0;

    // Ends the running reading or save.
    virtual void Abort() = 0;

    // Drawing colours as the options keep them (red in the low byte): the waveform, the
    // selection, the time marks.
    virtual void SetAppColor1(qint32 color) = 0;
    virtual void SetAppColor2(qint32 color) = 0;
    virtual void SetTextColor(qint32 color) = 0;

    // Stops everything and lets go of the file; the hosting window calls it when it unloads.
    virtual void Release() = 0;

signals:
    // The file is read: its rate, bits, channels, whole seconds and length in samples (frames).
    // The selection is the whole file.
    void FileInfo(qint32 sampleRate, qint32 bits, qint32 channels, qint32 lengthSeconds, qint64 totalSamples);
    // The user changed the selection: samples [start, end) and the same in milliseconds.
    void SelectionChanged(qint64 startSample, qint64 endSample, qint32 startMs, qint32 endMs);
    void Progress(qint32 percent);
    void OpenDone();
    void PlayDone();
    void SaveDone();
    void SaveFailed(qint32 value, const QString &text);

private:
    QString m_shownName;
    QString m_sourceFile;
    QString m_destinationFile;
    qint32 m_selectionStartMs = 0;
    qint32 m_selectionLengthMs = -1;
};
