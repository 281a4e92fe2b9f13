/*
 * Edits the ID3v1 and ID3v2 tags of one chosen MP3 file. The version combo sets which tags are
 * read and written and which tab pages exist; choosing a file or changing the version reloads the
 * boxes through LoadTags. LoadTags reads the ID3v1 tag first, then lets each non-empty ID3v2 field
 * replace it, and ends by recording every box's text and the genre text. cmdApply_Click compares
 * against that record so that an untouched box does not overwrite an ID3v2 frame. It checks that
 * the ID3v2 tag is writable, writes the ID3v1 tag, then the ID3v2 tag, and reports any ID3Error in
 * a message box.
 */
#include "tags/g_frmMP3TagsEditor.h"

#include "app/mdlCommDialog.h"
#include "app/mdlModes.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/cTabControl.h"
#include "tags/ID3Error.h"
#include "tags/TagsWindowParts.h"
#include "tags/cMP3ID3v1.h"
#include "tags/cMP3ID3v2.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

using platform::MoveTwips;

namespace {

// Window, tab strip and page sizes in twips.
constexpr qint64 kWidth = 7080;
constexpr qint64 kTabLeft = 120;
constexpr qint64 kTabTop = 1920;
// kPageWidth = 7080 - 240 = 6840, leaving 120 twips on each side of the pages.
constexpr qint64 kPageWidth = kWidth - 240;
constexpr qint64 kPageHeight = 3840;
constexpr qint64 kLabelLeft = 240;
constexpr qint64 kBoxLeft = 1560;
constexpr qint64 kBoxWidth = 5040;
// Page rows are 360 twips apart, starting 240 twips down each page.
constexpr qint64 kRow = 360;

const QString kV1 = QStringLiteral("ID3 v1");
const QString kV2 = QStringLiteral("ID3 v2");
// cboID3_Click compares the combo's current text against these exact strings.
const QString kV1V2 = QStringLiteral("ID3 v1+v2");

// A caption level with the box beside it.
QLabel *caption(const QString &text, QWidget *parent, qint64 left, qint64 top)
{
    // Lowered 30 twips from the row's top, where the box beside it starts.
    return TagsWindowParts::Caption(text, parent, left, top + 30);
}

// A caption and its one-line box on a page row.
QLineEdit *field(const QString &text, QWidget *parent, qint64 top, qint64 left = kBoxLeft, qint64 width = kBoxWidth)
{
    // A box at the default left gets its caption in the label column; any other box has its
    // caption 1320 twips to its left. For example, Track Number's box at 4440 puts its caption at
    // 3120.
    caption(text, parent, left == kBoxLeft ? kLabelLeft : left - 1320, top);
    auto *box = new QLineEdit(parent);
    MoveTwips(box, left, top, width, 285);
    return box;
}

QPlainTextEdit *textArea(QWidget *parent, qint64 left, qint64 top, qint64 width, qint64 height)
{
    auto *box = new QPlainTextEdit(parent);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MoveTwips(box, left, top, width, height);
    return box;
}

QString boxText(const QWidget *box)
{
    // Other widget types give an empty string, which RememberBoxes and Apply's comparison then
    // treat as an empty box.
    if (const auto *line = qobject_cast<const QLineEdit *>(box))
        return line->text();
    if (const auto *area = qobject_cast<const QPlainTextEdit *>(box))
        return area->toPlainText();
    return QString();
}

} // namespace

