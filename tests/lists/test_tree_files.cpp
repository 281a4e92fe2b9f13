// The list files of the lists folder: names, free names and renames that never replace a file.
#include "lists/mdlTree.h"
#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(TreeFiles, ListFilesAndFreeNames)
{
    const QString folder = testenv::NewFolder("tree-files");
    EXPECT_FALSE(mdlTree::FolderHasOrdinaryFile(folder));
    EXPECT_FALSE(mdlTree::FolderHasOrdinaryFile(folder + "missing/"));
    QDir().mkpath(folder + "sub");
    testenv::WriteFile(folder + ".hidden", "x");
    EXPECT_FALSE(mdlTree::FolderHasOrdinaryFile(folder)); // folders and hidden files do not count
    testenv::WriteFile(folder + "notes.txt", "x");
    EXPECT_TRUE(mdlTree::FolderHasOrdinaryFile(folder));
    EXPECT_TRUE(mdlTree::ListFileNames(folder).isEmpty());

    EXPECT_EQ(mdlTree::GetNewItemsListFileName(folder), "New Items List 1.flst");
    testenv::WriteFile(folder + "New Items List 1.flst", "");
    testenv::WriteFile(folder + "New Items List 2.flst", "");
    EXPECT_EQ(mdlTree::GetNewItemsListFileName(folder), "New Items List 3.flst");
    EXPECT_EQ(mdlTree::ListFileNames(folder), QStringList({"New Items List 1.flst", "New Items List 2.flst"}));
    // names holding ".flst" as written, files only, not hidden, in name order whatever the case
    testenv::WriteFile(folder + "Rock.FLST", "");
    testenv::WriteFile(folder + "old.flst.bak", "");
    testenv::WriteFile(folder + ".hidden.flst", "");
    testenv::WriteFile(folder + "a.flst", "");
    QDir().mkpath(folder + "folder.flst");
    EXPECT_EQ(mdlTree::ListFileNames(folder),
              QStringList({"a.flst", "New Items List 1.flst", "New Items List 2.flst", "old.flst.bak"}));
    EXPECT_TRUE(mdlTree::NameExistsIgnoringCase(folder + "NEW ITEMS LIST 2.FLST"));
    EXPECT_TRUE(mdlTree::NameExistsIgnoringCase(folder + "SUB"));
    EXPECT_FALSE(mdlTree::NameExistsIgnoringCase(folder + "New Items List 4.flst"));
}

TEST(TreeFiles, RenameNeverReplaces)
{
    const QString folder = testenv::NewFolder("tree-rename");
    testenv::WriteFile(folder + "a.flst", "A");
    testenv::WriteFile(folder + "b.flst", "B");
    QString why;
    EXPECT_FALSE(mdlTree::RenameListFile(folder + "a.flst", folder + "b.flst", &why));
    EXPECT_EQ(why, "File exists"); // the system's words, without its number
    EXPECT_EQ(testenv::ReadFile(folder + "b.flst"), "B");
    EXPECT_TRUE(mdlTree::RenameListFile(folder + "a.flst", folder + "c.flst", &why));
    EXPECT_EQ(testenv::ReadFile(folder + "c.flst"), "A");
    EXPECT_FALSE(QFile::exists(folder + "a.flst"));
}

} // namespace
