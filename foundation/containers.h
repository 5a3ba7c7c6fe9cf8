#pragma once
// The foundation's growable arrays and the scoped re-entrancy guard. None of them locks: an
// owner that shares one across threads guards it itself. Element access is not checked;
// indices are the caller's to keep below Count().
//
// Growth rules:
//   pointer arrays  when full: max(step, (capacity * 3 + 1) / 2) with proportional growth,
//                   capacity + step without (8 -> 12 -> 18 -> 27; step 4: 8 -> 12 -> 16)
//   value arrays    when full: max(step, (capacity * 3 + 1) / 2) (0 -> 8 -> 12 -> 18)
//   SetCount(n)     beyond the capacity: max((capacity * 3 + 1) / 2, n rounded up to the next
//                   multiple of the step, a whole step more when n already is one)
// Allocation failure throws std::bad_alloc and leaves the array as it was; only SetCount
// turns it into a false result.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include <windows.h>

namespace ORV::detail {
// (capacity * 3 + 1) / 2 without overflowing 32 bits.
inline uint32_t GrowByHalf(uint32_t capacity) {
  const uint64_t grown = (uint64_t{capacity} * 3 + 1) / 2;
  return grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
}
// The capacity after a full array grows by half again: max(step, (capacity * 3 + 1) / 2),
// and never less than one more than the count (a zero step on an empty array).
inline uint32_t NextCapacity(uint32_t capacity, uint32_t step, uint32_t count) {
  const uint32_t next = std::max(step, GrowByHalf(capacity));
  if (next > count) return next;
  if (count == UINT32_MAX) throw std::bad_alloc();
  return count + 1;
}
// A block of n elements of `size` bytes; a byte count that overflows fails like memory.
void* AllocateBlock(uint64_t n, size_t size);
void FreeBlock(void* block) noexcept;
}  // namespace ORV::detail

// ---------------------------------------------------------------------------------------------
// Pointer arrays

template <class T>
class Array;

// A block of pointer-sized slots. Its destructor frees the slot block only.
template <>
class Array<void*> {
 public:
  Array(uint32_t capacity, uint32_t step, bool ownsItems, bool proportional);
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  virtual ~Array();

  uint32_t Count() const noexcept { return count_; }
  uint32_t Capacity() const noexcept { return capacity_; }
  uint32_t Step() const noexcept { return step_; }
  bool OwnsItems() const noexcept { return ownsItems_; }
  void* const* Data() const noexcept { return slots_; }

 protected:
  uint32_t capacity_;
  void** slots_;
  uint32_t count_ = 0;
  uint32_t step_;
  bool ownsItems_;
  bool proportional_;
};

class CArrayVoidP : public Array<void*> {
 public:
  CArrayVoidP(uint32_t capacity = 8, uint32_t step = 8, bool ownsItems = true, bool proportional = true)
      : Array<void*>(capacity, step, ownsItems, proportional) {}
  ~CArrayVoidP() override;

  // A new block of `capacity` slots holding the first min(capacity, count) items.
  virtual void Reallocate(uint32_t capacity);

  void* operator[](uint32_t i) const noexcept { return slots_[i]; }
  void*& operator[](uint32_t i) noexcept { return slots_[i]; }

  // Appends an item, growing by the array's rule when full.
  void Add(void* item);
  // Removes [first, min(last, count)); with owned items and `destroy` the subclass's
  // DeleteItems / ReleaseItems runs on the span first. False when the span is empty.
  bool RemoveRange(uint32_t first, uint32_t last, bool destroy);

 protected:
  // What removal with `destroy` does to the items of [first, last): nothing here.
  virtual void DestroyItems(uint32_t first, uint32_t last);
};

// Interface pointers, each holding a reference.
class IUnknownArray : public CArrayVoidP {
 public:
  IUnknownArray(uint32_t capacity = 8, uint32_t step = 8, bool ownsItems = true, bool proportional = true)
      : CArrayVoidP(capacity, step, ownsItems, proportional) {}
  // Releases every item from the first to the last, then frees the block.
  ~IUnknownArray() override;

  // Releases and clears the items of [first, last), from the last one down. The span is the
  // caller's: neither the owns-items flag nor the count is looked at.
  virtual void ReleaseItems(uint32_t first, uint32_t last);
  // Releases one item and closes the gap; an index >= count does nothing.
  void RemoveAt(uint32_t index);

 protected:
  void DestroyItems(uint32_t first, uint32_t last) override { ReleaseItems(first, last); }
};

