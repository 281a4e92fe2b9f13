/*
 * Shows an audio file as a waveform in a widget and lets the user select, zoom, play and save part
 * of it. OpenFile starts a thread that reads the whole file as floats into m_peaks and posts
 * progress, a measured length and its end back to the window's thread. Generation counters drop
 * posts from a reading or a play that has since been replaced. Painting takes each column's low
 * and high from m_peaks while the reading runs; after it ends, they are cached per view, from the
 * samples themselves when zoomed closer than a peak bucket. Play feeds a separate S16 reader to a
 * PcmOutput, and SaveSelection runs selectionsave on a worker while a local event loop waits.
 */
#include "engines/sdl/SdlEditorEngine.h"

#include "engines/TimeText.h"
#include "engines/sdl/SampleReader.h"
#include "engines/sdl/SelectionSave.h"
#include "platform/ColorValue.h"
#include "platform/MsgBox.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Frames per read in the scan and in the detail reading; the buffers hold kScanChunk × channels
// floats.
constexpr int kScanChunk = 16384;

// Compares canonical paths, so two names of one file match; a path that does not exist has an
// empty canonical path and never matches.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A colour that stands out against `back`.
QColor apart(const QColor &color, const QColor &back)
{
    if (color != back)
        return color;
    // Only a colour equal to the background is changed: a background with lightness over 128 gets
    // a darker shade, a darker one a lighter shade.
    return back.lightness() > 128 ? back.darker(130) : back.lighter(160);
}

} // namespace

