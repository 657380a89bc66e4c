// Chains built from copies, the material lookups of legacy meshes (through the render module's
// materials) and the two calls into the current draw's render entries.
#include <algorithm>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

using namespace primdata;

namespace prim_chains {

// Bounds the walks along kNext in this file, so a chain that loops back on itself ends after 4096
// steps instead of hanging.
constexpr int kMaxMaterialChain = 4096;

bool IsLegacyType(std::uint16_t type) {
  return type == kTypeLegacyMesh || type == kTypeLegacySkinned || type == kTypeLegacyMeshExtra;
}

// Case-blind equality of two names in the C locale's letters.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    const unsigned char lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
    if (lx != ly) return false;
    // Equal letters with x at 0 mean y is 0 as well, so both names end together. "Oak" against
    // "Oak2" has already failed above, with 0 against '2'.
    if (!x) return true;
  }
}

}  // namespace prim_chains

using namespace prim_chains;

// Duplicates the whole chain of d.prim and then stamps the description's two materials on the
// copy, so the source prims keep theirs. Prims of other types in the chain are copied but not
// stamped. Returns 0 when the duplication gives 0, which BuildChain takes as failure.
PrimRef ZPrimControlWintel::CopyChainWithMaterial(const ZPrimDescription& d) {
  const PrimRef copy = DuplicateChain(d.prim, 0);
  int steps = 0;
  for (PrimRef at = copy; at && steps < kMaxMaterialChain; ++steps) {
    ZPrimView v = View(at);
    if (IsLegacyType(v.Type())) {
      v.SetU16(legacy::kSecondaryMaterial, d.secondaryMaterial);
      // Writes the whole word, including the bits outside kLegacyMaterialMask, whereas
      // CopyMaterialFrom keeps those bits of its target.
      v.SetU16(kLegacyMaterial, d.legacyMaterial);
    }
    at = v.U32(kNext);
  }
  return copy;
}

// Appends handles[1] onward and then one copied chain per description to handles[0], and returns
// handles[0]. With handles A, B and one description X the appends are B, then the copy of X. A
// result of 0 means that no append was made.
PrimRef ZPrimControlWintel::BuildChain(const PrimRef* handles, int a, const ZPrimDescription* descriptions, int n) {
  if (a <= 0 || !handles) return 0;
  // Every copy is made before a link of the given prims changes, so a failed copy leaves
  // them as they were.
  std::vector<PrimRef> copies;
  for (int i = 0; i < n; ++i) {
    const PrimRef copy = CopyChainWithMaterial(descriptions[i]);
    if (!copy) return 0;
    copies.push_back(copy);
  }
  const PrimRef first = handles[0];
  for (int i = 1; i < a; ++i) AppendChain(first, handles[i]);
  for (PrimRef copy : copies) AppendChain(first, copy);
  // Only a first prim with a bounds record has bounds to merge into.
  const ZPrimView head = View(first);
  // The type is tested first because the word at legacy::kBounds is a bounds reference only in
  // these record types.
  if ((IsLegacyType(head.Type()) || head.Type() == kTypePlaneVolume) && View(head.U32(legacy::kBounds)).Has(0, bounds::kSize))
    MergeChainBounds(first);
  return first;
}

// Returns the first prim in chain order whose material has the given name, or 0. A null name or
// "*" accepts the first prim with a non-zero material index, and that works without a material
// table; a real name finds nothing without one.
PrimRef ZPrimControlWintel::FindPrimByMaterialName(PrimRef h, const char* name) const {
  const bool any = !name || (name[0] == '*' && name[1] == 0);
  int steps = 0;
  for (PrimRef at = h; at && steps < kMaxMaterialChain; ++steps) {
    const ZPrimView v = View(at);
    if (!v) return 0;
    // A sprite prim keeps a texture id where other prims keep the legacy material.
    const std::uint16_t index = v.U16(kLegacyMaterial) & kLegacyMaterialMask;
    if (v.Type() != kTypeSprite && index != 0) {
      if (any) return at;
      const char* own = m_pMaterials ? m_pMaterials->GetLegacyMaterialName(index) : nullptr;
      if (own && SameName(own, name)) return at;
    }
    at = v.U32(kNext);
  }
  return 0;
}

// 0 can only mean "not found", because FindPrimByMaterialName passes over prims whose masked index
// is 0.
std::uint16_t ZPrimControlWintel::FindLegacyMaterialIndex(PrimRef h, const char* name) const {
  const PrimRef found = FindPrimByMaterialName(h, name);
  return found ? std::uint16_t(View(found).U16(kLegacyMaterial) & kLegacyMaterialMask) : 0;
}

bool ZPrimControlWintel::CopyMaterialFrom(PrimRef h, PrimRef source) {
  ZPrimView to = View(h);
  const ZPrimView from = View(source);
  if (to.Type() == kTypeModel || from.Type() == kTypeModel) return false;
  if (!IsLegacyType(to.Type()) || !IsLegacyType(from.Type())) return false;
  const std::uint16_t index = from.U16(kLegacyMaterial) & kLegacyMaterialMask;
  // Only the index bits are replaced; the target's bits outside the mask stay as they are.
  to.SetU16(kLegacyMaterial, std::uint16_t((to.U16(kLegacyMaterial) & ~kLegacyMaterialMask) | index));
  return to.SetU32(legacy::kMaterialParam, from.U32(legacy::kMaterialParam));
}

const void* ZPrimControlWintel::GetLegacyMaterial(PrimRef h) const {
  const ZPrimView v = View(h);
  if (!m_pMaterials || !(IsLegacyType(v.Type()) || v.Type() == kTypePlaneVolume)) return nullptr;
  const std::uint16_t index = v.U16(kLegacyMaterial) & kLegacyMaterialMask;
  // Index 0 stands for no material and is not looked up.
  return index ? m_pMaterials->GetLegacyMaterial(index) : nullptr;
}

// Takes the largest texture value over the model's sub-prims, leaving out those with material id
// 0. False means that the maximum stayed 0, so a model whose materials all report 0 gives false
// just like one without materials.
bool ZPrimControlWintel::GetMaxMaterialTextureValue(PrimRef h, std::uint32_t& result) const {
  result = 0;
  const ZPrimView v = View(h);
  if (!m_pMaterials || v.Type() != kTypeModel) return false;
  for (std::uint32_t i = 0, n = v.U32(model::kSubPrimCount); i < n && i < 65536; ++i) {
    const std::uint16_t id = GetSubPrimMaterialId(h, i);
    if (id) result = std::max(result, m_pMaterials->GetMaterialTextureValue(id));
  }
  return result != 0;
}

void ZPrimControlWintel::SetEntryViewSpace(const ZBaseGeom& record, std::uint32_t value) {
  if (m_pEntries && record.m_RenderEntry != 0) m_pEntries->SetEntryViewSpace(record.m_RenderEntry, value);
}

std::uint32_t ZPrimControlWintel::UpdateGeomEntry(ZBaseGeom& record, std::uint32_t argument) {
  // Both the prim and the render entry must be set before the record is handed on; otherwise the
  // result is 0.
  if (!m_pEntries || record.m_RenderPrim == 0 || record.m_RenderEntry == 0) return 0;
  return m_pEntries->UpdateGeomEntry(record, argument);
}

}  // namespace vq