template <class T>
class InterfaceArrayBase : public IUnknownArray {
 public:
  using IUnknownArray::IUnknownArray;
  T* operator[](uint32_t i) const noexcept { return static_cast<T*>(slots_[i]); }
  // Appends with AddRef (null items are stored as they are).
  void Add(T* item) {
    if (item) item->AddRef();
    try {
      CArrayVoidP::Add(static_cast<void*>(item));
    } catch (...) {
      if (item) item->Release();
      throw;
    }
  }
  // The index of the first slot holding `item`, else 0xFFFFFFFF.
  uint32_t IndexOf(const T* item) const noexcept {
    for (uint32_t i = 0; i < count_; ++i)
      if (slots_[i] == static_cast<const void*>(item)) return i;
    return 0xFFFFFFFFu;
  }
};

template <class T>
class InterfaceArray : public InterfaceArrayBase<T> {
 public:
  using InterfaceArrayBase<T>::InterfaceArrayBase;
};

// Deleter policies of CIArray.
template <class T>
struct CIArray_CallDelete {
  static constexpr bool kDeletes = true;
  static void Delete(T* item) { delete item; }
};
template <class T>
struct CIArray_NeverCallDeleteAtRuntime {
  static constexpr bool kDeletes = false;
  static void Delete(T*) {}
};

// Owned pointers: removal with `destroy` deletes them through the policy.
template <class T, class D = CIArray_CallDelete<T>>
class CIArray : public CArrayVoidP, protected D {
 public:
  CIArray(uint32_t capacity = 8, uint32_t step = 8, bool ownsItems = true, bool proportional = true)
      : CArrayVoidP(capacity, step, ownsItems, proportional) {}
  ~CIArray() override {
    DeleteItems(0, count_);
    count_ = 0;
  }

  T* operator[](uint32_t i) const noexcept { return static_cast<T*>(slots_[i]); }
  void Add(T* item) { CArrayVoidP::Add(static_cast<void*>(item)); }

  // With owned items: deletes (through the policy) and clears the slots of
  // [first, min(last, count)), from the last one down. Without: nothing.
  virtual void DeleteItems(uint32_t first, uint32_t last) {
    if (!ownsItems_) return;
    const uint32_t end = std::min(last, count_);
    for (uint32_t i = end; i > first; --i) {
      if (slots_[i - 1]) {
        D::Delete(static_cast<T*>(slots_[i - 1]));
        slots_[i - 1] = nullptr;
      }
    }
  }
  // The index of the first slot holding `item`, else 0xFFFFFFFF.
  virtual uint32_t IndexOf(const T* item) const {
    for (uint32_t i = 0; i < count_; ++i)
      if (slots_[i] == static_cast<const void*>(item)) return i;
    return 0xFFFFFFFFu;
  }

 protected:
  void DestroyItems(uint32_t first, uint32_t last) override { DeleteItems(first, last); }
};

// Interface pointers held without references (the observed subjects of an event handler).
template <class I>
class WeakInterfaceArray : public CIArray<I, CIArray_NeverCallDeleteAtRuntime<I>> {
 public:
  WeakInterfaceArray(uint32_t capacity = 8, uint32_t step = 8)
      : CIArray<I, CIArray_NeverCallDeleteAtRuntime<I>>(capacity, step, false, true) {}
};

// ---------------------------------------------------------------------------------------------
// Value arrays: elements are relocated bytewise (no constructor, copy or destructor runs on a
// move), so element types must tolerate that.

template <class T>
class CArrayCtorBase {
 public:
  CArrayCtorBase(const CArrayCtorBase&) = delete;
  CArrayCtorBase& operator=(const CArrayCtorBase&) = delete;

  uint32_t Count() const noexcept { return count_; }
  uint32_t Capacity() const noexcept { return capacity_; }
  uint32_t Step() const noexcept { return step_; }
  T* Data() noexcept { return block_; }
  const T* Data() const noexcept { return block_; }
  T& operator[](uint32_t i) noexcept { return block_[i]; }
  const T& operator[](uint32_t i) const noexcept { return block_[i]; }

 protected:
  CArrayCtorBase(uint32_t capacity, uint32_t step)
      : block_(static_cast<T*>(ORV::detail::AllocateBlock(capacity, sizeof(T)))), capacity_(capacity), step_(step) {}
  ~CArrayCtorBase() = default;

  T* block_;
  uint32_t capacity_;
  uint32_t count_ = 0;
  uint32_t step_;
};