SdlEditorEngine::SdlEditorEngine(QWidget *parent) : EditorEngine(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
    setCursor(Qt::IBeamCursor);
    // While the file is read, the picture is repainted every 100 ms so it grows; during play the
    // cursor timer repaints every 40 ms.
    m_scanRepaint.setInterval(100);
    connect(&m_scanRepaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_cursorTimer.setInterval(40);
    connect(&m_cursorTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

SdlEditorEngine::~SdlEditorEngine()
{
    Release();
}

QString SdlEditorEngine::userFile() const
{
    // The name set for the user when there is one, else the path.
    return ShownName().isEmpty() ? m_path : ShownName();
}

QString SdlEditorEngine::named(QString text) const
{
    // Reader errors name the path, so the path is replaced by the shown name.
    if (!m_path.isEmpty() && !ShownName().isEmpty())
        text.replace(m_path, ShownName());
    return text;
}

void SdlEditorEngine::OpenFile(const QString &path)
{
    Release();
    m_path = path;
    QString error;
    // The window's thread opens with UncountedHere, so a length that only a whole reading tells
    // stays -1 here and is measured on the scan thread.
    std::unique_ptr<SampleReader> reader =
        SampleReader::Open(path, AV_SAMPLE_FMT_FLT, &error, ffmpeg::AudioDecoder::UncountedHere());
    if (!reader) {
        m_message = QStringLiteral("The file cannot be shown. %1").arg(named(error));
        update();
        return;
    }
    m_rate = reader->SampleRate();
    m_channels = reader->Channels();
    m_bits = reader->SourceBits();
    m_expected = reader->DurationFrames();
    m_seeksExactly = reader->SeeksExactly();
    // m_total stays -1 until the reading ends; until then length() uses the stated or measured
    // length, or the frames read so far.
    m_total = -1;
    m_peaks.Reset(m_channels, m_expected);
    setView(0, length());
    m_selStart = m_selEnd = 0;
    m_selStartMs = m_selEndMs = 0;

    m_scanStop = false;
    m_scanning = true;
    // Each reading gets a new generation, and posted results that carry an older one are ignored.
    const quint64 generation = ++m_scanGeneration;
    // The reader moves into the thread, which owns it from here on; m_peaks and m_scanStop are
    // used both by this thread and by the window's thread.
    m_scan = std::thread([this, generation, expected = m_expected, path, r = std::move(reader)]() mutable {
        // a file whose length only a reading of the whole file tells is opened again here, not on
        // the window's thread: measured, and read as every job reads it
        if (expected < 0) {
            std::unique_ptr<SampleReader> measured = SampleReader::Open(path, AV_SAMPLE_FMT_FLT);
            // The measured reader replaces the first one only when its channel count matches the
            // one m_peaks was reset for, and only if no stop has been asked.
            if (measured && measured->Channels() == r->Channels() && !m_scanStop.load()) {
                r = std::move(measured);
                expected = r->DurationFrames();
                if (expected > 0)
                    QMetaObject::invokeMethod(
                        this, [this, generation, expected] { lengthMeasured(generation, expected); },
                        Qt::QueuedConnection);
            }
        }
        std::vector<float> samples(size_t(kScanChunk) * size_t(r->Channels()));
        qint64 frames = 0;
        int lastPercent = -1;
        QString damage;
        while (!m_scanStop.load()) {
            const int got = r->Read(reinterpret_cast<quint8 *>(samples.data()), kScanChunk);
            if (got < 0)
                damage = QStringLiteral("The rest of the file cannot be read.");
            if (got <= 0)
                break;
            m_peaks.Add(samples.data(), got);
            frames += got;
            // Progress stays at 99 or below until scanFinished emits 100: 441000 of 882000 frames
            // gives 50. With no length known, percent is -1 and is posted once.
            const int percent = expected > 0 ? int(qMin<qint64>(99, frames * 100 / expected)) : -1;
            if (percent > lastPercent) {
                lastPercent = percent;
                QMetaObject::invokeMethod(
                    this, [this, percent] { emit Progress(percent); }, Qt::QueuedConnection);
            }
        }
        m_peaks.Finish();
        // True when a stop was asked, whether or not the file had been read to its end.
        const bool aborted = m_scanStop.load();
        QMetaObject::invokeMethod(
            this, [this, generation, frames, aborted, damage] { scanFinished(generation, frames, aborted, damage); },
            Qt::QueuedConnection);
    });
    m_scanRepaint.start();
    update();
}

// The length of a file opened without one, measured while its reading goes on: the whole file
// is in view, as it is when the length is known at once.
void SdlEditorEngine::lengthMeasured(quint64 generation, qint64 frames)
{
    // Ignored for a replaced reading, after the reading has ended, or when a length is already
    // known.
    if (generation != m_scanGeneration || m_total >= 0 || m_expected >= 0)
        return;
    // the view the file opened with, of no length, unless the user has zoomed since
    const bool opened = m_viewStart == 0 && m_viewFrames <= 1;
    // The view test above runs before m_expected changes, because length() changes with it; the
    // view set at open spans one frame, as length() was 1 then.
    m_expected = frames;
    if (opened)
        setView(0, length());
    update();
}

void SdlEditorEngine::scanFinished(quint64 generation, qint64 frames, bool aborted, const QString &error)
{
    if (generation != m_scanGeneration)
        return;
    // The thread posts its end as its last step, so this join waits only for it to return.
    if (m_scan.joinable())
        m_scan.join();
    m_scanning = false;
    m_scanRepaint.stop();
    // An aborted reading still leaves a file to play and save: its stated length counts.
    m_total = aborted && m_expected > frames ? m_expected : frames;
    if (m_total <= 0) {
        m_message = error.isEmpty() ? QStringLiteral("The file holds no audio.") : error;
        update();
        return;
    }
    // Whole seconds, rounded down and capped to qint32: 132300 frames at 44100 Hz give 3.
    m_reportedSeconds = qint32(qMin<qint64>(m_total / m_rate, std::numeric_limits<qint32>::max()));
    setView(0, m_total);
    m_selStart = 0;
    m_selEnd = m_total;
    m_selStartMs = 0;
    // At the end of the file the ms round up (see msOfFrame), so the selection keeps the last
    // samples.
    m_selEndMs = msOfFrame(m_total);
    update();
    emit Progress(100);
    emit FileInfo(m_rate, m_bits, m_channels, m_reportedSeconds, m_total);
    emit OpenDone();
}

void SdlEditorEngine::stopScan()
{
    // The flag makes the loop leave before its next chunk; the join then waits for the thread to
    // finish, so it no longer reads the file or writes m_peaks.
    m_scanStop = true;
    if (m_scan.joinable())
        m_scan.join();
    ++m_scanGeneration; // its end, if queued, is dropped
    m_scanning = false;
    m_scanRepaint.stop();
}

qint64 SdlEditorEngine::length() const
{
    if (m_total >= 0)
        return m_total;
    // At least 1, so views and the divisions by the view's length never see zero.
    return qMax<qint64>(qMax<qint64>(m_expected, m_peaks.Frames()), 1);
}

qint64 SdlEditorEngine::msOfFrame(qint64 frame) const
{
    if (m_rate <= 0)
        return 0;
    // The end of the file rounds up, so a selection to it keeps the last samples.
    if (frame >= length())
        return (length() * 1000 + m_rate - 1) / m_rate;
    // Inside the file, frames round to the nearest ms: frame 22050 at 44100 Hz is 500. At the end,
    // 44101 frames give (44101000 + 44099) / 44100 = 1001.
    return qint64(std::llround(double(frame) * 1000.0 / m_rate));
}

void SdlEditorEngine::setSelection(qint64 startMs, qint64 endMs)
{
    // Frames come from selectionsave::FrameAtMs and are capped at length(); the ms are stored as
    // given, next to the frames.
    const qint64 start = qMin(selectionsave::FrameAtMs(startMs, m_rate), length());
    const qint64 end = qMin(selectionsave::FrameAtMs(endMs, m_rate), length());
    // Nothing is emitted when neither the frames nor the ms changed, so dragging over one spot
    // does not repeat the signal.
    if (start == m_selStart && end == m_selEnd && startMs == m_selStartMs && endMs == m_selEndMs)
        return;
    m_selStart = start;
    m_selEnd = end;
    m_selStartMs = startMs;
    m_selEndMs = endMs;
    update();
    emit SelectionChanged(start, end, qint32(startMs), qint32(endMs));
}

qint64 SdlEditorEngine::frameAtX(int x) const
{
    const int w = qMax(1, width());
    // x is clamped to the widget, then mapped linearly: with the view at 1000, 2000 frames in view
    // and a width of 200, x 50 gives frame 1500.
    const double at = m_viewStart + double(qBound(0, x, w)) * double(m_viewFrames) / w;
    return qBound<qint64>(0, qint64(std::llround(at)), length());
}

double SdlEditorEngine::xOfFrame(qint64 frame) const
{
    // The inverse of frameAtX, without clamping, so frames outside the view give x outside the
    // widget.
    return double(frame - m_viewStart) * width() / double(qMax<qint64>(1, m_viewFrames));
}

void SdlEditorEngine::selectTo(int x)
{
    const qint64 ms = msOfFrame(frameAtX(x));
    // The anchor set on press stays one end, and the selection runs from the smaller ms to the
    // larger.
    setSelection(qMin(m_anchorMs, ms), qMax(m_anchorMs, ms));
}

void SdlEditorEngine::mousePressEvent(QMouseEvent *event)
{
    // Selecting needs an opened file with a known rate and no message in place of the picture.
    if (event->button() != Qt::LeftButton || m_rate <= 0 || !m_message.isEmpty() || m_path.isEmpty())
        return;
    m_anchorMs = msOfFrame(frameAtX(qRound(event->position().x())));
    m_selectingWithMouse = true;
    setSelection(m_anchorMs, m_anchorMs);
}

void SdlEditorEngine::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selectingWithMouse)
        selectTo(qRound(event->position().x()));
}

void SdlEditorEngine::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_selectingWithMouse || event->button() != Qt::LeftButton)
        return;
    selectTo(qRound(event->position().x()));
    m_selectingWithMouse = false;
}

