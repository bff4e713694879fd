/*
 * Stores fixed-size elements back to back in one global block that grows by steps, and lets
 * iterators follow a list while it changes. Elements are reached by locking the block, computing
 * an address from a 1-based index and unlocking again; the block may move when it grows, so no
 * address is kept. A list changes the storage first and then passes the settled index to its
 * chained iterators, which therefore see the new count. An iterator holds a current and a
 * following index, with negative marks for states that have no element. The history is the same
 * array with its newest element in front.
 */
#include "framework/containers.h"

#include <cstring>

#include "framework/utility.h"

namespace framework {

namespace {
constexpr int32_t kGrowth = 100;  // elements added each time the storage is full
}

// ---- DynArray ------------------------------------------------------------------------------

DynArray::DynArray(uint32_t elementSize) : elementSize_(elementSize) {}

DynArray::~DynArray() {
    if (block_) FreeHandle(block_);
}

// On an empty array AppendIndex becomes 0 and is invalid like any other index.
int32_t DynArray::Resolve(int32_t index) const {
    if (index == AppendIndex) index = count_;
    return index >= 1 && index <= count_ ? index : 0;
}

// Out-of-range indexes are clamped, not refused: with three elements, 9 and AppendIndex become 4,
// and 0 becomes 1. A null element opens the slot without writing its bytes.
int32_t DynArray::Insert(int32_t index, const void* element) {
    if (capacity_ < count_ + 1) {
        uint32_t bytes = static_cast<uint32_t>(capacity_ + kGrowth) * elementSize_;
        // Held apart from block_ so that a failure returns before the handle, the capacity or the
        // count has changed.
        HGLOBAL grown = block_ ? ResizeHandle(block_, bytes) : AllocHandle(bytes);
        if (!grown) return -2;
        block_ = grown;
        capacity_ += kGrowth;
    }
    if (index > count_) index = count_ + 1;
    if (index < 1) index = 1;
    auto* base = static_cast<uint8_t*>(LockHandle(block_));
    uint8_t* place = base + static_cast<size_t>(index - 1) * elementSize_;
    // The ranges overlap, so this must be memmove. With five elements and index 2, four move up by
    // one.
    std::memmove(place + elementSize_, place, static_cast<size_t>(count_ - index + 1) * elementSize_);
    if (element) std::memcpy(place, element, elementSize_);
    UnlockHandle(block_);
    ++count_;
    return 0;
}

void DynArray::Remove(int32_t index) {
    index = Resolve(index);
    if (!index) return;
    auto* base = static_cast<uint8_t*>(LockHandle(block_));
    uint8_t* place = base + static_cast<size_t>(index - 1) * elementSize_;
    // Closes the gap: with five elements and index 2, three move down. The capacity is kept for
    // later insertions.
    std::memmove(place, place + elementSize_, static_cast<size_t>(count_ - index) * elementSize_);
    UnlockHandle(block_);
    --count_;
}

bool DynArray::Get(int32_t index, void* out) {
    index = Resolve(index);
    if (!index) return false;
    auto* base = static_cast<uint8_t*>(LockHandle(block_));
    std::memcpy(out, base + static_cast<size_t>(index - 1) * elementSize_, elementSize_);
    UnlockHandle(block_);
    return true;
}

bool DynArray::Set(int32_t index, const void* element) {
    index = Resolve(index);
    if (!index) return false;
    auto* base = static_cast<uint8_t*>(LockHandle(block_));
    std::memcpy(base + static_cast<size_t>(index - 1) * elementSize_, element, elementSize_);
    UnlockHandle(block_);
    return true;
}

// Both buffers are obtained before anything is written, so -2 leaves the elements as they were.
int32_t DynArray::Swap(int32_t i, int32_t j) {
    i = Resolve(i);
    j = Resolve(j);
    if (!i || !j) return -1;
    void* a = AllocPtr(elementSize_);
    void* b = AllocPtr(elementSize_);
    if (!a || !b) {
        if (a) FreePtr(a);
        if (b) FreePtr(b);
        return -2;
    }
    Get(i, a);
    Get(j, b);
    Set(i, b);
    Set(j, a);
    FreePtr(a);
    FreePtr(b);
    return 0;
}

// Compares raw bytes, padding included, and gives the first match among duplicates.
int32_t DynArray::IndexOf(const void* element) {
    if (!block_ || count_ == 0) return -1;
    auto* base = static_cast<uint8_t*>(LockHandle(block_));
    int32_t found = -1;
    for (int32_t i = 0; i < count_ && found < 0; ++i)
        if (std::memcmp(base + static_cast<size_t>(i) * elementSize_, element, elementSize_) == 0)
            found = i + 1;
    UnlockHandle(block_);
    return found;
}

// Removes only the first equal element and returns the index it had, or -1. Remove is virtual, so
// a List's iterators hear of it.
int32_t DynArray::RemoveElement(const void* element) {
    int32_t index = IndexOf(element);
    if (index > 0) Remove(index);
    return index;
}

// ---- List ----------------------------------------------------------------------------------

List::List(uint32_t elementSize) : DynArray(elementSize) {}

// Iterators may outlive the list; once marked Detached, they no longer touch it, not even in their
// destructor.
List::~List() {
    for (ListIterator* it = iterators_; it;) {
        ListIterator* next = it->nextIterator_;
        it->OnDetach();
        it = next;
    }
    iterators_ = nullptr;
}

// The index is clamped here as well because the iterators need the real position: AppendIndex on
// three elements must reach them as 4.
int32_t List::Insert(int32_t index, const void* element) {
    if (index > count_) index = count_ + 1;
    if (index < 1) index = 1;
    int32_t result = DynArray::Insert(index, element);
    if (result == 0)
        for (ListIterator* it = iterators_; it; it = it->nextIterator_) it->OnInsert(index);
    return result;
}

void List::Remove(int32_t index) {
    index = Resolve(index);
    if (!index) return;
    DynArray::Remove(index);
    for (ListIterator* it = iterators_; it; it = it->nextIterator_) it->OnRemove(index);
}

bool List::Get(int32_t index, void* out) { return DynArray::Get(index, out); }

void List::RemoveAll() {
    while (count_ > 0) Remove(1);
}

// ---- ListIterator --------------------------------------------------------------------------

ListIterator::ListIterator(Iterable& iterable, int32_t start) : iterable_(&iterable) {
    nextIterator_ = iterable.iterators_;
    iterable.iterators_ = this;
    int32_t count = iterable.Count();
    if (start == 0) {
        current_ = 0;
    } else if (start >= 1 && start <= count) {
        current_ = start;
    } else {
        current_ = PastEnd;
    }
    ComputeFollowing();
}

ListIterator::~ListIterator() {
    if (current_ == Detached) return;
    // Walks the links rather than the iterators, so the head of the chain and a later member are
    // unhooked the same way.
    for (ListIterator** link = &iterable_->iterators_; *link; link = &(*link)->nextIterator_) {
        if (*link == this) {
            *link = nextIterator_;
            break;
        }
    }
}

// With three elements, position 2 is followed by 3, and 3 by PastEnd. Position 0 in an empty list
// also leads to PastEnd.
void ListIterator::ComputeFollowing() {
    if (current_ == PastEnd) {
        following_ = PastEnd;
        return;
    }
    following_ = current_ + 1 > iterable_->Count() ? PastEnd : current_ + 1;
}

// Steps to the stored following index instead of adding one, so after the current element was
// removed the one that took its place is not skipped.
bool ListIterator::Next(void* out) {
    if (current_ == Detached) return false;
    current_ = following_;
    ComputeFollowing();
    return Current(out);
}

// After a removal the gap lies just before following_: if element 2 of 4 went, following_ is 2 and
// this steps to 1. If the last went, it steps to the new last.
bool ListIterator::Previous(void* out) {
    if (current_ == Detached) return false;
    if (current_ == CurrentRemoved) {
        current_ = following_ == PastEnd ? iterable_->Count() : following_ - 1;
    } else if (current_ == PastEnd) {
        current_ = iterable_->Count();
    } else if (current_ > 0) {
        --current_;
    }
    ComputeFollowing();
    return Current(out);
}

bool ListIterator::Current(void* out) {
    if (current_ == Detached || current_ < 1 || current_ > iterable_->Count()) return false;
    return iterable_->GetAt(current_, out);
}

// An insertion at the current position pushes the current element up, so the iterator moves along:
// at 3, an insertion at 3 gives 4. The negative marks are below any index and stay.
void ListIterator::OnInsert(int32_t index) {
    if (current_ == CurrentRemoved) {
        if (following_ != PastEnd && following_ >= index) ++following_;
        return;
    }
    if (current_ >= index) ++current_;
    ComputeFollowing();
}

void ListIterator::OnRemove(int32_t index) {
    if (current_ < 1 || index > current_) return;
    if (index < current_) {
        // An element before the current one went: the position follows its element.
        --current_;
        ComputeFollowing();
        return;
    }
    current_ = CurrentRemoved;
    // The list has already shrunk, so index now names the element after the removed one, unless
    // the last one went.
    following_ = index > iterable_->Count() ? PastEnd : index;
}

void ListIterator::OnDetach() {
    current_ = Detached;
    following_ = Detached;
}

// ---- HistoryArray --------------------------------------------------------------------------

HistoryArray::HistoryArray(uint32_t elementSize, int32_t maxCount)
    : DynArray(elementSize), maxCount_(maxCount) {}

// Room is made first: with a limit of 50, the 51st push removes index 50, the oldest, before
// inserting at 1.
void HistoryArray::Push(const void* element) {
    if (count_ + 1 > maxCount_) Remove(maxCount_);
    Insert(1, element);
}

bool HistoryArray::Pop(void* out) {
    if (!Get(1, out)) return false;
    Remove(1);
    return true;
}

}  // namespace framework
