/*
 * Speaks typed text through the speech engine, either aloud with the current word marked in the
 * text box or into a WAV file that is then converted to the chosen target format. Form_Load fills
 * the voice and output lists and asks the engine to enumerate formats, which arrive one by one
 * through SpeechEngine1_FormatFound. It then restores the format and voice that Form_Unload saved.
 * Both result buttons go through speakAndConvert, which writes the speech to a fixed temporary WAV
 * and hands it to g_frmAudioEditorProc with the target set in that form's shared fields. Add names
 * a new file in the program folder and lists it; Save As asks for a path.
 */
#include "studio/g_frmWaveTTS.h"

#include "app/TempFolders.h"
#include "app/frmOptions.h"
#include "app/mdlCommDialog.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlSupportedDestination.h"
#include "app/mdlWindowSkin.h"
#include "convert/g_frmAudioEditorProc.h"
#include "convert/g_frmAudioProp.h"
#include "engines/Engines.h"
#include "engines/SpeechEngine.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/OwnFolders.h"
#include "platform/ProgramFolder.h"
#include "platform/Twips.h"
#include "platform/UserSettings.h"
#include "platform/cStatusBar.h"
#include "studio/StudioParts.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>

using platform::Forms;
using platform::MoveTwips;

namespace {

constexpr qint64 kWidth = 7305;
constexpr qint64 kHeight = 8865;

// Settings section: Form_Load reads and Form_Unload writes "Format" and "Voice" under it.
const QString kSection = QStringLiteral("TTS");
// Format chosen when none is saved; if the engine lists no entry with this text, no format is
// selected and no format id is sent.
const QString kDefaultFormat = QStringLiteral("SAFT22kHz16BitMono");

// A text button 375 high with a tooltip, optionally bold, kept from becoming the dialog's default
// button.
QPushButton *button(const QString &text, const QString &toolTip, QWidget *parent, qint64 left, qint64 top, qint64 width,
                    bool bold = false)
{
    auto *b = new QPushButton(text, parent);
    b->setToolTip(toolTip);
    b->setAutoDefault(false);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    MoveTwips(b, left, top, width, 375);
    return b;
}

// A grey line beside a white one across the window.
void etchedLine(QWidget *parent, qint64 top)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line spans the same 360 to 6975 band as the lists and the text box.
    MoveTwips(line, 360, top, 6615, 30);
}

} // namespace

// One fixed file in the studio's temporary folder: each spoken conversion overwrites it, and
// SpeakToFile removes it before each new speech.
QString g_frmWaveTTS::SpeechTempFile()
{
    return platform::OwnFolder(TempFolders::Studio) + QStringLiteral("tmptts.wav");
}

