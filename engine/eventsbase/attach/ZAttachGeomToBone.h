// ZAttachGeomToBone ("ZGEOM_AttachGeomToBone", "AttachGeomToBone"): sits on a linked object and
// hangs another geom on one of its bones, one frame after init or on command, and can take it
// off again.
//
// Scene values: "m_rAttachGeom" (the geom to hang), "m_eBone" (the bone, by its value name:
// "RIGHT_HAND", "HEAD", ...), "m_bExclude" (the hung geom's record is excluded while it hangs).
// Messages: "AttachToBone" attaches when not attached, "DetachFromBone" detaches when attached.
// Init stops the event when its geom is not a linked object or the geom to hang does not
// resolve. The first frame update attaches unless a message did, and ends the per-frame
// updates either way, so a geom a message hung and a later message took off stays off.
// Detaching leaves the record's excluded flag as it is.
// A saved game keeps whether the geom hangs (the linked object keeps the attachment itself)
// and whether the first frame is still to come.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZLNKOBJ;

// The bones a geom can hang on, by their standard ids; a scene and a saved game name them by
// value name ("NA" ... "FREE_ATTACHER").
enum class eBoneID : std::int32_t {
  NA = 0,
  GROUND = 1,
  PELVIS = 2,
  SPINE = 3,
  SPINE_1 = 4,
  SPINE_2 = 5,
  NECK = 6,
  HEAD = 7,
  PONYTAIL = 8,
  LEFT_THIGH = 9,
  LEFT_CALF = 10,
  LEFT_FOOT = 11,
  LEFT_TOE = 12,
  RIGHT_THIGH = 13,
  RIGHT_CALF = 14,
  RIGHT_FOOT = 15,
  RIGHT_TOE = 16,
  LEFT_CLAVICLE = 17,
  LEFT_UPPER_ARM = 18,
  LEFT_FOREARM = 19,
  LEFT_HAND = 20,
  LEFT_FINGER_0 = 21,
  RIGHT_CLAVICLE = 22,
  RIGHT_UPPER_ARM = 23,
  RIGHT_FOREARM = 24,
  RIGHT_HAND = 25,
  RIGHT_FINGER_0 = 26,
  RIGHT_FINGER_0_1 = 27,
  RIGHT_FINGER_0_2 = 28,
  RIGHT_FINGER_0_3 = 29,
  RIGHT_FINGER_0_4 = 30,
  RIGHT_HAND_ATTACHER = 31,
  LEFT_HAND_ATTACHER = 32,
  FREE_ATTACHER = 33,
};
constexpr int kBoneIdCount = 34;

// The value name of a bone id, null outside 0 .. 33.
const char* BoneIdName(int id);
// The id of a value name (exact), -1 for none.
int BoneIdFromName(const char* name);

class ZAttachGeomToBone : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Hangs the geom on the bone. When the linked object refuses it (its attachment table is
  // full, or the geom hangs there already by other means) or the geom is gone, nothing
  // changes: the event stays detached and an excluded flag it set is taken back.
  virtual void Attach();
  virtual void Detach();

  ZGEOMREF m_rAttachGeom = 0;  // scene
  eBoneID m_eBone = eBoneID::NA;  // scene
  bool m_bExclude = false;     // scene
  bool m_bAttached = false;    // saved

 private:
  std::uint16_t m_AttachToBone = 0;
  std::uint16_t m_DetachFromBone = 0;
  ZLNKOBJ* m_pLinked = nullptr;  // the event's own geom, a linked object (set at init)
};

// A program that links this library statically calls it once, so the registration is kept.
void LinkAttachGeomToBone();

}  // namespace vq
