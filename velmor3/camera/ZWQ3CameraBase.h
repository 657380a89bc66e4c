// The camera modes' base. Every mode of the game camera (follow view, first person, scope,
// observation, bullet, positional, dialog, binoculars) is an object of a class derived from
// ZWQ3CameraBase, made and deleted only by the game camera (ZWQ3Camera), which calls the
// operations below: Enter when the mode becomes current, Update every frame while it is,
// GetMatrixAndPosition for the view it wants, Exit when it is left.
//
// Angles are radians: yaw about the up axis, pitch about the right axis (positive looks up),
// roll about the view direction. Yaw 0 and pitch 0 look along +z.
//
// Every mode constructor sets the static s_pCamera to the game camera it is given, and all
// modes reach their owner (its mode stack, its last camera state, the camera geom it drives)
// through it; there is one game camera at a time.
#pragma once

#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZCAMERA;
class ZGEOM;
class ZVelmor3;
class ZWQ3Camera;

// The view angles and what follows from them alone.
class ZWQ3CameraBaseFunc {
 public:
  virtual ~ZWQ3CameraBaseFunc() = default;

  // The camera geom the game camera drives; null without one.
  virtual ZCAMERA* GetCameraGeom() = 0;
  // out = the forward vector (0, 0, 1) turned first about z by the roll, then about x by minus
  // the pitch, then about y by minus the yaw.
  virtual void AnglesToDirection(ZVec3& out, float yaw, float pitch, float roll);
  // The view direction of the mode's own angles.
  virtual void GetDirection(ZVec3& out);
  // Saved games (channel 1) carry the three angles as "m_fAngleYaw", "m_fAnglePitch",
  // "m_fAngleRoll"; other channels carry nothing.
  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  float m_fAngleYaw = 0.0f;    // radians
  float m_fAnglePitch = 0.0f;  // radians, positive looks up
  float m_fAngleRoll = 0.0f;   // radians
};

class ZWQ3CameraBase : public RTP::cBase, public ZWQ3CameraBaseFunc {
 public:
  // Target heights of the pose offset (units below the pivot) and its rates per call.
  static constexpr float kCrouchHeight = -32.0f;
  static constexpr float kSneakHeight = -12.0f;
  static constexpr float kPoseRate = 0.025f;     // of the way to the target height, per call
  static constexpr float kUprightDecay = 0.04f;  // of the whole offset, per call
  // The eye point sits this much lower in the follow view.
  static constexpr float kFollowEyeDrop = 15.0f;

  // Makes `camera` the modes' owner (s_pCamera).
  explicit ZWQ3CameraBase(ZWQ3Camera* camera);
  ~ZWQ3CameraBase() override = default;
  ZWQ3CameraBase(const ZWQ3CameraBase&) = delete;
  ZWQ3CameraBase& operator=(const ZWQ3CameraBase&) = delete;

  // The owner's camera geom.
  ZCAMERA* GetCameraGeom() override;
  // The angles by name (channel 1), then the saved properties: the pose offset and the angles.
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // --- What the game camera calls, in slot order. Every mode provides Update and
  // GetMatrixAndPosition; Enter, Exit and UpdateInput do nothing here.
  // The frame's work, every frame while the mode is current (and once when it is entered).
  virtual void Update() = 0;
  // The camera's world rotation and position for this frame.
  virtual void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) = 0;
  virtual void Enter() {}
  virtual void Exit() {}
  // Reads the look input and turns the angles.
  virtual void UpdateInput() {}
  // Eases the pose offset toward the player's stance and adds it to `point`. Only while the
  // player walks (movement 3) or holds a human shield (9): crouched the offset's height eases
  // toward kCrouchHeight, sneak-walking toward kSneakHeight, x and z shrinking, each by
  // kPoseRate per call; upright the whole offset shrinks by kUprightDecay per call. The rates
  // are per call, not per second.
  virtual void ApplyPoseOffset(ZVec3& point);

  // --- Shared helpers of the modes.
  // The eye point of the follow geom: its head-height point (kFollowEyeDrop lower in its own
  // frame while the follow view is the game camera's top mode) with this mode's pose offset
  // applied, or its origin when it has no head; (0, 0, 0) without a game camera or follow geom.
  void GetEyePoint(ZVec3& out);
  // The geom the camera is told to follow, else the player; null when neither exists.
  ZGEOM* GetFollowGeom() const;
  // The game data's player; null without one.
  static ZVelmor3* GetPlayer();
  // The frame's look input (x, y): the player's turn rates, (0, 0) without a game camera or a
  // player.
  void GetLookInput(ZVec2& out) const;
  // The rotation looking from `from` toward `to`.
  static void LookAt(ZMat3& out, const ZVec3& from, const ZVec3& to);
  // Writes the world transform to the camera geom (nothing without one).
  void ApplyToCameraGeom(const ZMat3& matrix, const ZVec3& position);
  // The camera geom at `from`, looking toward `to`.
  void LookAtFromGeom(const ZVec3& from, const ZVec3& to);

  const ZVec3& GetPoseOffset() const { return m_vPoseOffset; }
  void SetPoseOffset(const ZVec3& offset) { m_vPoseOffset = offset; }

  // The game camera of every mode object; set by each mode's constructor.
  static ZWQ3Camera* s_pCamera;

  // Added to the pivot or eye point; eased toward the stance's height (ApplyPoseOffset). The
  // game camera keeps it as the last camera state's pose offset when the mode is left.
  ZVec3 m_vPoseOffset{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
