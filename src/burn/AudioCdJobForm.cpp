/*
 * Ties a JobForm to an audio CD writer engine. CreateWriter makes the engine and routes its events
 * to the handlers here. The drive and speed boxes are filled through AudioCdWriterPanel, AddTracks
 * hands over the file of each grid row, and BurnTracks runs the burn. While Burn runs, the
 * engine's events update the log, the step label and both progress bars. m_bBurnEnded is cleared
 * before each burn, so only the first Finished or Error of that burn reaches BurnEnded. The
 * derived window supplies ShowBurnTrack and BurnEnded and decides what a result means.
 */
#include "burn/AudioCdJobForm.h"

#include "app/TempFolders.h"
#include "app/mdlFunctions.h"
#include "burn/AudioCdWriterPanel.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "platform/OwnFolders.h"
#include "platform/ProgressBarControl.h"
#include "platform/cGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <utility>

using mdlFunctions::AddLogLine;

AudioCdJobForm::AudioCdJobForm(const QString &caption, const QString &icon, const QString &settingsTab, qint64 width,
                               qint64 height)
    : JobForm(caption, icon, settingsTab, {}, width, height)
{
}

void AudioCdJobForm::CreateWriter()
{
    // Must run before the drive lists, cboDrv_Click or a burn, because they all use
    // AudioCdBurnerEngine1 without a null check.
    AudioCdBurnerEngine1 = Engines::NewAudioCdBurnerEngine(this);
    auto *w = AudioCdBurnerEngine1;
    connect(w, &AudioCdBurnerEngine::Progress, this, &AudioCdJobForm::AudioCdBurnerEngine1_Progress);
    connect(w, &AudioCdBurnerEngine::StepProgress, this, &AudioCdJobForm::AudioCdBurnerEngine1_StepProgress);
    connect(w, &AudioCdBurnerEngine::CachingTrack, this, &AudioCdJobForm::AudioCdBurnerEngine1_CachingTrack);
    connect(w, &AudioCdBurnerEngine::WritingTrack, this, &AudioCdJobForm::AudioCdBurnerEngine1_WritingTrack);
    connect(w, &AudioCdBurnerEngine::ClosingTrack, this, &AudioCdJobForm::AudioCdBurnerEngine1_ClosingTrack);
    connect(w, &AudioCdBurnerEngine::ClosingSession, this, &AudioCdJobForm::AudioCdBurnerEngine1_ClosingSession);
    connect(w, &AudioCdBurnerEngine::Finished, this, &AudioCdJobForm::AudioCdBurnerEngine1_Finished);
    connect(w, &AudioCdBurnerEngine::Error, this, &AudioCdJobForm::AudioCdBurnerEngine1_Error);
}

// ---- the writer drive --------------------------------------------------------------------------------

void AudioCdJobForm::FillDriveList()
{
    // Selecting the first drive fires cboDrv_Click. For the speeds and disc labels to follow,
    // cboDrv must already be connected when this runs.
    AudioCdWriterPanel::FillDriveList(*AudioCdBurnerEngine1, cboDrv);
}

void AudioCdJobForm::FillSpeedList()
{
    AudioCdWriterPanel::FillSpeedList(*AudioCdBurnerEngine1, BurnRun::DriveLetter(cboDrv), cboSpeed);
}

void AudioCdJobForm::cboDrv_Click()
{
    // An emptied box or a cleared selection gives -1. Returning here keeps the previous speeds and
    // labels instead of asking the engine about an empty letter.
    if (cboDrv->currentIndex() < 0)
        return;
    FillSpeedList();
    AudioCdWriterPanel::ShowDisc(*AudioCdBurnerEngine1, BurnRun::DriveLetter(cboDrv), lblDiskSize, lblDiskCapacity,
                                 lblState);
}

// ---- the burn ----------------------------------------------------------------------------------------