void SdlEditorEngine::setView(qint64 start, qint64 frames)
{
    const qint64 len = length();
    // The view spans at least one frame and at most the whole length, and its start is moved so it
    // fits: with length 1000, setView(900, 200) becomes 200 frames from 800.
    frames = qBound<qint64>(1, frames, qMax<qint64>(1, len));
    start = qBound<qint64>(0, start, qMax<qint64>(0, len - frames));
    if (start == m_viewStart && frames == m_viewFrames)
        return;
    m_viewStart = start;
    m_viewFrames = frames;
    // A changed view drops the cached columns.
    m_columns = Columns();
    update();
}

void SdlEditorEngine::Zoom()
{
    if (m_rate <= 0 || !m_message.isEmpty())
        return;
    // At most 8 pixels a frame: a 400-pixel widget shows no fewer than 50 frames, and no view is
    // narrower than 16 frames.
    const qint64 closest = qMax<qint64>(16, width() / 8); // eight pixels a sample at the most
    const qint64 selected = m_selEnd - m_selStart;
    // A selection that is not already the view becomes the view; otherwise the view halves around
    // the selected point if it is in view, else around the view's centre.
    if (selected > 0 && (m_selStart != m_viewStart || selected != m_viewFrames)) {
        setView(m_selStart, qMax(closest, selected));
        return;
    }
    const bool pointInView = selected == 0 && m_selStart >= m_viewStart && m_selStart <= m_viewStart + m_viewFrames;
    const qint64 centre = pointInView ? m_selStart : m_viewStart + m_viewFrames / 2;
    // 10000 frames in view centred on 5000 become 5000 frames from 2500.
    const qint64 frames = qMax(closest, m_viewFrames / 2);
    setView(centre - frames / 2, frames);
}

