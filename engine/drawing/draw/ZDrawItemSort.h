// Sorting draw items: render-object instances in increasing order of their 32-bit sort key
// (the material's rank, with a sort group in the upper half), equal keys in the order the
// instances were made (their serial), so that a material sub-class's items, and within them one
// material instance's, are adjacent and the same items always come out in the same order, from
// run to run too (addresses would follow the heap's layout of the run).
//
// ZDrawItemSorter sorts by radix on (key, serial), skipping the byte positions in which every
// item agrees; it keeps its work arrays between sorts.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

class ZRenderObjectInstance;

class ZDrawItemSorter {
 public:
  void Sort(ZRenderObjectInstance** items, int count);

 private:
  struct Record {
    ZRenderObjectInstance* item;
    std::uint32_t serial;
    std::uint32_t key;
  };
  std::vector<Record> m_Records;
  std::vector<Record> m_Scratch;
};

// Orders two items as the sorter does.
bool DrawItemLess(const ZRenderObjectInstance* a, const ZRenderObjectInstance* b);

}  // namespace vq