template <class T, int = 1, int = 1>
class CArrayCtor : public CArrayCtorBase<T> {
 public:
  explicit CArrayCtor(uint32_t capacity = 8, uint32_t step = 8) : CArrayCtorBase<T>(capacity, step) {}
  // Elements that own resources are destroyed from the last to the first.
  virtual ~CArrayCtor() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = this->count_; i > 0; --i) this->block_[i - 1].~T();
    }
    this->count_ = 0;
    ORV::detail::FreeBlock(this->block_);
  }

  // A new block of `capacity` elements; the first min(capacity, count) move over bytewise
  // (a smaller capacity than the count destroys the elements that no longer fit).
  virtual void Reallocate(uint32_t capacity) {
    T* block = static_cast<T*>(ORV::detail::AllocateBlock(capacity, sizeof(T)));
    const uint32_t keep = std::min(capacity, this->count_);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = this->count_; i > keep; --i) this->block_[i - 1].~T();
    }
    if (keep) std::memcpy(static_cast<void*>(block), static_cast<const void*>(this->block_), sizeof(T) * keep);
    ORV::detail::FreeBlock(this->block_);
    this->block_ = block;
    this->capacity_ = capacity;
    this->count_ = keep;
  }

  // Appends a copy of the value (which may be an element of this array).
  void Add(const T& value) {
    if (this->count_ >= this->capacity_) {
      alignas(T) unsigned char copy[sizeof(T)];
      new (copy) T(value);
      try {
        Reallocate(ORV::detail::NextCapacity(this->capacity_, this->step_, this->count_));
      } catch (...) {
        reinterpret_cast<T*>(copy)->~T();
        throw;
      }
      std::memcpy(static_cast<void*>(this->block_ + this->count_), copy, sizeof(T));
    } else {
      new (this->block_ + this->count_) T(value);
    }
    ++this->count_;
  }

  // Destroys one element and closes the gap; an index >= count does nothing.
  void RemoveAt(uint32_t index) {
    if (index >= this->count_) return;
    this->block_[index].~T();
    const uint32_t tail = this->count_ - index - 1;
    if (tail) {
      std::memmove(static_cast<void*>(this->block_ + index), static_cast<const void*>(this->block_ + index + 1),
                   sizeof(T) * tail);
    }
    --this->count_;
  }

 protected:
  // Opens a gap at `index` (<= count) for one element, growing by the Add rule; the caller
  // constructs the element there and raises the count.
  T* OpenGap(uint32_t index) {
    if (this->count_ >= this->capacity_) Reallocate(ORV::detail::NextCapacity(this->capacity_, this->step_, this->count_));
    const uint32_t tail = this->count_ - index;
    if (tail) {
      std::memmove(static_cast<void*>(this->block_ + index + 1), static_cast<const void*>(this->block_ + index),
                   sizeof(T) * tail);
    }
    return this->block_ + index;
  }
};

template <class T, int A = 1, int B = 1>
class CArrayCtorInit : public CArrayCtor<T, A, B> {
 public:
  using CArrayCtor<T, A, B>::CArrayCtor;