g_frmWaveTTS::g_frmWaveTTS()
{
    // an empty caption would show the desktop's name for the program: the window's own title
    SetCaption(QStringLiteral("Text To Speech"));
    SetUpDialog(kWidth, kHeight);
    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, kWidth, QStringLiteral("Text To Speech"));
    // The strip is moved in from the window's edges to line up with the controls below it.
    MoveTwips(picTitle, 360, 120, 6615, 375);
    MoveTwips(lblTitle, 120, 60);
    lblTitle->adjustSize();

    StudioParts::Caption(QStringLiteral("Audio Outputs:"), this, 360, 720);
    cboAudioOutputs = new QComboBox(this);
    MoveTwips(cboAudioOutputs, 360, 960, 6615, 315);
    StudioParts::Caption(QStringLiteral("Voices:"), this, 360, 1560);
    cboVoices = new QComboBox(this);
    MoveTwips(cboVoices, 360, 1800, 3135, 315);
    StudioParts::Caption(QStringLiteral("Formats:"), this, 3840, 1560);
    cboFormats = new QComboBox(this);
    MoveTwips(cboFormats, 3840, 1800, 3135, 315);

    StudioParts::Caption(QStringLiteral("Volume:"), this, 360, 2400);
    lblValumeVal = StudioParts::Caption(QStringLiteral("50"), this, 1080, 2400, true);
    sldVolume = new QSlider(Qt::Horizontal, this);
    sldVolume->setRange(0, 100);
    MoveTwips(sldVolume, 360, 2640, 3165, 330);
    StudioParts::Caption(QStringLiteral("Rate:"), this, 3840, 2400);
    lblRateVal = StudioParts::Caption(QStringLiteral("0"), this, 4440, 2400, true);
    sldRate = new QSlider(Qt::Horizontal, this);
    // Rate runs from -10 to 10 with 0 in the middle; cmdSay_Click passes the value on as it
    // stands.
    sldRate->setRange(-10, 10);
    MoveTwips(sldRate, 3840, 2640, 3165, 330);

    StudioParts::Caption(QStringLiteral("Text:"), this, 360, 3240);
    lblClearText = new platform::LinkLabel(QStringLiteral("Clear Text"), this);
    MoveTwips(lblClearText, 6000, 3240);
    lblClearText->adjustSize();
    txtSpeak = new QPlainTextEdit(this);
    txtSpeak->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // the spoken word stays marked while the focus is elsewhere
    QPalette keep = txtSpeak->palette();
    keep.setColor(QPalette::Inactive, QPalette::Highlight, keep.color(QPalette::Active, QPalette::Highlight));
    keep.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  keep.color(QPalette::Active, QPalette::HighlightedText));
    txtSpeak->setPalette(keep);
    MoveTwips(txtSpeak, 360, 3480, 6615, 2655);

    // Each icon button is flat, disabled and appended to cmdToolsIcon; Form_Load gives them their
    // pictures by position, so the order of the calls below must match its pictures array.
    const auto icon = [this](const QString &toolTip, qint64 left, qint64 top) {
        auto *b = new QPushButton(this);
        b->setToolTip(toolTip);
        b->setEnabled(false);
        b->setFlat(true);
        b->setIconSize(QSize(16, 16));
        MoveTwips(b, left, top, 375, 375);
        cmdToolsIcon << b;
    };
    icon(QStringLiteral("Say it"), 360, 6360);
    cmdSay = button(QStringLiteral("Say It"), QStringLiteral("Say it"), this, 840, 6360, 2535, true);
    icon(QStringLiteral("Stop"), 3480, 6360);
    cmdStop = button(QStringLiteral("Stop"), QStringLiteral("Stop"), this, 3960, 6360, 2535);
    etchedLine(this, 6960);

    StudioParts::Caption(QStringLiteral("Destination Format:"), this, 360, 7200);
    lblID3Tags = new platform::LinkLabel(QStringLiteral("ID3Tags"), this);
    lblID3Tags->setToolTip(QStringLiteral("Set the ID3 tags"));
    MoveTwips(lblID3Tags, 2160, 7200);
    lblID3Tags->adjustSize();
    cboTargetFormat = new QComboBox(this);
    cboTargetFormat->setObjectName(QStringLiteral("cboTargetFormat"));
    MoveTwips(cboTargetFormat, 360, 7440, 5385, 315);
    cmdEditTargetFormat =
        button(QStringLiteral("Edit"), QStringLiteral("Edit Target Audio Formats"), this, 5880, 7425, 1095, true);

    icon(QStringLiteral("Save 'Text To Speech' as a wav file."), 3480, 7920);
    icon(QStringLiteral("Add to items list."), 360, 7920);
    cmdAdd = button(QStringLiteral("Add to Items List"), QStringLiteral("Add to items list."), this, 840, 7920, 2535);
    cmdSaveAs =
        button(QStringLiteral("Save As..."), QStringLiteral("Save 'Text To Speech' as..."), this, 3960, 7920, 2535);

    cStatusBar1 = new platform::cStatusBar(this);
    cStatusBar1->setSizeGripEnabled(false);
    MoveTwips(cStatusBar1, 0, kHeight - 330, kWidth, 330);

    // Created before the connections below, which all need the engine.
    SpeechEngine1 = Engines::NewSpeechEngine(this);

    connect(cmdSay, &QPushButton::clicked, this, &g_frmWaveTTS::cmdSay_Click);
    connect(cmdStop, &QPushButton::clicked, this, &g_frmWaveTTS::cmdStop_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &g_frmWaveTTS::cmdAdd_Click);
    connect(cmdSaveAs, &QPushButton::clicked, this, &g_frmWaveTTS::cmdSaveAs_Click);
    connect(cmdEditTargetFormat, &QPushButton::clicked, this, &g_frmWaveTTS::cmdEditTargetFormat_Click);
    connect(lblID3Tags, &platform::LinkLabel::Click, this, &g_frmWaveTTS::lblID3Tags_Click);
    connect(lblClearText, &platform::LinkLabel::Click, this, &g_frmWaveTTS::lblClearText_Click);
    connect(txtSpeak, &QPlainTextEdit::textChanged, this, &g_frmWaveTTS::txtSpeak_Change);
    connect(sldRate, &QSlider::valueChanged, this, &g_frmWaveTTS::sldRate_Change);
    connect(sldVolume, &QSlider::valueChanged, this, &g_frmWaveTTS::sldVolume_Change);
    connect(SpeechEngine1, &SpeechEngine::FormatFound, this, &g_frmWaveTTS::SpeechEngine1_FormatFound);
    connect(SpeechEngine1, &SpeechEngine::WordPosition, this, &g_frmWaveTTS::SpeechEngine1_WordPosition);
    connect(SpeechEngine1, &SpeechEngine::SpeakDone, this, &g_frmWaveTTS::SpeechEngine1_SpeakDone);
    connect(SpeechEngine1, &SpeechEngine::SpeakFailed, this, &g_frmWaveTTS::SpeechEngine1_SpeakFailed);
}

