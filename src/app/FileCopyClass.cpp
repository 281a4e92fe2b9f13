#include "app/FileCopyClass.h"

#include "app/mdlFileSystem.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void FileCopyClass::Copy(const QString &SourceFile, const QString &Destination)
{
    const qint64 chunk = CacheSize > 0 ? CacheSize : 32000;
    Sucessfull = false;
    ErrorText.clear();

    // hidden files (names beginning with ".") count as missing, as ordinary listings skip them
    const QFileInfo source(SourceFile);
    if (!source.isFile() || source.fileName().startsWith(QLatin1Char('.'))) {
        ErrorText = QStringLiteral("The file ") + SourceFile + QStringLiteral(" was not found.");
        return;
    }
    if (mdlFileSystem::SameFile(SourceFile, Destination)) {
        ErrorText = QStringLiteral("A file cannot be copied onto itself.");
        return;
    }

    QElapsedTimer clock;
    clock.start();

    QFile in(SourceFile);
    if (!in.open(QIODevice::ReadOnly)) {
        ErrorText = in.errorString();
        return;
    }
    QSaveFile out(Destination);
    if (!out.open(QIODevice::WriteOnly)) {
        ErrorText = out.errorString();
        return;
    }

    const auto fail = [&](const QString &why) {
        ErrorText = why;
        out.cancelWriting();
    };
    const auto write = [&](const QByteArray &block) {
        if (out.write(block) != block.size())
            return false;
        Written(block.size());
        return true;
    };

    const qint64 length = in.size();
    if (length < chunk) {
        const QByteArray all = in.readAll();
        if (all.size() != length)
            return fail(in.errorString());
        if (!write(all))
            return fail(out.errorString());
    } else {
        qint64 want = chunk;
        qint64 written = 0;
        QByteArray pending;
        pending.reserve(2 * chunk);
        while (in.pos() < length) {
            const QByteArray part = in.read(want);
            if (part.size() != want)
                return fail(in.errorString().isEmpty() ? QStringLiteral("The source file could not be read.")
                                                       : in.errorString());
            pending += part;
            if (pending.size() >= 2 * chunk) {
                if (!write(pending))
                    return fail(out.errorString());
                written += pending.size();
                pending.clear();
            }
            PercentREady = qint32(platform::RoundHalfEven(100.0 * double(written) / double(length)));
            QCoreApplication::processEvents();
            if (length - in.pos() < want)
                want = length - in.pos();
        }
        if (!pending.isEmpty() && !write(pending))
            return fail(out.errorString());
    }
    in.close();
    if (!out.commit()) {
        ErrorText = out.errorString();
        return;
    }
    Sucessfull = true;
    SecondsTaken = qint32(platform::RoundHalfEven(double(clock.elapsed()) / 1000.0));
}
