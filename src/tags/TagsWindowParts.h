#pragma once
// Pieces the item properties dialog and the tag editor build their pages from.
#include "platform/Form.h"

#include <QFrame>
#include <QLabel>

namespace TagsWindowParts {

// A page behind a tab: framed, hidden until its tab shows it.
inline QFrame *Page(QWidget *parent)
{
    auto *p = new QFrame(parent);
    p->setFrameShape(QFrame::StyledPanel);
    p->setVisible(false);
    return p;
}

// A plain-text label sized to its text, placed in twips.
inline QLabel *Caption(const QString &text, QWidget *parent, qint64 left, qint64 top)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    platform::MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

} // namespace TagsWindowParts