void SdlEditorEngine::RestoreZoom()
{
    if (m_rate > 0)
        setView(0, length());
}

void SdlEditorEngine::resizeEvent(QResizeEvent *event)
{
    EditorEngine::resizeEvent(event);
    // The cache is dropped so the columns are worked out again for the new width.
    m_columns = Columns();
}

int SdlEditorEngine::columnsFor(int channel, int columns, std::vector<float> &lows, std::vector<float> &highs)
{
    lows.assign(size_t(columns), 0.0f);
    highs.assign(size_t(columns), 0.0f);
    // Frames per column, as a fraction: 4410 frames over 441 columns gives 10.
    const double perColumn = double(m_viewFrames) / columns;
    // While the file is being read the picture grows: nothing is kept until it is whole.
    if (m_total < 0)
        return m_peaks.Columns(channel, double(m_viewStart), perColumn, columns, lows.data(), highs.data());

    // Worked out once per view (the play cursor repaints often).
    if (m_columns.viewStart != m_viewStart || m_columns.viewFrames != m_viewFrames || m_columns.width != columns) {
        m_columns = Columns();
        m_columns.viewStart = m_viewStart;
        m_columns.viewFrames = m_viewFrames;
        m_columns.width = columns;
        // Lows start at 1 and highs at -1, so a column no sample reached keeps low > high, which
        // the loop below takes as the end of the picture.
        m_columns.lows.assign(size_t(m_channels), std::vector<float>(size_t(columns), 1.0f));
        m_columns.highs.assign(size_t(m_channels), std::vector<float>(size_t(columns), -1.0f));
        // When a column spans fewer frames than a peak bucket and positions can be sought, the
        // samples themselves are read; otherwise the buckets are used, however coarse.
        if (perColumn < double(m_peaks.BucketFrames()) && m_seeksExactly)
            readColumns(perColumn);
        else
            for (int c = 0; c < m_channels; ++c)
                m_peaks.Columns(c, double(m_viewStart), perColumn, columns, m_columns.lows[size_t(c)].data(),
                                m_columns.highs[size_t(c)].data());
    }
    int valid = 0;
    for (int x = 0; x < columns; ++x) {
        const float low = m_columns.lows[size_t(channel)][size_t(x)];
        const float high = m_columns.highs[size_t(channel)][size_t(x)];
        // The first empty column ends the run, so the caller draws only columns 0 to valid - 1.
        if (low > high)
            break;
        lows[size_t(x)] = low;
        highs[size_t(x)] = high;
        valid = x + 1;
    }
    return valid;
}

// Closer than the buckets: the samples in view, read from the file (a few buckets' worth a
// column at the most, and only the columns are kept).
void SdlEditorEngine::readColumns(double perColumn)
{
    const int columns = m_columns.width;
    // The detail reader is opened once and reused for later views until Release.
    if (!m_detailReader)
        m_detailReader = SampleReader::Open(m_path, AV_SAMPLE_FMT_FLT, nullptr, ffmpeg::AudioDecoder::UncountedHere());
    // When opening or seeking fails, the columns stay empty (low > high), and nothing is drawn.
    if (!m_detailReader || !m_detailReader->Seek(m_viewStart))
        return;
    std::vector<float> samples(size_t(kScanChunk) * size_t(m_channels));
    qint64 done = 0;
    while (done < m_viewFrames) {
        const int got = m_detailReader->Read(reinterpret_cast<quint8 *>(samples.data()),
                                             int(qMin<qint64>(kScanChunk, m_viewFrames - done)));
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i) {
            const qint64 f = done + i;
            // Every column a frame reaches: one when frames are many, several when few.
            const int x0 = qBound(0, int(std::floor(f / perColumn)), columns - 1);
            const int x1 = qBound(x0, int(std::ceil((f + 1) / perColumn)) - 1, columns - 1);
            for (int c = 0; c < m_channels; ++c) {
                const float v = samples[size_t(i) * size_t(m_channels) + size_t(c)];
                for (int x = x0; x <= x1; ++x) {
                    m_columns.lows[size_t(c)][size_t(x)] = std::min(m_columns.lows[size_t(c)][size_t(x)], v);
                    m_columns.highs[size_t(c)][size_t(x)] = std::max(m_columns.highs[size_t(c)][size_t(x)], v);
                }
            }
        }
        done += got;
    }
}

