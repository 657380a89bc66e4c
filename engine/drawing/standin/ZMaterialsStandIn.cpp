/*
 * Keeps its own copy of the scene's material bytes, reads the tables from it, and installs the
 * mesh accessors made from them as the global prim access materials. The lookups go from a
 * material id to its table record, and from the record's root to the parameters in the byte copy,
 * so the bytes and the table must change together. Load and Clear see to that: Load starts by
 * clearing, and Clear puts back the accessors that were installed before. The use counts are kept
 * per id beside the table and lead to the list of released textures.
 */
#include "engine/drawing/standin/ZMaterialsStandIn.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"

namespace vq {

namespace materials_standin {

constexpr std::uint32_t kNAME = MakeFourCC("NAME");
constexpr std::uint32_t kBIND = MakeFourCC("BIND");
constexpr std::uint32_t kTEXT = MakeFourCC("TEXT");
constexpr std::uint32_t kENAB = MakeFourCC("ENAB");
constexpr std::uint32_t kTXID = MakeFourCC("TXID");

// The first value of a list's uint32 item `key`; false when there is none.
bool ItemUInt(const ZRenderMaterialParam& list, std::uint32_t key, std::uint32_t& value) {
  ZRenderMaterialParam item;
  return list.FindListItem(key, item) && item.GetUInt(0, value);
}

}  // namespace materials_standin

using namespace materials_standin;

ZMaterialsStandIn::~ZMaterialsStandIn() { Clear(); }

// Old data goes first, so a refused load leaves no materials rather than the previous scene's. The
// size is checked before the copy because the table takes a 32-bit length: 4294967296 bytes would
// narrow to 0.
bool ZMaterialsStandIn::Load(const std::uint8_t* data, std::size_t size, std::string* why) {
  Clear();
  std::string refused;
  if (size > 0xFFFFFFFFu) refused = "the material data is larger than 4 GB";
  if (refused.empty()) {
    m_Bytes.assign(data, data + size);
    if (m_Table.Read(m_Bytes.data(), std::uint32_t(m_Bytes.size()), refused)) {
      m_Table.FillAccessKinds(m_Access);
      m_pPreviousAccess = GetPrimAccessMaterials();
      SetPrimAccessMaterials(&m_Access);
      m_bInstalled = true;
      return true;
    }
  }
  Log("Scene materials: %s; the scene has no materials\n", refused.c_str());
  if (why) *why = refused;
  Clear();
  return false;
}

// The previous accessors come back only while this object's own are still the installed ones; if
// another owner has replaced them since, that choice stands. The use counts go to 0 but the vector
// keeps its size, which the range checks on ids rely on.
void ZMaterialsStandIn::Clear() {
  if (m_bInstalled && GetPrimAccessMaterials() == &m_Access) SetPrimAccessMaterials(m_pPreviousAccess);
  m_bInstalled = false;
  m_pPreviousAccess = nullptr;
  m_Access.Clear();
  m_Table = ZMaterialTableD3D();
  m_Bytes = std::vector<std::uint8_t>();
  std::fill(m_Uses.begin(), m_Uses.end(), 0);
  m_ReleasedTextures.clear();
}

// An id is matched against the records and is not a position in the table. The first match wins,
// and null means no such material.
const ZMaterialTableD3D::Material* ZMaterialsStandIn::Find(std::uint16_t id) const {
  for (const ZMaterialTableD3D::Material& m : m_Table.Materials())
    if (m.id == id) return &m;
  return nullptr;
}

const char* ZMaterialsStandIn::GetLegacyMaterialName(std::uint16_t index) const {
  const ZMaterialTableD3D::Material* m = Find(index);
  if (!m) return nullptr;
  const ZRenderMaterialData data(m_Bytes.data(), std::uint32_t(m_Bytes.size()));
  ZRenderMaterialParam name;
  return ZRenderMaterialParam(&data, m->root).FindListItem(kNAME, name) ? name.GetString() : nullptr;
}

const void* ZMaterialsStandIn::GetLegacyMaterial(std::uint16_t index) const { return Find(index); }

std::uint32_t ZMaterialsStandIn::GetMaterialTextureValue(std::uint16_t id) const {
  (void)id;
  return 0;
}

// An unknown id, or a material whose class is not found, falls back to the sub-mesh layout.
ZMeshRecordLayout ZMaterialsStandIn::GetMeshRecordLayout(std::uint16_t id) const {
  const ZMaterialTableD3D::Material* m = Find(id);
  const ZMaterialTableD3D::Class* c = m ? m_Table.FindClass(m->classIndex) : nullptr;
  if (c && c->name == "ScatterMaterial") return ZMeshRecordLayout::kScatter;
  if (c && c->name == "WaterSurface") return ZMeshRecordLayout::kWater;
  return ZMeshRecordLayout::kSubMeshes;
}

void ZMaterialsStandIn::ResetMaterialUses() { std::fill(m_Uses.begin(), m_Uses.end(), 0); }

// Ids past the end of the table are ignored, here and when lowering.
void ZMaterialsStandIn::RaiseMaterialUse(std::uint16_t id) {
  if (id < m_Uses.size()) ++m_Uses[id];
}

// Only the step from 1 to 0 releases anything: a count of 2 drops to 1 and returns.
void ZMaterialsStandIn::LowerMaterialUse(std::uint16_t id) {
  // A count already at 0 stays there: its textures went when it got there.
  if (id >= m_Uses.size() || m_Uses[id] == 0 || --m_Uses[id] != 0) return;
  const ZMaterialTableD3D::Material* m = Find(id);
  if (!m) return;
  const ZRenderMaterialData data(m_Bytes.data(), std::uint32_t(m_Bytes.size()));
  const ZRenderMaterialParam root(&data, m->root);
  // Walks root, then its BIND groups, then their TEXT definitions. A texture named by two enabled
  // definitions is listed twice.
  for (std::uint32_t i = 0; root.HasItems() && i < root.GetCount(); ++i) {
    const ZRenderMaterialParam bind = root.GetItem(i);
    if (bind.GetName() != kBIND || !bind.HasItems()) continue;
    for (std::uint32_t j = 0; j < bind.GetCount(); ++j) {
      const ZRenderMaterialParam def = bind.GetItem(j);
      std::uint32_t enabled = 0, texture = 0;
      // A definition without an ENAB value counts as disabled.
      if (def.GetName() != kTEXT || !def.HasItems() || !ItemUInt(def, kENAB, enabled) || enabled == 0) continue;
      if (ItemUInt(def, kTXID, texture)) ReleaseMaterialTexture(std::int32_t(texture));
    }
  }
}

}  // namespace vq
