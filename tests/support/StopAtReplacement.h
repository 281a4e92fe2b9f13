#pragma once
#include <QString>

namespace fixtures {

// From now on this process kills itself (SIGKILL: nothing of its own runs, as with a crash or a
// kill from outside) when a hidden ".part" file is about to be renamed over destination: the
// hidden name is linked, the old file still stands. For a helper process that a test then looks at
// from outside.
void StopAtReplacement(const QString &destination);

} // namespace fixtures