g_frmMP3TagsEditor::g_frmMP3TagsEditor()
{
    SetCaption(QStringLiteral("MP3 Tags Editor"));
    SetUpDialog(kWidth, 6780);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitleMain, kWidth, QStringLiteral("MP3 Tags Editor"));
    lblTitleMain->adjustSize();

    lblSourceFIle = caption(QStringLiteral("Source File:"), this, 120, 570);
    sSourceFile = new QPlainTextEdit(this);
    // The path changes only through cmdSelectFile_Click, and LoadTags and cboID3_Click read it
    // from here.
    sSourceFile->setReadOnly(true);
    sSourceFile->setBackgroundRole(QPalette::Button);
    // The width leaves room on the right for the 495-twip button and a 120-twip gap: 7080 - 240 -
    // 615 = 6225 twips.
    MoveTwips(sSourceFile, 120, 840, kWidth - 240 - 615, 555);
    cmdSelectFile = new QPushButton(QStringLiteral("..."), this);
    MoveTwips(cmdSelectFile, kWidth - 120 - 495, 840, 495, 330);
    Label1 = caption(QStringLiteral("Version:"), this, 120, 1500);
    cboID3 = new QComboBox(this);
    MoveTwips(cboID3, 960, 1500, 1935, 315);

    cTabControl1 = new platform::cTabControl(this);
    cTabControl1->setDrawBase(false);
    cTabControl1->setExpanding(false);
    MoveTwips(cTabControl1, kTabLeft, kTabTop, kPageWidth, 360);
    froGeneral = TagsWindowParts::Page(this);
    froAdvanced = TagsWindowParts::Page(this);
    froLyric = TagsWindowParts::Page(this);

    txtArtist = field(QStringLiteral("Artist"), froGeneral, 240);
    txtTitle = field(QStringLiteral("Title"), froGeneral, 240 + kRow);
    txtAlbum = field(QStringLiteral("Album"), froGeneral, 240 + 2 * kRow);
    txtYear = field(QStringLiteral("Year"), froGeneral, 240 + 3 * kRow, kBoxLeft, 1095);
    txtTrackNum = field(QStringLiteral("Track Number"), froGeneral, 240 + 3 * kRow, 4440, 855);
    caption(QStringLiteral("Genre"), froGeneral, kLabelLeft, 240 + 4 * kRow);
    cboGenre = new QComboBox(froGeneral);
    cboGenre->setEditable(true);
    cboGenre->setInsertPolicy(QComboBox::NoInsert);
    cboGenre->setMaxVisibleItems(20);
    MoveTwips(cboGenre, kBoxLeft, 240 + 4 * kRow, 3735, 315);
    caption(QStringLiteral("Comment"), froGeneral, kLabelLeft, 240 + 5 * kRow);
    // The comment area fills the page below the fifth row, down to 240 twips from its bottom: 3840
    // - 240 - 1800 - 240 = 1560 twips.
    txtDescription = textArea(froGeneral, kBoxLeft, 240 + 5 * kRow, kBoxWidth, kPageHeight - 240 - 5 * kRow - 240);

    txtOriginalArtist = field(QStringLiteral("Original Artist"), froAdvanced, 240);
    txtURL = field(QStringLiteral("URL"), froAdvanced, 240 + kRow);
    txtEncodedBy = field(QStringLiteral("Encoded By"), froAdvanced, 240 + 2 * kRow);
    txtCopyright = field(QStringLiteral("Copyright"), froAdvanced, 240 + 3 * kRow);

    caption(QStringLiteral("Lyrics"), froLyric, kLabelLeft, 240);
    // The lyrics area spans the page less 240 twips on each side (6840 - 480 = 6360) and is 3840 -
    // 240 - 360 - 240 = 3000 twips tall.
    txtLyric = textArea(froLyric, kLabelLeft, 240 + kRow, kPageWidth - 480, kPageHeight - 240 - kRow - 240);

    cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    // Apply stays disabled until a file is chosen, so it never writes without a path.
    cmdApply->setEnabled(false);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);

    connect(cboID3, &QComboBox::currentIndexChanged, this, [this] { cboID3_Click(); });
    connect(cTabControl1, &platform::cTabControl::TabClick, this, &g_frmMP3TagsEditor::cTabControl1_TabClick);
    connect(cmdSelectFile, &QPushButton::clicked, this, &g_frmMP3TagsEditor::cmdSelectFile_Click);
    connect(cmdApply, &QPushButton::clicked, this, &g_frmMP3TagsEditor::cmdApply_Click);
    // activated and textEdited fire only on the user's choice or typing, so LoadTags' own
    // setEditText calls do not mark the genre as edited.
    connect(cboGenre, &QComboBox::activated, this, [this] { m_bGenreEdited = true; });
    connect(cboGenre->lineEdit(), &QLineEdit::textEdited, this, [this] { m_bGenreEdited = true; });
    connect(cmdClose, &QPushButton::clicked, this, &g_frmMP3TagsEditor::cmdClose_Click);
}

