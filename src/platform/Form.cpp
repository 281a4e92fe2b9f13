/*
 * Carries out Form's life cycle, its twips geometry and the Forms registry. Forms::get creates a
 * window, records it under its type and runs Form_Load. Unload consults Form_Unload, then drops
 * the window from the registry, hides it, emits Unloaded and deletes it later; the destructor also
 * drops it. The close box goes through Unload, and Escape does nothing. An outer size set before
 * the window system frames the window is applied from showEvent once the frame is known, polling
 * with a timer.
 */
#include "platform/Form.h"

#include "platform/Forms.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTimer>

namespace platform {

Form::Form(QWidget *parent) : QDialog(parent)
{
    // A title bar, system menu and close box, with no minimize or maximize button hints.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

Form::~Form()
{
    // Dropping the window here as well keeps the registry from holding a dangling pointer when a
    // window is deleted without Unload.
    Forms::forget(this);
}

namespace {
void setFrameAndFont(QWidget *window, Qt::WindowFlags flags)
{
    window->setWindowFlags(flags);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    window->setFont(tahoma);
}
} // namespace

void Form::SetUpDialog(qint64 width, qint64 height, Qt::WindowFlags flags)
{
    setFrameAndFont(this, flags);
    setFixedSize(TwipsToPixels(width), TwipsToPixels(height));
}

void Form::SetUpSizeableWindow(qint64 width, qint64 height, Qt::WindowFlags flags)
{
    setFrameAndFont(this, flags);
    resize(TwipsToPixels(width), TwipsToPixels(height));
}

void Form::Show(int style)
{
    if (style == vbModal) {
        // exec runs a local loop until the dialog is hidden; modality is then cleared so a later
        // modeless Show is not modal.
        setWindowModality(Qt::ApplicationModal);
        exec();
        setWindowModality(Qt::NonModal);
    } else {
        show();
        raise();
    }
}

void Form::Hide()
{
    hide();
}

bool Form::Unload()
{
    // After a successful unload, a second call answers true and does nothing. A call made from
    // inside Form_Unload answers false, so the handler never runs twice at once.
    if (m_unloaded)
        return true;
    if (m_inUnload)
        return false;
    m_inUnload = true;
    bool cancel = false;
    Form_Unload(cancel);
    m_inUnload = false;
    if (cancel)
        return false;
    m_unloaded = true;
    Forms::forget(this);
    hide();
    emit Unloaded();
    // Deletion is deferred because Unload is often reached from the window's own event handler or
    // slot.
    deleteLater();
    return true;
}

void Form::closeEvent(QCloseEvent *event)
{
    // Once the window is unloaded, a close is accepted without consulting Form_Unload again.
    if (m_unloaded || Unload())
        event->accept();
    else
        event->ignore();
}

void Form::reject()
{
    // Escape does not close a window here; its own buttons do.
}

void Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_outerSize.isValid()) {
        // Each show gets its own second of waiting for the frame.
        m_frameTries = 0;
        fitOuterSize();
    }
    Form_Activate();
}

void Form::SetOuterSize(qint64 width, qint64 height)
{
    m_outerSize = QSize(TwipsToPixels(width), TwipsToPixels(height));
    // Before framing, frameGeometry equals the geometry, so the frame is 0x0 and the client takes
    // the whole outer size for now.
    const QSize frame = frameGeometry().size() - size();
    resize(m_outerSize - frame);
    // Kept so that fitOuterSize can tell whether the window was resized since.
    m_outerClient = size();
    // a window not framed yet takes the size again once it is (if a frame comes at all)
    if (isVisible() && (frame.width() > 0 || frame.height() > 0))
        m_outerSize = QSize();
}

void Form::fitOuterSize()
{
    // a size set since then wins
    if (size() != m_outerClient)
        m_outerSize = QSize();
    if (!m_outerSize.isValid() || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() > 0 || frame.height() > 0) {
        // Example: an outer 400x300 with an 8x31 frame gives a 392x269 client, re-centred on the
        // old centre.
        const QPoint centre = geometry().center();
        resize(m_outerSize - frame);
        move(centre - QPoint(width() / 2, height() / 2));
        m_outerSize = QSize();
        return;
    }
    // the frame comes a moment after the window is shown; after a second there is none to wait for
    if (++m_frameTries <= 20)
        QTimer::singleShot(50, this, [this] { fitOuterSize(); });
    else
        m_outerSize = QSize();
}

int Form::WindowState() const
{
    const Qt::WindowStates s = windowState();
    // Minimized wins when both minimized and maximized are set.
    if (s & Qt::WindowMinimized)
        return vbMinimized;
    if (s & Qt::WindowMaximized)
        return vbMaximized;
    return vbNormal;
}

void Form::SetWindowState(int state)
{
    // Other state flags are kept; vbNormal clears both minimized and maximized.
    Qt::WindowStates s = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == vbMinimized)
        s |= Qt::WindowMinimized;
    else if (state == vbMaximized)
        s |= Qt::WindowMaximized;
    setWindowState(s);
}

void Form::SetMousePointer(int pointer)
{
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    // Only vbHourglass has a cursor of its own; every other value restores the inherited one.
    if (pointer == vbHourglass)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

qint64 Form::Left() const
{
    return PixelsToTwips(x());
}
qint64 Form::Top() const
{
    return PixelsToTwips(y());
}
// Width and Height include the frame, while ScaleWidth and ScaleHeight give the client area, so
// Width minus ScaleWidth is the frame width in twips.
qint64 Form::Width() const
{
    return PixelsToTwips(frameGeometry().width());
}
qint64 Form::Height() const
{
    return PixelsToTwips(frameGeometry().height());
}
qint64 Form::ScaleWidth() const
{
    return PixelsToTwips(width());
}
qint64 Form::ScaleHeight() const
{
    return PixelsToTwips(height());
}

void Form::Move(qint64 left, qint64 top, qint64 w, qint64 h)
{
    move(TwipsToPixels(left), TwipsToPixels(top));
    // A negative width or height, the default, moves the window without resizing it.
    if (w >= 0 && h >= 0)
        resize(TwipsToPixels(w), TwipsToPixels(h));
}

void Form::CenterOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Centres on the primary screen's available area, using the client size, not the frame.
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void MoveTwips(QWidget *widget, qint64 left, qint64 top, qint64 width, qint64 height)
{
    if (!widget)
        return;
    widget->move(TwipsToPixels(left), TwipsToPixels(top));
    if (width >= 0 && height >= 0)
        widget->resize(TwipsToPixels(width), TwipsToPixels(height));
}

// ---- Forms ---------------------------------------------------------------------------------

namespace {
struct Entry {
    std::type_index type;
    Form *form;
};
// A function-local static, so it exists before the first window registers; find answers the first
// entry of a type.
QList<Entry> &entries()
{
    static QList<Entry> list;
    return list;
}
} // namespace

Form *Forms::find(std::type_index type)
{
    for (const Entry &e : entries())
        if (e.type == type)
            return e.form;
    return nullptr;
}

void Forms::add(std::type_index type, Form *form)
{
    entries().append(Entry{type, form});
}

void Forms::forget(Form *form)
{
    // Removes every entry for the form, so forgetting it twice is harmless.
    entries().removeIf([form](const Entry &e) { return e.form == form; });
}

QList<Form *> Forms::all()
{
    QList<Form *> out;
    for (const Entry &e : entries())
        out << e.form;
    return out;
}

} // namespace platform
