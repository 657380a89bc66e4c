/*
 * Sets up records, manages their names and sorts them into draw kinds. Whether a record owns its
 * name is not stored: InSceneData decides it from the address, both when SetName chooses to copy
 * and when ReleaseName chooses to free. The scene data block must therefore still be the same one
 * when a name taken from it is released.
 */
#include "engine/geomsbase/ZBaseGeom.h"

#include <cstring>

#include "common/basic/ZMemory.h"
#include "engine/geomsbase/ZGEOM.h"
#include "engine/geomsbase/ZGeomClassRegistry.h"
#include "engine/geomsbase/ZSceneServices.h"

namespace vq {

bool ZBaseGeomRoomList::Contains(const ZROOM* room) const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pRooms[i] == room) return true;
  }
  return false;
}

bool ZBaseGeomRoomList::Remove(const ZROOM* room) {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pRooms[i] != room) continue;
    // Order is not kept: removing A from A, B, C leaves C, B. When the room is the last entry it
    // is copied onto itself and then cleared.
    m_pRooms[i] = m_pRooms[--m_nCount];
    m_pRooms[m_nCount] = nullptr;
    return true;
  }
  return false;
}

ZBaseGeom::ZBaseGeom() {
  // Has to come first, as it wipes the whole record, including anything set before it. It also
  // relies on the class having no virtual functions.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  ZMat3::SetIdentity(m_mRotation);
  m_Flags = kGeomLightListChanged;
  ZSceneServices* scene = FindSceneServices();
  m_Flags |= (scene && scene->IsSceneLoaded()) ? kGeomTransformDirty : kGeomUnregistered;
}

static bool InSceneData(const void* p) {
  ZSceneServices* scene = FindSceneServices();
  if (!scene || !p) return false;
  std::uint32_t size = 0;
  const std::uint8_t* block = scene->GetSceneDataBlock(size);
  // The end is exclusive: an address exactly `size` bytes past the start is outside.
  return block && p >= block && static_cast<const std::uint8_t*>(p) < block + size;
}

bool ZBaseGeom::NameIsInSceneData() const { return InSceneData(m_pName); }

void ZBaseGeom::SetName(const char* name) {
  ReleaseName();
  if (!name || InSceneData(name)) {
    m_pName = name;
    return;
  }
  const std::size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(DebugNew(n, __FILE__, __LINE__));
  std::memcpy(copy, name, n);
  m_pName = copy;
}

void ZBaseGeom::ReleaseName() {
  if (m_pName && !InSceneData(m_pName)) SysFree(const_cast<char*>(m_pName));
  m_pName = nullptr;
}

int ZBaseGeom::GetDrawKind() const { return GetClassDrawKind(m_pGeom ? m_pGeom->GetClassInfo() : nullptr); }

int ZBaseGeom::GetClassDrawKind(const ZGeomClassEntry* entry) {
  if (!entry) return kDrawKindDrawable;
  // The nearest ancestor (or the class itself) that decides.
  for (const ZGeomClassEntry* e = entry; e; e = e->info.baseEntry) {
    const char* name = e->Name();
    if (std::strcmp(name, "ZGROUP") == 0) return kDrawKindGroup;
    if (std::strcmp(name, "ZLIGHT") == 0) return kDrawKindLight;
    if (std::strcmp(name, "ZSHAPE") == 0) return kDrawKindDrawable;
    if (std::strcmp(name, "ZBOUND") == 0 || std::strcmp(name, "ZSNDOBJ") == 0) return kDrawKindOther;
    if (std::strcmp(name, "ZSTDOBJ") == 0) return kDrawKindDrawable;
  }
  return kDrawKindOther;
}

}  // namespace vq