void g_frmWaveTTS::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("document_pulse"), false);
    setWindowIcon(StudioParts::MenuIcon(82));
    // One picture per icon() call, in call order; the loop indexes this array by the list's size,
    // so each new icon button needs an entry here.
    const int pictures[] = {84, 41, 47, 3};
    for (int i = 0; i < cmdToolsIcon.size(); ++i)
        cmdToolsIcon.at(i)->setIcon(StudioParts::MenuIcon(pictures[i]));
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this, sldVolume, sldRate});
    mdlWindowSkin::PaintBackPicture({this});
    mdlWindowSkin::PaintTitlePicture(picTitle);

    FillVoices();
    FillAudioOutputs();
    // EnumFormats fills cboFormats through SpeechEngine1_FormatFound, so it must run before the
    // saved format is looked up.
    SpeechEngine1->EnumFormats();
    using platform::UserSettings::GetSetting;
    // findText gives -1 for a name no longer listed, which leaves no format selected.
    cboFormats->setCurrentIndex(
        cboFormats->findText(GetSetting(mdlModes::g_sProductName, kSection, QStringLiteral("Format"), kDefaultFormat)));
    const int voice = cboVoices->findText(GetSetting(mdlModes::g_sProductName, kSection, QStringLiteral("Voice")));
    // An unknown saved voice keeps the first voice chosen by FillVoices.
    if (voice >= 0)
        cboVoices->setCurrentIndex(voice);

    sldVolume->setValue(50);
    sldRate->setValue(0);
    // The handlers are called directly because setValue signals only on a change: the rate slider
    // already sits at 0 after setRange(-10, 10), so setValue(0) would not rewrite its label.
    sldVolume_Change();
    sldRate_Change();
    txtSpeak->setPlainText(QStringLiteral("This sample shows you how to use the 'Text To Speech'."));

    mdlSupportedDestination::FillTargetFormats(cboTargetFormat);
    // The target list is filled as the options window's is and set to its index, so both show the
    // same entry.
    cboTargetFormat->setCurrentIndex(Forms::get<frmOptions>()->cboTargetFormat->currentIndex());
    CenterOnScreen();
}

void g_frmWaveTTS::FillVoices()
{
    cboVoices->clear();
    const qint32 count = SpeechEngine1->VoiceCount();
    // Voices are fetched as numbers 1 to count, so voice n sits at list index n - 1; with no
    // voices the list stays empty.
    for (qint32 i = 1; i <= count; ++i)
        cboVoices->addItem(SpeechEngine1->VoiceName(i));
    if (cboVoices->count() > 0)
        cboVoices->setCurrentIndex(0);
}

void g_frmWaveTTS::FillAudioOutputs()
{
    cboAudioOutputs->clear();
    const qint32 count = SpeechEngine1->OutputCount();
    // Outputs follow the same numbering: output n sits at list index n - 1.
    for (qint32 i = 1; i <= count; ++i)
        cboAudioOutputs->addItem(SpeechEngine1->OutputName(i));
    if (cboAudioOutputs->count() > 0)
        cboAudioOutputs->setCurrentIndex(0);
}

