/*
 * Builds the settings page of the ACM converter job window and keeps its three codec lists filled.
 * The converter component reports tags and formats through AcmTagFound and AcmFormatFound, which
 * add them to cboTags and cboFormats. Form_Load enumerates every codec for 44.1 kHz 16-bit stereo,
 * a choice in cboBestAccordItem enumerates again for the component's current shape, and a tag
 * choice enumerates that tag's formats. SetDestination hands the two chosen texts to the component
 * when a run starts, and an event filter on the convert button locks the lists while the button is
 * disabled.
 */
#include "convert/g_frmACMConverter.h"

#include "app/mdlFunctions.h"
#include "convert/DestinationHandOver.h"
#include "engines/ConverterEngine.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

using platform::MoveTwips;

namespace {

// Creates a named drop-down on the page at the given twip position, always 315 twips high.
QComboBox *codecList(const char *name, QWidget *page, qint64 left, qint64 top, qint64 width)
{
    auto *box = new QComboBox(page);
    box->setObjectName(QLatin1String(name));
    MoveTwips(box, left, top, width, 315);
    return box;
}

QLabel *caption(const QString &text, QWidget *page, qint64 left, qint64 top)
{
    auto *label = new QLabel(text, page);
    MoveTwips(label, left, top);
    label->adjustSize();
    return label;
}

// Clears a list with its signals blocked, so emptying it does not run a connected click handler
// and start an enumeration for an empty choice.
void clearQuietly(QComboBox *box)
{
    const QSignalBlocker blocker(box);
    box->clear();
}

} // namespace

g_frmACMConverter::g_frmACMConverter()
    : ConverterJobForm(
        QStringLiteral("ACM Converter"), QStringLiteral("replace2"), QStringLiteral("ACM Converter        "),
        Destination | OpenDestination | SubFolder | FileNamePattern | FileNamePatternDefault | Parameters | OverWrite,
        8520, 8235, 1725)
{
    m_iSettingsTabIcon = 61;
    m_look.hourglass = false;
    m_look.caption = CaptionLook::ProductName;

    QWidget *page = TabSettings;
    caption(QStringLiteral("Best ACM Codecs According:"), page, 240, 165);
    cboBestAccordItem = codecList("cboBestAccordItem", page, 240, 405, 6480);
    lblTag = caption(QStringLiteral("Target ACM Tag:"), page, 240, 885);
    lblTag->setObjectName(QStringLiteral("lblTag"));
    cboTags = codecList("cboTags", page, 240, 1125, 3120);
    lblFormat = caption(QStringLiteral("Target ACM Format:"), page, 3480, 885);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    cboFormats = codecList("cboFormats", page, 3480, 1125, 3240);
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    MoveTwips(line, 240, 1590, 6480, 30);

    chkNoticeApp->setText(QStringLiteral("Execute external program"));

    connect(cboBestAccordItem, &QComboBox::currentIndexChanged, this, &g_frmACMConverter::cboBestAccordItem_Click);
    connect(cboTags, &QComboBox::currentIndexChanged, this, &g_frmACMConverter::cboTags_Click);
    connect(ConverterEngine1, &ConverterEngine::AcmTagFound, this, &g_frmACMConverter::ConverterEngine1_AcmTagFound);
    connect(ConverterEngine1, &ConverterEngine::AcmFormatFound, this,
            &g_frmACMConverter::ConverterEngine1_AcmFormatFound);
    // the codec lists are read when a run starts, and the component is busy until it ends
    cmdConvert->installEventFilter(this);
}

void g_frmACMConverter::Form_Load()
{
    ConverterJobForm::Form_Load();
    // every codec, for 44.1 kHz 16-bit stereo
    ConverterEngine1->EnumAcmFormats(1, 44100, 2, 16, 0);
    // Only a non-empty tag list gets a choice; checking right after the call relies on the found
    // signals having added the tags during it.
    if (cboTags->count() > 0)
        choosePcm();
}

qint32 g_frmACMConverter::SetDestination()
{
    ConverterEngine1->SetOutputFormat(DestAcm);
    // Both texts are read as they stand when the run starts; an empty list passes an empty text.
    ConverterEngine1->SetAcmFormat(cboTags->currentText(), cboFormats->currentText());
    mdlFunctions::AddLogLine(DestinationHandOver::LogText(DestAcm), txtLog);
    return 0;
}

QString g_frmACMConverter::DestExtension() const
{
    return QStringLiteral("wav");
}

void g_frmACMConverter::cboBestAccordItem_Click()
{
    clearQuietly(cboTags);
    clearQuietly(cboFormats);
    // Only the exact entry text "All ACM Codecs" lists every tag; any other entry is opened as a
    // file.
    if (cboBestAccordItem->currentText() == QLatin1String("All ACM Codecs")) {
        // every tag, for the shape the component holds now
        ConverterEngine1->EnumAcmFormats(1, ConverterEngine1->SampleRate(), ConverterEngine1->Channels(),
                                         ConverterEngine1->BitsPerSample(), 0);
    } else {
        // the tags a PCM source of this file's shape converts to; a file that does not open leaves
        // the shape the component reports
        ConverterEngine1->OpenFile(cboBestAccordItem->currentText());
        const qint16 channels = qint16(ConverterEngine1->Channels());
        ConverterEngine1->EnumAcmFormats(1, ConverterEngine1->SampleRate(), channels, ConverterEngine1->BitsPerSample(),
                                         ConverterEngine::AcmConvertibleOnly);
    }
    if (cboTags->count() > 0)
        choosePcm();
}

void g_frmACMConverter::choosePcm()
{
    {
        const QSignalBlocker blocker(cboTags);
        // The match is exact and case-sensitive; with no "PCM" entry the tag selection stays as
        // the adding left it, and the formats are still listed for that tag.
        const int pcm = cboTags->findText(QStringLiteral("PCM"), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (pcm >= 0)
            cboTags->setCurrentIndex(pcm);
    }
    // This is called once, outside the blocker, so the formats are enumerated only for the final
    // tag and not on each index change.
    cboTags_Click();
}

void g_frmACMConverter::cboTags_Click()
{
    // Old formats go quietly before the enumeration appends the new ones; the first is then
    // chosen, and an empty result leaves nothing chosen.
    clearQuietly(cboFormats);
    ConverterEngine1->EnumAcmTagFormats(cboTags->currentText());
    if (cboFormats->count() > 0)
        cboFormats->setCurrentIndex(0);
}

void g_frmACMConverter::ConverterEngine1_AcmTagFound(const QString &TagName)
{
    mdlFunctions::AddSortedItem(cboTags, TagName);
}

void g_frmACMConverter::ConverterEngine1_AcmFormatFound(const QString &FormatName)
{
    // The selection stays where it was while formats arrive, because appending into an empty list
    // would otherwise select that entry; cboTags_Click picks the first once all have arrived.
    const QSignalBlocker blocker(cboFormats);
    const int selected = cboFormats->currentIndex();
    cboFormats->addItem(FormatName);
    cboFormats->setCurrentIndex(selected);
}

bool g_frmACMConverter::eventFilter(QObject *watched, QEvent *event)
{
    // no new codec choice while a run uses the component
    if (watched == cmdConvert && event->type() == QEvent::EnabledChange)
        for (QComboBox *box : {cboBestAccordItem, cboTags, cboFormats})
            box->setEnabled(cmdConvert->isEnabled());
    // The event still goes on to the base filter, so the button's own handling is unchanged.
    return ConverterJobForm::eventFilter(watched, event);
}
