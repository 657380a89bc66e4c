// CRigidBody ("ZGEOM_QRigidBody"): makes a scene object fall, tumble, bounce off the level, ride
// elevators, answer shots and explosions and come to rest. The body is a tetrahedron of four
// particles (1 to 4 of a general ConstrainedParticleSystem); the geom's shape enters as up to
// kMaxPoints sample points (the vertices of its meshes, else the corners of its boxes), each a
// fixed affine combination of the four particles, pushed out of the level's triangles. After
// each step the geom's world transform follows the tetrahedron.
//
// States: not ready (no points; nothing runs), ready asleep, ready awake (per-frame updates on).
// Messages (ids by name): "ProjectileHit" (ZProjectileHitInfo), "ExplodeBomb"/"IKBomb_Explode"
// (ZRigidBodyExplosion), "Activate", "SetPosition" (ZVec3), "SetVelocity" (ZDropVelocityRecord),
// "SetMaterial" (int32), "SendImpactEvent" (byte), "Freeze", "Thaw", "Remove"; data records
// travel as message payloads. A velocity, impulse or position that is not finite is refused
// before it reaches the particles.
// Impact sounds: at most kImpactSoundsPerWake per wake, more than kImpactSoundTicks apart.
// Scene values: "m_bRemoveWhenAsleep" (bool, default true), "m_SoundMaterial" (int),
// "m_bFrozen" (bool).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;

// "ExplodeBomb" data: where and how strong.
struct ZRigidBodyExplosion {
  ZVec3 position;
  float strength;
};

