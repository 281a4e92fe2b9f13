/*
 * Lays out bands in one row, left to right, with a closing stretch that keeps them packed to the
 * left; each band is a control with an optional caption label and a key.
 */
#include "platform/cReBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace platform {

cReBar::cReBar(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addStretch(1);
}

void cReBar::BuildRebar(QWidget *holder)
{
    if (!holder)
        return;
    setParent(holder);
    // The holder's own layout is reused when it has one; otherwise a horizontal layout is made for
    // it.
    auto *fill = holder->layout() ? holder->layout() : new QHBoxLayout(holder);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(this);
    show();
}

int cReBar::AddBand(QWidget *child, const QString &caption, const QString &key)
{
    if (!child)
        return 0;
    auto *row = static_cast<QHBoxLayout *>(layout());
    // bands go before the closing stretch
    int at = row->count() - 1;
    if (!caption.isEmpty())
        row->insertWidget(at++, new QLabel(caption, this));
    child->setParent(this);
    row->insertWidget(at, child);
    child->show();
    m_bands.append(Band{key, child});
    // The band's number counts from 1.
    return int(m_bands.size());
}

QString cReBar::BandKey(int index) const
{
    return index >= 1 && index <= m_bands.size() ? m_bands.at(index - 1).key : QString();
}

QWidget *cReBar::BandChild(const QString &key) const
{
    for (const Band &b : m_bands)
        if (b.key == key)
            return b.child;
    return nullptr;
}

} // namespace platform