g_frmMP3TagsEditor::~g_frmMP3TagsEditor() = default;

void g_frmMP3TagsEditor::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("text_align_left"), true);
    mdlWindowSkin::PaintTitle(picTitle, lblTitleMain);
    mdlWindowSkin::PaintBackColor({this, froGeneral, froAdvanced, froLyric});
    mdlWindowSkin::PaintBackPicture({this, froGeneral, froAdvanced, froLyric}, true);
    mdlWindowSkin::PaintTitlePicture(picTitle);

    // selecting the mode builds the tabs; no file is chosen yet, so nothing is read
    cboID3->addItems({kV1, kV2, kV1V2});
    // Adding the first item to the empty combo already selected ID3 v1 and ran cboID3_Click once.
    // This switch to v1+v2 rebuilds the tabs as the three pages.
    cboID3->setCurrentIndex(cboID3->findText(kV1V2));

    // Both tags are created here, and ID3v1() and ID3v2() also create them on demand.
    m_oID3v1 = std::make_unique<cMP3ID3v1>();
    m_oID3v2 = std::make_unique<cMP3ID3v2>();

    // Entry 0 is the empty genre with byte 255. The others carry their byte 0..255 as item data
    // and are listed only where the ID3v1 tag names the byte, with the ID3v2 tag's name as text.
    cboGenre->addItem(QString(), 255);
    for (int n = 0; n <= 255; ++n)
        if (!m_oID3v1->GenreName(quint8(n)).isEmpty())
            cboGenre->addItem(m_oID3v2->GenreName(quint8(n)), n);
    cboGenre->setCurrentIndex(0);

    // the pages lie below the tabs; the buttons and the window follow them
    const qint64 tabHeight = platform::PixelsToTwips(cTabControl1->sizeHint().height());
    MoveTwips(cTabControl1, kTabLeft, kTabTop, kPageWidth, tabHeight);
    for (QFrame *p : {froGeneral, froAdvanced, froLyric})
        MoveTwips(p, kTabLeft, kTabTop + tabHeight, kPageWidth, kPageHeight);
    const qint64 buttonsTop = kTabTop + tabHeight + kPageHeight + 150;
    // Apply and Close are 1215 twips wide with 120 twips between them: Apply is at 7080 - 120 -
    // 2430 - 120 = 4410 and Close at 5745.
    MoveTwips(cmdApply, kWidth - 120 - 2 * 1215 - 120, buttonsTop, 1215, 375);
    MoveTwips(cmdClose, kWidth - 120 - 1215, buttonsTop, 1215, 375);
    setFixedSize(platform::TwipsToPixels(kWidth), platform::TwipsToPixels(buttonsTop + 375 + 150));

    froAdvanced->setVisible(false);
    froLyric->setVisible(false);
    froGeneral->setVisible(true);
    CenterOnScreen();
}

cMP3ID3v1 &g_frmMP3TagsEditor::ID3v1()
{
    // The tag object is created on first use when none exists yet.
    if (!m_oID3v1)
        m_oID3v1 = std::make_unique<cMP3ID3v1>();
    return *m_oID3v1;
}

cMP3ID3v2 &g_frmMP3TagsEditor::ID3v2()
{
    if (!m_oID3v2)
        m_oID3v2 = std::make_unique<cMP3ID3v2>();
    return *m_oID3v2;
}

