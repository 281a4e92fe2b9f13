/*
 * Builds and runs the start-up splash: a frameless white window with a title box, version line,
 * status line and border box. Form_Load fills the texts, applies any skin colour, makes the window
 * transparent, keeps it on top and centres it. FadeIn then raises the opacity step by step while
 * handling events, and SetStatus updates the status line during loading. A double-click on the
 * background unloads the splash, which also ends a running fade.
 */
#include "app/g_frmSplash.h"

#include "app/mdlModes.h"
#include "app/mdlOnTop.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "platform/ColorValue.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

using namespace mdlModes;

using platform::MoveTwips;

namespace {
QFont makeFont(const QString &family, double points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
} // namespace

g_frmSplash::g_frmSplash()
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(makeFont(QStringLiteral("Tahoma"), 8.25));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(platform::TwipsToPixels(4020), platform::TwipsToPixels(1245));

    picTitle = new QFrame(this);
    picTitle->setAutoFillBackground(true);
    QPalette tp = picTitle->palette();
    tp.setColor(QPalette::Window, QPalette().color(QPalette::Base));
    picTitle->setPalette(tp);
    MoveTwips(picTitle, 120, 120, 3735, 255);

    const QColor darkGrey(0x40, 0x40, 0x40);
    // Every label gets the same dark grey text on a see-through background, so the colour of the
    // title box or window shows behind it.
    auto label = [&](QWidget *parent, const QFont &f) {
        auto *l = new QLabel(parent);
        l->setFont(f);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, darkGrey);
        l->setPalette(lp);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    lblAppTitle = label(picTitle, makeFont(QStringLiteral("Tahoma"), 9.75, true));
    lblAppTitle->move(0, 0);
    lblVersion = label(this, makeFont(QStringLiteral("Verdana"), 8.25, true));
    MoveTwips(lblVersion, 120, 480);
    lblStat = label(this, makeFont(QStringLiteral("Tahoma"), 8.25));
    MoveTwips(lblStat, 120, 840);
    lblStat->setText(QStringLiteral("Loading..."));
    lblStat->adjustSize();

    // A box outline over the whole window draws its border and lets mouse events pass through.
    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette sp = Shape1->palette();
    sp.setColor(QPalette::WindowText, QPalette().color(QPalette::Inactive, QPalette::Mid));
    Shape1->setPalette(sp);
    MoveTwips(Shape1, 0, 0, 4020, 1245);
}

void g_frmSplash::Form_Load()
{
    // An icon that fails to load does not stop the splash from showing.
    try {
        mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("AAA"), true);
    } catch (...) {
    }
    lblAppTitle->setText(g_sProductName + QLatin1Char(' ') + g_sVersion);
    lblAppTitle->adjustSize();
    lblVersion->setText(QStringLiteral("Version ") + g_sVersionFull);
    lblVersion->adjustSize();
    // nothing shows before the fade sets its first alpha
    setWindowOpacity(0.0);
    // Only a skin that supplies a colour replaces the white window and the base colour of the
    // title box.
    if (const std::optional<qint64> back = mdlWindowSkin::BackColor()) {
        for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(picTitle)}) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, platform::ColorFromValue(*back));
            w->setPalette(p);
        }
    }
    bool onTop = true;
    mdlOnTop::SetFormOnTop(this, onTop);
    CenterOnScreen();
}

void g_frmSplash::setAlpha(int alpha)
{
    // Each value is kept for AlphaHistory. An uninterrupted fade records 0, 10, ..., 250 and then
    // 255, which is 27 values.
    m_alphaHistory.append(alpha);
    setWindowOpacity(alpha / 255.0);
}

void g_frmSplash::FadeIn()
{
    // a double-click may close the splash while the fade hands out messages
    const QPointer<g_frmSplash> self(this);
    // Twenty-six steps of ten, each lasting at least 6 ms, so the fade takes at least 156 ms
    // before the final jump to fully opaque.
    for (int alpha = 0; alpha <= 250; alpha += 10) {
        setAlpha(alpha);
        // wait by handling messages, not by sleeping: at least once, for more than 5 ms. The
        // event loop sleeps until a millisecond before the step is due and then hands out
        // messages until it is, as a timer alone wakes late (the whole start-up waits for this).
        QElapsedTimer start;
        start.start();
        do {
            // For example, on entering a step elapsed is 0, so the loop sleeps 5 ms and then
            // processes events until 6 ms have passed.
            const qint64 left = 6 - start.elapsed();
            if (left > 1) {
                QEventLoop loop;
                QTimer::singleShot(int(left - 1), Qt::PreciseTimer, &loop, &QEventLoop::quit);
                loop.exec();
            } else {
                QCoreApplication::processEvents();
            }
            // If the window was destroyed or unloaded while events ran, the fade stops here,
            // before 255 is set.
            if (!self || IsUnloaded())
                return;
        } while (start.elapsed() <= 5);
    }
    setAlpha(255);
}

void g_frmSplash::SetStatus(const QString &text)
{
    lblStat->setText(text);
    lblStat->adjustSize();
    // repaint draws the new text at once, since loading may not return to the event loop before
    // the next status.
    lblStat->repaint();
}

void g_frmSplash::mouseDoubleClickEvent(QMouseEvent *event)
{
    // only the background closes the splash, not its labels or title box
    if (!childAt(event->position().toPoint()) || childAt(event->position().toPoint()) == Shape1)
        Unload();
}
