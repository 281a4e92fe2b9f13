#pragma once
#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// ---- message boxes -------------------------------------------------------------------------
class IMessageBoxService
{
public:
    virtual ~IMessageBoxService() = default;
    // buttons: the button set, icon and default-button bits (vbYesNo | vbQuestion ...); returns the
    // button chosen (vbOK, vbYes ...)
    virtual int Show(const QString &text, int buttons, const QString &title) = 0;
};

// ---- common dialogs ------------------------------------------------------------------------
struct FileDialogRequest {
    QString title;
    QString filter;      // "Audio files|*.wav;*.mp3|All files|*.*" as the program writes it
    int filterIndex = 1; // counted from 1
    QString initialFolder;
    QString fileName; // suggested name (save) or start selection
    QString defaultExt;
    bool multiSelect = false;
    bool overwritePrompt = true;
    QWidget *owner = nullptr;
};

class ICommonDialogService
{
public:
    virtual ~ICommonDialogService() = default;
    // the chosen files, empty when cancelled
    virtual QStringList OpenFiles(const FileDialogRequest &request) = 0;
    // the chosen file, empty when cancelled
    virtual QString SaveFile(const FileDialogRequest &request) = 0;
    // the chosen colour, nullopt when cancelled; customColors (16) are read and written back
    virtual std::optional<QColor> PickColor(const QColor &initial, QList<QColor> &customColors, QWidget *owner) = 0;
    // the chosen folder, empty when cancelled
    virtual QString BrowseForFolder(const QString &title, const QString &startFolder, QWidget *owner) = 0;
};

// ---- shell: open a document, folder or web address with the desktop's handler ----------------
class IShellService
{
public:
    virtual ~IShellService() = default;
    virtual bool Open(const QString &target) = 0;
};

// ---- starting another program (never through a shell) ---------------------------------------
class IProgramLauncher
{
public:
    virtual ~IProgramLauncher() = default;
    virtual bool Start(const QString &program, const QStringList &arguments, const QString &workingFolder) = 0;
};

// ---- sound notification: plays a WAV file without waiting ------------------------------------
class ISoundService
{
public:
    virtual ~ISoundService() = default;
    virtual bool Play(const QString &wavFile) = 0;
    virtual void Stop() = 0;
};

// ---- tray icon -----------------------------------------------------------------------------
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void SetIcon(const QIcon &icon) = 0;
    virtual void SetToolTip(const QString &text) = 0;
    virtual void Show() = 0;
    virtual void Remove() = 0;
    virtual bool IsShown() const = 0;
    // icon: 0 none, 1 information, 2 warning, 3 error; timeout in seconds
    virtual void ShowBalloon(const QString &title, const QString &text, int icon, int timeoutSeconds) = 0;
signals:
    void Clicked();
    void DoubleClicked();
    void RightClicked();
    void BalloonClicked();
};

class ITrayService
{
public:
    virtual ~ITrayService() = default;
    virtual TrayIcon *CreateTrayIcon(QObject *parent) = 0;
    // whether the desktop shows tray icons at all (a bare window manager may have no tray)
    virtual bool IsAvailable() const = 0;
};

// ---- power: end the session or turn the machine off -----------------------------------------
class IPowerService
{
public:
    virtual ~IPowerService() = default;
    virtual bool PowerOff() = 0;
    virtual bool Reboot() = 0;
    virtual bool LogOff() = 0;
};

// The services in use. Each starts as the real one; tests install recording fakes.
namespace Services {
IMessageBoxService &MessageBox();
ICommonDialogService &CommonDialog();
IShellService &Shell();
IProgramLauncher &Launcher();
ISoundService &Sound();
ITrayService &Tray();
IPowerService &Power();

void Install(std::unique_ptr<IMessageBoxService> service);
void Install(std::unique_ptr<ICommonDialogService> service);
void Install(std::unique_ptr<IShellService> service);
void Install(std::unique_ptr<IProgramLauncher> service);
void Install(std::unique_ptr<ISoundService> service);
void Install(std::unique_ptr<ITrayService> service);
void Install(std::unique_ptr<IPowerService> service);
} // namespace Services

} // namespace platform
