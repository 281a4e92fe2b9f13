#include "convert/g_frmAudioEditorProc.h"

#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "app/mdlSetFormIcon32.h"
#include "app/TempFolders.h"
#include "app/mdlWindowSkin.h"
#include "convert/AudioOutputSettings.h"
#include "convert/DestinationHandOver.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/OwnFolders.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

using platform::TwipsToPixels;

namespace {

// The design's places, in twips: the label grows downwards for a long text, and what lies below
// it moves down with it.
constexpr qint64 kWidth = 5160, kHeight = 1770, kMargin = 120;
constexpr qint64 kLabelHeight = 435, kBarTop = 630, kBarHeight = 285, kButtonTop = 1155;
constexpr qint64 kButtonWidth = 1215, kButtonHeight = 375;

// A label whose text wraps between words and, where one word is longer than a line (a path in
// an error), inside it, so that none of the text runs out of sight.
class MessageLabel : public QLabel
{
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        QTextLayout layout;
        return qCeil(lay(layout, width - m.left() - m.right())) + m.top() + m.bottom();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        QTextLayout layout;
        lay(layout, area.width());
        painter.setPen(palette().color(foregroundRole()));
        layout.draw(&painter, area.topLeft());
    }

private:
    // Lays the text out in lines of that width; the height the lines take.
    qreal lay(QTextLayout &layout, int width) const
    {
        QString shown = text();
        shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return height;
    }
};

} // namespace

g_frmAudioEditorProc::g_frmAudioEditorProc()
{
    // a fixed dialog with the close box only; no title strip
    SetUpDialog(kWidth, kHeight);
    SetCaption(QStringLiteral("Preparing Audio Analyzer"));

    // two lines, and more for a long error text
    lblCurrentTrack = new MessageLabel(QStringLiteral("Preparing..."), this);
    lblCurrentTrack->setObjectName(QStringLiteral("lblCurrentTrack"));
    lblCurrentTrack->setWordWrap(true);
    lblCurrentTrack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    prgCurrnet = new platform::ProgressBarControl(this);
    prgCurrnet->setObjectName(QStringLiteral("prgCurrnet"));
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdAbort->setAutoDefault(false);
    fitMessage();

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    Timer1->setSingleShot(false);

    ConverterEngine1 = Engines::NewConverterEngine(this);
    connect(ConverterEngine1, &ConverterEngine::Progress, this, &g_frmAudioEditorProc::ConverterEngine1_Progress);
    connect(ConverterEngine1, &ConverterEngine::Done, this, &g_frmAudioEditorProc::ConverterEngine1_Done);
    connect(ConverterEngine1, &ConverterEngine::Aborted, this, &g_frmAudioEditorProc::ConverterEngine1_Aborted);
    connect(ConverterEngine1, &ConverterEngine::Error, this, &g_frmAudioEditorProc::ConverterEngine1_Error);
    connect(Timer1, &QTimer::timeout, this, &g_frmAudioEditorProc::Timer1_Timer);
    connect(cmdAbort, &QPushButton::clicked, this, &g_frmAudioEditorProc::cmdAbort_Click);
}

void g_frmAudioEditorProc::Form_Load()
{
    mdlWindowSkin::PaintBackColor({this});
    prgCurrnet->SetBarColor(mdlOptions::g_lAppColor);
    mdlWindowSkin::PaintBackPicture({this});
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("document_pulse"), true);
    CenterOnScreen();
}

void g_frmAudioEditorProc::Form_Unload(bool &)
{
    // the close box ends the dialog too: the next caller starts from WAV again
    g_bConvertTo = false;
    Timer1->stop();
    m_bEnded = true;
    ConverterEngine1->Release();
}

void g_frmAudioEditorProc::ConvertFile(const QString &sSource, const QString &sDest)
{
    m_sSource = sSource;
    m_sDest = sDest;
    s_bDone = false;
    Timer1->start();
}

void g_frmAudioEditorProc::Timer1_Timer()
{
    ConvertX();
}

void g_frmAudioEditorProc::ConvertX()
{
    Timer1->stop();
    if (g_bConvertTo) {
        SetDestination();
        SetID3Tags();
    } else {
        ConverterEngine1->SetOutputFormat(DestWav);
        WavDestinationFormat wav = DestinationHandOver::WavDestination(AudioOutputSettings.WavSettings);
        // the editor shows and cuts the item's own channels, whatever the WAV settings ask for
        wav.Channels = 0;
        ConverterEngine1->SetWavFormat(wav);
    }
    ConverterEngine1->SetSourceFile(m_sSource);
    ConverterEngine1->SetDestinationFile(m_sDest);
    ConverterEngine1->StartConversion();
}

void g_frmAudioEditorProc::SetDestination()
{
    // a text that names no format sets nothing
    DestinationHandOver::SetNamedDestination(*ConverterEngine1, g_sConvertToTarget);
}

