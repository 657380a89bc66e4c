/*
 * Gathers the keyed entries a pass adds into a caller-owned array. Both add calls fetch an entry
 * from the draw object, fill it in and then append its pointer, so the entries stay the draw
 * object's and only pointers are kept here.
 */
#include "engine/drawing/draw/ZDrawBuffer.h"

#include "common/basic/ZLog.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntry.h"

namespace vq {

ZDrawBufferEntries::ZDrawBufferEntries(ZRenderDraw& draw, ZRenderEntry** entries, int capacity, int width, int height,
                                     int screenWidth, int screenHeight)
    : m_Draw(draw),
      m_pEntries(entries),
      m_iCapacity(capacity),
      m_iWidth(width),
      m_iHeight(height),
      m_iScreenWidth(screenWidth),
      m_iScreenHeight(screenHeight) {}

float ZDrawBufferEntries::GetAspectCorrection() const {
  // A 512x256 pass on a 1024x768 screen gives (256/768) / (512/1024), about 0.667; a pass with the
  // screen's proportions gives 1.
  return (float(m_iHeight) / float(m_iScreenHeight)) / (float(m_iWidth) / float(m_iScreenWidth));
}

bool ZDrawBufferEntries::Append(ZRenderEntry* entry) {
  if (m_iCount >= m_iCapacity) {
    Log("draw buffer: more than %d keyed entries in one pass; the rest are left out", m_iCapacity);
    return false;
  }
  m_pEntries[m_iCount++] = entry;
  return true;
}

ZRenderEntry* ZDrawBufferEntries::AddKeyedEntry(std::uint32_t key, std::uint32_t value) {
  ZRenderEntry* entry = m_Draw.GetOrCreateKeyedEntryWithValue(key, value);
  // The entry is returned even when the array had no room for it, so null means only that no entry
  // could be had.
  if (entry) Append(entry);
  return entry;
}

ZRenderEntry* ZDrawBufferEntries::AddKeyedEntryAt(std::uint32_t key, std::uint32_t value, const ZMat3& rotation,
                                                 const ZVec3& position, std::uint32_t flag, std::uint32_t secondValue) {
  // The sub-meshes' state words belong to the back-end's entries; nothing here reads the flag.
  (void)flag;
  if (key == 0) return nullptr;
  ZRenderEntry* entry = m_Draw.GetOrCreateKeyedEntry(key);
  if (!entry) return nullptr;
  entry->SetViewSpaceValue(secondValue);
  entry->SetTransform(rotation, position);
  entry->SetUserValue(std::int32_t(value));
  Append(entry);
  return entry;
}

}  // namespace vq
