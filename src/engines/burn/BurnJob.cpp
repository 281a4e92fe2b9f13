/*
 * Holds the steps a burn shares between writers. It settles a writer folder's image files once the
 * worker ends, and runs work with an optical drive claimed. It opens the blank CD a burn writes
 * on, and makes the ISO file libburn writes as a pseudo-drive. IsoFileTarget is used in the order
 * Open, then Address for libburn, then Take once the drive is released.
 */
#include "engines/burn/BurnJob.h"

#include "engines/OutputFile.h"
#include "engines/burn/BurnFunctions.h"
#include "engines/burn/LibburnWrite.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace burner {

void SettleImage(WorkerEnd &end, bool aborted, qint32 abortedCode, const QString &abortedText, qint32 writeCode)
{
    if (!end.ok || end.image.empty())
        return;
    if (aborted) {
        end.Fail(abortedCode, abortedText);
    } else {
        QStringList placed;
        // Files are committed in vector order; when one fails, each file placed before it is
        // removed, and the failing and remaining ones go with the clear below. For example, if the
        // BIN is placed and the cue fails, the BIN is removed.
        for (ImageFile &f : end.image) {
            QString why;
            if (!f.file->Commit(&why)) {
                // A BIN file without its cue sheet is no image: what was placed goes again.
                for (const QString &path : std::as_const(placed))
                    QFile::remove(path);
                end.Fail(writeCode, why);
                break;
            }
            placed.append(f.path);
        }
    }
    end.image.clear(); // what was not placed vanishes with its unnamed file
}

bool WithDriveClaimed(const std::optional<Writer> &writer, const std::function<void()> &body)
{
    // An empty optional or a folder writer needs no claim: the body just runs and the result is
    // true.
    const bool optical = writer && !writer->IsFolder();
    if (optical && !ClaimDrive(writer->drive.path))
        return false;
    body();
    if (optical)
        FreeDrive(writer->drive.path);
    return true;
}

BlankCd OpenBlankCd(const Writer &writer)
{
    BlankCd cd;
    if (writer.IsFolder()) {
        cd.problem = FolderState(writer.drive.path);
        cd.fault = cd.problem.isEmpty() ? BlankCd::Fault::None : BlankCd::Fault::Disc;
        cd.roomBytes = FolderCdSectors * DataSectorBytes;
        return cd;
    }
    cd.drive = std::make_unique<GrabbedDrive>(writer.address, true);
    if (!cd.drive->IsOpen()) {
        cd.fault = BlankCd::Fault::Drive;
        cd.problem = cd.drive->Problem();
        return cd;
    }
    cd.problem = BlankDiscProblem(cd.drive->Drive(), true, DiscWait::ForBurn);
    if (!cd.problem.isEmpty())
        cd.fault = BlankCd::Fault::Disc;
    else
        cd.roomBytes = qint64(Libburn().burn_disc_available_space(cd.drive->Drive(), nullptr));
    return cd;
}

IsoFileTarget::IsoFileTarget() = default;

IsoFileTarget::~IsoFileTarget()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IsoFileTarget::Open(const QString &folder, QString *error)
{
    m_path = folder + IsoImageName;
    m_file = std::make_unique<engines::OutputFile>();
    if (!m_file->Create(m_path, error))
        return false;
    // A close-on-exec duplicate of the OutputFile's descriptor gives libburn its own number for
    // the stdio: address; Take and the destructor close only this duplicate.
    m_fd = ::fcntl(m_file->Fd(), F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0) {
        *error = QStringLiteral("The image file cannot be opened for writing.");
        return false;
    }
    return true;
}

QString IsoFileTarget::Address() const
{
    return QStringLiteral("stdio:/dev/fd/%1").arg(m_fd);
}

ImageFile IsoFileTarget::Take()
{
    // Closing the duplicate and setting -1 keeps the destructor from closing it a second time.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return ImageFile{std::move(m_file), m_path};
}

} // namespace burner
