/*
 * Records every call the program makes to the platform services and answers with values a test has
 * queued, falling back to a neutral answer when the queue is empty. InstallAll makes a fresh
 * instance of each fake and hands ownership to platform::Services, but first keeps a raw pointer
 * in a slot in this file. The accessors below reach the fakes through those slots, so they are
 * valid only after InstallAll has run.
 */
#include "support/Fakes.h"

#include "platform/MsgBox.h"

namespace fakes {

namespace {
// Namespace-scope pointers start as null, so each stays null until InstallAll fills it; they never
// own the fake they point to.
FakeMessageBox *g_msg;
FakeCommonDialog *g_dlg;
FakeShell *g_shell;
FakeLauncher *g_launch;
FakeSound *g_sound;
FakeTray *g_tray;
FakePower *g_power;
} // namespace

int FakeMessageBox::Show(const QString &text, int buttons, const QString &title)
{
    calls.append({text, buttons, title});
    // The hook runs before an answer is taken, so it can still queue the answer this same call
    // returns.
    if (onShow)
        onShow(text);
    if (!answers.isEmpty())
        return answers.dequeue();
    // With nothing queued, the answer is whatever platform::MsgBoxDefaultButton picks for these
    // buttons.
    return platform::MsgBoxDefaultButton(buttons);
}

QStringList FakeCommonDialog::OpenFiles(const platform::FileDialogRequest &r)
{
    openRequests.append(r);
    // An empty queue reads as a cancelled dialog, which is an empty list; SaveFile and
    // BrowseForFolder return an empty string for the same reason.
    return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
}

QString FakeCommonDialog::SaveFile(const platform::FileDialogRequest &r)
{
    saveRequests.append(r);
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

std::optional<QColor> FakeCommonDialog::PickColor(const QColor &, QList<QColor> &custom, QWidget *)
{
    // The custom colours are only copied for the test to inspect; the caller's list is left
    // unchanged.
    lastCustomColors = custom;
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.dequeue();
}

QString FakeCommonDialog::BrowseForFolder(const QString &title, const QString &start, QWidget *)
{
    folderRequests.append({title, start});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

bool FakeShell::Open(const QString &target)
{
    opened << target;
    return result;
}

bool FakeLauncher::Start(const QString &program, const QStringList &arguments, const QString &folder)
{
    calls.append({program, arguments, folder});
    return result;
}

bool FakeSound::Play(const QString &wavFile)
{
    played << wavFile;
    return true;
}

void FakeTrayIcon::Remove()
{
    shown = false;
    ++removals;
    // The tray's own count survives the icon being deleted by its parent. The null check covers an
    // icon made while no tray fake is installed.
    if (g_tray)
        ++g_tray->removals;
}

void FakeTrayIcon::ShowBalloon(const QString &title, const QString &text, int icon, int timeout)
{
    balloons.append({title, text, icon, timeout});
}

platform::TrayIcon *FakeTray::CreateTrayIcon(QObject *parent)
{
    auto *icon = new FakeTrayIcon(parent);
    icons << icon;
    return icon;
}

FakeTrayIcon *FakeTray::last() const
{
    // Goes from newest to oldest and skips entries whose QPointer became null when their icon was
    // deleted, so it returns the newest living icon, or null.
    for (auto it = icons.crbegin(); it != icons.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

FakeMessageBox &MessageBox()
{
    // Dereferences the slot unchecked; before InstallAll this is a null pointer.
    return *g_msg;
}
FakeCommonDialog &CommonDialog()
{
    return *g_dlg;
}
FakeShell &Shell()
{
    return *g_shell;
}
FakeLauncher &Launcher()
{
    return *g_launch;
}
FakeSound &Sound()
{
    return *g_sound;
}
FakeTray &Tray()
{
    return *g_tray;
}
FakePower &Power()
{
    return *g_power;
}

template <class T> T *install(T *&slot)
{
    // The pointer is stored before ownership moves, because the unique_ptr is empty after
    // std::move.
    auto owned = std::make_unique<T>();
    slot = owned.get();
    platform::Services::Install(std::move(owned));
    return slot;
}

void InstallAll()
{
    install(g_msg);
    install(g_dlg);
    install(g_shell);
    install(g_launch);
    install(g_sound);
    install(g_tray);
    install(g_power);
}

} // namespace fakes