void g_frmMP3TagsEditor::cboID3_Click()
{
    // All four flags are cleared first, so text matching none of the three entries leaves nothing
    // read or written and no tabs.
    m_bReadV1 = m_bReadV2 = m_bWriteV1 = m_bWriteV2 = false;
    cTabControl1->Clear();
    const QString mode = cboID3->currentText();
    QStringList tabs;
    if (mode == kV1) {
        m_bWriteV1 = m_bReadV1 = true;
        tabs = {QStringLiteral("General")};
    } else if (mode == kV2 || mode == kV1V2) {
        m_bWriteV2 = m_bReadV2 = true;
        if (mode == kV1V2)
            m_bWriteV1 = m_bReadV1 = true;
        tabs = {QStringLiteral("General"), QStringLiteral("Advanced"), QStringLiteral("Lyrics")};
    }
    for (const QString &tab : tabs)
        cTabControl1->AddTab(tab, tab);
    // After the rebuild, the selected tab picks the visible page.
    cTabControl1_TabClick(cTabControl1->SelectedTab());
    // what was typed and not applied goes: the boxes show the tags of the new choice
    const QString path = sSourceFile->toPlainText();
    if (!path.isEmpty())
        LoadTags(path);
}

void g_frmMP3TagsEditor::cTabControl1_TabClick(int)
{
    froGeneral->setVisible(false);
    froAdvanced->setVisible(false);
    froLyric->setVisible(false);
    const QString key = cTabControl1->TabKey(cTabControl1->SelectedTab());
    if (key == QLatin1String("General"))
        froGeneral->setVisible(true);
    else if (key == QLatin1String("Advanced"))
        froAdvanced->setVisible(true);
    else if (key == QLatin1String("Lyrics"))
        froLyric->setVisible(true);
}

void g_frmMP3TagsEditor::cmdSelectFile_Click()
{
    using mdlCommDialog::g_OFN;
    // g_OFN is shared dialog state, so the filter and title are set before each ShowOpen. The
    // filter pairs a description with its pattern, each ended by a NUL character.
    g_OFN.Filter = QStringLiteral("MP3 Audio Files (*.mp3)") + QChar(0) + QStringLiteral("*.mp3") + QChar(0);
    g_OFN.Title = QStringLiteral("Open MP3 audio file");
    const mdlCommDialog::OpenFileResult chosen = mdlCommDialog::ShowOpen(this, true);
    // A cancelled dialog or an empty choice keeps the current file and boxes.
    if (chosen.Cancelled || chosen.Files.isEmpty())
        return;
    // the dialog gives the folder and the names apart: the first name is the one file taken
    sSourceFile->setPlainText(QDir(chosen.Folder).filePath(chosen.Files.first()));
    cmdApply->setEnabled(true);
    LoadTags(sSourceFile->toPlainText());
}

