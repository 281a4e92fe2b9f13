/*
 * Holds icons by index, growing with empty icons so any index from 0 can be set first.
 */
#include "platform/cImageList.h"

namespace platform {

void cImageList::SetIcon(int index, const QIcon &icon)
{
    if (index < 0)
        return;
    while (m_icons.size() <= index)
        m_icons.append(QIcon());
    m_icons[index] = icon;
}

QIcon cImageList::Icon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

} // namespace platform
