// VqPostFilterRecorder: a post filter held in memory, for the scene tools (which load a scene
// without a renderer) and the post-filter events' tests. It keeps what a frame's blend writes
// (the four groups of three 256-entry tables, the mask table, the mask level and the scalar
// fields) so that they can read it, counts commits, and refuses a lock while the same table is
// already locked or while it is suspended.
// VqPostFilterDrawRecorder is the draw side: one such filter per camera, made on first request,
// with the renderer option "PostFilterLOD" (1 unless set) and the system's post-filter flag
// (set) as plain values a test or tool sets. It installs itself while it lives.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/system/modules/ZPostFilter.h"

namespace vq {

class VqPostFilterRecorder final : public ZPostFilter {
 public:
  using Table = std::array<std::uint32_t, 256>;

  std::uint32_t* LockGroupTable(int group, int table) override;
  void UnlockGroupTable(int group, int table) override;
  std::uint8_t* LockMaskTable() override;
  void UnlockMaskTable() override;
  void SetMaskLevel(float level) override { m_fMaskLevel = level < kPostFilterCut ? 0.0f : level; }
  ZPostFilterFields& Fields() override { return m_Fields; }
  void Commit() override { ++m_nCommits; }
  bool IsSuspended() const override { return m_bSuspended; }

  const Table& GroupTable(int group, int table) const { return m_Groups[group][table]; }
  const std::array<std::uint8_t, 256>& MaskTable() const { return m_Mask; }
  float MaskLevel() const { return m_fMaskLevel; }
  const ZPostFilterFields& Fields() const { return m_Fields; }
  int Commits() const { return m_nCommits; }
  // True while any table is locked.
  bool AnyLocked() const;

  bool m_bSuspended = false;

 private:
  std::array<std::array<Table, kPostFilterGroupTables>, kPostFilterGroups> m_Groups{};
  std::array<std::array<bool, kPostFilterGroupTables>, kPostFilterGroups> m_GroupLocked{};
  std::array<std::uint8_t, 256> m_Mask{};
  bool m_bMaskLocked = false;
  float m_fMaskLevel = 0.0f;
  ZPostFilterFields m_Fields;
  int m_nCommits = 0;
};

class VqPostFilterDrawRecorder final : public ZPostFilterDraw {
 public:
  // Installs itself; the destructor puts the previous draw side back.
  VqPostFilterDrawRecorder();
  ~VqPostFilterDrawRecorder() override;
  VqPostFilterDrawRecorder(const VqPostFilterDrawRecorder&) = delete;
  VqPostFilterDrawRecorder& operator=(const VqPostFilterDrawRecorder&) = delete;

  ZPostFilter* GetPostFilter(std::uint32_t camera) override;
  int GetPostFilterLOD() const override { return m_nLOD; }
  bool IsPostFilterEnabled() const override { return m_bEnabled; }

  // The filter of a camera, null while none was requested.
  VqPostFilterRecorder* Find(std::uint32_t camera) const;
  const std::map<std::uint32_t, std::unique_ptr<VqPostFilterRecorder>>& Filters() const { return m_Filters; }
  void Clear() { m_Filters.clear(); }

  int m_nLOD = 1;
  bool m_bEnabled = true;

 private:
  std::map<std::uint32_t, std::unique_ptr<VqPostFilterRecorder>> m_Filters;
  ZPostFilterDraw* m_pPrevious = nullptr;
};

}  // namespace vq
