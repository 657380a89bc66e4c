// ZWQ3VelmorMovementGuide: a movement guide, the invisible scene object that marks where the
// player may climb a wall, hang from a ledge, climb a box, pass an obstacle, climb through a
// window, scale a wall, climb a ladder or a drain pipe or jump between balconies. It knows
// its kind, a frame (x along the guide, y up, z out of its face), its extent in that frame
// and the points where a move over it begins and ends; the player's movement states ask it
// to convert points between the world and that frame, to clamp points onto it and how far to
// stand off it.
//
// Scene values: "m_eType" (the kind, 0 to 8; a guide of any other kind is refused when it
// starts: it joins no list, so the player never finds it) and "m_vCorner0" .. "m_vCorner3" (the corners of
// the guide's face in the geom's space, c0 -> c1 -> c2 turning about the face normal). A
// guide without a prim takes its box from the corners. Corners that span no face (c0, c1 and
// c2 on one line or less than a square unit apart) give no frame: where the guide's shape
// comes from them it is refused as a guide of no kind is. At init stage 1 it builds its frame,
// joins the scene's guide list "MovementGuideList" (a ZLIST under the root, made when
// missing) and hides itself.
//
// Kinds built from the corners (wall, ledge, ladder, drain pipe) have extents from (0, 0) to
// the face's size, inner extents 30 in from the sides and the bottom and 190 below the top;
// the others are built from the geom's box: the frame origin is the centre of the box's top
// face, its normal the geom's forward axis (backward for windows and balcony jumps).
//
// With the frame the guide probes the level beyond its ends and keeps what it found as its
// clearance flags, which the climbing states read: a ledge whether the player may step off
// at each end (nothing continues the ledge there and there is ground below) and whether that
// end lies against a wall; a drain pipe whether there is ground below its foot and a roof
// beside its head. A ladder can always be left and mounted at both ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

enum EWQ3GuideType : std::int32_t {
  eClimbWall = 0,
  eLedge = 1,
  eClimbBox = 2,
  ePassObstacle = 3,
  eWindow = 4,
  eScaleWall = 5,
  eLadder = 6,
  eDrainPipe = 7,
  eJumpBalcony = 8,
  eNoGuide = 32768,  // search values only
  eAnyGuide = 32769,
};

class ZWQ3VelmorMovementGuide : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZWQ3VelmorMovementGuide)

 public:
  static constexpr std::int32_t kClassConstant = 0x200435;  // the standard-object family + 1077
  static constexpr const char* kListName = "MovementGuideList";
  static constexpr int kCornerCount = 4;
  // Clearance flags. A ledge's ends: the player may step off the left (right) end, and the
  // step-off there ends early, against a wall.
  static constexpr std::uint32_t kLeftStepOff = 0x1;
  static constexpr std::uint32_t kRightStepOff = 0x2;
  static constexpr std::uint32_t kRightEndsEarly = 0x100;
  static constexpr std::uint32_t kLeftEndsEarly = 0x200;
  // A pipe's or a ladder's ends: ground below its foot (it may be left at the bottom), a roof
  // beside its head (it may be left onto the roof and mounted from above, at any height).
  static constexpr std::uint32_t kGroundAtFoot = 0x28;
  static constexpr std::uint32_t kRoofAtHead = 0x14;
  // A ladder's clearance: free at both ends on both sides.
  static constexpr std::uint32_t kLadderClearance = kGroundAtFoot | kRoofAtHead;

  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  // "kind=K extents=MINX,MINY,MAXX,MAXY".
  void DescribeSelf(std::string& out) const override;

  // The prim's bounds; without a prim the box round the corners.
  void UpdateBounds() override;
  // Hides the guide; a guide of a known kind whose shape is sound builds its frame and joins
  // the guide list, any other is left out with a log line.
  void OnInitStage1() override;
  // Whether the kind is one of the nine guide kinds (0 to 8).
  bool IsKnownKind() const;
  // Whether the corners span a face, where the guide's shape comes from them (always for the
  // kinds built from the corners; for the box kinds when no prim gives the box).
  bool HasSoundShape() const;

  // The frame, the extents and the end points from the kind, the corners and the box.
  void BuildFrame();
  // The scene's guide list under the root, made when `create` and missing; null without one.
  static ZGEOM* FindList(bool create);

  // World point into the guide's frame and back; a direction out of the frame.
  ZVec3 WorldToLocal(const ZVec3& point) const;
  ZVec3 LocalToWorld(const ZVec3& point) const;
  ZVec3 LocalDirToWorld(const ZVec3& direction) const;
  // How far a player on the guide stands off its face: 31 walls, 15 ledges and drain pipes,
  // 30 ladders, 0 the others.
  float GetStandOffDistance() const;
  // Whether a point of the guide's frame lies within its extents widened by `margin`: within
  // the sides, not above the top (for walls 190 below it), not below the bottom.
  bool IsWithinExtents(const ZVec3& local, float margin) const;
  // A world point moved onto the guide (in the world), `standOff` away from its face when
  // asked (kinds that have a stand-off distance).
  ZVec3 ClampToGuide(const ZVec3& point, bool standOff) const;
  // A world point clamped into the geom's box, in the world.
  ZVec3 ClampToBox(const ZVec3& point) const;
  // The normal of the corners' plane in the world.
  ZVec3 GetWorldNormal() const;
  // Whether the level's collision lies on the segment from `start` over `offset` (world).
  static bool ProbeLine(const ZVec3& start, const ZVec3& offset);

  EWQ3GuideType GetKind() const { return m_eType; }
  const ZMat3& GetFrameRotation() const { return m_mFrame; }
  const ZVec3& GetFrameOrigin() const { return m_vOrigin; }

  // --- Data, in order
  ZMat3 m_mFrame{};                       // frame in the world: forward (z) the face normal
  ZVec3 m_vOrigin{0.0f, 0.0f, 0.0f};      // frame origin in the world
  ZVec3 m_vBoxHalfSize{0.0f, 0.0f, 0.0f};  // the box kinds: the geom's box half size
  float m_fExtents[4] = {0.0f, 0.0f, 0.0f, 0.0f};       // min x, min y, max x, max y (frame)
  float m_fInnerExtents[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // the extents moved inwards
  ZVec3 m_vEndA{0.0f, 0.0f, 0.0f};  // world: where a move over the guide begins
  ZVec3 m_vEndB{0.0f, 0.0f, 0.0f};  // and ends
  std::uint32_t m_nClearance = 0;   // what lies beyond the guide's ends
  EWQ3GuideType m_eType = eClimbWall;
  ZVec3 m_vCorners[kCornerCount] = {};  // the face's corners, the geom's space

 private:
  void BuildFrameFromCorners();
  void BuildFrameFromBox(bool backward);
  // The clearance flags of a ledge's end at frame x `endX`, beyond it by `step` (negative for
  // the left end), and of a drain pipe.
  std::uint32_t ProbeLedgeEnd(float endX, float step, std::uint32_t stepOffFlag, std::uint32_t endsEarlyFlag) const;
  std::uint32_t ProbeDrainPipe() const;
  // The geom's box centre (geom space) and its world transform.
  void GetBox(ZVec3& centre, ZMat3& rotation, ZVec3& position) const;
};

}  // namespace vq
