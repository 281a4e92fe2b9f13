#pragma once
// The links of Ogg files that only a walk of every page could tell (positions that mislead, Speex),
// kept for as long as the program runs and each file is as it was: a file is read whole once, by
// the list's measurer on a worker, and every later look at it (a row's select, an item's
// properties, the player, a conversion) takes what that walk found.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/KeptWalks.h"
#include "engines/taggate/OggChain.h"

#include <optional>
#include <vector>

namespace taggate::ogg {

struct Walked {
    std::vector<Link> links;
    bool amid = false;
};

using WalkClaim = KeptWalks<Walked>::Claim;

// What a walk of these bytes of a file found, where the file is the same, of the same size and
// times, as when it was walked (and where its times are too coarse to tell a change at once, they
// lie well before the walk). With `claim`, where another thread walks the same file meanwhile
// (rows of one file, hard links, measured at once), what that walk finds, once it ends; and where
// nothing is kept, the file is the caller's to walk, claimed in *claim (KeptWalks.h).
std::optional<Walked> KeptWalk(const FileBytes &file, WalkClaim *claim = nullptr);
// Keeps what the walk claimed found, where the file stands as at the claim; the claim ends. The
// oldest walks give way to a bounded number of links.
void KeepWalk(WalkClaim &claim, const FileBytes &file, const Walked &walked);
// Forgets every walk kept (a benchmark measures the walk itself).
void ForgetWalks();

} // namespace taggate::ogg
