// Collections of fixed-size elements held in one movable global block, 1-based.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace framework {

constexpr int32_t AppendIndex = 2147483647;  // the end: append, or the last element

class DynArray {
public:
    explicit DynArray(uint32_t elementSize);
    virtual ~DynArray();
    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;

    // 0, or -2 when the storage cannot grow.
    virtual int32_t Insert(int32_t index, const void* element);
    virtual void Remove(int32_t index);
    virtual bool Get(int32_t index, void* out);
    virtual bool Set(int32_t index, const void* element);
    // 0, -1 for an invalid index, -2 when no room for the exchange.
    virtual int32_t Swap(int32_t i, int32_t j);
    virtual int32_t IndexOf(const void* element);
    virtual int32_t RemoveElement(const void* element);

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    uint32_t elementSize() const { return elementSize_; }

protected:
    // The index an operation names: AppendIndex is the last; 0 when invalid.
    int32_t Resolve(int32_t index) const;

    uint32_t elementSize_;
    int32_t count_ = 0;
    win32::HGLOBAL block_ = nullptr;
    int32_t capacity_ = 0;
};

class ListIterator;

class Iterable {
public:
    virtual ~Iterable() = default;
    virtual int32_t Count() = 0;
    virtual bool GetAt(int32_t index, void* out) = 0;

protected:
    friend class ListIterator;
    ListIterator* iterators_ = nullptr;  // chain of the live iterators
};

class List : public DynArray, public Iterable {
public:
    explicit List(uint32_t elementSize = 4);
    ~List() override;

    int32_t Insert(int32_t index, const void* element) override;
    void Remove(int32_t index) override;
    bool Get(int32_t index, void* out) override;
    virtual void RemoveAll();

    int32_t Count() override { return count_; }
    bool GetAt(int32_t index, void* out) override { return Get(index, out); }
};

class ListIterator {
public:
    static constexpr int32_t PastEnd = -2;
    static constexpr int32_t CurrentRemoved = -4;
    static constexpr int32_t Detached = -6;

    // start 0: before the first element; -1 (or beyond the count): after the last.
    ListIterator(Iterable& iterable, int32_t start);
    ~ListIterator();
    ListIterator(const ListIterator&) = delete;
    ListIterator& operator=(const ListIterator&) = delete;

    bool Next(void* out);
    bool Previous(void* out);
    bool Current(void* out);

    void OnInsert(int32_t index);
    void OnRemove(int32_t index);
    void OnDetach();

    int32_t current() const { return current_; }
    int32_t following() const { return following_; }

private:
    friend class List;
    void ComputeFollowing();

    ListIterator* nextIterator_ = nullptr;
    Iterable* iterable_;
    int32_t current_ = 0;
    int32_t following_ = 0;
};

// A bounded stack: index 1 is the newest entry; a full array drops its oldest.
class HistoryArray : public DynArray {
public:
    HistoryArray(uint32_t elementSize, int32_t maxCount);
    virtual void Push(const void* element);
    virtual bool Pop(void* out);

private:
    int32_t maxCount_;
};

}  // namespace framework
