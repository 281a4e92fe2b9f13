// The real services: Qt's own dialogs (not the desktop's native ones, so they also run headless),
// the desktop's handlers for files, folders and web pages, QProcess without a shell, SDL for
// sounds, QSystemTrayIcon and systemd-logind over D-Bus.

// GIO before Qt: its headers use the word that Qt defines as a macro.
#include <gio/gio.h>

#include "platform/MsgBox.h"
#include "platform/Services.h"

#include <QApplication>
#include <QColorDialog>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "engines/sdl/SdlLibrary.h"

namespace platform {

namespace {

// Shows a modal box built from one flag word, with the icon and buttons taken from its bits, and
// returns the answer code of the button that closed it.
class RealMessageBox : public IMessageBoxService
{
    // A box sizes itself by its text alone: one with a short text ("Done.") was narrower than its
    // title, which the title bar then cut. The title's width, and room for the title bar's icon
    // and buttons, set the least width (once the box's layout is final: its set-up rebuilds it).
    static void keepTitleInSight(QMessageBox &box)
    {
        // The spacer goes into the box's own grid, so a box whose layout is not a grid keeps the
        // width its text gives it.
        auto *grid = qobject_cast<QGridLayout *>(box.layout());
        if (!grid)
            return;
        QFont bold = box.font();
        bold.setBold(true);
        const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 140;
        // The spacer has zero height and sits in a new last row spanning every column, so it
        // widens the box without moving any existing item.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }

public:
    int Show(const QString &text, int buttons, const QString &title) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(title);
        box.setText(text);
        // The icon bits are masked out first; a value that matches none of the four cases leaves
        // the box without an icon.
        switch (buttons & 0x70) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        const int defaultAnswer = MsgBoxDefaultButton(buttons);
        // QMessageBox reports the button object that was clicked, so this keeps each added button
        // paired with the answer code it stands for.
        QList<QPair<QAbstractButton *, int>> map;
        for (int answer : MsgBoxButtons(buttons)) {
            // Any answer code not named below, such as OK, becomes an Ok button.
            QMessageBox::StandardButton sb = QMessageBox::Ok;
            switch (answer) {
            case vbCancel: sb = QMessageBox::Cancel; break;
            case vbAbort: sb = QMessageBox::Abort; break;
            case vbRetry: sb = QMessageBox::Retry; break;
            case vbIgnore: sb = QMessageBox::Ignore; break;
            case vbYes: sb = QMessageBox::Yes; break;
            case vbNo: sb = QMessageBox::No; break;
            default: break;
            }
            QAbstractButton *b = box.addButton(sb);
            map.append({b, answer});
            if (answer == defaultAnswer)
                box.setDefaultButton(static_cast<QPushButton *>(b));
        }
        keepTitleInSight(box);
        box.exec();
        for (const auto &pair : map)
            if (box.clickedButton() == pair.first)
                return pair.second;
        // closed with Escape or the close box
        const QList<int> list = MsgBoxButtons(buttons);
        // With no Cancel button, the last button's answer is returned; for example, a Yes/No box
        // closed with Escape gives vbNo.
        return list.contains(vbCancel) ? vbCancel : list.last();
    }
};

// "Audio|*.wav;*.mp3|All|*.*" -> "Audio (*.wav *.mp3)", "All (*)". The dialog hides the patterns
// it is given, so that it shows each description as the program wrote it (which often names its
// pattern already), as the system's own dialog does, and filters by the pattern.
QStringList qtFilters(const QString &filter)
{
    QStringList out;
    QString list = filter;
    // NUL separators are accepted as well as "|", so "Text\0*.txt" and "Text|*.txt" split the same
    // way.
    list.replace(QChar(0), QLatin1Char('|'));
    const QStringList parts = list.split(QLatin1Char('|'));
    // Parts are taken as description/pattern pairs; a trailing description without a pattern, as
    // in "Text|*.txt|Extra", is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt's "*.*" matches only names containing a dot, so it becomes "*" to match every file.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        out << parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

class RealCommonDialog : public ICommonDialogService
{
public:
    QStringList OpenFiles(const FileDialogRequest &r) override
    {
        QFileDialog dlg(r.owner, r.title, r.initialFolder);
        prepare(dlg, r);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // Only ExistingFiles lets several files be chosen; in both modes every chosen path is
        // returned, and cancelling returns an empty list.
        dlg.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (dlg.exec() != QDialog::Accepted)
            return {};
        return dlg.selectedFiles();
    }

    QString SaveFile(const FileDialogRequest &r) override
    {
        QFileDialog dlg(r.owner, r.title, r.initialFolder);
        prepare(dlg, r);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the option is only switched off when the
        // request asks for no prompt.
        if (!r.overwritePrompt)
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        // The suffix is added to a typed name that has none.
        if (!r.defaultExt.isEmpty())
            dlg.setDefaultSuffix(r.defaultExt);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().first();
    }

    std::optional<QColor> PickColor(const QColor &initial, QList<QColor> &custom, QWidget *owner) override
    {
        // QColorDialog keeps its custom colours in slots shared by every dialog, so the caller's
        // list is loaded into them first and copied back afterwards, even on cancel, so that
        // edited custom slots survive.
        QColorDialog dlg(initial, owner);
        dlg.setOption(QColorDialog::DontUseNativeDialog);
        // Only as many entries as the dialog has slots are exchanged; entries beyond that are left
        // as they are.
        for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, custom.at(i));
        const bool ok = dlg.exec() == QDialog::Accepted;
        for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
            custom[i] = QColorDialog::customColor(i);
        if (!ok)
            return std::nullopt;
        return dlg.selectedColor();
    }

    QString BrowseForFolder(const QString &title, const QString &start, QWidget *owner) override
    {
        QFileDialog dlg(owner, title, start);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().first();
    }

private:
    // Setup shared by opening and saving: Qt's own dialog, filters with their patterns hidden, and
    // the first selection.
    static void prepare(QFileDialog &dlg, const FileDialogRequest &r)
    {
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setOption(QFileDialog::HideNameFilterDetails);
        const QStringList filters = qtFilters(r.filter);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // filterIndex counts from 1; for example, 2 selects the second filter, while 0 or an
            // index past the end selects the first.
            dlg.selectNameFilter(filters.value(r.filterIndex - 1, filters.first()));
        }
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
    }
};

class RealShell : public IShellService
{
public:
    bool Open(const QString &target) override
    {
        if (target.isEmpty())
            return false;
        // Anything containing "://" is treated as a URL and passed to the desktop's URL handler;
        // everything else is treated as a local path.
        if (target.contains(QStringLiteral("://")))
            return QDesktopServices::openUrl(QUrl(target));
        // A file or folder goes to the program the desktop registers for its type. Asked through
        // GIO, a desktop without one says so at once; xdg-open would start, fail later and go unseen.
        const QByteArray uri = QUrl::fromLocalFile(target).toEncoded();
        GError *error = nullptr;
        const bool opened = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
        // Only success or failure is reported, so the error's details are released unread.
        if (error)
            g_error_free(error);
        return opened;
    }
};

class RealLauncher : public IProgramLauncher
{
public:
    bool Start(const QString &program, const QStringList &args, const QString &folder) override
    {
        if (program.isEmpty())
            return false;
        // The program is started directly, without a shell, in the given working folder, and is
        // not waited for; an empty program name fails without any attempt.
        return QProcess::startDetached(program, args, folder);
    }
};

// Plays one WAV file at a time on an SDL audio device of its own. The whole file is queued at
// once, and a timer closes the device once the queue should have drained.
class SdlSound : public ISoundService
{
public:
    ~SdlSound() override { Stop(); }

