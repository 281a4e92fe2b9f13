// The merge of a list two running copies changed: this copy's change applied to what the file holds now.
#include "lists/ListMerge.h"
#include "support/TestEnv.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

using ListMerge::Print;

namespace {

// An item written as "file", "file+" (marked) and "file=Name" (named), e.g. "a+=Intro".
struct Item {
    // file is the key the merge matches items by; name is empty when the text has no "=", and
    // marked comes from a trailing "+" on the part before it.
    QString file, name;
    bool marked = false;
};

// The text is split at its first "=", so a name may itself hold "="; the "+" is looked for only
// before that point. For example, "a+=Intro" gives head "a+", name "Intro", then marked with file
// "a", while "a" alone gives an empty name and no mark.
Item parse(const QString &text)
{
    Item item;
    const qsizetype eq = text.indexOf('=');
    QString head = eq < 0 ? text : text.left(eq);
    item.name = eq < 0 ? QString() : text.mid(eq + 1);
    item.marked = head.endsWith('+');
    if (item.marked)
        head.chop(1);
    item.file = head;
    return item;
}

// Inverse of parse for every item parse can produce, except that an empty name writes no "=", so
// "a=" comes back as "a".
QString render(const Item &item)
{
    return item.file + (item.marked ? "+" : "") + (item.name.isEmpty() ? "" : "=" + item.name);
}

// File and name are hashed with the same seed on every call, so equal texts in the three lists
// give equal prints; the mark goes in as a plain 0 or 1.
Print print(const Item &item)
{
    Print p;
    p.file = qHash(item.file, 1);
    p.part[ListMerge::PART_MARK] = item.marked ? 1 : 0;
    p.part[ListMerge::PART_NAME] = qHash(item.name, 1);
    return p;
}

// Items are separated by spaces, and empty pieces are skipped, so an empty list gives no items
// rather than one empty item.
std::vector<Item> items(const QString &list)
{
    std::vector<Item> out;
    for (const QString &text : list.split(' ', Qt::SkipEmptyParts))
        out.push_back(parse(text));
    return out;
}

std::vector<Print> prints(const std::vector<Item> &list)
{
    std::vector<Print> out;
    for (const Item &item : list)
        out.push_back(print(item));
    return out;
}

struct Outcome {
    QString list;
    bool tookTheirs = false;
    QStringList conflicts;
};

// The merged list as this copy's grid would show it.
Outcome merge(const QString &base, const QString &mine, const QString &theirs)
{
    // The lists are parsed once, and the merge result's indices (s.mine, s.theirs, conflicts) all
    // point back into m and t.
    const std::vector<Item> b = items(base), m = items(mine), t = items(theirs);
    const ListMerge::Result r = ListMerge::Merge(prints(b), prints(m), prints(t));
    QStringList out;
    // A negative s.mine marks an item that only the other copy has, and it is taken whole.
    // Otherwise this copy's item is the start, and each part whose bit is set in takeTheirs is
    // overwritten. In "marked here, renamed there", a's step has the name bit set, so "a+" takes
    // "Intro" and renders as "a+=Intro".
    for (const ListMerge::Step &s : r.steps) {
        if (s.mine < 0) {
            out << render(t.at(s.theirs));
            continue;
        }
        Item item = m.at(s.mine);
        if (s.takeTheirs & (1u << ListMerge::PART_MARK))
            item.marked = t.at(s.theirs).marked;
        if (s.takeTheirs & (1u << ListMerge::PART_NAME))
            item.name = t.at(s.theirs).name;
        out << render(item);
    }
    // Conflicts are indices into this copy's list and are rendered with this copy's values.
    Outcome o{out.join(' '), r.tookTheirs, {}};
    for (const int j : r.conflicts)
        o.conflicts << render(m.at(j));
    return o;
}

TEST(ListMerge, ThisCopysChangeIsAppliedToWhatTheOtherCopySaved)
{
    struct Case {
        const char *what, *base, *mine, *theirs, *merged;
    };
    // Every case must merge to the given list without conflicts, covering additions, removals,
    // moves, repeats and part changes on either side.
    const Case cases[] = {
        {"both added", "a", "a c", "a b", "a b c"},
        {"removed here, added there", "a b c", "a c", "a b c d", "a c d"},
        {"cleared here", "a b", "", "a b d", "d"},
        {"moved to the first place", "a b c", "c a b", "a b c d", "c a b d"},
        {"moved to the last place", "a b c", "b c a", "a b c d", "b c a d"},
        {"moved down", "a b c", "b a c", "a b c d", "b a c d"},
        {"first and last exchanged", "a b c", "c b a", "a b c d", "c b a d"},
        {"marked here, renamed there", "a b", "a+ b", "a=Intro b", "a+=Intro b"},
        {"all marked here, one added there", "a b", "a+ b+", "a b c", "a+ b+ c"},
        {"added here, removed there", "a b c", "a b c d", "a c", "a c d"},
        {"changed here, removed there", "a b", "a b=Keep", "a", "a b=Keep"},
        {"removed here, changed there", "a b", "a", "a b=Theirs", "a b=Theirs"},
        {"removed in both", "a b", "a", "a", "a"},
        {"one of two repeats removed", "a a", "a", "a a b", "a b"},
        {"reordered there, added here", "a b c", "a b c d", "c a b", "c a b d"},
        {"moved here, renamed there", "a b c", "c a b", "a b c=Late", "c=Late a b"},
        {"the same file added in both", "a", "a b", "a b", "a b"},
        {"added twice here, once there", "a", "a b b", "a b", "a b b"},
        {"added between, in both", "a b", "a c b", "a d b", "a d c b"},
    };
    for (const Case &c : cases) {
        // Names the failing case in the test output, because the loop's cases share one line of
        // assertions.
        SCOPED_TRACE(c.what);
        const Outcome o = merge(c.base, c.mine, c.theirs);
        EXPECT_EQ(o.list, QString(c.merged));
        EXPECT_TRUE(o.conflicts.isEmpty());
    }
}

// The first loop shows that tookTheirs stays false whenever the result equals this copy's list.
// The last two calls show it turns true once the other copy adds an item or changes the order.
TEST(ListMerge, WhatIsNotTheOtherCopysLeavesThisCopysListAsItIs)
{
    // the file as this copy left it, or changed the same way
    for (const auto &[base, mine, theirs] : {std::tuple{"a b", "b a+", "a b"}, std::tuple{"a b", "a", "a"},
                                             std::tuple{"", "a", ""}, std::tuple{"a", "a=X", "a=X"}}) {
        SCOPED_TRACE(std::string(base) + " / " + mine + " / " + theirs);
        const Outcome o = merge(base, mine, theirs);
        EXPECT_EQ(o.list, QString(mine));
        EXPECT_FALSE(o.tookTheirs);
    }
    EXPECT_TRUE(merge("a", "a c", "a b").tookTheirs);
    EXPECT_TRUE(merge("a b", "a b", "b a").tookTheirs);
}

// a's name changed in both copies, so this copy's "Mine" wins and a is reported. b's mark changed
// only here and its name only there, so both changes are combined without a conflict.
TEST(ListMerge, APartBothChangedKeepsThisCopysValueAndSaysSo)
{
    const Outcome o = merge("a b", "a=Mine b+", "a=Theirs b=Other");
    EXPECT_EQ(o.list, "a=Mine b+=Other");
    EXPECT_EQ(o.conflicts, QStringList({"a=Mine"}));
}

TEST(ListMerge, AnItemOneCopyRemovedAndTheOtherChangedIsKeptAndNamed)
{
    struct Case {
        const char *what, *base, *mine, *theirs, *merged, *keptMine, *keptTheirs;
    };
    const Case cases[] = {
        {"changed here, removed there", "a b c", "a b=Keep c", "a c", "a b=Keep c", "b=Keep", ""},
        {"moved and marked here, removed there", "a b c", "b+ a c", "a c", "b+ a c", "b+", ""},
        {"removed here, changed there", "a b c", "a c", "a b=Theirs c", "a b=Theirs c", "", "b=Theirs"},
        {"removed here, unchanged there", "a b c", "a c", "a b c d", "a c d", "", ""},
        {"removed there, unchanged here", "a b c", "a b c", "a c", "a c", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Merge is called directly here because Outcome does not carry keptMine and keptTheirs.
        // merge() runs again only to check the list.
        const std::vector<Item> b = items(c.base), m = items(c.mine), t = items(c.theirs);
        const ListMerge::Result r = ListMerge::Merge(prints(b), prints(m), prints(t));
        EXPECT_EQ(merge(c.base, c.mine, c.theirs).list, QString(c.merged));
        QStringList keptMine, keptTheirs;
        // keptMine indexes this copy's list and keptTheirs the other copy's, each rendered with
        // that copy's values; an empty expected string means no item was named.
        for (const int j : r.keptMine)
            keptMine << render(m.at(j));
        for (const int k : r.keptTheirs)
            keptTheirs << render(t.at(k));
        EXPECT_EQ(keptMine.join(' '), QString(c.keptMine));
        EXPECT_EQ(keptTheirs.join(' '), QString(c.keptTheirs));
    }
}

} // namespace
