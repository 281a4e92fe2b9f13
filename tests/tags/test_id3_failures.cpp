// A write that fails at any step leaves the original file as it was and no temporary file behind.
#include "TagTestSupport.h"

#include "support/FileRights.h"
#include "tags/cMP3ID3v2.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tagtest;

namespace {

// The folder is kept besides the path so that ExpectUnchanged can also check that no other file
// was left beside the original.
struct Scene {
    QString folder;
    QString path;
    QByteArray original;
};

// A file whose new title does not fit its tag area, so Update must write a new file.
Scene GrowingScene()
{
    // The 300000 bytes of audio let FullDisk run out of room in the middle of the audio copy, at
    // 150000 bytes, as well as inside the new tag.
    Scene s;
    s.folder = testenv::NewFolder("tags");
    s.original = Tag(Frame("TIT2", Hex("00") + "Song")) + Audio(300000);
    s.path = testenv::WriteFile(s.folder + "song.mp3", s.original);
    return s;
}

// Listing the whole folder catches a temporary file left behind, which a byte comparison of the
// original alone would miss.
void ExpectUnchanged(const Scene &s)
{
    EXPECT_EQ(Read(s.path), s.original);
    EXPECT_EQ(FolderEntries(s.folder), QStringList{"song.mp3"});
}

// Returns the error that Update raised, or nothing if it succeeded; a 5000-character title is far
// larger than the tag area of GrowingScene, so the write must go through a new file.
std::optional<ID3Error> UpdateWithNewTitle(const QString &path)
{
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    tag.SetTitle(QString(5000, QLatin1Char('n')));
    return ErrorOf([&] { tag.Update(); });
}

} // namespace

TEST(ID3Failures, ReadOnlyFolder)
{
    const Scene s = GrowingScene();
    FailingFileSystem fs;
    fs.ReadOnlyFolders();
    const auto error = UpdateWithNewTitle(s.path);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, EACCES);
    EXPECT_EQ(error->Description, "Permission denied");
    ExpectUnchanged(s);
}

TEST(ID3Failures, ReadOnlyFolderOnDisk)
{
    const Scene s = GrowingScene();
    // Write permission is taken from the folder only, so the file can still be read but no new
    // file can be created beside it.
    QFile::setPermissions(s.folder, QFile::ReadOwner | QFile::ExeOwner);
    std::optional<ID3Error> error;
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        error = UpdateWithNewTitle(s.path);
    }
    // Permissions are restored before any ASSERT, because a failing ASSERT returns at once and
    // would leave a folder that cannot be cleaned up.
    QFile::setPermissions(s.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, EACCES);
    ExpectUnchanged(s);
}

TEST(ID3Failures, FullDisk)
{
    // full before the first byte, inside the new tag, and in the middle of the audio
    for (const qint64 room : {0, 100, 150000}) {
        SCOPED_TRACE(room);
        // Each room gets a fresh scene and file system, so one failed write cannot affect the
        // next.
        const Scene s = GrowingScene();
        FailingFileSystem fs;
        fs.FullAfter(room);
        const auto error = UpdateWithNewTitle(s.path);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number, ENOSPC);
        EXPECT_EQ(error->Description, "No space left on device");
        ExpectUnchanged(s);
    }
}

TEST(ID3Failures, FailingRename)
{
    const Scene s = GrowingScene();
    FailingFileSystem fs;
    fs.RenameFails();
    const auto error = UpdateWithNewTitle(s.path);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, EXDEV);
    // The error names the temporary file that could not be renamed, not the original.
    EXPECT_TRUE(error->Source.endsWith(".cMP3ID3v2"));
    ExpectUnchanged(s);
}

TEST(ID3Failures, ReadOnlyFile)
{
    const Scene s = GrowingScene();
    QFile::setPermissions(s.path, QFile::ReadOwner);
    std::optional<ID3Error> error;
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        error = UpdateWithNewTitle(s.path);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, EACCES);
    QFile::setPermissions(s.path, QFile::ReadOwner | QFile::WriteOwner);
    ExpectUnchanged(s);
}

TEST(ID3Failures, NoFileToWriteInto)
{
    const QString folder = testenv::NewFolder("tags");
    cMP3ID3v2 tag;
    tag.SetMP3File(testenv::WriteFile(folder + "a.mp3", Audio(100)));
    // The file is removed after it was read, so Update finds nothing to write into, and it must
    // not create a file in its place.
    QFile::remove(folder + "a.mp3");
    auto error = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, ENOENT);
    EXPECT_TRUE(FolderEntries(folder).isEmpty());

    cMP3ID3v2 device;
    device.SetMP3File("/dev/null");
    EXPECT_FALSE(device.HasID3v2Tag());
    error = ErrorOf([&] { device.Update(); });
    ASSERT_TRUE(error);
    // A device, unlike a missing file, fails with a negative number rather than an errno value.
    EXPECT_EQ(error->Number, -2147217407);
}
