#pragma once
#include "engines/EditorEngine.h"
#include "engines/sdl/SdlAudio.h"
#include "engines/sdl/WaveformPeaks.h"

#include <QColor>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class SampleReader;

// The editor over the FFmpeg decoder and SDL2: the waveform is drawn from a peak store filled
// by a reading thread; when the view is closer than the store's buckets and the file can be read
// at any frame (PCM WAV), the visible samples are read directly. The selection snaps to whole
// milliseconds, so what the read-outs show is what a save writes.
class SdlEditorEngine : public EditorEngine
{
    Q_OBJECT
public:
    explicit SdlEditorEngine(QWidget *parent = nullptr);
    ~SdlEditorEngine() override;

    void OpenFile(const QString &path) override;
    qint32 Play() override;
    void ReportError(qint32 code) override;
    bool IsPaused() const override;
    void Pause() override;
    void Resume() override;
    void StopPlay() override;
    void Zoom() override;
    void RestoreZoom() override;
    void SaveSelection() override;
    void Abort() override;
    void SetAppColor1(qint32 color) override;
    void SetAppColor2(qint32 color) override;
    void SetTextColor(qint32 color) override;
    void Release() override;

    // Codes of Play.
    static constexpr qint32 ErrorNoFile = 1;
    static constexpr qint32 ErrorBusy = 2;
    static constexpr qint32 ErrorOutput = 3;

    // Selection and view in frames (for tests and the window's own use).
    qint64 SelectionStart() const { return m_selStart; }
    qint64 SelectionEnd() const { return m_selEnd; }
    qint64 ViewStart() const { return m_viewStart; }
    qint64 ViewFrames() const { return m_viewFrames; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stopScan();
    void lengthMeasured(quint64 generation, qint64 frames);
    void scanFinished(quint64 generation, qint64 frames, bool aborted, const QString &error);
    void finishPlay(quint64 generation);
    // The file messages name, and a text with the file shown named as that one.
    QString userFile() const;
    QString named(QString text) const;
    qint64 length() const; // frames: exact once read, else the file's own guess
    qint64 frameAtX(int x) const;
    double xOfFrame(qint64 frame) const;
    // The selection to a mouse position, snapped to whole milliseconds.
    void selectTo(int x);
    void setSelection(qint64 startMs, qint64 endMs);
    qint64 msOfFrame(qint64 frame) const;
    void setView(qint64 start, qint64 frames);
    void waveArea(QRect *area, int *rulerHeight) const;
    // Per-column lows and highs of one channel for the current view.
    int columnsFor(int channel, int columns, std::vector<float> &lows, std::vector<float> &highs);
    void readColumns(double perColumn);
    void drawRuler(class QPainter &p, const QRect &ruler);

    QString m_path;
    QString m_message;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    qint64 m_expected = -1; // the file's own length guess
    qint64 m_total = -1;    // frames, once read
    qint32 m_reportedSeconds = 0;
    bool m_seeksExactly = false;

    WaveformPeaks m_peaks;
    std::thread m_scan;
    std::atomic<bool> m_scanStop{false};
    quint64 m_scanGeneration = 0;
    bool m_scanning = false;
    QTimer m_scanRepaint;

    qint64 m_viewStart = 0;
    qint64 m_viewFrames = 1;

    qint64 m_selStart = 0, m_selEnd = 0;     // frames
    qint64 m_selStartMs = 0, m_selEndMs = 0; // what SelectionChanged reported
    qint64 m_anchorMs = 0;
    bool m_selectingWithMouse = false;

    // The columns of the current view, and the reader of samples for a close view.
    std::unique_ptr<SampleReader> m_detailReader;
    struct Columns {
        qint64 viewStart = -1, viewFrames = -1;
        int width = -1;
        std::vector<std::vector<float>> lows, highs; // per channel
    } m_columns;

    std::unique_ptr<SampleReader> m_playReader;
    sdl::PcmOutput m_out;
    quint64 m_playGeneration = 0;
    qint32 m_playError = 0;
    QString m_playErrorText; // why m_playError, for the user
    bool m_playing = false;
    bool m_paused = false;
    qint64 m_playFrom = 0, m_playTo = 0;
    qint64 m_playPos = 0; // audio thread
    QTimer m_cursorTimer;

    bool m_saving = false;
    std::atomic<bool> m_saveAbort{false};

    QColor m_backColor{0xC8, 0xD8, 0xEC};
    QColor m_selectionColor{0xC8, 0xD8, 0xEC};
    QColor m_textColor{Qt::black};
};
