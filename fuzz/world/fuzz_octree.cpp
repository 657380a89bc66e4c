// The compiled loose-octree block: any block attached, then every item listed and box, point
// and segment queries run over it.
#include <cstring>
#include <vector>

#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The block is read in place from 4-byte aligned scene data.
  const std::vector<std::uint32_t> words = fuzz::AlignedWords(data, size);
  ZOctreeCompiled tree;
  if (!tree.Attach(reinterpret_cast<const std::uint8_t*>(words.data()), std::uint32_t(size), "fuzz"))
    return 0;
  fuzz::NoteLoaded();
  std::uint64_t sum = 0;
  auto count = [&](std::uint32_t value, float) { sum += value; };
  tree.ForEachItem(count);
  for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
    ZVec3 lo, hi;
    tree.ItemGridBox(i, lo, hi);
    sum += tree.ItemValue(i);
  }
  tree.SetScale(0.5f);
  tree.SetOrigin(ZVec3{10, -20, 30});
  tree.QueryBox(ZVec3{-1e6f, -1e6f, -1e6f}, ZVec3{1e6f, 1e6f, 1e6f}, count);
  tree.QueryBox(ZVec3{0, 0, 0}, ZVec3{50, 50, 50}, count);
  tree.QuerySegment(ZVec3{-1000, 0, 0}, ZVec3{2000, 10, 5}, count);
  tree.QuerySegment(ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, count);
  tree.QueryPoint(ZVec3{0, 0, 0}, count);
  tree.QueryPoint(ZVec3{3e9f, -3e9f, 0}, count);
  volatile std::uint64_t sink = sum;
  (void)sink;
  return 0;
}
