/*
 * Builds the About dialog in its constructor with twip positions, fills its texts from the
 * program's global name, version and address strings in Form_Load, and opens those addresses
 * through the shell service when a link is clicked. Its one tab shows the page picAbout; a click
 * on the tab strip hides the page and shows it again only when the About tab is selected. A close
 * is refused unless OK set m_closing or the program is unloading.
 */
#include "app/frmAbout.h"

#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlWindowSkin.h"
#include "mainwindow/frmMain.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/cImageList.h"
#include "platform/LinkLabel.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/cTabControl.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace mdlModes;

using platform::LinkLabel;
using platform::MoveTwips;

frmAbout::frmAbout()
{
    // no close box: OK is the way out. Wide enough for the tab pane (120 + 5655) to keep the
    // margin on its right that it has on its left.
    SetUpDialog(120 + 5655 + 120, 5055, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCaption(QStringLiteral("About"));

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, 7335, QString(), 120);

    cTabControl1 = new platform::cTabControl(this);
    cTabControl1->setDrawBase(true);
    cTabControl1->setExpanding(false);
    MoveTwips(cTabControl1, 120, 600, 5655, 360);

    picAbout = new QFrame(this);
    picAbout->setFrameShape(QFrame::StyledPanel);
    platform::SetBackColor(picAbout, 16777215);

    lblAppName = new QLabel(picAbout);
    // Shares the title label's font, so the name on the page matches the one in the title strip.
    lblAppName->setFont(lblTitle->font());
    MoveTwips(lblAppName, 240, 120);
    lblDesc = new QLabel(picAbout);
    lblDesc->setWordWrap(true);
    lblDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MoveTwips(lblDesc, 240, 480, 4800, 555);
    // Every link gets the same left edge and size; only its top differs.
    const auto link = [this](const QString &text, qint64 top) {
        auto *l = new LinkLabel(text, picAbout);
        MoveTwips(l, 240, top, 4395, 195);
        return l;
    };
    // The site and home-page links start empty; Form_Load gives them their texts.
    lblSite = link(QString(), 1200);
    lblHomePage = link(QString(), 1440);
    lblSupport = link(QStringLiteral("Support"), 1680);
    lblDeveloper = link(QStringLiteral("Developer? - Click here for this product ActiveX"), 1920);
    lblProducts = link(QStringLiteral("More Products..."), 2400);
    // Form_Load appends the full version to this caption, so the text set here is its prefix.
    lblVersionInside = new QLabel(QStringLiteral("Inside version:"), picAbout);
    QFont greyBold = font();
    greyBold.setBold(true);
    lblVersionInside->setFont(greyBold);
    platform::SetForeColor(lblVersionInside, 0x808080);
    MoveTwips(lblVersionInside, 240, 2760);

    lblQuillon = new QLabel(QStringLiteral("Pellmarsh Software"), this);
    QFont brand = font();
    brand.setBold(true);
    brand.setItalic(true);
    lblQuillon->setFont(brand);
    platform::SetForeColor(lblQuillon, 0x808080);
    MoveTwips(lblQuillon, 360, 4440);
    lblQuillonAddress = new QLabel(this);
    QFont under = font();
    under.setUnderline(true);
    lblQuillonAddress->setFont(under);
    lblQuillonAddress->setEnabled(false);
    MoveTwips(lblQuillonAddress, 360, 4680);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    MoveTwips(cmdOK, 4200, 4440, 1215, 375);

    connect(cTabControl1, &platform::cTabControl::TabClick, this, &frmAbout::cTabControl1_TabClick);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(lblSite, &LinkLabel::Click, this, &frmAbout::lblSite_Click);
    connect(lblHomePage, &LinkLabel::Click, this, &frmAbout::lblHomePage_Click);
    connect(lblSupport, &LinkLabel::Click, this, &frmAbout::lblSupport_Click);
    connect(lblDeveloper, &LinkLabel::Click, this, &frmAbout::lblDeveloper_Click);
    connect(lblProducts, &LinkLabel::Click, this, &frmAbout::lblProducts_Click);
}

QString frmAbout::DeveloperUrl()
{
    return g_sSiteUrl + QStringLiteral("/developer.html");
}
QString frmAbout::ProductsUrl()
{
    return g_sSiteUrl + QStringLiteral("/products.html");
}

void frmAbout::Form_Load()
{
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    // Product name and short version joined by a blank, e.g. "X" and "2.1" give "X 2.1", used for
    // the title, the page and the home-page link.
    const QString name = g_sProductName + QLatin1Char(' ') + g_sVersion;
    lblAppName->setText(name);
    lblTitle->setText(name);
    lblHomePage->setText(name + QStringLiteral(" - Home Page"));
    lblSite->setText(g_sSiteUrl);
    // Appended to the constructor's caption, giving "Inside version:", a blank and g_sVersionFull.
    lblVersionInside->setText(lblVersionInside->text() + QLatin1Char(' ') + g_sVersionFull);
    lblDesc->setText(g_sProductDescription);
    lblQuillonAddress->setText(g_sSiteUrl);
    // Labels that were placed without a size are fitted to their new texts.
    for (QLabel *l : {lblTitle, lblAppName, lblVersionInside, lblQuillon, lblQuillonAddress})
        l->adjustSize();

    // AddTab's result is used one lower as the tab's index, so it counts from 1.
    const int tab = cTabControl1->AddTab(QStringLiteral("About"), QStringLiteral("About   "));
    // The icon comes from the main window's menu images only when that window is loaded and has
    // them; otherwise the tab has none.
    if (frmMain *main = platform::Forms::loaded<frmMain>())
        if (main->imgMenu)
            cTabControl1->setTabIcon(tab - 1, main->imgMenu->Icon(18));
    // the page fills the tab strip's client area, below the tabs
    const qint64 tabHeight = platform::PixelsToTwips(cTabControl1->sizeHint().height());
    MoveTwips(cTabControl1, 120, 600, 5655, tabHeight);
    MoveTwips(picAbout, 120, 600 + tabHeight, 5655, 3615 - tabHeight);
    // Hide then show, as a tab click does, so the About page is the one visible when the dialog
    // opens.
    HideAboutPages();
    picAbout->setVisible(true);
    CenterOnScreen();
}

void frmAbout::HideAboutPages()
{
    picAbout->setVisible(false);
}

void frmAbout::cTabControl1_TabClick(int)
{
    HideAboutPages();
    // Any other tab leaves no page shown.
    if (cTabControl1->TabKey(cTabControl1->SelectedTab()) == QLatin1String("About"))
        picAbout->setVisible(true);
}

void frmAbout::cmdOK_Click()
{
    // Set before Unload so that Form_Unload lets this close go through.
    m_closing = true;
    Unload();
}

void frmAbout::Form_Unload(bool &cancel)
{
    // Any other close is cancelled while the program is not unloading.
    if (!m_closing && !mdlMain::g_bUnloading)
        cancel = true;
}

void frmAbout::lblSite_Click()
{
    // Opens the address the link's own text shows.
    platform::Services::Shell().Open(g_sSiteUrl);
}
void frmAbout::lblHomePage_Click()
{
    // Opens g_sSiteRoot, not the address shown on lblSite.
    platform::Services::Shell().Open(g_sSiteRoot);
}
void frmAbout::lblSupport_Click()
{
    platform::Services::Shell().Open(g_sSupportUrl);
}
void frmAbout::lblDeveloper_Click()
{
    platform::Services::Shell().Open(DeveloperUrl());
}
void frmAbout::lblProducts_Click()
{
    platform::Services::Shell().Open(ProductsUrl());
}
