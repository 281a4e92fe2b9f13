#pragma once
#include <QIcon>
#include <QList>

namespace platform {

// Icons addressed by index; an index with no icon gives an empty icon.
class cImageList
{
public:
    void SetIcon(int index, const QIcon &icon);
    QIcon Icon(int index) const;
    int Count() const { return int(m_icons.size()); }

private:
    QList<QIcon> m_icons;
};

} // namespace platform
