/*
 * Exercises the containers through positions that start at 1: insertion, removal, growth, a
 * bounded history, and iterators that stay valid while their list changes. Most tests store single
 * characters, so that Fill can load a container from a string and Contents can read its order back
 * as one. The iterator tests change or delete the list while iterators are attached and then check
 * which element each one reaches next.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/containers.h"

using namespace framework;

namespace {

std::string Contents(DynArray& array) {
    std::string out;
    for (int32_t i = 1; i <= array.count(); ++i) {
        char c = 0;
        array.Get(i, &c);
        out += c;
    }
    return out;
}

// Each character is passed by address and the terminating zero is not stored.
void Fill(DynArray& array, const char* text) {
    for (const char* p = text; *p; ++p) array.Insert(AppendIndex, p);
}

}  // namespace

TEST(DynArray, InsertsAtEveryKindOfIndex) {
    struct Case { int32_t index; const char* expected; };
    const Case cases[] = {
        {1, "XABC"}, {2, "AXBC"}, {3, "ABXC"}, {4, "ABCX"}, {99, "ABCX"},
        {AppendIndex, "ABCX"}, {0, "XABC"}, {-5, "XABC"},
    };
    for (const Case& k : cases) {
        // A new array for each case keeps the insertions independent. Positions past the end
        // append, while zero and negative ones insert at the front.
        DynArray array(1);
        Fill(array, "ABC");
        char x = 'X';
        EXPECT_EQ(array.Insert(k.index, &x), 0);
        EXPECT_EQ(Contents(array), k.expected) << k.index;
    }
}

TEST(DynArray, RemovesGetsAndSetsOnlyValidIndices) {
    DynArray array(1);
    Fill(array, "ABCD");
    // Positions 0 and 5 lie just outside the four elements, and removing there changes nothing.
    array.Remove(0);
    array.Remove(5);
    EXPECT_EQ(Contents(array), "ABCD");
    // For Remove and Get, AppendIndex means the last element; for Insert it means the place after
    // it.
    array.Remove(AppendIndex);
    EXPECT_EQ(Contents(array), "ABC");
    array.Remove(2);
    EXPECT_EQ(Contents(array), "AC");
    char c = '?';
    EXPECT_FALSE(array.Get(3, &c));
    EXPECT_TRUE(array.Get(AppendIndex, &c));
    EXPECT_EQ(c, 'C');
    char z = 'Z';
    EXPECT_TRUE(array.Set(1, &z));
    EXPECT_FALSE(array.Set(0, &z));
    EXPECT_EQ(Contents(array), "ZC");
}

TEST(DynArray, SwapIndexOfAndRemoveElement) {
    DynArray array(4);
    for (int32_t v : {10, 20, 30, 20}) array.Insert(AppendIndex, &v);
    // This turns 10 20 30 20 into 30 20 10 20. A position out of range gives -1.
    EXPECT_EQ(array.Swap(1, 3), 0);
    EXPECT_EQ(array.Swap(1, 5), -1);
    int32_t twenty = 20, missing = 99, first = 0;
    array.Get(1, &first);
    EXPECT_EQ(first, 30);
    EXPECT_EQ(array.IndexOf(&twenty), 2);
    EXPECT_EQ(array.IndexOf(&missing), -1);
    // Only the first match goes and its former position is returned: 30 20 10 20 becomes 30 10 20,
    // so the other 20 is now found at 3.
    EXPECT_EQ(array.RemoveElement(&twenty), 2);
    EXPECT_EQ(array.IndexOf(&twenty), 3);
    DynArray empty(4);
    EXPECT_EQ(empty.IndexOf(&twenty), -1);
}

TEST(DynArray, GrowsByAHundredElementsKeepingThem) {
    DynArray array(4);
    for (int32_t i = 1; i <= 100; ++i) array.Insert(AppendIndex, &i);
    EXPECT_EQ(array.capacity(), 100);
    int32_t v = 101;
    // The hundred elements fill the capacity exactly, so this insertion forces the array to grow;
    // the loop below proves that the old contents came along.
    array.Insert(AppendIndex, &v);
    EXPECT_EQ(array.capacity(), 200);
    for (int32_t i = 1; i <= 101; ++i) {
        array.Get(i, &v);
        ASSERT_EQ(v, i);
    }
}

TEST(HistoryArray, KeepsTheNewestAndDropsTheOldest) {
    HistoryArray history(1, 3);
    // A push goes to position 1 and, beyond the limit of three, the last element falls out: A, BA,
    // CBA, then DCB.
    for (char c : std::string("ABCD")) history.Push(&c);
    EXPECT_EQ(Contents(history), "DCB");
    char c = 0;
    EXPECT_TRUE(history.Pop(&c));
    EXPECT_EQ(c, 'D');
    EXPECT_TRUE(history.Pop(&c));
    EXPECT_EQ(c, 'C');
    EXPECT_TRUE(history.Pop(&c));
    EXPECT_FALSE(history.Pop(&c));
}

TEST(HistoryArray, FiftyScreenIdsAtMost) {
    HistoryArray history(4, 50);
    // Ids 1 to 10 are pushed out by the last ten, which leaves 60 at position 1 and 11 at position
    // 50.
    for (int32_t id = 1; id <= 60; ++id) history.Push(&id);
    EXPECT_EQ(history.count(), 50);
    int32_t newest = 0, oldest = 0;
    history.Get(1, &newest);
    history.Get(50, &oldest);
    EXPECT_EQ(newest, 60);
    EXPECT_EQ(oldest, 11);
}

namespace {
// Moves until the iterator reports the end, so it is left beyond the last element in that
// direction.
std::string Walk(ListIterator& it, bool forward) {
    std::string out;
    char c;
    while (forward ? it.Next(&c) : it.Previous(&c)) out += c;
    return out;
}
}  // namespace

TEST(ListIterator, WalksForwardAndBackward) {
    List list(1);
    Fill(list, "ABC");
    // A start of 0 stands before the first element and -1 after the last, so the first step
    // reaches an end element; any other valid start stands on that element.
    ListIterator forward(list, 0);
    EXPECT_EQ(Walk(forward, true), "ABC");
    ListIterator backward(list, -1);
    EXPECT_EQ(Walk(backward, false), "CBA");
    ListIterator middle(list, 2);
    char c;
    EXPECT_TRUE(middle.Current(&c));
    EXPECT_EQ(c, 'B');
    ListIterator beyond(list, 9);  // treated as after the last
    EXPECT_FALSE(beyond.Next(&c));
    EXPECT_TRUE(beyond.Previous(&c));
    EXPECT_EQ(c, 'C');
}

TEST(ListIterator, SurvivesRemovalOfTheCurrentElement) {
    List list(1);
    Fill(list, "ABC");
    char c;
    {
        ListIterator it(list, 0);
        it.Next(&c);
        it.Next(&c);  // at B
        list.Remove(2);
        // Removing the current element leaves the iterator in the gap: there is no current
        // element, and the next step gives C, although C has moved down to position 2.
        EXPECT_FALSE(it.Current(&c));
        EXPECT_TRUE(it.Next(&c));
        EXPECT_EQ(c, 'C');
    }
    list.RemoveAll();
    Fill(list, "ABC");
    {
        // The same gap reached from the other end: one step back must give A without skipping it.
        ListIterator it(list, -1);
        it.Previous(&c);
        it.Previous(&c);  // at B
        list.Remove(2);
        EXPECT_TRUE(it.Previous(&c));
        EXPECT_EQ(c, 'A');
    }
    list.RemoveAll();
    Fill(list, "ABC");
    {
        ListIterator it(list, 0);
        it.Next(&c);
        it.Next(&c);
        it.Next(&c);  // at C, the last
        list.Remove(AppendIndex);
        // A failed step forward does not disturb the position, so the step back after it still
        // finds B.
        EXPECT_FALSE(it.Next(&c));
        EXPECT_TRUE(it.Previous(&c));
        EXPECT_EQ(c, 'B');
    }
}

TEST(ListIterator, FollowsInsertionsAndEarlierRemovals) {
    List list(1);
    Fill(list, "ABC");
    ListIterator it(list, 2);  // at B
    char x = 'X', c;
    list.Insert(1, &x);        // X A B C
    EXPECT_TRUE(it.Current(&c));
    EXPECT_EQ(c, 'B');
    list.Remove(1);            // A B C: the element before moves the position down
    EXPECT_TRUE(it.Current(&c));
    EXPECT_EQ(c, 'B');
    list.Remove(1);            // B C, directly before the current one
    EXPECT_TRUE(it.Current(&c));
    EXPECT_EQ(c, 'B');
    EXPECT_EQ(Walk(it, true), "C");
}

TEST(ListIterator, ADestroyedListDetachesItsIterators) {
    char c;
    auto* list = new List(1);
    Fill(*list, "AB");
    ListIterator it(*list, 0);
    ListIterator other(*list, 1);
    // Both iterators outlive the list. They must be detached here, or their later calls would read
    // freed memory.
    delete list;
    EXPECT_FALSE(it.Next(&c));
    EXPECT_FALSE(it.Previous(&c));
    EXPECT_FALSE(other.Current(&c));
    EXPECT_EQ(it.current(), ListIterator::Detached);
}