qint32 AudioCdJobForm::AddTracks()
{
    // Grid rows run from 1 to Rows(). A refused file is only logged, so the returned count can be
    // smaller than the row count and the caller has to check it.
    for (qint32 row = 1; row <= cGrid1->Rows(); ++row) {
        const QString file = RowCell(row, ItemRow::COL_FILE);
        if (!AudioCdBurnerEngine1->AddTrack(file))
            AddLogLine(QStringLiteral("Cannot add ") + mdlFunctions::GetFileName(file), txtLog);
    }
    return AudioCdBurnerEngine1->TrackCount();
}

qint32 AudioCdJobForm::BurnTracks(bool burnFlag)
{
    // The total bar counts tracks, matching the Track number that Progress events report.
    prgTotal->SetMax(AudioCdBurnerEngine1->TrackCount());
    AudioCdBurnerEngine1->SetBurnFlag(burnFlag);
    // asked at each burn: it makes the folder again when something has taken it away
    AudioCdBurnerEngine1->SetCacheFolder(platform::OwnFolder(TempFolders::Studio));
    // Cleared just before Burn so that this burn's end events are the ones counted. It starts out
    // true, so end events that arrive before any burn are ignored.
    m_bBurnEnded = false;
    const qint32 result = AudioCdBurnerEngine1->Burn(BurnRun::DriveLetter(cboDrv), BurnRun::SelectedSpeed(cboSpeed));
    // the writer said neither finished nor failed: the disc cannot be trusted
    if (!m_bBurnEnded)
        AudioCdBurnerEngine1_Error(result, QStringLiteral("The burn ended without a report from the writer."));
    return result;
}

void AudioCdJobForm::ShowStep(const QString &text)
{
    AddLogLine(text, txtLog);
    lblCurrentTrack->setText(text);
}

// ---- the writer's events -------------------------------------------------------------------------------

void AudioCdJobForm::AudioCdBurnerEngine1_Progress(qint32 Percent, qint32 Track)
{
    // prgCurrnet shows the current track's percent, while the total bar shows the track number.
    prgCurrnet->SetValue(Percent);
    prgTotal->SetValue(Track);
    ShowBurnTrack(Track);
}

void AudioCdJobForm::AudioCdBurnerEngine1_StepProgress(qint32 Percent, qint32)
{
    prgCurrnet->SetValue(Percent);
}

void AudioCdJobForm::AudioCdBurnerEngine1_CachingTrack()
{
    ShowStep(QStringLiteral("Caching track..."));
}
void AudioCdJobForm::AudioCdBurnerEngine1_WritingTrack()
{
    ShowStep(QStringLiteral("Writing track..."));
}
void AudioCdJobForm::AudioCdBurnerEngine1_ClosingTrack(qint32)
{
    ShowStep(QStringLiteral("Closing track..."));
}
void AudioCdJobForm::AudioCdBurnerEngine1_ClosingSession()
{
    ShowStep(QStringLiteral("Closing session..."));
}

void AudioCdJobForm::AudioCdBurnerEngine1_Finished()
{
    // std::exchange sets the flag and returns its old value in one step. A second end event, or
    // the error call from BurnTracks after a finished event, therefore returns here without
    // logging or calling BurnEnded again.
    if (std::exchange(m_bBurnEnded, true))
        return;
    // Fills the total bar in case the last Progress event reported fewer tracks than the maximum.
    prgTotal->SetValue(prgTotal->Max());
    ShowStep(QStringLiteral("Finished."));
    BurnEnded(true, QString());
    // Only a finished burn goes on to DoEndEvents; an error stops after BurnEnded.
    DoEndEvents();
}

void AudioCdJobForm::AudioCdBurnerEngine1_Error(qint32 Code, const QString &Text)
{
    if (std::exchange(m_bBurnEnded, true))
        return;
    // A code of 5 with the text "No disc" gives "Error:No disc(5)". That line goes to the log, the
    // step label and BurnEnded.
    const QString line = AudioCdWriterPanel::ErrorLine(Code, Text);
    ShowStep(line);
    BurnEnded(false, line);
}
