// Window utilities: transparency codes, on-top, icons.
#include "app/mdlOnTop.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlTransparent.h"

#include <QWidget>
#include <gtest/gtest.h>

// SetWindowAlpha returns 0 when it applies a value and 1 when the value is outside 0–255; a
// rejected value leaves the earlier alpha of 90 in place. ClearWindowAlpha brings the alpha back
// to 255.
TEST(WindowUtils, AlphaOutsideTheRangeLeavesTheWindow)
{
    QWidget w;
    w.show();
    EXPECT_EQ(mdlTransparent::SetWindowAlpha(&w, 90), 0);
    EXPECT_EQ(mdlTransparent::WindowAlpha(&w), 90);
    EXPECT_EQ(mdlTransparent::SetWindowAlpha(&w, 256), 1);
    EXPECT_EQ(mdlTransparent::SetWindowAlpha(&w, -1), 1);
    EXPECT_EQ(mdlTransparent::WindowAlpha(&w), 90);
    EXPECT_EQ(mdlTransparent::SetWindowAlpha(&w, 0), 0);
    EXPECT_EQ(mdlTransparent::WindowAlpha(&w), 0);
    EXPECT_EQ(mdlTransparent::ClearWindowAlpha(&w), 0);
    EXPECT_EQ(mdlTransparent::WindowAlpha(&w), 255);
}

// Setting on-top keeps the window's size, and it shows the window even when it was hidden, whether
// turning on-top on or off.
TEST(WindowUtils, OnTopKeepsGeometryAndShowsAHiddenWindow)
{
    QWidget w;
    w.setGeometry(100, 120, 300, 200);
    bool on = true;
    mdlOnTop::SetFormOnTop(&w, on);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(mdlOnTop::IsFormOnTop(&w));
    EXPECT_EQ(w.size(), QSize(300, 200));
    w.hide();
    bool off = false;
    mdlOnTop::SetFormOnTop(&w, off);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(mdlOnTop::IsFormOnTop(&w));
}

// Resource icons are found by name regardless of case, and an unknown name gives a null icon.
// Passing true to SetFormIcon sets the icon on the owner window as well.
TEST(WindowUtils, IconsByNameWithoutRegardToCase)
{
    EXPECT_FALSE(mdlSetFormIcon32::LoadResourceIcon("GEARS").isNull());
    EXPECT_FALSE(mdlSetFormIcon32::LoadResourceIcon("cd_music").isNull());
    EXPECT_FALSE(mdlSetFormIcon32::LoadResourceIcon("Text_Align_Left").isNull());
    EXPECT_TRUE(mdlSetFormIcon32::LoadResourceIcon("no_such_icon").isNull());
    QWidget owner;
    QWidget child(&owner, Qt::Window);
    mdlSetFormIcon32::SetFormIcon(&child, "Gears", true);
    EXPECT_FALSE(child.windowIcon().isNull());
    EXPECT_FALSE(owner.windowIcon().isNull());
}
