/*
 * Keeps post-filter tables in memory behind lock and unlock calls, and gives out one such filter
 * per camera. The draw recorder installs itself on construction and puts the previous draw side
 * back on destruction, so nested recorders have to end in reverse order of creation.
 */
#include "tools/vqtool/render/VqPostFilterRecorder.h"

#include "common/basic/ZAssert.h"

namespace vq {

std::uint32_t* VqPostFilterRecorder::LockGroupTable(int group, int table) {
  VQ_ASSERT(group >= 0 && group < kPostFilterGroups && table >= 0 && table < kPostFilterGroupTables);
  // A refusal changes no flag, so a null result is not to be followed by an unlock: that would
  // release the lock of whoever holds the table.
  if (m_bSuspended || m_GroupLocked[group][table]) return nullptr;
  m_GroupLocked[group][table] = true;
  return m_Groups[group][table].data();
}

void VqPostFilterRecorder::UnlockGroupTable(int group, int table) {
  VQ_ASSERT(group >= 0 && group < kPostFilterGroups && table >= 0 && table < kPostFilterGroupTables);
  m_GroupLocked[group][table] = false;
}

std::uint8_t* VqPostFilterRecorder::LockMaskTable() {
  if (m_bSuspended || m_bMaskLocked) return nullptr;
  m_bMaskLocked = true;
  return m_Mask.data();
}

void VqPostFilterRecorder::UnlockMaskTable() { m_bMaskLocked = false; }

bool VqPostFilterRecorder::AnyLocked() const {
  for (const auto& group : m_GroupLocked) {
    for (bool locked : group) {
      if (locked) return true;
    }
  }
  return m_bMaskLocked;
}

VqPostFilterDrawRecorder::VqPostFilterDrawRecorder() { m_pPrevious = SetPostFilterDraw(this); }

VqPostFilterDrawRecorder::~VqPostFilterDrawRecorder() { SetPostFilterDraw(m_pPrevious); }

// Camera 0 has no filter. The map owns the filters through pointers, so a returned one stays valid
// while other cameras are added, until Clear.
ZPostFilter* VqPostFilterDrawRecorder::GetPostFilter(std::uint32_t camera) {
  if (camera == 0) return nullptr;
  auto& slot = m_Filters[camera];
  if (!slot) slot = std::make_unique<VqPostFilterRecorder>();
  return slot.get();
}

// Unlike GetPostFilter, this creates nothing.
VqPostFilterRecorder* VqPostFilterDrawRecorder::Find(std::uint32_t camera) const {
  const auto it = m_Filters.find(camera);
  return it == m_Filters.end() ? nullptr : it->second.get();
}

}  // namespace vq
