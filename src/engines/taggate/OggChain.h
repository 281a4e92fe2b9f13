#pragma once
// The links of a chained Ogg file: whole Ogg files one behind the other (recordings joined end to
// end, a saved radio stream). FFmpeg runs one reader and one decoder across them, each link's
// positions starting again from 0; the program reads each link as the file it was instead.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/OggPages.h"

#include <algorithm>
#include <vector>

namespace taggate::ogg {

// A page of a link where a packet begins, and what its decoding gives before that packet: a place
// a seek may start decoding from where the link's positions cannot tell one.
struct Place {
    qint64 at = 0;      // the page, among the file's bytes
    qint64 samples = 0; // at the link's own rate
};

struct Link {
    qint64 at = 0;  // its first page
    qint64 end = 0; // where the next link begins; the file's end for the last
    // where its pages of sound begin, behind those of its header packets (comments, a cover); -1
    // where no page states a position past its start
    qint64 sound = -1;
    Codec codec = Codec::Unknown;
    int rate = 0; // granule positions a second; 0 where its first packet does not tell
    // the granule position its sound starts from: an Opus stream's pre-skip, or where its first
    // page of sound states a start no packets before it reach (a link cut out of a longer stream)
    qint64 start = 0;
    qint64 last = -1;     // the granule position of its last page that has one
    bool trusted = false; // its granule positions rise as an encoder writes them
    bool onePage = false; // all its sound on one page
    // where they cannot be trusted, what its decoding gives as its packets count it; -1 where they
    // were not counted, or cannot be
    qint64 counted = -1;
    // Of a Speex link whose packets were counted, a place about every second of its sound (rising):
    // its decoding, which hangs on the frames before, starts from one a few seconds before the place
    // a seek goes to, not from the link's start.
    std::vector<Place> places;
    // Its length in granule positions (its own samples), -1 where neither they nor its packets
    // can tell it.
    qint64 Length() const
    {
        if (rate <= 0)
            return -1;
        return trusted ? (last >= start ? last - start : -1) : counted;
    }
};

// The last of a link's places from which `samples` of its sound stand `before` samples on at the
// least; nullptr where none does (decoding then starts from the link's start).
inline const Place *PlaceBefore(const std::vector<Place> &places, qint64 samples, qint64 before)
{
    const auto later = std::upper_bound(places.begin(), places.end(), samples - before,
                                        [](qint64 s, const Place &p) { return s < p.samples; });
    return later == places.begin() ? nullptr : &*(later - 1);
}

// The links of the Ogg file whose head the walk of the head took (WalkHead): one for a file of one
// link, which is then left to FFmpeg to measure (its length -1); none for a file whose first link
// holds several streams side by side, which FFmpeg reads as it reads such files. The search goes
// on from the head's last page. A file of up to half a megabyte is walked page by page; of a
// longer one, the first block of each link's pages and the file's last pages are read, and the
// pages between only where those leave room for a later link (see LinkSearch). Where they are not
// what they seem, the search is made again over the pages whose checksums hold (junk amid them,
// which FFmpeg passes over), and where that fails too every page is walked. A link whose pages
// are walked one by one and whose positions cannot be trusted (they fall, rise further than its
// packets can cover, or its last page has none) has its packets counted.
// Where streams begin amid the sound behind a page of it flagged as a stream's first (as far as
// the pages read tell), *amid is set: FFmpeg's look at the file's end for its length stops at such
// streams. Its first link is then the file's one link, untrusted and counted to the file's end;
// none where they begin behind a later link.
// A Speex stream decodes to whole packets or to none of one: where its positions stand on its
// packets' frames, it lasts as they say up to its last page, whose packets are counted; elsewhere,
// and in a file read whole anyway, all its packets are counted.
// A file of more than a few blocks whose links only the walk of every page tells is walked once
// (OggWalks keeps what the walk found); where `walk` is false (a look from the window's thread)
// and it was not walked before, it is not walked now: no link, and *amid set, its length untold.
std::vector<Link> FindLinks(FileBytes &file, const Head &head, bool *amid = nullptr, bool walk = true);

} // namespace taggate::ogg