void g_frmMP3TagsEditor::LoadTags(const QString &sPath)
{
    // Every box is cleared first, so a field that neither tag holds shows empty rather than the
    // previous file's value.
    for (QLineEdit *box : {txtArtist, txtTitle, txtAlbum})
        box->clear();
    cboGenre->setCurrentIndex(0);
    cboGenre->setEditText(QString());
    txtYear->clear();
    txtDescription->clear();
    for (QLineEdit *box : {txtTrackNum, txtOriginalArtist})
        box->clear();
    txtLyric->clear();
    for (QLineEdit *box : {txtCopyright, txtEncodedBy, txtURL})
        box->clear();

    // a file that cannot be read leaves the boxes empty
    if (m_bReadV1) {
        cMP3ID3v1 &tag = ID3v1();
        try {
            tag.SetMP3File(sPath);
        } catch (const ID3Error &) {
        }
        txtArtist->setText(tag.Artist());
        txtTitle->setText(tag.Title());
        txtAlbum->setText(tag.Album());
        const QString genre = tag.GenreName(tag.Genre());
        // An ID3v1 genre byte without a name sets the combo back to the empty entry.
        if (!genre.isEmpty()) {
            cboGenre->setEditText(genre);
        } else {
            cboGenre->setCurrentIndex(0);
            cboGenre->setEditText(QString());
        }
        txtYear->setText(tag.Year());
        txtDescription->setPlainText(tag.Comment());
    }

    // every field the ID3v2 tag holds wins over the ID3v1 one
    if (m_bReadV2) {
        cMP3ID3v2 &tag = ID3v2();
        try {
            tag.SetMP3File(sPath);
        } catch (const ID3Error &) {
        }
        // An empty ID3v2 value keeps the ID3v1 text; for example, an ID3v2 tag without a title
        // leaves the ID3v1 title in the box.
        const auto over = [](QLineEdit *box, const QString &value) {
            if (!value.isEmpty())
                box->setText(value);
        };
        const auto overText = [](QPlainTextEdit *box, const QString &value) {
            if (!value.isEmpty())
                box->setPlainText(value);
        };
        over(txtArtist, tag.Artist());
        over(txtTitle, tag.Title());
        over(txtAlbum, tag.Album());
        const QString genre = tag.GenreName(tag.Genre());
        if (!genre.isEmpty())
            cboGenre->setEditText(genre);
        over(txtYear, tag.Year());
        overText(txtDescription, tag.Comment());
        over(txtTrackNum, tag.Track());
        over(txtOriginalArtist, tag.OriginalArtist());
        overText(txtLyric, tag.Lyrics());
        over(txtCopyright, tag.Copyright());
        over(txtEncodedBy, tag.EncodedBy());
        over(txtURL, tag.LinkTo());
    }
    RememberBoxes();
    // The genre is recorded apart from the boxes, as the text the combo shows, and its edited flag
    // is reset for Apply's comparison.
    m_sGenreAsLoaded = cboGenre->currentText();
    m_bGenreEdited = false;
}

void g_frmMP3TagsEditor::RememberBoxes()
{
    // The record is keyed by widget, so Apply looks each box up by the same pointer; the genre
    // combo is not part of it.
    m_asLoaded.clear();
    for (const QWidget *box :
         std::initializer_list<const QWidget *>{txtArtist, txtTitle, txtAlbum, txtYear, txtDescription, txtTrackNum,
                                                txtOriginalArtist, txtLyric, txtCopyright, txtEncodedBy, txtURL})
        m_asLoaded.insert(box, boxText(box));
}

