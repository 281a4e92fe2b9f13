#pragma once
#include "engines/OutputFile.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/burn/WriterDrives.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the writers' burns share: the end a worker leaves for its engine, and the image files a
// writer folder receives.
namespace burner {

// One file of a writer folder's image, written but not yet in place.
struct ImageFile {
    std::unique_ptr<engines::OutputFile> file;
    QString path;
};

// What a burn's worker leaves for its engine.
struct WorkerEnd {
    bool ok = false;
    qint32 code = 0;
    QString text;
    std::vector<ImageFile> image; // a writer folder's image, put in place by the engine
    void Fail(qint32 errorCode, const QString &errorText)
    {
        ok = false;
        code = errorCode;
        text = errorText;
    }
};

// On the engine's thread, at the end of a burn that went well: puts the image's files in place in
// their order, unless an Abort came first (the burn then ends with abortedCode). Otherwise, and
// when a file cannot be put in place (writeCode), the folder keeps nothing of the image.
void SettleImage(WorkerEnd &end, bool aborted, qint32 abortedCode, const QString &abortedText, qint32 writeCode);

// Runs the body with the writer's optical drive claimed for it; false, and nothing run, when
// another burn of ours has it. A folder needs no claim.
bool WithDriveClaimed(const std::optional<Writer> &writer, const std::function<void()> &body);

// The blank CD a burn writes on: a writer folder holding no image (80 minutes of room), or the
// blank CD in an optical drive, grabbed for the burn (its tray closed).
struct BlankCd {
    enum class Fault { None, Drive, Disc };
    Fault fault = Fault::None;
    QString problem;
    std::unique_ptr<GrabbedDrive> drive; // none for a folder
    qint64 roomBytes = 0;
};
BlankCd OpenBlankCd(const Writer &writer);

// A writer folder's "disc.iso" while it is written: an unnamed file that libburn writes as a
// pseudo-drive.
class IsoFileTarget
{
public:
    IsoFileTarget();
    ~IsoFileTarget();
    IsoFileTarget(const IsoFileTarget &) = delete;
    IsoFileTarget &operator=(const IsoFileTarget &) = delete;

    bool Open(const QString &folder, QString *error);
    // libburn's address of the file ("stdio:/dev/fd/N").
    QString Address() const;
    // The written file, once the drive is released.
    ImageFile Take();

private:
    std::unique_ptr<engines::OutputFile> m_file;
    QString m_path;
    int m_fd = -1; // libburn's own descriptor of it
};

} // namespace burner
