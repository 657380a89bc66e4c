// The material description table of a scene description (SceneDescription.txt, "Material
// properties"): the statement "materialtable {" at the top level, with a block of column and
// material lines, written as the table the scene data block starts with (the layout
// ZMaterialDescriptionDB reads). Geom cells name geoms by path; they become geom ids once the
// scene's geoms are all known, so the table is written after the description is read. Sound
// cells name records of the scene's sound description and become their ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

class VqMaterialTableBuilder {
 public:
  // Value types of the stored table: what the readers of the columns take them as.
  static constexpr std::uint32_t kTypeInt = 1;
  static constexpr std::uint32_t kTypeFloat = 2;
  static constexpr std::uint32_t kTypeGeom = 4;  // a geom id (1-based, -1 none) until the load resolves it
  static constexpr std::uint32_t kTypeSound = 5;  // a sound definition id (a material sound), 0 none

  // One line of the block: "column NAME int|float|geom|sound" (every column before the first
  // material) or "material NAME [COLUMN VALUE]...". False with `why` for a line that is
  // neither, a name given twice, a column no material line may name or a value of another type.
  bool Line(const std::vector<DescriptionToken>& t, std::string& why);
  bool Empty() const { return m_Materials.empty(); }
  // The table's bytes; `geomId` gives the geom id of a path and `soundId` the id of a sound
  // record (each 0 when there is none). False with `why` when a geom or sound cell names
  // nothing.
  bool Write(const std::function<std::uint32_t(const std::string&)>& geomId,
             const std::function<std::uint32_t(const std::string&)>& soundId, std::vector<std::uint8_t>& bytes,
             std::string& why) const;

 private:
  struct Column {
    std::string name;
    std::uint32_t type = 0;
  };
  struct Material {
    std::string name;
    std::vector<std::string> cells;  // one per column, as written; empty: not given
  };
  std::vector<Column> m_Columns;
  std::vector<Material> m_Materials;
};

}  // namespace vq::tool
