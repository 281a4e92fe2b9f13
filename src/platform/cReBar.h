#pragma once
#include <QList>
#include <QString>
#include <QWidget>

namespace platform {

// A strip of bands inside a holder window, each band holding one control (a toolbar), left to
// right; a band is known by its key.
class cReBar : public QWidget
{
    Q_OBJECT
public:
    explicit cReBar(QWidget *parent = nullptr);
    // Fills the holder with the strip.
    void BuildRebar(QWidget *holder);
    int AddBand(QWidget *child, const QString &caption, const QString &key);
    int BandCount() const { return int(m_bands.size()); }
    QString BandKey(int index) const; // from 1
    QWidget *BandChild(const QString &key) const;

private:
    struct Band {
        QString key;
        QWidget *child;
    };
    QList<Band> m_bands;
};

} // namespace platform
