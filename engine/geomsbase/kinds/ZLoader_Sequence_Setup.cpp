/*
 * Stores a name and numbered geom paths from the scene values, then turns the paths into
 * references at init stage 0. Values must arrive before that stage, because it is where the paths
 * are looked up.
 */
#include "engine/geomsbase/kinds/ZLoader_Sequence_Setup.h"

#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

ZGeomClassEntry& ZLoader_Sequence_Setup::StaticClassEntry() { return geomclass::ZLoader_Sequence_Setup; }

static constexpr ZSceneValue kZLoader_Sequence_SetupValueRows[] = {
    {"m_Name", ZSceneValueType::kString},
    {"m_Reference", ZSceneValueType::kString, ZLoader_Sequence_Setup::kMaxReferences},
};
const ZSceneValues ZLoader_Sequence_Setup::s_SceneValues{kZLoader_Sequence_SetupValueRows, std::size(kZLoader_Sequence_SetupValueRows)};

// "m_Name", and "m_Reference<n>": reference n as a geom path below the root.
bool ZLoader_Sequence_Setup::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.kind != ZPackedItem::kString) return false;
  if (sceneprop::Is(stream, value.key, "m_Name")) {
    m_Name.Assign(value.text.c_str());
    return true;
  }
  const int n = sceneprop::NumberedKey(stream, value.key, "m_Reference", kMaxReferences);
  if (n < 0) return false;
  // Numbers may come in any order: if 2 comes first the list grows to three, with 0 and 1 empty
  // until they are set.
  if (m_ReferencePaths.size() <= std::size_t(n)) m_ReferencePaths.resize(std::size_t(n) + 1);
  m_ReferencePaths[std::size_t(n)] = value.text;
  return true;
}

void ZLoader_Sequence_Setup::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  for (const std::string& path : m_ReferencePaths) {
    ZGEOM* geom = FindGeomByScenePath(path);
    if (!geom)
      Log("Loader sequence setup %s: no geom \"%s\"", GetName() ? GetName() : "<NONAME>", path.c_str());
    // Runs for a path that was not found too, so there is one call per path, in number order.
    m_References.Add(GetRefFromGeom(geom));
  }
  // With the paths gone, running the stage again adds no reference twice.
  m_ReferencePaths.clear();
}

void ZLoader_Sequence_Setup::DescribeSelf(std::string& out) const {
  out += "name=";
  out += m_Name.IsEmpty() ? "none" : m_Name.Text();
  // Paths still waiting for init stage 0 are not in this count.
  out += " refs=" + std::to_string(m_References.GetCount());
}

}  // namespace vq
