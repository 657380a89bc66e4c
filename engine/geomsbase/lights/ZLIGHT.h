// ZLIGHT, the base of the scene's lights. The light itself lives in the renderer: the record's
// render prim is a light prim whose parameter block (ZPrimControlBase) the light reads and
// writes. The geom switches the light on and off, keeps its box, lists the geoms it always
// reaches (sorted, for a binary search) and the geoms enabled and disabled with it, and tells
// the scene's light-list user (ZLightListLink) when its enabled state changes.
//
// A block is always read whole, changed and written back whole. Before the first write the
// light takes its own copy of a prim it shares with other records (MakePrimUnique), so that
// editing one light never edits another; when no copy can be made the write is refused.
//
// Light flags (m_lLightFlags): kLightOff switched off; kLightCountsInBounds the light counts in
// its parents' bounds; kLightChanged set by every switch, parameter and enabled change.
//
// Scene values of every light: "m_pLinkedGeoms" and "m_pSwitchedGeoms" (geom paths below the
// root), "m_bCountsInBounds" (bool, kLightCountsInBounds).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"

namespace vq {

class ZPrimControlBase;

enum ZLightFlags : std::uint32_t {
  kLightOff = 0x1u,
  kLightCountsInBounds = 0x4u,
  kLightChanged = 0x8u,
  kEnvironmentFlag1000 = 0x1000u,
  kEnvironmentFlag2000 = 0x2000u,
  kEnvironmentCharacterA = 0x4000u,
  kEnvironmentCharacterB = 0x8000u,
};

// Property-interface enumerations of the lights.
enum EGateLightType : std::int32_t { CLONES = 0, AIMATGATES = 1 };
enum EGateLightFilterType : std::int32_t { EXCLUDE = 0, INCLUDE = 1 };
enum ELightPlatform : std::int32_t {
  WINTELLIGHT = 1,
  XBOXLIGHT = 2,
  XENONLIGHT = 4,
  PS2LIGHT = 8,
  GAMECUBELIGHT = 16,
};

// The furthest a light's box reaches along an axis (world units): a larger range is taken as
// this one, so that a light never gives its parents and the spatial index an unbounded box.
constexpr float kMaxLightRange = 1.0e6f;

class ZLIGHT : public ZGEOM, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZLIGHT)

 public:
  // The values it takes from the scene (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  ZLIGHT() = default;
  // Disables the switched geoms and withdraws the light's pending change, then frees the lists.
  ~ZLIGHT() override;

  bool PostLoad(ISerializerStream*) override { return true; }
  // The render prim's box; unchanged while the record has no prim or the box is unknown.
  void UpdateBounds() override;
  // The geom's own handling, then kLightChanged; a light with a light-list id also updates its
  // record's light flags, tells the light-list user and enables or disables its switched geoms.
  void OnEnabledChanged(bool enabled) override;
  int GetRenderNodeType() const override { return 1; }
  bool IsExcludedFromBounds() const override { return (m_lLightFlags & kLightCountsInBounds) == 0; }
  // Forgets any gate light and asks the light-list user about every linked geom that has a
  // light list (when the light has one).
  void OnInitStage0() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  // "linked=N switched=N".
  void DescribeSelf(std::string& out) const override;
  // The other light's flags, then the events.
  void CopyFrom(ZGEOM* other) override;

  virtual void LightOn();
  virtual void LightOff();
  // Word 5 (a float) and word 4 of the block; nothing for a light without a block.
  virtual void SetLightFloat5(float value) { (void)value; }
  virtual void SetLightWord4(std::uint32_t value) { (void)value; }
  // A record whose prim is one of the scene's shared static prims gets its own copy. False
  // when the prim is shared and no copy could be made.
  virtual bool MakePrimUnique();

  // The geoms the light always reaches: only references that resolve are kept, sorted.
  void SetLinkedGeoms(const ZGEOMREF* refs, int count);
  bool ReachesGeom(ZGEOMREF ref) const;
  int GetLinkedGeomCount() const { return m_pLinkedGeoms ? int(m_pLinkedGeoms[0]) : 0; }
  ZGEOMREF GetLinkedGeom(int index) const { return m_pLinkedGeoms[1 + index]; }
  // The geoms enabled and disabled with the light (references that resolve are kept).
  void SetSwitchedGeoms(const ZGEOMREF* refs, int count);
  int GetSwitchedGeomCount() const { return m_pSwitchedGeoms ? int(m_pSwitchedGeoms[0]) : 0; }
  void SetSwitchedGeomsEnabled(bool enabled);
  // Boolean property of kLightCountsInBounds.
  void SetCountsInBounds(bool on);
  std::uint32_t GetLightFlags() const { return m_lLightFlags; }
  ZGEOMREF GetGateLight() const { return m_rGateLight; }
  // The record's box from its corners: centre their mid-point, radius |half size| + 1.
  void SetBoxFromExtents(const ZVec3& lo, const ZVec3& hi);
  // A range or angle for a box: false (logged once per light) when it is not finite; a range
  // is limited to ±kMaxLightRange.
  bool BoundsValue(float& value, bool range);
  void SetGateLight(ZGEOMREF gate) { m_rGateLight = gate; }

  std::uint32_t m_lLightFlags = 0;
  std::uint32_t* m_pLinkedGeoms = nullptr;    // {count, refs ascending}; null when none
  ZGEOMREF m_rGateLight = 0;                  // the gate light this light is a clone of
  std::uint32_t* m_pSwitchedGeoms = nullptr;  // {count, refs}; null when none
  bool m_bBadBoundsReported = false;

 protected:
  // Reads `count` words of the prim's light block; false without prim control or prim.
  bool ReadBlock(std::uint32_t* words, int count) const;
  // Makes the prim the record's own, then writes the block back; false (logged) when either
  // fails.
  bool WriteBlock(const std::uint32_t* words, int count);
  // A block word changed by a setter: written back only when it differs (or `always`); true
  // when the block was written.
  bool SetBlockWord(int blockWords, int index, std::uint32_t value, bool always);
};

// The render module's prim control, or null.
ZPrimControlBase* FindPrimControl();
// Float words of a block.
std::uint32_t FloatToWord(float value);
float WordToFloat(std::uint32_t word);

}  // namespace vq
