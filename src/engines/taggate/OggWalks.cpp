#include "engines/taggate/OggWalks.h"

namespace taggate::ogg {

namespace {

// A few hundred files' walks, and a few megabytes of links: chains of many links are walked only
// where their positions mislead.
constexpr size_t kMaxWalks = 256;
constexpr size_t kMaxLinks = size_t(1) << 18;

// A link, and a sixth of one for each of its places (a long Speex stream has one a second).
size_t weightOf(const Walked &walked)
{
    size_t weight = walked.links.size();
    for (const Link &link : walked.links)
        weight += link.places.size() / 6;
    return weight;
}

KeptWalks<Walked> &walks()
{
    static KeptWalks<Walked> w(kMaxWalks, kMaxLinks, weightOf);
    return w;
}

} // namespace

std::optional<Walked> KeptWalk(const FileBytes &file, WalkClaim *claim)
{
    return walks().Kept(file, claim);
}

void KeepWalk(WalkClaim &claim, const FileBytes &file, const Walked &walked)
{
    walks().Keep(claim, file, walked);
}

void ForgetWalks()
{
    walks().Forget();
}

} // namespace taggate::ogg
