// Free space of an offset heap as a table of {offset, size} ranges in no particular order,
// kept in a caller's array. Any struct with int32 `offset` and `size` members serves as a
// range; the count is the caller's too.
//
// Taking: a range of exactly the size goes whole (the last range moves into its place), else
// the smallest larger range (the first of equals) shrinks from the front. Returning: the block
// merges with a neighbouring range on either side, or becomes a range of its own.
#pragma once

#include <cstdint>

namespace vq {

// Offset of a block of `size`, or -1 when no range holds it.
template <class Range, class Count>
std::int32_t TakeFreeRange(Range* ranges, Count& count, std::int64_t size) {
  std::int32_t best = -1;
  for (Count i = 0; i < count; ++i) {
    Range& r = ranges[i];
    if (r.size == size) {
      const std::int32_t offset = r.offset;
      r = ranges[--count];
      return offset;
    }
    if (r.size > size && (best < 0 || r.size < ranges[best].size)) best = static_cast<std::int32_t>(i);
  }
  if (best < 0) return -1;
  Range& r = ranges[best];
  const std::int32_t offset = r.offset;
  r.offset += static_cast<std::int32_t>(size);
  r.size -= static_cast<std::int32_t>(size);
  return offset;
}

// Gives the block [offset, offset + size) back. False, with nothing changed, when it has no
// neighbour and the table already holds `capacity` ranges.
template <class Range, class Count>
bool ReturnFreeRange(Range* ranges, Count& count, Count capacity, std::int32_t offset, std::int32_t size) {
  const std::int32_t end = offset + size;
  for (Count i = 0; i < count; ++i) {
    Range& r = ranges[i];
    if (r.offset == end) {
      r.offset = offset;
      r.size += size;
      for (Count j = i + 1; j < count; ++j) {
        if (ranges[j].offset + ranges[j].size == offset) {
          r.offset = ranges[j].offset;
          r.size += ranges[j].size;
          ranges[j] = ranges[--count];
          break;
        }
      }
      return true;
    }
    if (r.offset + r.size == offset) {
      r.size += size;
      for (Count j = i + 1; j < count; ++j) {
        if (ranges[j].offset == end) {
          r.size += ranges[j].size;
          ranges[j] = ranges[--count];
          break;
        }
      }
      return true;
    }
  }
  if (count >= capacity) return false;
  ranges[count++] = Range{offset, size};
  return true;
}

}  // namespace vq
