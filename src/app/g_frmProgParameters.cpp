/*
 * Builds the placeholder help window. Three tables of placeholders and explanations become three
 * hidden frames of read-only boxes and labels, stacked at one place below a section list. Choosing
 * a section hides all frames and shows the matching one. ShowSection picks the section and shows
 * the window modally, and OK unloads it.
 */
#include "app/g_frmProgParameters.h"

#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "platform/Forms.h"
#include "platform/Twips.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::MoveTwips;

namespace {

// One help line: the placeholder shown in a box and the text shown beside it.
struct Row {
    const char *placeholder;
    const char *explanation;
};

const Row kAppNotic[] = {
    {"[PROG_NAME]", "The program name."},
    {"[PROG_VERSION]", "The version."},
    {"[FILE_RECORDED]", "The created file path and name."},
    {"[FILE_SIZE]", "The created file size."},
    {"[FILE_TIME_LENGTH]", "The created file time length."},
    {"[FILE_CREATED]", "The date and time of the file."},
};

const Row kID3Tags[] = {
    {"[PROG_NAME]", "The program name."},         {"[PROG_VERSION]", "The version."},
    {"[DATE]", "The creation date of the file."}, {"[TIME]", "The creation time of the file."},
    {"[TRACK_NUM]", "The item number."},          {"[YEAR]", "The creation year of the file."},
    {"[SOURCE_NAME]", "The source file name."},   {"[ITEM_NAME]", "The item name from the Items List."},
    {"[RANGE]", "The processed range."},
};

const Row kExt[] = {
    {"[file_name]", "The file name."},
    {"[date]", "The current date."},
    {"[time]", "The current time."},
    {"[123]", "The track number."},
    {"[source_extension]", "The extension of the source file."},
    {"[dest_extension]", "The extension of the destination file."},
    {"[item_name]", "The item name from the Items List."},
};

// Builds a hidden frame with one line per row, in table order; N is the table's length, so the ID3
// table gives nine lines.
template <size_t N> QFrame *makeFrame(QWidget *parent, const Row (&rows)[N])
{
    auto *frame = new QFrame(parent);
    frame->resize(platform::TwipsToPixels(6135), platform::TwipsToPixels(3855));
    for (size_t k = 0; k < N; ++k) {
        // Lines are 360 twips apart, starting at 480. The ninth line (k = 8) starts at 3360 and
        // its box ends at 3645, inside the 3855-twip frame.
        const qint64 top = 480 + 360 * qint64(k);
        auto *box = new QLineEdit(QLatin1String(rows[k].placeholder), frame);
        // The shared object name is how txtParameter finds these boxes again.
        box->setObjectName(QStringLiteral("txtParameter"));
        box->setReadOnly(true); // locked, but its text can still be selected and copied
        MoveTwips(box, 240, top, 1935, 285);
        auto *dash = new QLabel(QStringLiteral("-"), frame);
        MoveTwips(dash, 2400, top + 30);
        auto *text = new QLabel(QLatin1String(rows[k].explanation), frame);
        MoveTwips(text, 2880, top + 30);
    }
    frame->setVisible(false);
    return frame;
}

} // namespace

g_frmProgParameters::g_frmProgParameters()
{
    SetCaption(QStringLiteral("Parameters"));
    // the design size 6720 x 6195 includes the frame
    SetUpDialog(6720 - 90, 6195 - 210);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, 6735, QStringLiteral("Parameters"), 120);

    auto *sections = new QLabel(QStringLiteral("Sections:"), this);
    MoveTwips(sections, 240, 720);
    cboSections = new QComboBox(this);
    cboSections->addItems({QStringLiteral("Execute external application"), QStringLiteral("ID3 Audio Tags"),
                           QStringLiteral("File Name Format")});
    // No section is chosen and no frame is shown until a caller sets the index. This runs before
    // the signal is connected, so cboSections_Click is not called here.
    cboSections->setCurrentIndex(-1);
    MoveTwips(cboSections, 240, 960, 6135, 315);

    fraAppNotic = makeFrame(this, kAppNotic);
    fraID3Tags = makeFrame(this, kID3Tags);
    fraExt = makeFrame(this, kExt);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    QFont bold = font();
    bold.setBold(true);
    cmdOk->setFont(bold);
    cmdOk->setDefault(true);
    MoveTwips(cmdOk, 240, 5520, 1575, 375);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    MoveTwips(line, 1920, 5520, 30, 375);

    connect(cboSections, &QComboBox::currentIndexChanged, this, &g_frmProgParameters::cboSections_Click);
    connect(cmdOk, &QPushButton::clicked, this, &g_frmProgParameters::cmdOk_Click);
}

void g_frmProgParameters::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("gears"), false);
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this, fraAppNotic, fraID3Tags, fraExt});
    mdlWindowSkin::PaintTitlePicture(picTitle);
    mdlWindowSkin::PaintBackPicture({this});

    // The frames go just under the list, whose height depends on the font. With a 315-twip list
    // they start at 960 + 315 + 50 = 1325 twips.
    const qint64 frameTop = 960 + platform::PixelsToTwips(cboSections->height()) + 50;
    for (QFrame *frame : {fraAppNotic, fraID3Tags, fraExt})
        MoveTwips(frame, 240, frameTop);
}

void g_frmProgParameters::ShowSection(int section)
{
    g_frmProgParameters *help = platform::Forms::get<g_frmProgParameters>();
    // Changing the index here fires cboSections_Click, which shows the matching frame before the
    // modal window appears.
    help->cboSections->setCurrentIndex(section);
    help->Show(platform::vbModal);
}

void g_frmProgParameters::cboSections_Click()
{
    fraAppNotic->setVisible(false);
    fraID3Tags->setVisible(false);
    fraExt->setVisible(false);
    // Any other index, such as -1, leaves all three frames hidden.
    switch (cboSections->currentIndex()) {
    case 0: fraAppNotic->setVisible(true); break;
    case 1: fraID3Tags->setVisible(true); break;
    case 2: fraExt->setVisible(true); break;
    default: break;
    }
}

void g_frmProgParameters::cmdOk_Click()
{
    Unload();
}

QList<QLineEdit *> g_frmProgParameters::txtParameter(const QFrame *frame) const
{
    // A null frame gives an empty list. Only direct children are searched, which are the boxes
    // makeFrame added, in the order it created them.
    return frame ? frame->findChildren<QLineEdit *>(QStringLiteral("txtParameter"), Qt::FindDirectChildrenOnly)
                 : QList<QLineEdit *>();
}
