#pragma once
#include <QtGlobal>

#include <vector>

// Several running copies of the program may change one items list. A copy that finds the list's
// file changed since it last read or wrote it applies its own change to what the file holds now:
// a three-way merge of the list as the copy last knew the file (base), as the copy has it (mine)
// and as the file holds it now (theirs). Items are told apart by the audio file they name, a
// repeated file by its place among its repeats; each part of an item merges on its own.
namespace ListMerge {

// The parts of an item that a copy changes one at a time: its mark, its name, its range (start
// and length together) and each of its seven tags.
enum Part : int { PART_MARK, PART_NAME, PART_RANGE, PART_TAG, PART_COUNT = PART_TAG + 7 };

// An item as hashes of its stored values.
struct Print {
    quint64 file = 0;
    quint64 part[PART_COUNT] = {};
    quint64 Whole() const;
    bool operator==(const Print &) const = default;
};

// One item of the merged list: this copy's item, with the parts another copy changed taken from
// the file's; or, with mine -1, the file's item as it is.
struct Step {
    int mine = -1;
    int theirs = -1;
    quint32 takeTheirs = 0; // bit (1 << part) for each part whose value comes from theirs
    bool operator==(const Step &) const = default;
};

struct Result {
    std::vector<Step> steps;
    // the merged list is not mine as it was: it holds changes another copy made
    bool tookTheirs = false;
    // mine items of which both copies changed one part, each its own way: this copy's value is kept
    std::vector<int> conflicts;
    // items one copy removed and the other changed, kept as changed: mine items the other copy
    // removed, and theirs items this copy removed
    std::vector<int> keptMine, keptTheirs;
};

// What this copy removed goes; what it moved comes right after the item before it in this copy's
// list, what it added before the next of its items (else at the end); what it changed in a part
// is written over that part; everything else stays as theirs has it. An item one copy removed
// but the other changed is kept as changed: a removal is easily made again, a lost change is not.
Result Merge(const std::vector<Print> &base, const std::vector<Print> &mine, const std::vector<Print> &theirs);

} // namespace ListMerge
