// The engine's shader constants by the effect-parameter names materials use for them. Kind 1
// rows bind into a layer's material list (set once per pass), kind 2 rows into its object list
// (set per drawn object); a row of kind 0 ends the table. The id is the key the engine-constant
// binder evaluates. Ids 23 and 24 have no row, and 34 to 37 are reached only through the
// built-in texture ids of a material's texture definitions.
#pragma once

#include <cstdint>

namespace vq {

struct ZShaderConstantRow {
  std::uint32_t kind;  // 1 material list, 2 object list, 0 end
  std::uint32_t id;
  const char* name;
};

// 67 rows, then the end row.
extern const ZShaderConstantRow g_ShaderConstantTable[];

}  // namespace vq
