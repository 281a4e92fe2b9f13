#pragma once
#include <QtGlobal>

// Whole reads and writes on descriptors, through interrupted and partial calls.
namespace burner {

// False when the bytes could not all be written.
bool WriteAll(int fd, const void *data, qint64 bytes);
// Exactly `bytes` from `offset`; false at an error or when the file ends early.
bool ReadAt(int fd, void *data, qint64 bytes, qint64 offset);

} // namespace burner
