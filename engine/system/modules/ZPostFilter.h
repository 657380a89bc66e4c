// What scene events ask of the renderer's full-screen colour treatment ("post filter") of a
// camera: four groups of three lockable 256-entry colour tables, a 256-byte mask table, the
// mask level and a block of scalar fields, and a suspended flag. A writer locks a table, fills
// it and unlocks it; Commit ends one frame's writes. The renderer installs its draw side
// (ZPostFilterDraw) with SetPostFilterDraw while it runs; without one no camera has a post
// filter and the events that feed it do nothing.
//
// Group table entry k of table c packs three 8-bit levels: bits 16..23, 8..15 and 0..7.
// "Cut" values: a level below 1/8192 is written as 0.
#pragma once

#include <cstdint>

namespace vq {

namespace d3d9 {
class Surface;
}  // namespace d3d9

constexpr float kPostFilterCut = 1.0f / 8192.0f;
constexpr int kPostFilterGroups = 4;
constexpr int kPostFilterGroupTables = 3;

// The scalar fields of a post filter, in the filter's own order.
struct ZPostFilterFields {
  float LevelA2 = 0.0f;
  float LevelA0 = 0.0f;
  float LevelA1 = 0.0f;
  float Colour[4] = {};
  float LevelB0 = 0.0f;
  float LevelB2 = 0.0f;
  float LevelB1 = 0.0f;
  float Values5[6] = {};
  float Values6[3] = {};
  float Vector6[3] = {};
  float LevelC0 = 0.0f;
  float LevelC1 = 0.0f;
};

class ZPostFilter {
 public:
  virtual ~ZPostFilter() = default;
  // Table `table` (0..2) of group `group` (0..3): 256 entries, or null when it cannot be
  // locked now. Every lock that answered is unlocked before Commit.
  virtual std::uint32_t* LockGroupTable(int group, int table) = 0;
  virtual void UnlockGroupTable(int group, int table) = 0;
  // The 256-byte mask table, or null.
  virtual std::uint8_t* LockMaskTable() = 0;
  virtual void UnlockMaskTable() = 0;
  // Stores the level, cut.
  virtual void SetMaskLevel(float level) = 0;
  virtual ZPostFilterFields& Fields() = 0;
  // The frame's writes are complete.
  virtual void Commit() = 0;
  // While set, nothing writes into the filter.
  virtual bool IsSuspended() const = 0;
  // The pixel rectangle of the view the filter runs on.
  virtual void SetRect(int x, int y, int width, int height) { (void)x, (void)y, (void)width, (void)height; }
  // The filter's device objects go while the device is lost and are made again after.
  virtual void ReleaseDeviceObjects() {}
  virtual void RestoreDeviceObjects() {}
  // What a camera pass asks before it records the filter's pre-passes: the glow's brightness
  // and blur (the glow pre-pass runs when both are positive) and the device surface it draws
  // into (null: none), and whether the filter wants the opaque depth pass. A filter without
  // device objects has neither.
  virtual float GetGlowBrightness() const { return 0.0f; }
  virtual float GetGlowBlur() const { return 0.0f; }
  virtual d3d9::Surface* GetGlowSurface() const { return nullptr; }
  virtual bool WantsOpaqueDepthPass() const { return false; }
};

// The renderer's side: the post filter of a camera and the switches that gate all of them.
class ZPostFilterDraw {
 public:
  virtual ~ZPostFilterDraw() = default;
  // The post filter of the camera geom `camera` (its scene reference), made on first request;
  // null when the renderer has none for it.
  virtual ZPostFilter* GetPostFilter(std::uint32_t camera) = 0;
  // The renderer option "PostFilterLOD": 0 turns post filters off.
  virtual int GetPostFilterLOD() const = 0;
  // The system's post-filter flag: cleared when the device cannot run post filters.
  virtual bool IsPostFilterEnabled() const = 0;
};

// Installs (null removes) the draw side; returns the previous one.
ZPostFilterDraw* SetPostFilterDraw(ZPostFilterDraw* draw);
// The installed draw side or null.
ZPostFilterDraw* FindPostFilterDraw();

}  // namespace vq
