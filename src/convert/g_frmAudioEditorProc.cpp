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

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using platform::MoveTwips;

g_frmAudioEditorProc::g_frmAudioEditorProc()
{
    // a fixed dialog with the close box only; no title strip
    SetUpDialog(5160, 1770);
    SetCaption(QStringLiteral("Preparing Audio Analyzer"));

    lblCurrentTrack = new QLabel(QStringLiteral("Preparing..."), this);
    lblCurrentTrack->setObjectName(QStringLiteral("lblCurrentTrack"));
    // two lines, for an error text
    lblCurrentTrack->setWordWrap(true);
    lblCurrentTrack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MoveTwips(lblCurrentTrack, 120, 120, 4920, 435);
    prgCurrnet = new platform::ProgressBarControl(this);
    prgCurrnet->setObjectName(QStringLiteral("prgCurrnet"));
    MoveTwips(prgCurrnet, 120, 630, 4920, 285);
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdAbort->setAutoDefault(false);
    MoveTwips(cmdAbort, 3825, 1155, 1215, 375);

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

void g_frmAudioEditorProc::ConverterEngine1_Error(qint32 Code, const QString &Text)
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
    // stays open with the error until the user closes it
    endConversion(text + QLatin1Char('(') + QString::number(Code) + QLatin1Char(')'));
}

void g_frmAudioEditorProc::endConversion(const QString &text)
{
    lblCurrentTrack->setText(text);
    Timer1->stop();
    g_bConvertTo = false;
    m_bEnded = true;
}
