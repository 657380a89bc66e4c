// A geom path as scene data gives one to a geom-array value: one string item.
#pragma once

#include <vector>

#include "engine/serializerlib/ZPackedItemReader.h"

namespace vq::test {

inline std::vector<ZPackedItem> PackedPath(const char* text) {
  ZPackedItem item;
  item.kind = ZPackedItem::kString;
  item.text = text;
  return std::vector<ZPackedItem>{item};
}

}  // namespace vq::test