void g_frmWaveTTS::SpeechEngine1_FormatFound(const QString &Name, qint32 Id)
{
    // The name is shown and the engine's id kept as item data; cmdSay_Click and SpeakToFile send
    // that id as the format.
    cboFormats->addItem(Name, Id);
}

// ---- speaking ------------------------------------------------------------------------------------

// While speech goes on the settings stay as they are; the text is passed again all the same.
void g_frmWaveTTS::cmdSay_Click()
{
    if (!SpeechEngine1->IsBusy()) {
        SpeechEngine1->SetOutputIndex(cboAudioOutputs->currentIndex());
        SpeechEngine1->SetVoiceIndex(cboVoices->currentIndex());
        SpeechEngine1->SetRate(sldRate->value());
        SpeechEngine1->SetVolume(sldVolume->value());
        SpeechEngine1->SetSpeakFlags(11);
        // With no format selected, no format id is sent.
        if (cboFormats->currentIndex() >= 0)
            SpeechEngine1->SetFormatId(cboFormats->currentData().toInt());
    }
    SpeechEngine1->Speak(txtSpeak->toPlainText());
}

void g_frmWaveTTS::cmdStop_Click()
{
    SpeechEngine1->StopSpeaking();
}

void g_frmWaveTTS::SpeechEngine1_WordPosition(qint32 SelStart, qint32 SelLength)
{
    QTextCursor cursor = txtSpeak->textCursor();
    // characterCount includes the final paragraph separator, so end is the text's length and word
    // positions past it, as after an edit during speech, are clamped: text "Hi" gives end 2, and
    // SelStart 5 with SelLength 3 clamps to an empty selection at 2.
    const int end = txtSpeak->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, SelStart, end));
    cursor.setPosition(qBound(0, SelStart + SelLength, end), QTextCursor::KeepAnchor);
    txtSpeak->setTextCursor(cursor);
}

void g_frmWaveTTS::SpeechEngine1_SpeakDone()
{
    // When speech ends the whole text is selected, replacing the last word mark.
    txtSpeak->selectAll();
}

void g_frmWaveTTS::SpeechEngine1_SpeakFailed(const QString &Text)
{
    MsgBox(Text, vbOKOnly | vbExclamation);
}

void g_frmWaveTTS::SpeakToFile(const QString &Path)
{
    SpeechEngine1->SetOutputIndex(cboAudioOutputs->currentIndex());
    SpeechEngine1->SetVoiceIndex(cboVoices->currentIndex());
    // Speech to a file uses rate 0 and volume 100 whatever the sliders show; only output, voice
    // and format follow the lists.
    SpeechEngine1->SetRate(0);
    SpeechEngine1->SetVolume(100);
    SpeechEngine1->SetSpeakFlags(11);
    if (cboFormats->currentIndex() >= 0)
        SpeechEngine1->SetFormatId(cboFormats->currentData().toInt());
    // a speech that fails must not leave an earlier one to be converted in its place
    QFile::remove(Path);
    SpeechEngine1->SpeakToFile(txtSpeak->toPlainText(), Path);
}

void g_frmWaveTTS::speakAndConvert(const QString &target)
{
    SpeakToFile(SpeechTempFile());
    // The hourglass covers the conversion call and is reset before the conversion window is shown
    // modally.
    SetMousePointer(platform::vbHourglass);
    g_frmAudioEditorProc *proc = Forms::get<g_frmAudioEditorProc>();
    // The target format and the convert flag are static fields of g_frmAudioEditorProc, set before
    // ConvertFile is called.
    g_frmAudioEditorProc::g_sConvertToTarget = cboTargetFormat->currentText();
    g_frmAudioEditorProc::g_bConvertTo = true;
    proc->ConvertFile(SpeechTempFile(), target);
    SetMousePointer(platform::vbDefault);
    proc->Show(platform::vbModal);
}

// ---- results -------------------------------------------------------------------------------------

QString g_frmWaveTTS::NewItemFileName() const
{
    const frmMain *main = Forms::loaded<frmMain>();
    // The name comes from the main window's CreateFileName when that window is loaded, otherwise
    // from the placeholders module with the current time.
    QString name = QStringLiteral("TTS_")
        + (main ? main->CreateFileName(QString())
                : mdlPlaceholders::SpeechFileName(mdlPlaceholders::TargetExtension(cboTargetFormat->currentText()),
                                                  QDateTime::currentDateTime()));
    // The last three characters give way to the target format's first three letters in lower case,
    // so "TTS_x.abc" with a target starting "Mp3" becomes "TTS_x.mp3"; this needs a three-letter
    // extension.
    name = name.left(name.size() - 3) + cboTargetFormat->currentText().left(3).toLower();
    // two results within one second get one stamp: the later one must not replace a listed file
    return FreeFileName(platform::ProgramFolder(), name);
}

