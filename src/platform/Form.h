#pragma once
#include <QDialog>
#include <QString>

namespace platform {

// Show styles, as callers pass them.
constexpr int vbModeless = 0;
constexpr int vbModal = 1;

// Window states.
constexpr int vbNormal = 0;
constexpr int vbMinimized = 1;
constexpr int vbMaximized = 2;

// Mouse pointers.
constexpr int vbDefault = 0;
constexpr int vbHourglass = 11;

// A window of the program with the load, show, hide and unload life cycle. Windows are reached
// through Forms (one instance each). Form_Load runs once when the window is first used;
// Form_Unload may cancel an unload (the close box too), and a window can turn its unload into a
// hide by cancelling and hiding itself. Geometry is given in twips.
class Form : public QDialog
{
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    virtual void Form_Load() {}
    virtual void Form_Unload(bool &cancel) {}
    virtual void Form_Activate() {}

    // vbModal runs a local event loop until the window is hidden or unloaded.
    void Show(int style = vbModeless);
    void Hide();
    // Asks the window to unload; false when Form_Unload cancelled it.
    bool Unload();
    bool IsUnloaded() const { return m_unloaded; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &text) { setWindowTitle(text); }

    int WindowState() const;
    void SetWindowState(int state);

    int MousePointer() const { return m_mousePointer; }
    void SetMousePointer(int pointer);

    // Geometry in twips.
    qint64 Left() const;
    qint64 Top() const;
    qint64 Width() const;
    qint64 Height() const;
    void Move(qint64 left, qint64 top, qint64 width = -1, qint64 height = -1);
    // The outer size, frame included, as Width and Height give it back. The window system frames
    // a window only once it is shown, so a window not yet framed takes the size again then.
    void SetOuterSize(qint64 width, qint64 height);
    qint64 ScaleWidth() const;
    qint64 ScaleHeight() const;

    // Centres the window on the screen.
    void CenterOnScreen();

signals:
    void Unloaded();

protected:
    // The frame of a dialog: title bar, system menu and close box.
    static constexpr Qt::WindowFlags DialogFlags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Sets a window up as the program's dialogs are: its frame, the Tahoma 8.25 font and a fixed
    // client size in twips.
    void SetUpDialog(qint64 width, qint64 height, Qt::WindowFlags flags = DialogFlags);
    // The same for a window the user may resize: the size is its first size.
    void SetUpSizeableWindow(qint64 width, qint64 height, Qt::WindowFlags flags);

    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void fitOuterSize();
    QSize m_outerSize;   // pixels, while a size waits for the frame
    QSize m_outerClient; // the inner size it gave meanwhile
    int m_frameTries = 0;
    bool m_unloaded = false;
    bool m_inUnload = false;
    int m_mousePointer = vbDefault;
};

// Places a child control in twips inside its window.
void MoveTwips(QWidget *widget, qint64 left, qint64 top, qint64 width = -1, qint64 height = -1);

} // namespace platform
