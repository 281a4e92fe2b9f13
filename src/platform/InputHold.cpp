#include "platform/InputHold.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace platform {

namespace {
thread_local int t_repaintOnly = 0;
} // namespace

RepaintOnly::RepaintOnly()
{
    ++t_repaintOnly;
}

RepaintOnly::~RepaintOnly()
{
    --t_repaintOnly;
}

InputHold::InputHold(QWidget *window) : m_window(window)
{
    if (m_window)
        QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_closeAsked && m_window)
        QMetaObject::invokeMethod(m_window.data(), "close", Qt::QueuedConnection);
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (watched != m_window)
            return false;
        m_closeAsked = true;
        event->ignore();
        return true;
    case QEvent::ShortcutOverride:
        // taken here, so that no shortcut of the window fires either
        event->accept();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: event->ignore(); return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return true;
    default: return false;
    }
}

void TurnEventLoopIfDue(QEventLoop::ProcessEventsFlags flags)
{
    // 20 ms between turns keeps repaints and clicks well within what a user notices
    static QElapsedTimer since;
    if (since.isValid() && since.elapsed() < 20)
        return;
    // The work that calls this holds the grid or list it fills on this thread; no event could
    // stand in for these turns.
    if (t_repaintOnly > 0) {
        // what a window asked to redraw and lay out again, and nothing else
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    } else {
        QCoreApplication::processEvents(flags);
    }
    since.start();
}

} // namespace platform
