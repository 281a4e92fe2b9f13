#pragma once
#include "engines/DriveTable.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

// The writer drives of the disc writers: the optical drives of the drive table that libburn finds
// able to write, and the writer folders of $CORVANE_DRIVES, in letter order.
namespace burner {

// Sectors of an 80-minute CD (75 a second): the disc a writer folder holds.
constexpr qint64 FolderCdSectors = 80 * 60 * 75;
constexpr qint64 DataSectorBytes = 2048;

// Names of the images a writer folder receives.
extern const QString BinImageName; // "disc.bin"
extern const QString CueImageName; // "disc.cue"
extern const QString IsoImageName; // "disc.iso"

struct Writer {
    DriveTable::Drive drive;
    QString address; // libburn's address of an optical drive
    bool IsFolder() const { return drive.kind == DriveTable::Kind::ImageFolder; }
};

enum class Media { Cd, Any };

// The writers of the table: optical drives that write that media, and every writer folder.
QList<Writer> FindWriters(const DriveTable &table, Media media);

// The writer whose letter the text starts with ("E", "e:", "E: name"); nullptr when none.
const Writer *WriterByLetter(const QList<Writer> &writers, const QString &letter);

// What was last seen of an optical drive. Callers ask about a drive several times in a row, and
// grabbing it can take a second or two: a look serves them for two seconds.
template <class Facts> class RecentLook
{
public:
    const Facts *Fresh(const QString &letter) const
    {
        return m_letter == letter && m_taken.isValid() && m_taken.elapsed() < 2000 ? &m_facts : nullptr;
    }
    const Facts &Keep(const QString &letter, const Facts &facts)
    {
        m_letter = letter;
        m_facts = facts;
        m_taken.start();
        return m_facts;
    }
    void Forget() { m_taken.invalidate(); }

private:
    QString m_letter;
    Facts m_facts{};
    QElapsedTimer m_taken;
};

// "" when the writer folder can take an image, else why not.
QString FolderState(const QString &folder);

// The tray of the writer with that letter (through libcdio); nothing for a folder or a drive
// being written.
void EjectTray(const QList<Writer> &writers, const QString &letter);
void CloseTray(const QList<Writer> &writers, const QString &letter);

// The write speeds of a writer, slowest first: the folder's fixed ones, or what the drive reports
// (nothing while it is being written).
QList<qint32> WriterSpeeds(const Writer &writer, const QList<qint32> &folderSpeeds);

// The room on a blank disc as text ("80:00" minutes of audio, "703 MB" of data).
QString AudioMinutes(qint64 sectors);
QString Megabytes(qint64 bytes);

} // namespace burner