    bool Play(const QString &file) override
    {
        // Stopping first means a new sound replaces the one that is playing.
        Stop();
        if (file.isEmpty())
            return true; // no file: only stop what is playing
        // no sound library: the notification is silent
        const sdl::SdlFunctions *sdl = sdl::Sdl();
        // The audio subsystem is started on the first play only; if it cannot start, the call
        // fails.
        if (!sdl || (!sdl->SDL_WasInit(SDL_INIT_AUDIO) && sdl::InitAudio(*sdl) != 0))
            return false;
        SDL_AudioSpec spec;
        Uint8 *buffer = nullptr;
        Uint32 length = 0;
        // Passing 1 makes the load close the file stream itself; a file that cannot be opened
        // makes the load report failure.
        if (!sdl->SDL_LoadWAV_RW(sdl->SDL_RWFromFile(QFile::encodeName(file).constData(), "rb"), 1, &spec, &buffer,
                                 &length))
            return false;
        // Without a callback the device runs in queue mode, which SDL_QueueAudio requires.
        spec.callback = nullptr;
        // Opening with the file's own format and allowing no changes leaves the conversion to SDL,
        // so the queued bytes play as loaded.
        m_device = sdl->SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
        if (m_device == 0) {
            sdl->SDL_FreeWAV(buffer);
            return false;
        }
        m_sdl = sdl;
        sdl->SDL_QueueAudio(m_device, buffer, length);
        // Queuing copies the samples, so the loaded buffer can be released at once.
        sdl->SDL_FreeWAV(buffer);
        sdl->SDL_PauseAudioDevice(m_device, 0);
        // close the device once the queue has drained
        const int bytesPerSecond = spec.freq * spec.channels * (SDL_AUDIO_BITSIZE(spec.format) / 8);
        // For example, 44100 Hz stereo 16-bit audio is 176400 bytes per second, so 1764000 bytes
        // gives 10000 ms plus 250, that is 10250 ms. A format with no bytes per second falls back
        // to one second.
        const int ms = bytesPerSecond > 0 ? int(qint64(length) * 1000 / bytesPerSecond) + 250 : 1000;
        const SDL_AudioDeviceID device = m_device;
        QTimer::singleShot(ms, [this, device] {
            // If a later Play has opened another device, this older timer leaves it playing.
            if (m_device == device)
                Stop();
        });
        return true;
    }