// Returns name, or name with "_2", "_3" and so on before its last dot, whichever first does not
// exist: with a.mp3 and a_2.mp3 present it returns a_3.mp3. A name without a dot gets the number
// at its end. The folder is joined with no separator added, so it must end with one.
QString g_frmWaveTTS::FreeFileName(const QString &folder, const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString free = name;
    for (int n = 2; QFileInfo::exists(folder + free); ++n)
        free = stem + QLatin1Char('_') + QString::number(n) + extension;
    return free;
}

void g_frmWaveTTS::cmdAdd_Click()
{
    // Without a chosen target format nothing is spoken and the window stays open.
    if (!mdlSupportedDestination::TargetFormatChosen(cboTargetFormat))
        return;
    const QString target = platform::ProgramFolder() + NewItemFileName();
    speakAndConvert(target);
    // whatever the conversion's outcome: the list refuses a file it cannot open, with its message
    StudioParts::AddToItemsList(target);
    // Adding always closes the window.
    Unload();
}

void g_frmWaveTTS::cmdSaveAs_Click()
{
    if (!mdlSupportedDestination::TargetFormatChosen(cboTargetFormat))
        return;
    // The extension is the target format's first three letters in lower case; the filter holds a
    // description and a pattern, each ended by a null character.
    const QString ext = cboTargetFormat->currentText().left(3).toLower();
    mdlCommDialog::g_OFN.Filter = QStringLiteral("Audio Files (*.") + ext + QStringLiteral(")") + QChar(0)
        + QStringLiteral("*.") + ext + QChar(0);
    mdlCommDialog::g_OFN.Title = QStringLiteral("Save As");
    mdlCommDialog::g_OFN.DefaultExt = ext;
    const mdlCommDialog::OpenFileResult result = mdlCommDialog::ShowSave(this, QString(), true);
    if (result.Cancelled || result.Files.isEmpty())
        return;
    // Unlike Add, Save As keeps the window open after converting.
    speakAndConvert(result.Files.at(0));
}

void g_frmWaveTTS::cmdEditTargetFormat_Click()
{
    Forms::get<g_frmAudioProp>()->ShowFormat(cboTargetFormat->currentText());
    // The list is set back to the options window's selection, so a format changed in the property
    // window shows here.
    cboTargetFormat->setCurrentIndex(Forms::get<frmOptions>()->cboTargetFormat->currentIndex());
}

void g_frmWaveTTS::lblID3Tags_Click()
{
    // Tags are set in the options window's ID3 Tags page, not in this window.
    Forms::get<frmOptions>()->ShowPage(QStringLiteral("ID3 Tags"));
}

void g_frmWaveTTS::lblClearText_Click()
{
    if (MsgBox(QStringLiteral("This action will clear the Text-Box, continue?"), vbYesNo | vbInformation) == vbYes)
        txtSpeak->clear();
}

void g_frmWaveTTS::txtSpeak_Change()
{
    // The link is enabled only while there is text to clear.
    lblClearText->setEnabled(!txtSpeak->toPlainText().isEmpty());
}

void g_frmWaveTTS::sldRate_Change()
{
    lblRateVal->setText(QString::number(sldRate->value()));
    lblRateVal->adjustSize();
}

void g_frmWaveTTS::sldVolume_Change()
{
    lblValumeVal->setText(QString::number(sldVolume->value()));
    lblValumeVal->adjustSize();
}

void g_frmWaveTTS::Form_Unload(bool &)
{
    // The engine is released first; the lists are saved by their text, which Form_Load matches
    // with findText.
    SpeechEngine1->Release();
    using platform::UserSettings::SaveSetting;
    SaveSetting(mdlModes::g_sProductName, kSection, QStringLiteral("Format"), cboFormats->currentText());
    SaveSetting(mdlModes::g_sProductName, kSection, QStringLiteral("Voice"), cboVoices->currentText());
}
