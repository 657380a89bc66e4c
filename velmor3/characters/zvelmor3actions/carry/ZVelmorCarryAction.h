// ZVelmorCarryAction: what the player's carry actions share (picking up, putting down and
// handing over the objects he carries in a hand without using them: suitcases, boxes, a tray
// of burgers, a weight dropped from above). Each action locks his controls, steps to a stand
// point before the object while its animation plays, does its one key step at a frame
// callback and gives everything back in OnEnd:
// - Begin answers false when a required object is missing; OnEnd then still runs and restores
//   only what Begin had changed (the lock, the hold pose, the forced camera).
// - "Take": an object nobody holds loses its rigid body, the hand's IK target blends out over
//   kTakeBlendSeconds, the object is marked as moving for the watchers' vision, hangs on the
//   hand and goes to item state 1; its item watch hears that it was taken out.
// - "Put": the hand lets the object go into the room; in an elevator car it stops being
//   dynamic and becomes a child of the car where it is, so that it rides with the car; its
//   item watch hears that it was put away.
// - An action that ends with its own animation ends when the channel it started ends, never
//   on another animation's end.
// They are never saved (IsConsistent false, from the base).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZGEOM;
class ZGROUP;
class ZItem;
class ZLNKOBJ;

class ZVelmorCarryAction : public ZVelmorAction {
 public:
  static constexpr float kTakeBlendSeconds = 0.3f;

  ZVelmorCarryAction(std::int32_t actionId, ZVelmor3* player, bool endsWithAnimation)
      : ZVelmorAction(actionId, player), m_bEndsWithAnimation(endsWithAnimation) {}

  // True (the action ends) when `channel` is the channel the action started and the action
  // ends with its own animation.
  bool OnAnimationEnded(Animation::ActiveAnimation* channel) override;

  // The frame of the animation's first event with `key`; -1 when it has none.
  static int EventFrame(const Animation::Header* anim, int key);
  // The last frame (frame count - 1) of the animation; 0 without one.
  static float LastFrame(const Animation::Header* anim);
  // The geom named `name` (exactly) among the descendants of `root`, depth first; null when
  // none is.
  static ZGEOM* FindDescendant(ZGEOM* root, const char* name);
  // The rotation that looks along the horizontal of `direction` (ZMat3::SetFromDirection);
  // false when the direction has no horizontal part.
  static bool HorizontalRotation(const ZVec3& direction, ZMat3& rotation);

  // The animated model of a game item, container or weapon; null without one.
  static ZLNKOBJ* ItemModel(const ZItem* item);
  // The model plays `name` whole (stopping what plays of its kind) when it has it; false when
  // it has not.
  static bool PlayModelAnimation(ZLNKOBJ* model, const char* name, float startFrame = 0.0f);
  // The model's bone `name` hidden; nothing when it has no such bone.
  static void HideModelBone(ZLNKOBJ* model, const char* name);
  // The object as an item; null when it is gone or no item.
  ZItem* Object() const;
  ZGEOM* Second() const;

  ZVelmor3* m_pPlayer2 = nullptr;  // the same player (the carry actions keep their own pointer)
  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rObject = 0;  // the object carried
  std::int32_t m_nStep = 0;
  ZGEOMREF m_rSecond = 0;  // an elevator car or a target position geom, by action

 protected:
  // Locks the controls (the lock OnEnd gives back).
  void LockControls();
  // Clears the player's hold-pose flag (set again in OnEnd).
  void ClearHoldPose();
  // Forces the console camera (ended in OnEnd).
  void ForceConsoleCamera();
  // Plays the action's animation from its first to its last frame; the channel or null.
  Animation::ActiveAnimation* PlayOwnAnimation();
  // The player is brought to `stand` facing along `facing`'s horizontal over `frames`.
  void AlignTo(const ZVec3& stand, const ZVec3& facing, float frames);
  // The stand point `distance` from `from` towards the player, at his own height, facing from
  // there back to `from`.
  void AlignTowardsPlayer(const ZVec3& from, float distance, float frames);
  // A frame callback at the first event with `key`, else at `fallback` (none when negative).
  void CallbackAtEvent(int key, float fallback = -1.0f);
  // The take and put steps (see the file comment).
  void Take(ZItem* item, bool rightHand, bool notifyWatch);
  void Put(ZItem* item, bool rightHand);
  // The object becomes a child of the car `car` where it stands, not dynamic.
  static void ParentToCar(ZItem* item, ZGEOM* car);
  // Unlock, hold pose and camera, as far as Begin changed them.
  void RestorePlayer();

  bool m_bEndsWithAnimation;
  bool m_bLocked = false;
  bool m_bHoldPoseCleared = false;
  bool m_bCameraForced = false;
};

}  // namespace vq
