#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

class QCheckBox;

// How the settings windows turn stored texts back into control states.
namespace StoredValues {

// A stored text as a 32-bit whole number ("5", " 12 ", "1.0"); nothing for an empty text, a text
// that is no number, or one out of range.
std::optional<qint64> WholeNumber(const QString &text);

// Check boxes keep 0 (clear), 1 (ticked) or 2 (greyed), as they are stored.
int CheckValue(const QCheckBox *box);
// Sets the box from a stored value; any other number is refused (false) and the box stays.
bool SetCheckValue(QCheckBox *box, qint64 value);

} // namespace StoredValues