// The waveform fills the widget apart from a ruler strip at the bottom, one text line plus 6
// pixels tall.
void SdlEditorEngine::waveArea(QRect *area, int *rulerHeight) const
{
    *rulerHeight = fontMetrics().height() + 6;
    *area = rect().adjusted(0, 0, 0, -*rulerHeight);
}

void SdlEditorEngine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_backColor);
    // A message replaces the whole picture.
    if (!m_message.isEmpty()) {
        p.setPen(m_textColor);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    if (m_path.isEmpty() || m_rate <= 0)
        return;
    QRect area;
    int rulerHeight = 0;
    waveArea(&area, &rulerHeight);
    const int columns = qMax(1, area.width());

    // The selection behind the waveform.
    if (m_selEnd > m_selStart) {
        const double x0 = qMax(0.0, xOfFrame(m_selStart));
        // The selection is clipped to the widget and drawn at least 1 pixel wide.
        const double x1 = qMin(double(width()), xOfFrame(m_selEnd));
        if (x1 >= x0)
            p.fillRect(QRectF(x0, area.top(), qMax(1.0, x1 - x0), area.height()), apart(m_selectionColor, m_backColor));
    }

    const QColor wave = apart(m_textColor, m_backColor);
    QColor axis = wave;
    axis.setAlpha(70);
    std::vector<float> lows, highs;
    // Each channel gets an equal lane with its axis across the middle; samples of ±1 reach 2
    // pixels short of the lane's half height.
    const int lane = area.height() / qMax(1, m_channels);
    for (int c = 0; c < m_channels; ++c) {
        const int mid = area.top() + c * lane + lane / 2;
        const double scale = qMax(1, lane / 2 - 2);
        p.setPen(axis);
        p.drawLine(0, mid, width(), mid);
        p.setPen(wave);
        const int valid = columnsFor(c, columns, lows, highs);
        int prevTop = 0, prevBottom = 0;
        for (int x = 0; x < valid; ++x) {
            int top = mid - int(std::lround(highs[size_t(x)] * scale));
            int bottom = mid - int(std::lround(lows[size_t(x)] * scale));
            if (x > 0) { // joined to the column before, so steep parts stay one line
                if (bottom < prevTop)
                    bottom = prevTop;
                if (top > prevBottom)
                    top = prevBottom;
            }
            p.drawLine(x, top, x, bottom);
            prevTop = top;
            prevBottom = bottom;
        }
    }

    // A point selection inside the view is drawn as a dashed line.
    if (m_selEnd == m_selStart && m_selStart >= m_viewStart && m_selStart <= m_viewStart + m_viewFrames) {
        p.setPen(QPen(wave, 1, Qt::DashLine));
        const int x = int(xOfFrame(m_selStart));
        p.drawLine(x, area.top(), x, area.bottom());
    }
    if (m_playing) {
        p.setPen(QPen(wave, 2));
        // The play cursor is where play began plus the frames handed to the device so far.
        const int x = int(xOfFrame(m_playFrom + m_out.FramesOut()));
        p.drawLine(x, area.top(), x, area.bottom());
    }
    drawRuler(p, QRect(0, area.bottom() + 1, width(), rulerHeight));
}

