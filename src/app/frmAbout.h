#pragma once
#include "platform/Form.h"

class QFrame;
class QLabel;
class QPushButton;
namespace platform {
class LinkLabel;
class cTabControl;
} // namespace platform

// The About box: product name, version and description, and links to the maker's pages. Only OK
// closes it.
class frmAbout : public platform::Form
{
    Q_OBJECT
public:
    frmAbout();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    void cTabControl1_TabClick(int index);
    void HideAboutPages();
    void cmdOK_Click();
    void lblSite_Click();
    void lblHomePage_Click();
    void lblSupport_Click();
    void lblDeveloper_Click();
    void lblProducts_Click();

    QFrame *picTitle;
    QLabel *lblTitle;
    platform::cTabControl *cTabControl1;
    QFrame *picAbout;
    QLabel *lblAppName;
    QLabel *lblDesc;
    platform::LinkLabel *lblSite;
    platform::LinkLabel *lblHomePage;
    platform::LinkLabel *lblSupport;
    platform::LinkLabel *lblDeveloper;
    platform::LinkLabel *lblProducts;
    QLabel *lblVersionInside;
    QLabel *lblQuillon;
    QLabel *lblQuillonAddress;
    QPushButton *cmdOK;

    // The addresses the links open.
    static QString DeveloperUrl();
    static QString ProductsUrl();

private:
    bool m_closing = false;
};
