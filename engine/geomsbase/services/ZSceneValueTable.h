// The values a class takes from a scene's property data, by name and type: a small static
// table beside the class's reader (SetSceneProperty, SetSceneArray), one row a value, carried
// by the class's registration (ZGeomClassInfo::sceneValues, ZROUTCLASSINFO::sceneValues). The
// content tool asks the registries for them, so a value a class does not read, or one of the
// wrong type, is refused where the scene is described instead of being skipped at load.
//
// Rules:
// - A row names one key, or with `numbered` > 0 the keys name0 .. name(numbered - 1).
// - A table may name the table of the class whose reader it extends (`base`, the C++ base
//   class that reads the rest); the values of a class are its rows and its bases' rows.
// - Every geom takes "Position" (three floats): the load sets it itself, as it does the
//   geom's rotation under "Matrix" (nine floats), which only the tool's placement writes.
// - Tables are constant-initialised (pointers and counts only), so a registration in another
//   file may point at one whatever the order of static initialisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vq {

// How a value is stored: a single field (int, float, bool, string, blob) or an array of fields
// (vec3: exactly three floats; ints; floats; geoms: geom paths below the root).
enum class ZSceneValueType : std::uint8_t { kInt, kFloat, kBool, kString, kVec3, kInts, kFloats, kBlob, kGeoms };

struct ZSceneValue {
  const char* name;
  ZSceneValueType type;
  int numbered = 0;  // > 0: the keys name0 .. name(numbered - 1)
};

struct ZSceneValues {
  const ZSceneValue* rows = nullptr;
  std::size_t count = 0;
  const ZSceneValues* base = nullptr;  // the values the class's reader takes from its base
};

// The word a scene description uses for a type.
inline const char* SceneValueTypeName(ZSceneValueType type) {
  switch (type) {
    case ZSceneValueType::kInt: return "int";
    case ZSceneValueType::kFloat: return "float";
    case ZSceneValueType::kBool: return "bool";
    case ZSceneValueType::kString: return "string";
    case ZSceneValueType::kVec3: return "vec3";
    case ZSceneValueType::kInts: return "ints";
    case ZSceneValueType::kFloats: return "floats";
    case ZSceneValueType::kBlob: return "blob";
    case ZSceneValueType::kGeoms: return "geoms";
  }
  return "?";
}

// Whether `key` is the row's name, or for a numbered row its name followed by a number below
// the row's count (no sign, no leading zero).
inline bool SceneValueNames(const ZSceneValue& row, const char* key) {
  const std::size_t n = std::strlen(row.name);
  if (std::strncmp(row.name, key, n) != 0) return false;
  const char* rest = key + n;
  if (row.numbered <= 0) return *rest == '\0';
  if (*rest < '0' || *rest > '9' || (rest[0] == '0' && rest[1] != '\0')) return false;
  long number = 0;
  for (; *rest; ++rest) {
    if (*rest < '0' || *rest > '9') return false;
    number = number * 10 + (*rest - '0');
    if (number >= row.numbered) return false;
  }
  return true;
}

// The row of `key` in a table or its bases, or null.
inline const ZSceneValue* FindSceneValue(const ZSceneValues* values, const char* key) {
  for (; values; values = values->base)
    for (std::size_t i = 0; i < values->count; ++i)
      if (SceneValueNames(values->rows[i], key)) return &values->rows[i];
  return nullptr;
}

// The row every geom has.
inline const ZSceneValue& GeomPositionValue() {
  static constexpr ZSceneValue kPosition{"Position", ZSceneValueType::kVec3};
  return kPosition;
}

}  // namespace vq
