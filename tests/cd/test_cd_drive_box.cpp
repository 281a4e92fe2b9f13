// The drive box of the windows that read audio CDs: the reader's drives in its own order, and the
// first selected once the list is whole, so that its disc is checked once.
#include "cd/CdDriveBox.h"
#include "cd/DuplicatorFixture.h"

#include <QComboBox>
#include <gtest/gtest.h>

using fixtures::ScriptedCdReader;

TEST(CdDriveBox, ListsTheDrivesInTheReadersOrderAndChecksTheFirstOnce)
{
    const QList<QStringList> cases = {
        {},
        {"D: only"},
        {"F: third by letter", "D: first by letter", "E: second by letter"},
    };
    for (const QStringList &names : cases) {
        SCOPED_TRACE(names.join(", ").toStdString());
        ScriptedCdReader reader;
        reader.drives.clear();
        for (const QString &name : names)
            reader.drives.append({name});
        QComboBox box;
        // each check as the window's selection handler would make it: the entry and the list's size
        QStringList checks;
        QObject::connect(&box, &QComboBox::currentIndexChanged,
                         [&](int index) { checks << QStringLiteral("%1 of %2").arg(index).arg(box.count()); });
        CdDriveBox::FillDevices(&box, reader);

        QStringList listed;
        for (int i = 0; i < box.count(); ++i)
            listed << box.itemText(i);
        EXPECT_EQ(listed, names);
        if (names.isEmpty()) {
            EXPECT_EQ(box.currentIndex(), -1);
            EXPECT_TRUE(checks.isEmpty());
        } else {
            EXPECT_EQ(box.currentIndex(), 0);
            EXPECT_EQ(checks, QStringList{QStringLiteral("0 of %1").arg(names.size())});
        }
    }
}
