#pragma once
#include "engines/JobOutputSettings.h"

#include <QList>
#include <QObject>
#include <QString>

// The joiner component: writes the items of its list (whole files or ranges of them), one after
// the other without a gap, into one file of the chosen format and tags it. Create it through
// Engines::NewJoinEngine. The join runs off the user-interface thread and reports through events
// on that thread, queued: Progress for each item, then exactly one of Done, Aborted or Error for
// every StartJoin, also one that cannot start. A handler of that event may start again at once.
//
// The list and the destination are kept here, so a test fake only has to implement the work.
class JoinEngine : public QObject, public JobOutputSettings
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~JoinEngine() override = default;

    // ---- the list of items, numbered from 1 in the order they were added ----
    qint32 ItemCount() const { return qint32(m_items.size()); }
    // Appends a source: the whole file with start and length -1, otherwise `length` whole seconds
    // from `start` (a length of -1 or 0 runs to its end). The real component adds nothing and
    // answers false for a file it cannot read as audio and for a range that starts past its end.
    virtual bool AddItem(const QString &path, qint32 start, qint32 length)
    {
        m_items.append(Item{path, start, length});
        return true;
    }
    // The item leaves the list and the ones after it move up; false when there is no such item.
    virtual bool RemoveItem(qint32 item)
    {
        if (item < 1 || item > m_items.size())
            return false;
        m_items.removeAt(item - 1);
        return true;
    }
    // The source path of an item, its start and length in start and length; "" and -1, -1 when
    // there is no such item.
    QString GetItem(qint32 item, qint32 &start, qint32 &length) const
    {
        const bool known = item >= 1 && item <= m_items.size();
        start = known ? m_items.at(item - 1).start : -1;
        length = known ? m_items.at(item - 1).length : -1;
        return known ? m_items.at(item - 1).path : QString();
    }

    // ---- the job ----
    QString DestinationFile() const { return m_destinationFile; }
    // An existing file there is replaced only when the join succeeds.
    virtual void SetDestinationFile(const QString &path) { m_destinationFile = path; }
    // Joins the listed items, in list order, into the destination file. Returns at once.
    virtual void StartJoin() = 0;
    // Abort asks a running join to stop; StopJoin, which the window calls after it, does the same.
    // The join then ends with Aborted and leaves no file. Both do nothing while no join runs.
    virtual void Abort() = 0;
    virtual void StopJoin() = 0;
    // Stops a running join (which still ends with Aborted); the window calls it when it unloads.
    virtual void Release() = 0;

signals:
    // The item being joined (from 1) and its percent (0 to 100).
    void Progress(qint32 item, qint32 percent);
    void Done();
    void Error(qint32 code, const QString &text);
    void Aborted();

protected:
    struct Item {
        QString path;
        qint32 start = -1;
        qint32 length = -1;
    };
    QList<Item> m_items;
    QString m_destinationFile;
};