void g_frmAudioEditorProc::SetID3Tags()
{
    ConverterEngine1->SetTagAlbum(CreateID3TagsString(mdlOptions::g_sTagAlbum));
    ConverterEngine1->SetTagArtist(CreateID3TagsString(mdlOptions::g_sTagArtist));
    ConverterEngine1->SetTagComment(CreateID3TagsString(mdlOptions::g_sTagComment));
    ConverterEngine1->SetTagGenre(CreateID3TagsString(mdlOptions::g_sTagGenre));
    ConverterEngine1->SetTagTitle(CreateID3TagsString(mdlOptions::g_sTagSong));
    ConverterEngine1->SetTagTrack(CreateID3TagsString(mdlOptions::g_sTagTrack));
    ConverterEngine1->SetTagYear(CreateID3TagsString(mdlOptions::g_sTagYear));
}

QString g_frmAudioEditorProc::CreateID3TagsString(const QString &sStr) const
{
    mdlPlaceholders::TagValues values;
    values.trackNumber = 1;
    values.now = QDateTime::currentDateTime();
    return mdlPlaceholders::ExpandTagText(sStr, values, mdlPlaceholders::TagSet::Short);
}

void g_frmAudioEditorProc::cmdAbort_Click()
{
    // after an error the button closes the dialog
    if (m_bEnded)
        Unload();
    else
        ConverterEngine1->Abort();
}

void g_frmAudioEditorProc::ConverterEngine1_Progress(qint32 Percent)
{
    if (Percent >= 1 && !m_bEnded)
        prgCurrnet->SetValue(Percent);
}

void g_frmAudioEditorProc::ConverterEngine1_Done()
{
    if (m_bEnded)
        return;
    endConversion(QStringLiteral("Done."));
    s_bDone = true;
    Unload();
}

void g_frmAudioEditorProc::ConverterEngine1_Aborted()
{
    if (m_bEnded)
        return;
    endConversion(QStringLiteral("Aborted."));
    if (frmMain *main = platform::Forms::loaded<frmMain>())
        main->g_bAbortedAudioEditor = true;
    Unload();
}

void g_frmAudioEditorProc::ConverterEngine1_Error(qint32, const QString &Text)
{
    if (m_bEnded)
        return;
    // The copy the analyser opens and the speech text to speech converts are the program's own, in
    // its own work folder, written just before: a failure with one of them is that folder's, never
    // the item's, and the file's name means nothing to the user.
    QString text = Text;
    const QString own = platform::OwnFolder(TempFolders::Studio);
    for (const QString &file : {m_sSource, m_sDest}) {
        const QString folder = QFileInfo(file).path();
        if (!file.isEmpty() && file.startsWith(own) && (Text.contains(file) || Text.contains(folder)))
            text = QStringLiteral("The program's work folder \"%1\" cannot be written.").arg(folder);
    }
    // stays open with the error until the user closes it; Return closes it too
    endConversion(text);
    cmdAbort->setText(QStringLiteral("Exit"));
    cmdAbort->setDefault(true);
    cmdAbort->setFocus();
    fitMessage();
}

void g_frmAudioEditorProc::endConversion(const QString &text)
{
    lblCurrentTrack->setText(text);
    Timer1->stop();
    g_bConvertTo = false;
    m_bEnded = true;
}

void g_frmAudioEditorProc::fitMessage()
{
    const int margin = TwipsToPixels(kMargin);
    int width = TwipsToPixels(kWidth);
    const int designLabel = TwipsToPixels(kLabelHeight);
    const int below = TwipsToPixels(kHeight - kLabelHeight - kMargin);
    // a text too long for the screen's height at the design's width takes the screen's width
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    int label = qMax(designLabel, lblCurrentTrack->heightForWidth(width - 2 * margin));
    if (area.isValid() && margin + label + below > area.height() && area.width() > width) {
        width = area.width();
        label = qMax(designLabel, lblCurrentTrack->heightForWidth(width - 2 * margin));
    }
    const int grown = label - designLabel;
    lblCurrentTrack->setGeometry(margin, margin, width - 2 * margin, label);
    prgCurrnet->setGeometry(margin, TwipsToPixels(kBarTop) + grown, width - 2 * margin, TwipsToPixels(kBarHeight));
    const int buttonWidth = TwipsToPixels(kButtonWidth);
    cmdAbort->setGeometry(width - margin - buttonWidth, TwipsToPixels(kButtonTop) + grown, buttonWidth,
                          TwipsToPixels(kButtonHeight));
    const QSize size(width, TwipsToPixels(kHeight) + grown);
    if (size == this->size())
        return;
    setFixedSize(size);
    // a grown window that would reach past the screen's edge moves back onto it
    if (isVisible() && area.isValid()) {
        const QRect frame = frameGeometry();
        move(qBound(area.left(), frame.left(), qMax(area.left(), area.right() - frame.width() + 1)),
             qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() - frame.height() + 1)));
    }
}
