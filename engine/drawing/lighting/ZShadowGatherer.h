// ZShadowGatherer: builds the shadow list (ZShadowList.h) a camera pass reads before it draws
// dynamic character shadows. Only characters (ZIKLNKOBJ and derived classes) cast these
// shadows. Two sources:
//   - a light: the characters in its range (for a cone light or projector, also inside its
//     cone) are casters, the shadow-receiving geoms in its range are receivers, and a pair is
//     listed when the receiver's box (enlarged by 1.2) meets the quad swept 1000 units from
//     the caster's bottom and top away from the light;
//   - the environment light: each character of an entry list casts along the light direction
//     of the environment of the room it stands in, onto the receivers the collision world finds
//     in an oriented box stretched along that direction.
// A light group keeps subjects without receivers; the environment gatherer drops them. A
// group without subjects is removed. The candidate lists are fixed arrays: 127 casters and 255
// receivers are counted, further ones overwrite the last slot uncounted.
//
// Writing never allocates: BeginCasterGroup needs 3 free slots, BeginSubject 2, AddReceiver 1;
// what does not fit is refused (a group or subject) or dropped (a receiver).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/lighting/ZShadowList.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class IDraw;
class ZBaseGeom;
class ZLightListLink;
class ZROOM;

class ZShadowGatherer {
 public:
  static constexpr int kMaxCasters = 127;
  static constexpr int kMaxReceivers = 255;
  // Geoms the collision world returns per room for an environment shadow.
  static constexpr int kMaxQueryRecords = 1000;

  // `draw` answers IsShadowCaster and IsShadowReceiver (borrowed); `shadowDetail` is the
  // option's value: at 1, characters with a controller (the player's) cast no light shadows.
  ZShadowGatherer(const IDraw& draw, int shadowDetail);

  // Starts a list in `buffer` of `slots` slots (at least one, for the header).
  void BeginList(ZShadowSlot* buffer, std::size_t slots);
  // One group for the light: its casters, each with the receivers its swept shadow meets.
  // Nothing for a light without render entry, switched off (light flags bits 0 or 1), not
  // renderable (0x10000) or without a light-list id; `ranges` gives the geoms in its range.
  void GatherLightShadows(ZLightListLink& ranges, ZBaseGeom* light);
  // One group per character of the list (skinned entries) with receivers under the light of
  // its room's environment.
  void GatherEnvironmentShadows(const ZRenderEntryLists::List& entries);
  // Writes the group count into the header; the count.
  int EndList();

  // --- writing (used by the two gatherers)
  bool BeginCasterGroup(ZBaseGeom* source);
  bool BeginSubject(ZBaseGeom* record);
  void AddReceiver(ZBaseGeom* record);
  // A group with subjects gets its end; a group without is taken back.
  void EndCasterGroup();
  int GetGroupCount() const { return m_nGroups; }
  std::size_t GetUsedSlots() const { return std::size_t(m_pCursor - m_pStart); }

  // The candidates of the last GatherLightShadows (for inspection and tests).
  int GetCasterCandidateCount() const { return m_nCasters; }
  int GetReceiverCandidateCount() const { return m_nReceivers; }
  ZBaseGeom* GetCasterCandidate(int slot) const { return m_pCasters[slot]; }

 private:
  void AddCasterCandidate(ZBaseGeom* record);
  void AddReceiverCandidate(ZBaseGeom* record);
  bool HasRoom(std::size_t slots) const { return std::size_t(m_pEnd - m_pCursor) >= slots; }

  const IDraw& m_Draw;
  int m_iShadowDetail;
  ZBaseGeom* m_pReceivers[kMaxReceivers + 1] = {};
  ZBaseGeom* m_pCasters[kMaxCasters + 1] = {};
  ZShadowSlot* m_pStart = nullptr;
  ZShadowSlot* m_pGroup = nullptr;    // the group being written
  ZShadowSlot* m_pSubject = nullptr;  // the subject being written
  int m_nGroups = 0;
  int m_nReceivers = 0;
  int m_nCasters = 0;
  ZShadowSlot* m_pCursor = nullptr;
  ZShadowSlot* m_pEnd = nullptr;
};

// The separating-axis triangle-box test: the box centred at the origin with half extents
// `half`, the triangle's corners relative to the box centre. A triangle touching a face
// counts as overlapping.
bool TriBoxOverlap(const ZVec3& half, const ZVec3& t0, const ZVec3& t1, const ZVec3& t2);

// The records of a room's environment that character shadows use: the light whose forward
// axis gives the shadow direction and the record whose renderable flag enables them. False
// when the room has no environment.
bool FindEnvironmentShadowLights(ZROOM* room, ZBaseGeom*& light, ZBaseGeom*& enabler);

// The record that stands in rooms for a character: itself when dynamic, else its dynamic
// owner; null when that is not a dynamic record owned by no other.
ZBaseGeom* ShadowRoomOwner(ZBaseGeom* record);

}  // namespace vq
