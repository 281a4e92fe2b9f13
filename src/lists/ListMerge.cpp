#include "lists/ListMerge.h"

#include <algorithm>
#include <list>
#include <unordered_map>

namespace ListMerge {

quint64 Print::Whole() const
{
    quint64 h = file;
    for (const quint64 p : part) {
        h ^= p + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    }
    return h;
}

namespace {

// Which item of b each item of a is, and back (-1: none): first items equal in every part, the
// k-th of a kind with the k-th; then (unless exactOnly) among the rest, items of one file the same
// way.
struct Pairs {
    std::vector<int> aToB, bToA;
};

Pairs pair(const std::vector<Print> &a, const std::vector<Print> &b, bool exactOnly = false)
{
    Pairs p{std::vector<int>(a.size(), -1), std::vector<int>(b.size(), -1)};
    const auto pass = [&](auto keyOf) {
        std::unordered_map<quint64, std::vector<int>> open; // b items of a key, in order
        for (int j = 0; j < int(b.size()); ++j)
            if (p.bToA[j] < 0)
                open[keyOf(b[j])].push_back(j);
        std::unordered_map<quint64, size_t> next;
        for (int i = 0; i < int(a.size()); ++i) {
            if (p.aToB[i] >= 0)
                continue;
            const quint64 key = keyOf(a[i]);
            const auto found = open.find(key);
            if (found == open.end())
                continue;
            size_t &at = next[key];
            if (at < found->second.size()) {
                const int j = found->second[at++];
                p.aToB[i] = j;
                p.bToA[j] = i;
            }
        }
    };
    pass([](const Print &x) { return x.Whole(); });
    if (!exactOnly)
        pass([](const Print &x) { return x.file; });
    return p;
}

// The paired items of a that keep their order in b (the longest run of them that does); the
// others were moved.
std::vector<bool> inPlace(const std::vector<int> &aToB)
{
    std::vector<int> tails; // the a item ending the best run of each length
    std::vector<int> before(aToB.size(), -1);
    for (int i = 0; i < int(aToB.size()); ++i) {
        if (aToB[i] < 0)
            continue;
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), aToB[i], [&](int tail, int j) { return aToB[tail] < j; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(aToB.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[i])
        kept[i] = true;
    return kept;
}

} // namespace

Result Merge(const std::vector<Print> &base, const std::vector<Print> &mine, const std::vector<Print> &theirs)
{
    const Pairs bm = pair(base, mine);
    const Pairs bt = pair(base, theirs);
    const std::vector<bool> mineInPlace = inPlace(bm.aToB);
    // an item both copies added, just alike, is one addition
    std::vector<Print> mineAdded, theirsAdded;
    std::vector<int> mineAddedAt, theirsAddedAt;
    for (int j = 0; j < int(mine.size()); ++j)
        if (bm.bToA[j] < 0) {
            mineAdded.push_back(mine[j]);
            mineAddedAt.push_back(j);
        }
    for (int t = 0; t < int(theirs.size()); ++t)
        if (bt.bToA[t] < 0) {
            theirsAdded.push_back(theirs[t]);
            theirsAddedAt.push_back(t);
        }
    std::vector<int> sameAddition(theirs.size(), -1); // theirs item -> mine item
    const std::vector<int> added = pair(theirsAdded, mineAdded, true).aToB;
    for (size_t k = 0; k < added.size(); ++k)
        if (added[k] >= 0)
            sameAddition[theirsAddedAt[k]] = mineAddedAt[added[k]];
    Result r;

    const auto merged = [&](int i, int j, int t) {
        Step s{j, t, 0};
        bool conflict = false;
        for (int part = 0; part < PART_COUNT; ++part) {
            const quint64 was = base[i].part[part];
            const bool mineChanged = mine[j].part[part] != was;
            const bool theirsChanged = theirs[t].part[part] != was;
            if (theirsChanged && !mineChanged)
                s.takeTheirs |= 1u << part;
            else if (theirsChanged && mine[j].part[part] != theirs[t].part[part])
                conflict = true;
        }
        if (conflict)
            r.conflicts.push_back(j);
        return s;
    };

    // theirs in its order, less what this copy removed or moved
    std::list<Step> steps;
    for (int t = 0; t < int(theirs.size()); ++t) {
        const int i = bt.bToA[t];
        if (i < 0) {
            steps.push_back(Step{sameAddition[t], t, 0});
            continue;
        }
        const int j = bm.aToB[i];
        if (j < 0) {
            if (!(theirs[t] == base[i])) {
                steps.push_back(Step{-1, t, 0});
                r.keptTheirs.push_back(t);
            }
            continue;
        }
        if (!mineInPlace[i])
            continue;
        steps.push_back(merged(i, j, t));
    }

    // the rest of mine: what it moved (or changed where theirs removed it) right after the item
    // before it in mine, then what it added before the next of its items placed, else at the end
    std::vector<std::list<Step>::iterator> at(mine.size(), steps.end());
    for (auto it = steps.begin(); it != steps.end(); ++it)
        if (it->mine >= 0)
            at[it->mine] = it;
    int previous = -1;
    for (int j = 0; j < int(mine.size()); ++j) {
        const int i = bm.bToA[j];
        if (at[j] == steps.end() && i >= 0) {
            const int t = bt.aToB[i];
            if (t < 0 && mine[j] == base[i])
                continue; // removed there, unchanged here
            const auto where = previous >= 0 ? std::next(at[previous]) : steps.begin();
            at[j] = steps.insert(where, t >= 0 ? merged(i, j, t) : Step{j, -1, 0});
            if (t < 0)
                r.keptMine.push_back(j);
        }
        if (at[j] != steps.end())
            previous = j;
    }
    int next = -1;
    for (int j = int(mine.size()) - 1; j >= 0; --j) {
        if (at[j] == steps.end() && bm.bToA[j] < 0)
            at[j] = steps.insert(next >= 0 ? at[next] : steps.end(), Step{j, -1, 0});
        if (at[j] != steps.end())
            next = j;
    }
    r.steps.assign(steps.begin(), steps.end());
    std::sort(r.conflicts.begin(), r.conflicts.end());

    bool asMine = r.steps.size() == mine.size();
    for (size_t k = 0; asMine && k < r.steps.size(); ++k)
        asMine = r.steps[k].mine == int(k) && r.steps[k].takeTheirs == 0;
    r.tookTheirs = !asMine;
    return r;
}

} // namespace ListMerge