void SdlEditorEngine::drawRuler(QPainter &p, const QRect &ruler)
{
    p.setPen(apart(m_textColor, m_backColor));
    p.drawLine(ruler.topLeft(), ruler.topRight());
    // Milliseconds one pixel spans: 441000 frames at 44100 Hz across 1000 pixels give 10.
    const double msPerPixel = double(m_viewFrames) * 1000.0 / m_rate / qMax(1, width());
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("0:00:00.000")) + 16;
    static const qint64 steps[] = {1,      2,      5,      10,     20,      50,      100,     200,
                                   500,    1000,   2000,   5000,   10000,   15000,   30000,   60000,
                                   120000, 300000, 600000, 900000, 1800000, 3600000, 7200000, 18000000};
    qint64 step = steps[std::size(steps) - 1];
    for (qint64 s : steps) {
        // The first step whose ticks lie at least a label's width apart: at 10 ms a pixel with
        // labels 100 pixels wide, 500 ms gives 50 pixels, and 1000 ms gives 100, which is taken.
        if (s / msPerPixel >= labelWidth) {
            step = s;
            break;
        }
    }
    // firstMs rounds up and lastMs rounds down, so every tick lies inside the view; the first tick
    // is the next multiple of the step.
    const qint64 firstMs = (m_viewStart * 1000 + m_rate - 1) / m_rate;
    const qint64 lastMs = (m_viewStart + m_viewFrames) * 1000 / m_rate;
    for (qint64 ms = (firstMs + step - 1) / step * step; ms <= lastMs; ms += step) {
        const int x = int(std::lround((ms - double(m_viewStart) * 1000.0 / m_rate) / msPerPixel));
        p.drawLine(x, ruler.top(), x, ruler.top() + 3);
        QString text = engines::HoursMinutesSeconds(qint32(ms / 1000));
        // Steps under a second add three digits of milliseconds to the label.
        if (step < 1000)
            text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
        p.drawText(QRect(x + 3, ruler.top() + 2, labelWidth, ruler.height() - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    }
}

qint32 SdlEditorEngine::Play()
{
    m_playError = 0; // an earlier refusal's reason is not this one's
    if (m_path.isEmpty() || m_rate <= 0 || !m_message.isEmpty())
        return ErrorNoFile;
    if (m_playing)
        return ErrorBusy;
    qint64 from = m_selStart;
    // A selection plays itself; a point plays from there to the end of the file.
    qint64 to = m_selEnd > m_selStart ? m_selEnd : length();
    if (from >= to) { // a point at the very end: the whole file
        from = 0;
        to = length();
    }
    const auto refuse = [this](qint32 code, const QString &text) {
        m_playReader.reset();
        m_playError = code;
        m_playErrorText = text;
        return code;
    };
    QString error;
    // Play gets its own reader, in S16 to match AUDIO_S16SYS below, so the view's readers keep
    // their positions.
    m_playReader = SampleReader::Open(m_path, AV_SAMPLE_FMT_S16, &error, ffmpeg::AudioDecoder::UncountedHere());
    if (!m_playReader || !m_playReader->Seek(from)) // gone or changed since it was read
        return refuse(ErrorNoFile,
                      QStringLiteral("\"%1\" cannot be played.").arg(userFile())
                          + (error.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + named(error)));
    SampleReader *reader = m_playReader.get();
    m_playPos = from;
    m_playTo = to;
    // Runs on SDL's audio thread: it reads no more frames than fit in the bytes given or remain
    // before m_playTo, and a read error counts as 0 frames, which ends play.
    const auto pull = [this, reader](quint8 *buffer, int bytes) {
        const int frames = int(qMin<qint64>(bytes / reader->BytesPerFrame(), m_playTo - m_playPos));
        const int got = frames > 0 ? qMax(0, reader->Read(buffer, frames)) : 0;
        m_playPos += got;
        return got * reader->BytesPerFrame();
    };
    const quint64 generation = ++m_playGeneration;
    // onEnd runs on the audio thread, so the end is posted to the window's thread; its generation
    // lets finishPlay ignore the end of an earlier play.
    const auto ended = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { finishPlay(generation); }, Qt::QueuedConnection);
    };
    sdl::OutputProblem problem = sdl::OutputProblem::None;
    // The device opens paused, so the playing state is set before SetPaused(false) starts the
    // pulls.
    if (!m_out.Open(QString(), m_rate, m_channels, AUDIO_S16SYS, 2048, pull, ended, &error, &problem))
        return refuse(ErrorOutput,
                      sdl::OutputProblemText(problem, QStringLiteral("play \"%1\"").arg(userFile()), named(error)));
    m_playing = true;
    m_paused = false;
    m_playFrom = from;
    m_out.SetPaused(false);
    m_cursorTimer.start();
    return 0;
}

