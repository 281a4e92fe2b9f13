// The shared window look: the edition's back colour and pictures from the "View" folder, and the
// title strip in the option colours.
#include "app/g_frmProgParameters.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlWindowSkin.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace mdlModes;
using namespace mdlOptions;

namespace {

// The option colours are globals that tests overwrite, so they are saved in SetUp and restored in
// TearDown. The two pictures have different sizes, 7×5 and 3×2, so a texture's size shows which
// file landed on which widget.
class WindowSkin : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        m_appColor = g_lAppColor;
        m_textColor = g_lTextColor;
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        QDir().mkpath(platform::ProgramFolder() + "View");
        writePicture("back.png", QSize(7, 5));
        writePicture("title.png", QSize(3, 2));
    }
    void TearDown() override
    {
        testenv::UnloadAllForms();
        mdlModes::InitModes();
        g_lAppColor = m_appColor;
        g_lTextColor = m_textColor;
    }
    // Because this is a helper, the ASSERT inside it returns only from the helper, not from SetUp.
    static void writePicture(const QString &name, const QSize &size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(platform::ProgramFolder() + "View/" + name));
    }
    // Returns the size of the widget's Window-brush texture; the size is empty when no picture was
    // set.
    static QSize pictureOn(const QWidget *w) { return w->palette().brush(QPalette::Window).texture().size(); }
    qint32 m_appColor = 0;
    qint32 m_textColor = 0;
};

TEST_F(WindowSkin, PicturesComeFromTheViewFolderAndAMissingOneChangesNothing)
{
    EXPECT_EQ(mdlWindowSkin::LoadPicture("back.png").size(), QSize(7, 5));
    // An empty name and a missing file both give a null picture.
    EXPECT_TRUE(mdlWindowSkin::LoadPicture("").isNull());
    EXPECT_TRUE(mdlWindowSkin::LoadPicture("missing.png").isNull());

    QWidget window;
    QFrame page(&window);
    QFrame title(&window);
    const QColor before = page.palette().color(QPalette::Window);
    g_sBackPicture = "missing.png";
    g_sTitlePicture = "";
    mdlWindowSkin::PaintBackPicture({&window, &page}, true);
    mdlWindowSkin::PaintTitlePicture(&title);
    // A missing back picture leaves the colour unchanged and autofill off; an empty title name
    // leaves the title without a texture.
    EXPECT_EQ(page.palette().color(QPalette::Window), before);
    EXPECT_FALSE(page.autoFillBackground());
    EXPECT_TRUE(pictureOn(&title).isEmpty());

    g_sBackPicture = "back.png";
    g_sTitlePicture = "title.png";
    mdlWindowSkin::PaintBackPicture({&window, &page}, true);
    mdlWindowSkin::PaintTitlePicture(&title);
    EXPECT_EQ(pictureOn(&window), QSize(7, 5));
    EXPECT_EQ(pictureOn(&page), QSize(7, 5));
    // Autofill is turned on so the page actually paints the picture.
    EXPECT_TRUE(page.autoFillBackground());
    EXPECT_EQ(pictureOn(&title), QSize(3, 2));
}

TEST_F(WindowSkin, BackColourOnlyWhenTheEditionSetsANumber)
{
    QFrame frame;
    const qint32 before = platform::BackColor(&frame);
    // An empty text, a word, and a number with trailing letters are all rejected: the call returns
    // false and the colour stays as it was.
    for (const char *text : {"", "blue", "12abc"}) {
        g_sBackColor = text;
        EXPECT_FALSE(mdlWindowSkin::PaintBackColor({&frame})) << text;
        EXPECT_EQ(platform::BackColor(&frame), before) << text;
    }
    g_sBackColor = "16711680";
    EXPECT_TRUE(mdlWindowSkin::PaintBackColor({&frame}));
    EXPECT_EQ(platform::BackColor(&frame), 16711680);
}

TEST_F(WindowSkin, TitleStripInTheOptionColours)
{
    QWidget window;
    QFrame *picTitle = nullptr;
    QLabel *lblTitle = nullptr;
    mdlWindowSkin::AddTitleStrip(&window, picTitle, lblTitle, 4500, "Caption", 120);
    EXPECT_EQ(lblTitle->text(), "Caption");
    EXPECT_EQ(lblTitle->font().family(), "Tahoma");
    EXPECT_EQ(lblTitle->font().pointSizeF(), 9.75);
    EXPECT_TRUE(lblTitle->font().bold());
    // The strip's geometry and the label's position follow from the arguments 4500 and 120.
    EXPECT_EQ(picTitle->geometry(), QRect(0, 0, 300, 33));
    EXPECT_EQ(lblTitle->pos(), QPoint(8, 8));

    g_lAppColor = 255;
    g_lTextColor = 65280;
    // PaintTitle gives the strip the application colour as its background and the label the text
    // colour as its foreground.
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    EXPECT_EQ(platform::BackColor(picTitle), 255);
    EXPECT_EQ(platform::ForeColor(lblTitle), 65280);
}

TEST_F(WindowSkin, ParametersWindowTakesTheBackPictureOnItselfOnly)
{
    g_sBackColor = "255";
    g_sBackPicture = "back.png";
    g_sTitlePicture = "title.png";
    // Forms::get loads the window, which paints itself as it loads, so the globals must be set
    // before this call.
    g_frmProgParameters *help = platform::Forms::get<g_frmProgParameters>();
    EXPECT_EQ(pictureOn(help), QSize(7, 5));
    EXPECT_EQ(pictureOn(help->picTitle), QSize(3, 2));
    // Sections take the back colour but get no picture of their own.
    for (const QFrame *section : {help->fraAppNotic, help->fraID3Tags, help->fraExt}) {
        EXPECT_TRUE(pictureOn(section).isEmpty());
        EXPECT_EQ(platform::BackColor(section), 255);
    }
}

} // namespace
