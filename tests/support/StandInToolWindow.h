#pragma once
// Windows that stand in for tool windows not built yet, so that the main window's hand-over of their
// keys can be driven: a job window with every part the hand-over writes, and an editor window with
// its path box and a recording waveform component.
#include "convert/JobForm.h"
#include "engines/EditorEngine.h"
#include "engines/CdRipperEngine.h"
#include "mainwindow/JobLaunch.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/ProgressBarControl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace fixtures {

class StandInToolWindow : public JobForm
{
public:
    StandInToolWindow()
        : JobForm(QStringLiteral("Stand-in Tool"), QString(), QStringLiteral("Tool        "),
                  TargetFormat | Destination | SubFolder | FileNamePattern, 8175, 7530)
    {
        cboBestAccordItem = new QComboBox(TabSettings);
        cboDevices = new QComboBox(TabSettings);
        cmdOpenCD = new QPushButton(QStringLiteral("Eject"), TabSettings);
        txtCDName = new QLineEdit(TabSettings);
        prgSize = new platform::ProgressBarControl(TabSettings);
        lblDataSize = new QLabel(QStringLiteral("Data Size:"), TabSettings);
        // the ripper's list: the drives as its reader names them, the first selected
        if (const frmMain *main = platform::Forms::loaded<frmMain>())
            for (qint32 i = 0; i < main->CdRipperEngine1->DriveCount(); ++i)
                cboDevices->addItem(main->CdRipperEngine1->DriveName(i));
        QObject::connect(cboDevices, &QComboBox::currentIndexChanged,
                         [this] { driveSelections << cboDevices->currentText(); });
    }

    qint32 SetDestination() override { return 0; }
    qint32 ConvertTask(qint32 &) override { return TaskSkipped; }

    // Every part the hand-over may write.
    JobLaunch::ToolWindow Parts()
    {
        JobLaunch::ToolWindow t = JobLaunch::JobWindowParts(this);
        t.cboBestAccordItem = cboBestAccordItem;
        t.txtCDName = txtCDName;
        t.cboDevices = cboDevices;
        t.cmdOpenCD = cmdOpenCD;
        t.g_sFileToSplit = &g_sFileToSplit;
        t.prgSize = prgSize;
        t.lblDataSize = lblDataSize;
        return t;
    }

    QComboBox *cboBestAccordItem;
    QComboBox *cboDevices;
    QPushButton *cmdOpenCD;
    QLineEdit *txtCDName;
    platform::ProgressBarControl *prgSize;
    QLabel *lblDataSize;
    QString g_sFileToSplit;
    QStringList driveSelections;

protected:
    void AbortJob() override {}
};

// A waveform component that only records the files it is asked to show.
class RecordingEditorEngine : public EditorEngine
{
public:
    using EditorEngine::EditorEngine;
    void OpenFile(const QString &path) override { opened << path; }
    qint32 Play() override { return 1; }
    void ReportError(qint32) override {}
    bool IsPaused() const override { return false; }
    void Pause() override {}
    void Resume() override {}
    void StopPlay() override {}
    void Zoom() override {}
    void RestoreZoom() override {}
    void SaveSelection() override {}
    void Abort() override {}
    void SetAppColor1(qint32) override {}
    void SetAppColor2(qint32) override {}
    void SetTextColor(qint32) override {}
    void Release() override {}

    QStringList opened;
};

class StandInEditorWindow : public platform::Form
{
public:
    StandInEditorWindow()
    {
        SetCaption(QStringLiteral("Audio Editor"));
        txtWavFile = new QLineEdit(this);
        EditorEngine1 = new RecordingEditorEngine(this);
    }
    JobLaunch::ToolWindow Parts()
    {
        JobLaunch::ToolWindow t;
        t.form = this;
        t.txtWavFile = txtWavFile;
        t.EditorEngine1 = EditorEngine1;
        return t;
    }

    QLineEdit *txtWavFile;
    RecordingEditorEngine *EditorEngine1;
};

// A window with nothing to hand over: the duplicator, the recorder and text to speech.
class StandInPlainWindow : public platform::Form
{
public:
    StandInPlainWindow() { SetCaption(QStringLiteral("Stand-in")); }
    JobLaunch::ToolWindow Parts()
    {
        JobLaunch::ToolWindow t;
        t.form = this;
        return t;
    }
};

// Stands a window of type W in for a tool key while it lives.
template <class W> class StandIn
{
public:
    explicit StandIn(const QString &key) : m_key(key)
    {
        JobLaunch::InstallToolWindow(key, [] { return platform::Forms::get<W>()->Parts(); });
    }
    ~StandIn() { JobLaunch::InstallToolWindow(m_key, {}); }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

private:
    QString m_key;
};

} // namespace fixtures