int g_frmMP3TagsEditor::GenreEntry(const QString &text) const
{
    // Matches case-insensitively from entry 1 on. Empty or unmatched text gives entry 0: "rock"
    // finds an entry named "Rock", while "Foo" gives 0.
    if (text.isEmpty())
        return 0;
    for (int i = 1; i < cboGenre->count(); ++i)
        if (cboGenre->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

void g_frmMP3TagsEditor::cmdApply_Click()
{
    // The ID3v2 genre stays as the file has it until the user changes the box: the box shows a
    // name of the list (or the ID3v1 genre), not always what the ID3v2 tag holds.
    const bool genreChanged = m_bGenreEdited || cboGenre->currentText() != m_sGenreAsLoaded;
    // The file's ID3v2 genre is kept only when the genre is untouched and either the combo is
    // empty or the ID3v2 tag reports at least one TCON frame.
    const bool keepV2Genre = !genreChanged
        && (cboGenre->currentText().isEmpty() || (m_oID3v2 && m_oID3v2->TagsInFrame(QStringLiteral("TCON")) > 0));
    const int entry = GenreEntry(cboGenre->currentText());
    // The combo snaps to the found entry, so text that matches no entry becomes the empty entry
    // with byte 255, and that empty text is what SetOtherGenreName receives.
    cboGenre->setCurrentIndex(entry);
    cboGenre->setEditText(cboGenre->itemText(entry));
    const quint8 genre = quint8(cboGenre->itemData(entry).toInt());

    try {
        // an ID3v2 tag that would lose what it holds is refused before either tag is written
        if (m_bWriteV2)
            ID3v2().CheckWritable();
        if (m_bWriteV1) {
            // the track byte the last read found goes back as it was
            cMP3ID3v1 &tag = ID3v1();
            tag.SetArtist(txtArtist->text());
            tag.SetTitle(txtTitle->text());
            tag.SetAlbum(txtAlbum->text());
            tag.SetYear(txtYear->text());
            tag.SetComment(txtDescription->toPlainText());
            tag.SetGenre(genre);
            // The RIFF error is passed over only while the ID3v2 tag is also being written; in ID3
            // v1 mode it reaches the message box.
            try {
                tag.Update();
            } catch (const ID3Error &e) {
                // a WAVE file's ID3v2 tag, in its chunk, holds every field the ID3v1 tag would
                if (!m_bWriteV2 || e.Number != ID3Error::ERR_NO_ID3V1_IN_RIFF)
                    throw;
            }
        }
        if (m_bWriteV2) {
            cMP3ID3v2 &tag = ID3v2();
            // A box still showing what it showed after the read writes nothing where the ID3v2
            // tag holds a frame behind it, also one the box could not show (a compressed frame
            // that does not inflate, an encrypted one) and shows the ID3v1 field for. Where that
            // frame is missing, a box showing the ID3v1 field writes it, as a changed box does.
            const auto set = [&](QWidget *box, std::initializer_list<const char *> ids,
                                 void (cMP3ID3v2::*store)(const QString &)) {
                const QString text = boxText(box);
                // For example, an unchanged year "1999" writes nothing when TYER or TDRC is
                // present, but is written when neither is. An unchanged empty box never writes,
                // and any changed box writes, even when it was cleared.
                if (text == m_asLoaded.value(box)
                    && (text.isEmpty()
                        || std::any_of(ids.begin(), ids.end(), [&](const char *id) { return tag.HoldsField(id); })))
                    return;
                (tag.*store)(text);
            };
            set(txtArtist, {"TPE1"}, &cMP3ID3v2::SetArtist);
            set(txtTitle, {"TIT2"}, &cMP3ID3v2::SetTitle);
            set(txtAlbum, {"TALB"}, &cMP3ID3v2::SetAlbum);
            set(txtYear, {"TYER", "TDRC"}, &cMP3ID3v2::SetYear);
            set(txtDescription, {"COMM"}, &cMP3ID3v2::SetComment);
            if (!keepV2Genre) {
                // The byte and the combo's text are written together, after the combo has snapped
                // to its entry.
                tag.SetGenre(genre);
                tag.SetOtherGenreName(cboGenre->currentText());
            }
            set(txtTrackNum, {"TRCK"}, &cMP3ID3v2::SetTrack);
            set(txtOriginalArtist, {"TOPE"}, &cMP3ID3v2::SetOriginalArtist);
            set(txtCopyright, {"TCOP"}, &cMP3ID3v2::SetCopyright);
            set(txtEncodedBy, {"TENC"}, &cMP3ID3v2::SetEncodedBy);
            set(txtURL, {"WXXX"}, &cMP3ID3v2::SetLinkTo);
            set(txtLyric, {"USLT"}, &cMP3ID3v2::SetLyrics);
            tag.Update();
        }
    } catch (const ID3Error &e) {
        // Any ID3Error from either tag ends Apply here, showing its description followed by its
        // number in parentheses. The record of loaded boxes is left as it was, so the same boxes
        // count as changed on the next Apply.
        MsgBox(e.Description + QLatin1Char('(') + QString::number(e.Number) + QLatin1Char(')'),
               vbOKOnly | vbInformation);
        return;
    }
    // the file now holds what the boxes show: a box changed back to what the read showed writes again
    RememberBoxes();
    // The Done message is titled with the product name and version.
    MsgBox(QStringLiteral("Done."), vbOKOnly | vbInformation,
           mdlModes::g_sProductName + QLatin1Char(' ') + mdlModes::g_sVersion);
}

void g_frmMP3TagsEditor::cmdClose_Click()
{
    Unload();
}
