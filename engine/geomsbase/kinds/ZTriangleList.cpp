/*
 * Loads a table of rain material names from scene data and ties the object to its room.
 * SetSceneProperty and SetSceneArray fill in the box and hand the table to LoadRainTable, which
 * accepts a block whole or not at all. OnInitStage0 then reads the results, so these values must
 * be set before it runs, or Reinit called afterwards. m_lOwnBox decides both where UpdateBounds
 * takes its figures from and whether the rain part of init happens.
 */
#include "engine/geomsbase/kinds/ZTriangleList.h"

#include <iterator>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace {

std::string PathOf(const ZGEOM* geom) {
  std::string path;
  geom->GetPathName(path, false);
  return path;
}

}  // namespace

ZGeomClassEntry& ZTriangleList::StaticClassEntry() { return geomclass::ZTriangleList; }

// A scene's geoms are built before the program's declared message ids are resolved, so the id
// comes from the scene's registry directly.
ZTriangleList::ZTriangleList() {
  if (ZSceneServices* scene = FindSceneServices())
    m_nEditorMessage = scene->RegisterMessageName("MSG_EDITORCALCTABLE");
}

void ZTriangleList::UpdateBounds() {
  if (!m_lOwnBox) {
    ZSTDOBJ::UpdateBounds();
    return;
  }
  m_pBaseGeom->SetCenter(m_vBoxCenter);
  m_pBaseGeom->SetSize(m_vBoxHalfSize);
  // Reads the size back from the record, so SetSize has to come first. A half size of (3, 4, 12)
  // gives a radius of 13 + 1 = 14.
  m_pBaseGeom->SetRadius(ZVec3::Length(m_pBaseGeom->GetSize()) + 1.0f);
}

bool ZTriangleList::LoadRainTable(const std::uint8_t* data, std::size_t size) {
  // A refused block also drops a table loaded earlier, so the flag and the names stay in step.
  auto refuse = [&](const char* why) {
    Log("TriangleList %s: rain table refused (%s)", PathOf(this).c_str(), why);
    m_bHasRainTable = false;
    m_RainMaterials.clear();
    return false;
  };
  if (!data || size < kRainHeaderBytes) return refuse("shorter than its header");
  const std::uint32_t count = LoadLE32(data + 8);
  // This limit keeps the product in the size test small, and keeps each name's index inside
  // m_lRainTextureIds at init.
  if (count > std::uint32_t(kRainTextures)) return refuse("more than 16 entries");
  // Three entries need exactly 12 + 3 x 32 = 108 bytes. Past this test, each entry counted lies
  // wholly inside the block.
  if (size != kRainHeaderBytes + count * kRainEntryBytes)
    return refuse("its size does not match its entry count");
  m_RainMaterials.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    // The name of entry 0 starts at byte 12 + 12 = 24, that of entry 1 at byte 56.
    const char* name =
        reinterpret_cast<const char*>(data + kRainHeaderBytes + i * kRainEntryBytes + kRainNameOffset);
    // Counting stops at 20 bytes, so a name that fills its field without a zero does not run on
    // into the next entry.
    std::size_t length = 0;
    while (length < kRainEntryBytes - kRainNameOffset && name[length]) ++length;
    m_RainMaterials.emplace_back(name, length);
  }
  m_bHasRainTable = true;
  return true;
}

void ZTriangleList::OnInitStage0() {
  SetHidden(true);
  if (!m_lOwnBox) return;
  // A table with no entries passes this test, so such a list still registers with its room.
  if (!m_bHasRainTable) {
    Log("TriangleList %s: has its own box but no rain table; it carries no rain", PathOf(this).c_str());
    return;
  }
  // The room keeps one reference, so a later list in the same room replaces an earlier one.
  // Outside a room only the texture ids are reset.
  if (ZROOM* room = ZROOM::EnclosingRoomOf(m_pBaseGeom)) room->m_RainTriangleList = GetRefFromGeom(this);
  const std::string path = PathOf(this);
  for (std::size_t i = 0; i < m_RainMaterials.size(); ++i) {
    m_lRainTextureIds[i] = -1;
    Log("TriangleList %s Rain Texture id -1 on material %s\n", path.c_str(), m_RainMaterials[i].c_str());
  }
}

static constexpr ZSceneValue kZTriangleListValueRows[] = {
    {"m_lOwnBox", ZSceneValueType::kInt},
    {"m_RainTable", ZSceneValueType::kBlob},
    {"m_vBoxHalfSize", ZSceneValueType::kVec3},
    {"m_vBoxCenter", ZSceneValueType::kVec3},
};
const ZSceneValues ZTriangleList::s_SceneValues{kZTriangleListValueRows, std::size(kZTriangleListValueRows)};

// "m_lOwnBox", "m_RainTable" (the rain table block).
bool ZTriangleList::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_lOwnBox") && sceneprop::AsInt(value, v)) {
    m_lOwnBox = std::uint32_t(v);
  } else if (sceneprop::Is(stream, value.key, "m_RainTable") && value.kind == ZPackedItem::kBlob) {
    LoadRainTable(reinterpret_cast<const std::uint8_t*>(value.text.data()), value.text.size());
  } else {
    return false;
  }
  return true;
}

// "m_vBoxHalfSize", "m_vBoxCenter".
bool ZTriangleList::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_vBoxHalfSize")) return sceneprop::AsVec3(elements, m_vBoxHalfSize);
  if (sceneprop::Is(stream, key, "m_vBoxCenter")) return sceneprop::AsVec3(elements, m_vBoxCenter);
  return false;
}

void ZTriangleList::DescribeSelf(std::string& out) const {
  out += "ownbox=" + std::to_string(m_lOwnBox);
  // A count of 0 means an empty table was loaded; "none" means no table was given or the last one
  // was refused.
  out += m_bHasRainTable ? " rain=" + std::to_string(m_RainMaterials.size()) : std::string(" rain=none");
}

}  // namespace vq