void SdlEditorEngine::ReportError(qint32 code)
{
    // The text is shown only for the code that the last refusal in Play set.
    if (code != 0 && code == m_playError && !m_playErrorText.isEmpty())
        MsgBox(m_playErrorText, vbOKOnly | vbExclamation);
}

void SdlEditorEngine::finishPlay(quint64 generation)
{
    if (generation != m_playGeneration || !m_playing)
        return;
    // The device is closed before the reader is dropped, because the pull uses the reader until
    // Close returns.
    m_out.Close();
    m_playReader.reset();
    m_playing = false;
    m_paused = false;
    m_cursorTimer.stop();
    update();
    emit PlayDone();
}

bool SdlEditorEngine::IsPaused() const
{
    return m_playing && m_paused;
}

void SdlEditorEngine::Pause()
{
    if (!m_playing || m_paused)
        return;
    m_paused = true;
    m_out.SetPaused(true);
}

void SdlEditorEngine::Resume()
{
    if (!m_playing || !m_paused)
        return;
    m_paused = false;
    m_out.SetPaused(false);
}

void SdlEditorEngine::StopPlay()
{
    if (m_playing)
        finishPlay(m_playGeneration);
}

void SdlEditorEngine::SaveSelection()
{
    if (m_saving) {
        emit SaveFailed(selectionsave::ErrorDestination, QStringLiteral("A save is already running."));
        return;
    }
    selectionsave::Request request;
    // The file set by SourceFile() when there is one, else the file shown.
    request.source = SourceFile().isEmpty() ? m_path : SourceFile();
    request.destination = DestinationFile();
    request.startMs = SelectionStartMs();
    request.lengthMs = SelectionLengthMs();
    // The whole file, as its whole seconds show it, is the whole file: the fraction of a second
    // past them is not cut off.
    if (m_total > 0 && m_selStart == 0 && m_selEnd == m_total && request.startMs == 0
        && request.lengthMs == qint64(m_reportedSeconds) * 1000 && sameFile(request.source, m_path))
        request.lengthMs = -1;

    // m_saving makes a second SaveSelection, reached while the event loop below runs, fail at
    // once.
    m_saving = true;
    m_saveAbort = false;
    selectionsave::Result result;
    QEventLoop loop;
    // The worker takes locals by reference; they outlive it because this function joins it before
    // returning.
    std::thread worker([&] {
        result = selectionsave::Save(request, m_saveAbort, [this](int percent) {
            QMetaObject::invokeMethod(
                this, [this, percent] { emit Progress(percent); }, Qt::QueuedConnection);
        });
        // Quit is posted only after result is written, so the loop ends with the result in place.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Done on return, as the window expects; the window repaints meanwhile but takes no clicks.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    m_saving = false;
    if (result.code == 0)
        emit SaveDone();
    else
        emit SaveFailed(result.code, named(result.text));
}

void SdlEditorEngine::Abort()
{
    if (m_scanning)
        m_scanStop = true; // its end comes as FileInfo and OpenDone
    // The flag is read by selectionsave::Save on the worker, and the save ends through SaveFailed
    // or SaveDone as usual.
    m_saveAbort = true;
}

void SdlEditorEngine::SetAppColor1(qint32 color)
{
    m_backColor = platform::ColorFromValue(color);
    update();
}

void SdlEditorEngine::SetAppColor2(qint32 color)
{
    m_selectionColor = platform::ColorFromValue(color);
    update();
}

void SdlEditorEngine::SetTextColor(qint32 color)
{
    m_textColor = platform::ColorFromValue(color);
    update();
}

void SdlEditorEngine::Release()
{
    // The reading stops first, and its generation step drops any end it has already posted.
    stopScan();
    if (m_playing) {
        m_out.Close();
        m_playing = false;
        m_paused = false;
        m_cursorTimer.stop();
    }
    m_playReader.reset();
    m_detailReader.reset();
    m_columns = Columns();
    m_path.clear();
    m_message.clear();
    m_rate = m_channels = m_bits = 0;
    // -1 marks both lengths as unknown.
    m_expected = m_total = -1;
    m_reportedSeconds = 0;
    m_selStart = m_selEnd = m_selStartMs = m_selEndMs = 0;
    m_selectingWithMouse = false;
    update();
}
