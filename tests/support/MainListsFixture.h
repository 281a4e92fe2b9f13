#pragma once
// A main window over a lists folder of the test's own: options set as a fresh install has them,
// CD image drives named before the window (and its CD reader) is made.
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "lists/ItemRow.h"
#include "lists/mdlTree.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cTreeView.h"
#include "support/AudioFixtures.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fixtures {

// Files dropped on the main window's grid, as from a file manager.
inline void DropOnGrid(frmMain *main, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main->cGrid1->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main->cGrid1->viewport(), &drop);
}

class MainListsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        folder = testenv::NewFolder("lists");
        mdlOptions::g_sMainFolder = folder;
        mdlOptions::g_bCopyID3FromSource = true;
        mdlOptions::g_bSelectTheLastItem = false;
        mdlOptions::g_bConfirmErase = true;
        mdlOptions::g_bAutoFreeDB = false;
    }
    void TearDown() override
    {
        testenv::UnloadAllForms();
        drives.reset();
    }

    // The main window; drivesList names the CD image drives ("a.cue:b.cue").
    frmMain *open(const QByteArray &drivesList = QByteArray())
    {
        drives = std::make_unique<ScopedEnv>("CORVANE_DRIVES", drivesList);
        main = platform::Forms::get<frmMain>();
        return main;
    }

    // Writes the list file "Songs.flst" in the lists folder: the named items, each a short WAV of
    // its own (named after the item).
    void writeList(const QStringList &items)
    {
        const QString audio = testenv::NewFolder("items");
        QString text;
        for (const QString &name : items) {
            const QString wav = fixtures::WriteWav(audio + name + ".wav", 8000, 1, 16, 0.2);
            text += "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + name + "</Item Name><COL_FILE>" + wav
                + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
        }
        testenv::WriteFile(folder + "Songs.flst", (text + "\r\n").toUtf8());
    }

    // "Songs.flst" of the named items, loaded in the main window
    void openList(const QStringList &items)
    {
        writeList(items);
        open();
        ASSERT_EQ(main->cGrid1->Rows(), items.size());
    }
    QString list() const { return folder + "Songs.flst"; }
    QString listText() const { return QString::fromUtf8(testenv::ReadFile(list())); }
    // item names as the list file holds them
    QStringList storedNames() const
    {
        QStringList out;
        for (const QString &record : listText().split("<ITEM>").mid(1))
            out << main->GetTagValue("Item Name", record);
        return out;
    }

    // a row in the info grid that only the dispatcher's closing refresh takes away
    void markInfoGrid()
    {
        main->cGridInfo->Clear();
        main->cGridInfo->SetCell(1, 1, "untouched");
    }
    bool infoGridRefreshed() const { return main->cGridInfo->CellText(1, 1) != "untouched"; }

    int command(const char *key) const
    {
        const int index = main->m_cMenu->IndexOfKey(QLatin1String(key));
        EXPECT_GT(index, 0) << key;
        main->m_cMenu_Click(index);
        return index;
    }

    QString cell(int row, int column) const { return main->cGrid1->CellText(row, column); }
    int icon(int row, int column) const { return main->cGrid1->CellIcon(row, column); }
    QStringList names() const
    {
        QStringList out;
        for (int r = 1; r <= main->cGrid1->Rows(); ++r)
            out << cell(r, ItemRow::COL_ITEM_NAME);
        return out;
    }
    QStringList childTexts(platform::cTreeItem *node) const
    {
        QStringList out;
        for (platform::cTreeItem *child : node->Children())
            out << child->Text();
        return out;
    }
    QList<fakes::MessageBoxCall> &boxes() { return fakes::MessageBox().calls; }

    // Acts on a window once it is loaded and shown (a modal window the test has to answer). The
    // watch ends when it has acted; a caller whose window may never show deletes it sooner.
    template <class W> QPointer<QTimer> whenShown(std::function<void(W *)> action)
    {
        auto *timer = new QTimer(main);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            W *w = platform::Forms::loaded<W>();
            if (!w || !w->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            action(w);
        });
        timer->start();
        return timer;
    }

    QString folder;
    frmMain *main = nullptr;
    std::unique_ptr<ScopedEnv> drives;
};

} // namespace fixtures
