// ZTARGET: a blended IK target. A character turns its head (and later its hands) towards a
// target through a weight that blends from 0 to 1 over a time (blending in) or back to 0
// (blending out); the target holds a rotation and position, or follows a geom, and runs a
// completion callback on its owner once a blend completes.
//
// Times are game time in seconds (the scene clock's ticks / 1024). The start time carries the
// direction in its sign: a start time with the sign bit set means blending out from the
// negated start. Rotation and position may be "none", marked by the bit pattern 0x7fffffff in
// their first word.
//
// The completion callback is a member function of the owner; it is saved as the owner's small
// id for it (GetIKCallbackId, 0 = none), so only the functions an owner names survive a save.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;

// What a target needs of the object it belongs to: running its completion callbacks and
// naming them for a save.
class ZIKTargetOwner {
 public:
  // A completion callback: a function of the owner (a derived class casts its own functions
  // to this type with static_cast). Null = none.
  using Callback = void (ZIKTargetOwner::*)();

  virtual ~ZIKTargetOwner() = default;
  // The action-event callback of a character; an owner of several bases names it through this
  // class, so a call through a callback needs no conversion to the derived class.
  virtual void OnActionEventThunk() {}
  // A player's aim-target callback, named through this class for the same reason.
  virtual void OnAimTargetThunk() {}
  // The saved id of a callback (1 or more); -1 for a function the owner cannot name.
  virtual int GetIKCallbackId(Callback callback) const = 0;
  // The callback of a saved id; null for an id the owner does not know.
  virtual Callback GetIKCallbackById(int id) const = 0;
};

class ZTARGET {
 public:
  // Bit pattern of the first word of a rotation or position that is "none".
  static constexpr std::uint32_t kNoneBits = 0x7fffffffu;

  ZTARGET() { Reset(); }
  virtual ~ZTARGET() = default;

  // Identity rotation, zero position, no geom, no callback, times 0, bone 0, disabled.
  void Reset();
  bool IsEnabled() const { return m_bEnabled; }
  // Returns the old value.
  bool SetEnabled(bool on);
  // Null rotation or position stores "none".
  void SetTarget(const ZMat3* rotation, const ZVec3* position, ZGEOMREF geom);
  // False (out untouched) when the position is "none".
  bool GetTargetPosition(ZVec3& out) const;
  const ZVec3* GetTargetPositionOrNull() const;
  const ZMat3* GetTargetRotationOrNull() const;
  ZGEOMREF GetGeom() const { return m_rGeom; }
  void SetBoneId(std::int32_t bone) { m_lBoneId = bone; }
  std::int32_t GetBoneId() const { return m_lBoneId; }
  void SetCallback(ZIKTargetOwner::Callback callback) { m_Callback = callback; }
  ZIKTargetOwner::Callback GetCallback() const { return m_Callback; }

  // 0..1 at the scene's game time now (see the file comment).
  float GetWeight() const;
  bool IsBlendingOut() const;
  // Starts a blend of `seconds` in or out from the current weight, so the weight continues
  // where it is (a blend in from weight 1 starts again from 0). Blending out lets go of the
  // followed geom.
  void StartBlend(float seconds, bool out);
  // Only when the weight is exactly 1 (blending in) or 0 (blending out, which also disables
  // the target): the callback is taken off and run on the owner.
  void CheckCompletion(ZIKTargetOwner& owner);
  // Takes off and runs stored callbacks until none is left (a callback may store another).
  void RunPendingCallback(ZIKTargetOwner& owner);
  // Ends a blend in: a pending callback runs first, then `callback` is stored; with time 0 the
  // target completes at once (callback run, target disabled), otherwise a blend in turns into
  // a blend out over `seconds`.
  void BlendOut(ZIKTargetOwner& owner, float seconds, ZIKTargetOwner::Callback callback);

  // Saves or loads the target under its keys; the callback as the owner's id ("lCallBackId").
  // A load answers false for a damaged stream or a callback id that is negative or unknown to
  // the owner; a callback the owner cannot name is saved as none.
  virtual bool Serialize(ISerializerStream& stream, ZIKTargetOwner& owner, bool saving);

  bool m_bEnabled = false;
  ZMat3 m_mTarget;
  ZVec3 m_vTarget;
  float m_fTime = 0.0f;       // blend time in seconds
  float m_fStartTime = 0.0f;  // game seconds; sign bit set = blending out (see above)
  ZGEOMREF m_rGeom = 0;       // followed geom, 0 = none
  std::int32_t m_lBoneId = 0;

 private:
  ZIKTargetOwner::Callback m_Callback = nullptr;
};

}  // namespace vq