class CRigidBody : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr int kMaxPoints = 500;
  static constexpr std::uint16_t kNotPooled = 0xFFFF;
  static constexpr int kImpactSoundTicks = 153;
  static constexpr int kImpactSoundsPerWake = 3;
  enum Flags : std::uint8_t {
    kReady = 0x01,
    kAwake = 0x02,
    kFrozen = 0x04,
    kRemoveWhenAsleep = 0x08,
    kSendImpactEvents = 0x10,
    kCoin = 0x20,
  };
  struct PointWeight {
    float w[4];
    float sumSq;
  };

  CRigidBody();
  ~CRigidBody() override;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void OnStage4() override;
  void CopyFrom(const ZEventBase* source) override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnStop() override;
  void Save(ISerializerStream* stream) override;
  // A saved game's state: a record that does not fit (not finite, flags or counts out of range)
  // is refused with a log line and the body rests where its geom is.
  void Load(ISerializerStream* stream) override;
  // After a saved game's state was read: points and weights are rebuilt, not saved.
  void PostLoad();
  bool WasLoadRefused() const { return m_bLoadRefused; }

  // Collects the points and builds the body at the geom's transform; not ready without points.
  void InitBody();
  void Wake();
  void Sleep();
  void Deactivate(bool remove);
  // One step of dt seconds; the motion measure (0 when not ready and awake).
  float StepBody(float dt);
  // Weighted impulse at a world point (barycentric in the current tetrahedron).
  void ApplyPointImpulse(const ZVec3& point, const ZVec3& impulse);
  void SetVelocityFromTransforms(const ZMat3& r1, const ZMat3& r2, const ZVec3& p1, const ZVec3& p2);

  bool IsReady() const { return (m_Flags & kReady) != 0; }
  bool IsAwake() const { return (m_Flags & kAwake) != 0; }
  bool IsFrozen() const { return (m_Flags & kFrozen) != 0; }
  std::uint8_t GetFlags() const { return m_Flags; }
  std::uint32_t GetPointCount() const { return m_nPoints; }
  const ZVec3& GetTrackedCentre() const { return m_vTrackedCentre; }
  const ConstrainedParticleSystem& GetParticles() const { return m_Particles; }
  ConstrainedParticleSystem& GetParticles() { return m_Particles; }
  std::uint16_t GetPoolHandle() const { return m_PoolHandle; }
  void SetPoolHandle(std::uint16_t handle) { m_PoolHandle = handle; }
  std::int16_t GetImpactSoundsLeft() const { return m_nSoundsLeft; }
  std::int32_t GetSoundMaterial() const { return m_SoundMaterial; }
  ZGEOMREF GetElevator() const { return m_Elevator; }

  // The tetrahedron of edge 100 scaled to the geom's half size.
  static void GetTetrahedronVertices(ZVec3 out[4], const ZVec3& halfSize);

  // Fields; the save-game channel holds the transform, previous position, countdown, threshold,
  // last energy, sound time and count, sound material, flags, elevator and the event-flag byte.
  std::uint16_t m_PoolHandle = kNotPooled;
  ConstrainedParticleSystem m_Particles;
  ZVec3 m_vTrackedCentre{0, 0, 0};  // world: the last centroid reached without passing the level
  ZVec3 m_vLocalCentre{0, 0, 0};    // geom-local centre of the points
  ZMat3 m_mRotation{};              // last transform given to the geom
  ZVec3 m_vPosition{0, 0, 0};
  std::unique_ptr<PointWeight[]> m_pWeights;
  std::uint32_t m_nPoints = 0;
  ZBaseGeom* m_pContact = nullptr;  // last touched record, null = none
  std::int32_t m_nContactSurface = 0;
  ZVec3 m_vPreviousPosition{0, 0, 0};
  std::int16_t m_nCountdown = 1000;
  std::uint16_t m_nStillCount = 0;
  float m_fMotionAverage = 1600.0f;
  float m_fSleepThreshold = 400.0f;
  float m_fLastEnergy = 0.0f;
  std::int32_t m_LastSoundTime = 0;  // EngineTicks
  std::int16_t m_nSoundsLeft = 0;
  std::int32_t m_SoundMaterial = 0;
  std::uint8_t m_Flags = kRemoveWhenAsleep | kSendImpactEvents;
  ZGEOMREF m_Elevator = 0;
  bool m_bNoEventFlag = false;
  std::uint32_t m_SavedFlags = 0;  // the flags as a saved game holds them
  // A moving body's motion as a saved game holds it, so that a body saved in flight flies on
  // when loaded: the tracked centre, then particles 1 to 4's ok_x and their oldx (world), the
  // motion average, the particle system's last step time (s), the still count, the last
  // energy and the tetrahedron's six edge lengths (as built: a body rebuilt in another pose
  // would round them otherwise). Not a number where the saved game had none (a game saved
  // before bodies kept their motion): the body is then built at rest where its geom is.
  static constexpr int kEdges = 6;
  static constexpr int kSavedMotionFloats = 3 + 4 * 3 * 2 + 4 + kEdges;
  float m_SavedMotion[kSavedMotionFloats] = {};
  bool m_bSavedMotion = false;  // loaded with its motion: the start of the scene keeps it
  // The pool slot as a saved game holds it: the handle (kNotPooled for none) and the pool's
  // capacity and cursor when the game was saved. A loaded body takes its slot back as soon as
  // its pool exists (at the load, else when the scene starts), so that releasing and eviction
  // go on as before the save.
  std::uint32_t m_SavedPoolHandle = kNotPooled;
  std::uint32_t m_SavedPoolCapacity = 0;
  std::uint32_t m_SavedPoolCursor = 0;
  bool m_bSlotToRestore = false;
  // The "Water" material id (0 unknown), looked up by the first body built in a process.
  static inline std::int32_t s_nWaterMaterial = 0;

 private:
  // The sample points in the geom's space: the vertices of its meshes unless `boxesOnly`, when
  // they give 1 to kMaxPoints points; else the corners of its boxes. None past kMaxPoints.
  std::vector<ZVec3> CollectPoints(bool boxesOnly) const;
  float GetElevatorDeltaY();
  bool CastFromCentre(class ZCollisionQuery& query, const ZVec3& from, const ZVec3& to, ZCollisionHit& hit);
  bool PassesThrough(const ZCollisionHit& hit) const;
  void BuildBody();
  void BuildPointWeights(const ZVec3* points);
  void UpdateTransform();
  void UpdateElevator();
  void CollidePoints(class ZCollisionQuery& query);
  void ResolvePointContact(const ZVec3& p, const ZVec3& target, const PointWeight& w);
  void GuardTunnelling(class ZCollisionQuery& query);
  void RecordContact(const ZCollisionHit& hit);
  void PlayImpactSound();
  void RebuildAtGeom();
  void KeepMotionForSave();
  bool RestoreSavedMotion();
  void TakeSavedSlot(bool lastChance);

  eventvalues::ZFrameClock m_Clock;
  bool m_bLoadRefused = false;
};

// Keeps the class's registration linked into programs that use it.
void LinkRigidBody();

}  // namespace vq