    void Stop() override
    {
        // Closing the device drops whatever is still queued; m_sdl is set whenever m_device is not
        // zero.
        if (m_device != 0) {
            m_sdl->SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
    }

private:
    const sdl::SdlFunctions *m_sdl = nullptr; // the library the open device belongs to
    SDL_AudioDeviceID m_device = 0;
};

class RealTrayIcon : public TrayIcon
{
public:
    // Turns QSystemTrayIcon's activation reasons and balloon clicks into TrayIcon's own signals.
    explicit RealTrayIcon(QObject *parent) : TrayIcon(parent), m_icon(this)
    {
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            switch (why) {
            case QSystemTrayIcon::Trigger: emit Clicked(); break;
            case QSystemTrayIcon::DoubleClick: emit DoubleClicked(); break;
            case QSystemTrayIcon::Context: emit RightClicked(); break;
            // Middle clicks and any other reasons emit nothing.
            default: break;
            }
        });
        connect(&m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::BalloonClicked);
    }
    void SetIcon(const QIcon &icon) override { m_icon.setIcon(icon); }
    void SetToolTip(const QString &text) override { m_icon.setToolTip(text); }
    void Show() override { m_icon.show(); }
    // The icon is hidden, not destroyed, so Show can bring it back with its icon and tooltip.
    void Remove() override { m_icon.hide(); }
    bool IsShown() const override { return m_icon.isVisible(); }
    void ShowBalloon(const QString &title, const QString &text, int icon, int timeoutSeconds) override
    {
        QSystemTrayIcon::MessageIcon mi = QSystemTrayIcon::NoIcon;
        // Codes 1 to 3 select an icon; any other code shows the balloon without one.
        if (icon == 1)
            mi = QSystemTrayIcon::Information;
        else if (icon == 2)
            mi = QSystemTrayIcon::Warning;
        else if (icon == 3)
            mi = QSystemTrayIcon::Critical;
        m_icon.showMessage(title, text, mi, timeoutSeconds * 1000);
    }

private:
    QSystemTrayIcon m_icon;
};

