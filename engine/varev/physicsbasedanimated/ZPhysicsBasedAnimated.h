// ZPhysicsBasedAnimated ("ZLNKOBJ_PhysicsBasedAnimated"): binds a linked object to one body of
// a bone extension of the scene's pool. The object's bone state steps the body and takes the
// bones from it; this event turns messages into particle operations ("Grab", "Release",
// "ProjectileHit", "Activate", "Deactivate") and the object's motion into wake-ups, and plays
// strain, contact and fracture sounds from its sound list (variations 0 contact, 1 strain,
// 2 fracture) at the bones they come from.
//
// Bound (kBound) only when it names an extension; an unbound event stops at init and answers
// nothing. Active (kActive) from init until "Deactivate". Frame updates follow the owner's
// render entry (messages 2054 made, 2053 removed).
//
// Scene values: "m_nExtension" (int: the bone extension, -1 none), "m_nBody" (int), the bools
// "m_bStartAwake", "m_bReactsToProjectiles" and "m_bPushedByPlayer", "m_SoundList" (int: the
// sound engine's list, 0 none). An extension or body outside 16 bits is refused with a message.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/varev/ragdoll/IRagdoll.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZBoneExtend;
class ZLNKOBJ;

// The data of "Grab" and "Release". The out fields are written by the receiver.
struct ZPhysicsGrabRequest {
  std::uint32_t reserved[3] = {};
  ZVec3 point{0, 0, 0};             // world
  float maxDistance = 0.0f;         // 0: the nearest particle at any distance
  mutable bool held = false;        // out
  mutable std::uint16_t particle = 0;  // in and out; 0 = none
  mutable float strain = 0.0f;      // out
};

struct ZPhysicsContactSounds {
  static constexpr std::uint16_t kVoices = 3;
  std::vector<std::uint8_t> lastSign;                // one per contact entry
  std::uint32_t voices[kVoices] = {};                // sound instances, 0 = empty
};

struct ZPhysicsSoundState {
  enum Bits : std::uint32_t { kContact = 1, kStrain = 2, kFracture = 4 };
  std::uint32_t bits = 0;
  struct Strain {
    float last = 0.0f;
    std::uint32_t instance = 0;
  };
  std::unique_ptr<Strain> strain;
  std::unique_ptr<ZPhysicsContactSounds> contact;
};

// As the owner's bone state's linkage it steps the body with the bone pass and writes the
// mapped bones from it; the bones it does not map keep their previous pose.
class ZPhysicsBasedAnimated : public CBaseEvent<ZLNKOBJ>, public IPhysicsLinkage, public IScenePropertyTarget {
 public:
  static constexpr std::uint16_t kNoExtension = 0xFFFF;
  static constexpr std::uint16_t kRenderEntryMade = 2054;
  static constexpr std::uint16_t kRenderEntryRemoved = 2053;
  static constexpr float kImpactScale = 10.0f;
  static constexpr std::uint16_t kRelaxRounds = 10;
  enum Flags : std::uint8_t {
    kActive = 0x01,
    kStartAwake = 0x02,
    kPushedByPlayer = 0x04,
    kReactsToProjectiles = 0x08,
    kHasSounds = 0x10,
    kBound = 0x80,
  };
  enum SoundVariation : std::int32_t { kContactSound = 0, kStrainSound = 1, kFractureSound = 2 };

  ZPhysicsBasedAnimated();
  ~ZPhysicsBasedAnimated() override;

  // A saved game keeps the flags and, while bound, the body's snapshot: "Active", "RefPoint",
  // "UsedPars", "OwnCons", then the particle records ("Pars", 20 bytes: position, mass,
  // breakable count) and the constraint pairs ("Cons", 4 bytes), little-endian. A snapshot that
  // does not fit the body is refused with a log line and the body stays as it was set up.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Save(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;
  bool WasLoadRefused() const { return m_bLoadRefused; }

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  // Frees the sound state; the bone state no longer drives the bones from the body.
  void OnStop() override;

  // IPhysicsLinkage: the body drives the bones while bound and active; it never finishes.
  bool IsEntryActive() const override;
  bool Step(float dt) override;
  void UpdateBones(float* boneRecords, int boneCount) override;

  // The bone extension and body, null unless bound.
  ZBoneExtend* GetExtension(std::uint16_t& body) const;
  // Links the own body (at the link bone) and the other's both ways; false for a null other,
  // other bone 0 or own link bone 0.
  bool LinkTo(ZPhysicsBasedAnimated* other, std::uint16_t otherBone);
  // Plays `sound` (with `fromList` the list's variation of that number, nothing for none) at
  // the bone's current place; the instance, or 0.
  std::uint32_t PlaySoundAtBone(std::int32_t sound, std::uint16_t bone, bool fromList);

  bool IsBound() const { return (m_BodyFlags & kBound) != 0; }
  const ZPhysicsSoundState* GetSoundState() const { return m_pSounds.get(); }

  // Fields (set from the scene before init).
  ZVec3 m_vLastCentre{0, 0, 0};  // world: the owner's bounds centre at the last frame
  std::uint16_t m_nLinkBone = 0;
  std::unique_ptr<ZPhysicsSoundState> m_pSounds;  // null without sounds
  std::uint8_t m_BodyFlags = 0;
  std::uint32_t m_SoundList = 0;  // the sound engine's sound list; 0 = none
  std::uint16_t m_nExtension = kNoExtension;
  std::uint16_t m_nBody = 0;
  std::uint32_t m_SavedFlags = 0;  // the flags as a saved game holds them
  bool m_bLoadRefused = false;

 private:
  bool SerializeBody(ISerializerStream& stream, bool saving);
  bool CanRun() const { return (m_BodyFlags & (kBound | kActive)) == (kBound | kActive); }
  void SetBodyInactive();
  void LeaveBoneState();
  void PlayStrainSound(ZBoneExtend& extension);
  void PlayContactSounds(ZBoneExtend& extension);
  void HandleGrab(ZBoneExtend& extension, std::uint32_t data);
  void HandleRelease(ZBoneExtend& extension, std::uint32_t data);
};

void LinkPhysicsBasedAnimated();

}  // namespace vq
