#include "engines/cdio/CdioRipperEngine.h"

#include "platform/Twips.h"

#include <QMetaObject>

CdioRipperEngine::CdioRipperEngine(QObject *parent)
    : CdRipperEngine(parent)
    , m_drives(DriveTable::Load().Readers())
{
}

qint32 CdioRipperEngine::DriveCount() const
{
    return qint32(m_drives.size());
}

QString CdioRipperEngine::DriveName(qint32 index) const
{
    if (index < 0 || index >= m_drives.size())
        return QString();
    return m_drives.at(index).Name();
}

bool CdioRipperEngine::SelectDrive(qint32 index)
{
    m_disc = cdio::DiscInfo();
    if (index < 0 || index >= m_drives.size())
        return false;
    m_disc = cdio::ReadDisc(m_drives.at(index));
    switch (m_disc.state) {
    case cdio::DiscInfo::State::Disc:
    case cdio::DiscInfo::State::NoDisc:
        m_reported.remove(index);
        return true;
    case cdio::DiscInfo::State::Broken:
        // The drive is usable; its disc is not. It reads as an empty drive.
        ReportOnce(index, ErrorBadDisc, m_disc.error);
        m_disc.tracks.clear();
        return true;
    case cdio::DiscInfo::State::NoDrive:
        ReportOnce(index, ErrorDriveUnusable, m_disc.error);
        return false;
    }
    return false;
}

// The drive poll asks every few seconds; a fault is told once, until the drive changes.
void CdioRipperEngine::ReportOnce(qint32 index, qint32 code, const QString &text)
{
    if (m_reported.value(index) == text)
        return;
    m_reported.insert(index, text);
    QMetaObject::invokeMethod(this, [this, code, text] { emit Error(code, text); }, Qt::QueuedConnection);
}

bool CdioRipperEngine::IsAudioCD() const
{
    for (const cdio::TrackInfo &t : std::as_const(m_disc.tracks))
        if (t.audio)
            return true;
    return false;
}

qint32 CdioRipperEngine::TrackCount() const
{
    return qint32(m_disc.tracks.size());
}

const cdio::TrackInfo *CdioRipperEngine::TrackAt(qint32 track) const
{
    if (track < 1 || track > m_disc.tracks.size())
        return nullptr;
    return &m_disc.tracks.at(track - 1);
}

qint32 CdioRipperEngine::TrackSeconds(qint32 track) const
{
    const cdio::TrackInfo *t = TrackAt(track);
    return t ? qint32(platform::RoundHalfEven(double(t->sectors) / cdio::SectorsPerSecond)) : 0;
}

qint32 CdioRipperEngine::IsAudioTrack(qint32 track) const
{
    const cdio::TrackInfo *t = TrackAt(track);
    return t ? (t->audio ? 1 : 0) : -1;
}

void CdioRipperEngine::Release()
{
    m_disc = cdio::DiscInfo();
}
