// Any bytes as an items list file, read into the files grid as the main window reads a list.
// Records name real files that exist ("%D/a.wav"), so the reader's whole path runs.
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "platform/cGrid.h"
#include "support/FakeConverterEngine.h"

#include <QApplication>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_folder;

// Takes every file that exists, with a length of its own.
class AcceptingConverter : public fixtures::FakeConverterEngine
{
public:
    qint32 OpenFile(const QString &) override { return 0; }
    qint32 DurationMs() const override { return 90061000; }
    void ReadTags(const QString &) override { m_tagTitle = QStringLiteral("Title <&>"); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    char tmpl[] = "/tmp/corvane-fuzz-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        std::abort();
    g_folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');
    // the files the seed records name
    for (const char *name : {"a.wav", "b.mp3"}) {
        QFile f(g_folder + QLatin1String(name));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = g_folder + QStringLiteral("list.flst");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    // "%D/" stands for this run's folder, where the seed records' files are
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    bytes.replace("%D/", QFile::encodeName(g_folder));
    file.write(bytes);
    file.close();

    platform::cGrid grid;
    ItemRow::SetGridColumns(&grid);
    AcceptingConverter converter;
    for (bool copyTags : {false, true}) {
        grid.Clear();
        ItemsListFile::LoadGridFromFile(&grid, path, &converter, copyTags);
        // what was read is written back as the program saves a list
        ItemsListFile::FileBytes(&grid);
    }
    return 0;
}