class RealTray : public ITrayService
{
public:
    // The icon is created with the given parent, which deletes it when it goes.
    TrayIcon *CreateTrayIcon(QObject *parent) override { return new RealTrayIcon(parent); }
    bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
};

class LogindPower : public IPowerService
{
public:
    bool PowerOff() override { return manager(QStringLiteral("PowerOff")); }
    bool Reboot() override { return manager(QStringLiteral("Reboot")); }
    bool LogOff() override
    {
        // The session path "auto" names the session of the calling process.
        QDBusInterface session(QStringLiteral("org.freedesktop.login1"),
                               QStringLiteral("/org/freedesktop/login1/session/auto"),
                               QStringLiteral("org.freedesktop.login1.Session"), QDBusConnection::systemBus());
        if (!session.isValid())
            return false;
        const QDBusMessage reply = session.call(QStringLiteral("Terminate"));
        // Only a normal reply counts as success; an error reply, such as a refused request, gives
        // false.
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    static bool manager(const QString &method)
    {
        QDBusInterface login(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
        if (!login.isValid())
            return false;
        // The true argument is logind's interactive flag, which lets the system ask the user to
        // authorise the request.
        const QDBusMessage reply = login.call(method, true);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

// Keeps one instance per interface in a static local of each template instance and creates the
// real one on first use. Installing an object destroys the previous instance; installing a null
// pointer brings back a fresh real one on the same call.
template <class I, class Real> I &service(std::unique_ptr<I> *replace = nullptr)
{
    static std::unique_ptr<I> current;
    if (replace)
        current = std::move(*replace);
    if (!current)
        current = std::make_unique<Real>();
    return *current;
}

} // namespace

namespace Services {
// Each accessor returns the installed service, or the real one created on its first call.
IMessageBoxService &MessageBox()
{
    return service<IMessageBoxService, RealMessageBox>();
}
ICommonDialogService &CommonDialog()
{
    return service<ICommonDialogService, RealCommonDialog>();
}
IShellService &Shell()
{
    return service<IShellService, RealShell>();
}
IProgramLauncher &Launcher()
{
    return service<IProgramLauncher, RealLauncher>();
}
ISoundService &Sound()
{
    return service<ISoundService, SdlSound>();
}
ITrayService &Tray()
{
    return service<ITrayService, RealTray>();
}
IPowerService &Power()
{
    return service<IPowerService, LogindPower>();
}

// Ownership moves into the service slot; services fetched earlier by reference refer to the
// instance this destroys.
void Install(std::unique_ptr<IMessageBoxService> s)
{
    service<IMessageBoxService, RealMessageBox>(&s);
}
void Install(std::unique_ptr<ICommonDialogService> s)
{
    service<ICommonDialogService, RealCommonDialog>(&s);
}
void Install(std::unique_ptr<IShellService> s)
{
    service<IShellService, RealShell>(&s);
}
void Install(std::unique_ptr<IProgramLauncher> s)
{
    service<IProgramLauncher, RealLauncher>(&s);
}
void Install(std::unique_ptr<ISoundService> s)
{
    service<ISoundService, SdlSound>(&s);
}
void Install(std::unique_ptr<ITrayService> s)
{
    service<ITrayService, RealTray>(&s);
}
void Install(std::unique_ptr<IPowerService> s)
{
    service<IPowerService, LogindPower>(&s);
}
} // namespace Services

} // namespace platform
