/*
 * Links this object to another geom that the scene names by path. SetSceneProperty only stores the
 * path; OnInitStage0 turns it into a handle and a pointer, and GetSource compares the two on each
 * call before handing the pointer out. Other code should go through GetSource, since m_pSource
 * itself is not cleared when the source is deleted.
 */
#include "engine/geomsbase/kinds/ZSHADOWMESHOBJ.h"

#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

ZGeomClassEntry& ZSHADOWMESHOBJ::StaticClassEntry() { return geomclass::ZSHADOWMESHOBJ; }

void ZSHADOWMESHOBJ::OnInitStage0() {
  if (!m_SourcePath.empty()) {
    ZGEOM* source = FindGeomByScenePath(m_SourcePath);
    if (!source)
      Log("Shadow mesh object %s: no source geom \"%s\"", GetName() ? GetName() : "<NONAME>",
          m_SourcePath.c_str());
    m_rSource = GetRefFromGeom(source);
    // With the path cleared, another run of stage 0 skips the search and resolves the pointer
    // again from m_rSource.
    m_SourcePath.clear();
  }
  m_pSource = m_rSource ? GetGeomFromRef(m_rSource) : nullptr;
}

ZGEOM* ZSHADOWMESHOBJ::GetSource() const {
  // A deleted source leaves the pointer behind; its handle no longer resolves to it.
  if (!m_pSource || GetGeomFromRef(m_rSource) != m_pSource) return nullptr;
  return m_pSource;
}

static constexpr ZSceneValue kZSHADOWMESHOBJValueRows[] = {
    {"m_rSource", ZSceneValueType::kString},
};
const ZSceneValues ZSHADOWMESHOBJ::s_SceneValues{kZSHADOWMESHOBJValueRows, std::size(kZSHADOWMESHOBJValueRows)};

// "m_rSource": the source geom's path below the root, resolved at init stage 0.
bool ZSHADOWMESHOBJ::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_rSource") || value.kind != ZPackedItem::kString) return false;
  m_SourcePath = value.text;
  return true;
}

void ZSHADOWMESHOBJ::DescribeSelf(std::string& out) const {
  const ZGEOM* source = GetSource();
  // Stays "none" before init, without a source, and once the source is deleted.
  std::string path = "none";
  if (source) source->GetPathName(path, false);
  out += "source=" + path;
}

}  // namespace vq
