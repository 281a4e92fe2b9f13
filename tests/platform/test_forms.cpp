// The window life cycle every window relies on.
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/UserSettings.h"
#include "platform/cContextMenu.h"
#include "support/Fakes.h"
#include "support/TestEnv.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counters and switches are static so they outlive each window and carry over when a fresh one is
// built; SetUp resets them for every test.
class CountingForm : public Form
{
public:
    static inline int loads = 0, unloads = 0;
    static inline bool refuse = false, hideInstead = false;
    void Form_Load() override { ++loads; }
    // Setting cancel makes the unload fail and keeps the window loaded; hideInstead also hides it,
    // so a close becomes a hide.
    void Form_Unload(bool &cancel) override
    {
        ++unloads;
        if (refuse)
            cancel = true;
        if (hideInstead) {
            cancel = true;
            Hide();
        }
    }
};

class Forms_ : public testing::Test
{
protected:
    void SetUp() override
    {
        CountingForm::loads = CountingForm::unloads = 0;
        CountingForm::refuse = CountingForm::hideInstead = false;
    }
    // The switches are cleared first so the final unload cannot be refused; the DeferredDelete
    // pass then destroys the unloaded window before the next test.
    void TearDown() override
    {
        CountingForm::refuse = CountingForm::hideInstead = false;
        Forms::unload<CountingForm>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(Forms_, LoadsOnceAndUnloadsForGood)
{
    EXPECT_EQ(Forms::loaded<CountingForm>(), nullptr);
    CountingForm *a = Forms::get<CountingForm>();
    CountingForm *b = Forms::get<CountingForm>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(CountingForm::loads, 1);
    // unload returns true only when Form_Unload left cancel false; after that, loaded reports no
    // window.
    EXPECT_TRUE(Forms::unload<CountingForm>());
    EXPECT_EQ(Forms::loaded<CountingForm>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred delete has run, so get builds a new window and Form_Load runs a second time.
    Forms::get<CountingForm>();
    EXPECT_EQ(CountingForm::loads, 2); // a fresh window loads again
}

TEST_F(Forms_, UnloadCanBeCancelledOrTurnedIntoAHide)
{
    CountingForm *f = Forms::get<CountingForm>();
    f->Show();
    CountingForm::refuse = true;
    EXPECT_FALSE(Forms::unload<CountingForm>());
    EXPECT_TRUE(f->isVisible());
    CountingForm::refuse = false;

    CountingForm::hideInstead = true;
    // close goes through Form_Unload too, so unloads reaches 2: one from unload<> and one from the
    // close box.
    EXPECT_FALSE(f->close()); // the close box asks the same question
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(Forms::loaded<CountingForm>(), f);
    EXPECT_EQ(CountingForm::unloads, 2);
}

TEST_F(Forms_, ModalShowReturnsWhenTheWindowHides)
{
    CountingForm *f = Forms::get<CountingForm>();
    // The timer fires inside the event loop of the modal Show; Hide is what lets Show return.
    QTimer::singleShot(20, f, [f] {
        EXPECT_TRUE(f->isModal() || f->windowModality() != Qt::NonModal);
        f->Hide();
    });
    f->Show(vbModal);
    EXPECT_FALSE(f->isVisible());
    // Leaving modal Show puts the modality back to NonModal, so a later plain Show is not modal.
    EXPECT_EQ(f->windowModality(), Qt::NonModal);
}

TEST(Twips, RoundHalfToEven)
{
    const struct {
        qint64 twips;
        int pixels;
    } cases[] = {{0, 0}, {15, 1}, {22, 1}, {23, 2}, {7, 0}, {8, 1}, {3735, 249}, {4020, 268}, {37, 2}, {-22, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
    // Exact halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, not always up.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

TEST(MsgBoxService, UsesTheAppTitleAndTheDefaultButton)
{
    SetAppTitle(QStringLiteral("Corvane 1.2"));
    // With no answer queued, the fake returns the default button, here the second of Yes/No, vbNo.
    EXPECT_EQ(MsgBox(QStringLiteral("Question?"), vbYesNo | vbQuestion | vbDefaultButton2), vbNo);
    fakes::MessageBox().answers.enqueue(vbCancel);
    EXPECT_EQ(MsgBox(QStringLiteral("Again"), vbYesNoCancel, QStringLiteral("Own title")), vbCancel);
    ASSERT_EQ(fakes::MessageBox().calls.size(), 2);
    // A box without a title takes the app title; an explicit title replaces it.
    EXPECT_EQ(fakes::MessageBox().calls[0].title, "Corvane 1.2");
    EXPECT_EQ(fakes::MessageBox().calls[1].title, "Own title");
}

TEST(UserSettingsStore, KeepsTextsPerApplicationAndSection)
{
    testenv::ClearRegistry();
    // A missing value gives back the default passed in.
    EXPECT_EQ(UserSettings::GetSetting("Corvane", "TTS", "Format", "SAFT22kHz16BitMono"), "SAFT22kHz16BitMono");
    EXPECT_TRUE(UserSettings::SaveSetting("Corvane", "TTS", "Format", "other"));
    // The same section and key under another application stays separate.
    EXPECT_TRUE(UserSettings::SaveSetting("Other", "TTS", "Format", "x"));
    EXPECT_EQ(UserSettings::GetSetting("Corvane", "TTS", "Format"), "other");
    EXPECT_EQ(UserSettings::GetSetting("Other", "TTS", "Format"), "x");
    EXPECT_TRUE(UserSettings::SaveSetting("Corvane", "TTS", "Voice", ""));
    // A saved empty text counts as set, so the default "d" is not returned.
    EXPECT_EQ(UserSettings::GetSetting("Corvane", "TTS", "Voice", "d"), "");
}

TEST(ContextMenu, ItemsByKeyAndCaption)
{
    cContextMenu menu;
    const int tray = menu.AddItem("Tray", "Tray");
    // The third argument is the parent item's index, so "RC Open" sits in the Tray submenu.
    const int open = menu.AddItem("Hide", "RC Open", tray);
    EXPECT_EQ(menu.IndexOfKey("RC Open"), open);
    // Key lookup is case-sensitive and gives 0 when no key matches.
    EXPECT_EQ(menu.IndexOfKey("rc open"), 0);
    menu.SetCaption(open, "Show");
    EXPECT_EQ(menu.Caption(open), "Show");
    int clicked = 0;
    QObject::connect(&menu, &cContextMenu::Click, [&](int i) { clicked = i; });
    QMenu *qmenu = menu.MenuOf(open);
    ASSERT_NE(qmenu, nullptr);
    ASSERT_EQ(qmenu->actions().size(), 1);
    EXPECT_EQ(qmenu->actions().first()->text(), "Show");
    // Triggering the action emits Click with the item's index, not its key.
    qmenu->actions().first()->trigger();
    EXPECT_EQ(clicked, open);
}

} // namespace
