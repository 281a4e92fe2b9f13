#pragma once
#include <QFrame>
#include <QString>

namespace platform {

class cToolbar;

// A plain frame that holds one toolbar across its whole width, optionally over a background
// picture.
class cToolbarHost : public QFrame
{
    Q_OBJECT
public:
    explicit cToolbarHost(QWidget *parent = nullptr);
    void AddToolbar(cToolbar *toolbar);
    cToolbar *Toolbar() const { return m_toolbar; }
    QString PictureFile() const { return m_pictureFile; }
    // A picture that cannot be loaded leaves the plain background.
    void SetPictureFile(const QString &path);

private:
    cToolbar *m_toolbar = nullptr;
    QString m_pictureFile;
};

} // namespace platform
