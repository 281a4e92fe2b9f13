#include "engines/taggate/Census.h"

#include <QHash>

namespace taggate::census {

struct Dictionary::Names {
    QHash<QByteArray, qint64> joined; // the length of the values of each name, joined
};

Dictionary::Dictionary(Budget &budget, bool joins) : m_budget(budget), m_joins(joins)
{
}

Dictionary::~Dictionary() = default;

bool Dictionary::Add(const QByteArray &name, qint64 length)
{
    length = qMax<qint64>(length, 0);
    // the lookup among the entries before it
    if (!m_budget.Work(m_kept.entries))
        return false;
    if (m_joins) {
        if (!m_names)
            m_names = std::make_unique<Names>();
        qint64 &joined = m_names->joined[name.toLower()];
        if (joined > 0) {
            // the values before it are read and copied again, with a separator
            joined += 1 + length;
            if (!m_budget.Work(joined))
                return false;
        } else {
            joined = length;
        }
    }
    ++m_kept.entries;
    m_kept.text += length;
    return m_budget.Entries(1) && m_budget.Text(length);
}

bool Dictionary::Binary(qint64 bytes)
{
    bytes = qMax<qint64>(bytes, 0);
    m_kept.binary += bytes;
    return m_budget.Binary(bytes);
}

void Dictionary::Drop()
{
    m_budget.Release(m_kept);
    m_kept = Budget::Kept();
    m_names.reset();
}

} // namespace taggate::census