  // Grows to n elements, each new one in the element type's default state; never shrinks.
  // False (and no change) when the memory cannot be had.
  virtual bool SetCount(uint32_t n) {
    if (n <= this->count_) return true;
    if (n > this->capacity_) {
      const uint32_t step = this->step_ ? this->step_ : 1;
      const uint64_t rounded = uint64_t{step} + n - (n % step);
      const uint64_t wanted = std::max<uint64_t>(ORV::detail::GrowByHalf(this->capacity_), rounded);
      try {
        this->Reallocate(wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    while (this->count_ < n) {
      new (this->block_ + this->count_) T();
      ++this->count_;
    }
    return true;
  }

  // Initialises the elements from count to n - 1 and sets the count to n. The caller reserves
  // the room; when it has not, the block grows to exactly n rather than being overrun.
  virtual void InitRange(uint32_t n) {
    if (n <= this->count_) return;
    if (n > this->capacity_) this->Reallocate(n);
    while (this->count_ < n) {
      new (this->block_ + this->count_) T();
      ++this->count_;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Sorted array of 32-bit unsigned values, ascending.

namespace ORV {

class SortedArray : public CArrayCtor<uint32_t, 1, 1> {
 public:
  explicit SortedArray(uint32_t capacity = 8, uint32_t step = 8) : CArrayCtor<uint32_t, 1, 1>(capacity, step) {}

  // Inserts after every element that is not greater (equal values keep their insertion
  // order); growth as Add.
  void Insert(uint32_t value);
  // The index of the first element equal to value, else 0xFFFFFFFF.
  uint32_t Find(uint32_t value) const noexcept;
};

}  // namespace ORV

// ---------------------------------------------------------------------------------------------
// Shared arrays: copies share one reference-counted block. The block is one allocation: the
// count (atomic), capacity, element count and step (32 bits each), then the elements; the
// array holds a pointer just past these four words.

template <class T>
class AssignableArrayBase {
 public:
  AssignableArrayBase() noexcept = default;
  AssignableArrayBase(const AssignableArrayBase& other) noexcept : data_(other.data_) { Retain(data_); }
  AssignableArrayBase& operator=(const AssignableArrayBase& other) noexcept {
    Retain(other.data_);  // first, so that assigning to itself keeps the block
    T* old = data_;
    data_ = other.data_;
    Drop(old);
    return *this;
  }
  virtual ~AssignableArrayBase() { Drop(data_); }

  uint32_t Count() const noexcept { return data_ ? Header(data_)->count : 0; }
  uint32_t Capacity() const noexcept { return data_ ? Header(data_)->capacity : 0; }
  T& operator[](uint32_t i) noexcept { return data_[i]; }
  const T& operator[](uint32_t i) const noexcept { return data_[i]; }
  const T* Data() const noexcept { return data_; }
  // The holders of this block (0 without one).
  int32_t Holders() const noexcept {
    return data_ ? std::atomic_ref<int32_t>(Header(data_)->refs).load(std::memory_order_acquire) : 0;
  }

 protected:
  struct BlockHeader {
    int32_t refs;
    uint32_t capacity;
    uint32_t count;
    uint32_t step;
  };
  static_assert(sizeof(BlockHeader) == 16);

  static BlockHeader* Header(T* data) noexcept { return reinterpret_cast<BlockHeader*>(data) - 1; }
  static BlockHeader* Header(const T* data) noexcept { return Header(const_cast<T*>(data)); }
  static T* NewBlock(uint32_t capacity, uint32_t step) {
    void* mem = ORV::detail::AllocateBlock(1, sizeof(BlockHeader) + sizeof(T) * uint64_t{capacity});
    auto* h = static_cast<BlockHeader*>(mem);
    *h = BlockHeader{1, capacity, 0, step};
    return reinterpret_cast<T*>(h + 1);
  }
  static void Retain(T* data) noexcept {
    if (data) std::atomic_ref<int32_t>(Header(data)->refs).fetch_add(1, std::memory_order_relaxed);
  }
  static void Drop(T* data) noexcept {
    if (data && std::atomic_ref<int32_t>(Header(data)->refs).fetch_sub(1, std::memory_order_acq_rel) == 1)
      ORV::detail::FreeBlock(Header(data));
  }

  T* data_ = nullptr;
};

template <class T, int = 0>
class AssignableArray : public AssignableArrayBase<T> {
 public:
  using AssignableArrayBase<T>::AssignableArrayBase;
};

template <class T, int = 1>
class AssignableArrayInit : public AssignableArray<T, 0> {
  static_assert(std::is_trivially_copyable_v<T>, "shared array elements are plain values");

 public:
  // A block for 8 elements: one holder, capacity 8, count 0, step 8.
  AssignableArrayInit() { this->data_ = this->NewBlock(8, 8); }
  AssignableArrayInit(const AssignableArrayInit& other) noexcept = default;
  AssignableArrayInit& operator=(const AssignableArrayInit& other) noexcept = default;

  // Sets the count to n (plain values need no initialisation). Beyond the capacity the
  // block is replaced by a larger copy first, which this holder then owns alone.
  virtual void InitRange(uint32_t n) {
    auto* h = this->Header(this->data_);
    if (n > h->capacity) {
      T* grown = this->NewBlock(n, h->step);
      std::memcpy(static_cast<void*>(grown), this->data_, sizeof(T) * h->count);
      this->Header(grown)->count = h->count;
      T* old = this->data_;
      this->data_ = grown;
      this->Drop(old);
      h = this->Header(this->data_);
    }
    h->count = n;
  }
};

// ---------------------------------------------------------------------------------------------
// Scoped re-entrancy guard over an owner's busy flag: only the outermost holder clears it.

namespace ORV {

class ReentryGuard {
 public:
  explicit ReentryGuard(bool& busy) noexcept : armed_(!busy), flag_(&busy) {
    if (armed_) busy = true;
  }
  ~ReentryGuard() {
    if (armed_) *flag_ = false;
    armed_ = false;
  }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

  // True for the outermost holder (the one that set the flag).
  bool Armed() const noexcept { return armed_; }

 private:
  bool armed_;
  bool* flag_;
};

}  // namespace ORV
