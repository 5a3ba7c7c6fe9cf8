/*
 * Handles block allocation, growth and removal for the pointer arrays, and ordered insertion and
 * binary search for the sorted one. An append to a full pointer array picks a new capacity and
 * moves the slots through Reallocate. Removal with destroy calls the virtual DestroyItems, through
 * which a subclass releases or deletes its items, and then closes the gap.
 */
#include "foundation/containers.h"

namespace ORV::detail {

void* AllocateBlock(uint64_t n, size_t size) {
  if (n == 0 || size == 0) return nullptr;
  // Dividing keeps the check itself from overflowing; the product below then fits in size_t.
  if (n > SIZE_MAX / size) throw std::bad_alloc();
  return ::operator new(static_cast<size_t>(n) * size);
}

void FreeBlock(void* block) noexcept { ::operator delete(block); }

}  // namespace ORV::detail

// ---------------------------------------------------------------------------------------------
// Pointer arrays

Array<void*>::Array(uint32_t capacity, uint32_t step, bool ownsItems, bool proportional)
    : capacity_(capacity),
      slots_(static_cast<void**>(ORV::detail::AllocateBlock(capacity, sizeof(void*)))),
      step_(step),
      ownsItems_(ownsItems),
      proportional_(proportional) {}

Array<void*>::~Array() { ORV::detail::FreeBlock(slots_); }

CArrayVoidP::~CArrayVoidP() = default;

void CArrayVoidP::Reallocate(uint32_t capacity) {
  // Allocated before any member changes, so a throw leaves the array intact. Items cut off by a
  // smaller capacity are dropped without being released or deleted.
  void** block = static_cast<void**>(ORV::detail::AllocateBlock(capacity, sizeof(void*)));
  const uint32_t keep = std::min(capacity, count_);
  if (keep) std::memcpy(block, slots_, sizeof(void*) * keep);
  ORV::detail::FreeBlock(slots_);
  slots_ = block;
  capacity_ = capacity;
  count_ = keep;
}

void CArrayVoidP::Add(void* item) {
  if (count_ >= capacity_) {
    uint32_t next;
    if (proportional_) {
      next = ORV::detail::NextCapacity(capacity_, step_, count_);
    } else {
      const uint64_t linear = uint64_t{capacity_} + step_;
      next = linear > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(linear);
      // Reached with a zero step or at the 32-bit limit: capacity 8, step 0, count 8 gives 8, so
      // growth by half yields 12.
      if (next <= count_) next = ORV::detail::NextCapacity(capacity_, 0, count_);
    }
    Reallocate(next);
  }
  slots_[count_++] = item;
}

bool CArrayVoidP::RemoveRange(uint32_t first, uint32_t last, bool destroy) {
  last = std::min(last, count_);
  if (first >= last) return false;
  // Must run before the count drops, because CIArray's DeleteItems clamps its span to count_.
  if (ownsItems_ && destroy) DestroyItems(first, last);
  const uint32_t tail = count_ - last;
  if (tail) std::memmove(slots_ + first, slots_ + last, sizeof(void*) * tail);
  count_ -= last - first;
  return true;
}

void CArrayVoidP::DestroyItems(uint32_t, uint32_t) {}

IUnknownArray::~IUnknownArray() {
  for (uint32_t i = 0; i < count_; ++i) {
    if (slots_[i]) {
      static_cast<IUnknown*>(slots_[i])->Release();
      slots_[i] = nullptr;
    }
  }
  count_ = 0;
}

void IUnknownArray::ReleaseItems(uint32_t first, uint32_t last) {
  // Counting i one above the slot lets the unsigned loop stop at first = 0 without wrapping.
  for (uint32_t i = last; i > first; --i) {
    if (slots_[i - 1]) {
      static_cast<IUnknown*>(slots_[i - 1])->Release();
      slots_[i - 1] = nullptr;
    }
  }
}

void IUnknownArray::RemoveAt(uint32_t index) {
  if (index >= count_) return;
  if (slots_[index]) {
    static_cast<IUnknown*>(slots_[index])->Release();
    slots_[index] = nullptr;
  }
  const uint32_t tail = count_ - index - 1;
  if (tail) std::memmove(slots_ + index, slots_ + index + 1, sizeof(void*) * tail);
  --count_;
}

// ---------------------------------------------------------------------------------------------
// Sorted array

namespace ORV {

void SortedArray::Insert(uint32_t value) {
  // Equal values also take the append path, which keeps their insertion order.
  if (count_ == 0 || !(value < block_[count_ - 1])) {
    Add(value);
    return;
  }
  // The first element greater than the value.
  const uint32_t at = static_cast<uint32_t>(std::upper_bound(block_, block_ + count_, value) - block_);
  *OpenGap(at) = value;
  // OpenGap leaves the count alone. Inserting 5 into 2, 5, 9 opens index 2 and gives 2, 5, 5, 9.
  ++count_;
}

uint32_t SortedArray::Find(uint32_t value) const noexcept {
  const uint32_t* hit = std::lower_bound(block_, block_ + count_, value);
  if (hit != block_ + count_ && *hit == value) return static_cast<uint32_t>(hit - block_);
  return 0xFFFFFFFFu;
}

}  // namespace ORV
