/*
 * Keeps one borrowed pointer to the render module's materials and makes accessors through it: the
 * reference is resolved to its record, the record must be a mesh, and its material id is then
 * passed on with the reference.
 */
#include "engine/drawing/prim/ZPrimAccessMaterials.h"

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

namespace prim_access_materials {
IPrimAccessMaterials* g_pMaterials = nullptr;
}  // namespace prim_access_materials

using namespace prim_access_materials;

void SetPrimAccessMaterials(IPrimAccessMaterials* materials) { g_pMaterials = materials; }

IPrimAccessMaterials* GetPrimAccessMaterials() { return g_pMaterials; }

ZPrimAccess* CreatePrimAccess(const PrimRef* prim) {
  if (!prim || !g_pMaterials) return nullptr;
  const std::uint8_t* record = ResolvePrimRef(*prim);
  if (!record || LoadLE16(record + primdata::kType) != primdata::kTypeMesh) return nullptr;
  return g_pMaterials->CreatePrimAccess(LoadLE16(record + primdata::kMaterialId), *prim);
}

}  // namespace vq
