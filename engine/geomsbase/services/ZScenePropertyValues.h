// Helpers for geom classes that take their scene values (IScenePropertyTarget): a value is
// matched by its key's name, numbers are accepted in whichever width the property stream
// stored them, and a value of the wrong kind is not taken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::sceneprop {

inline bool Is(ISerializerStream& stream, std::int32_t key, const char* name) {
  return key >= 0 && key == stream.GetKeyId(name);
}

// The n of a key named `prefix` followed by a number n from 0 to limit - 1 ("m_Picture3"),
// or -1: how a class takes a list of values a scene gives one key each.
inline int NumberedKey(ISerializerStream& stream, std::int32_t key, const char* prefix, int limit) {
  if (key < 0) return -1;
  char name[96];
  for (int n = 0; n < limit; ++n) {
    std::snprintf(name, sizeof name, "%s%d", prefix, n);
    if (stream.GetKeyId(name) == key) return n;
  }
  return -1;
}

// An integer, float or double value.
inline bool AsFloat(const ZPackedItem& v, float& out) {
  switch (v.kind) {
    case ZPackedItem::kFloat:
      out = v.real;
      return true;
    case ZPackedItem::kDouble:
      out = float(v.real64);
      return true;
    case ZPackedItem::kInt:
      out = float(v.integer);
      return true;
    default:
      return false;
  }
}

// An integer or bool value.
inline bool AsInt(const ZPackedItem& v, std::int32_t& out) {
  if (v.kind == ZPackedItem::kInt) {
    out = v.integer;
    return true;
  }
  if (v.kind == ZPackedItem::kBool) {
    out = v.boolean ? 1 : 0;
    return true;
  }
  return false;
}

// Exactly three numbers.
inline bool AsVec3(const std::vector<ZPackedItem>& e, ZVec3& out) {
  ZVec3 v;
  if (e.size() != 3 || !AsFloat(e[0], v.x) || !AsFloat(e[1], v.y) || !AsFloat(e[2], v.z)) return false;
  out = v;
  return true;
}

// An array of geom paths below the root ("Yard/Lamp", names separated by '/'), as the
// references of the geoms they name, in order; a path that names no geom is logged under
// `owner`'s name and left out. False, with nothing taken, when an element is not a text.
// The scene's tree must be built (a geom reads its values once every geom exists).
bool AsGeomRefs(const std::vector<ZPackedItem>& elements, std::vector<std::uint32_t>& out, const char* owner);

}  // namespace vq::sceneprop
