// CRagdoll2: a character (a linked object) collapsed into a humanoid particle body. The body is
// placed on the character's bones when it starts, stepped every frame (at most about 40 steps
// a second, in up to a few iterations while pins drag it), and written back into the bones; it
// tells the character how to turn and move its root to stay with the body, and ends once it has
// come to rest, its updates are spent or it fell out of the world. A character riding an
// elevator carries the body with it: every particle rises with the cabin each frame it moves.
//
// Particles and the bones they stand on (standard bone channels): 0 head 7, 1 neck 6, 2 right
// shoulder 23, 3 left shoulder 18, 4 right elbow 24, 5 and 6 right and left waist (the spine
// bone 3, moved 0.8 x its box height sideways), 7 left elbow 19, 8 right hip 13, 9 left hip 9,
// 10 right hand 25, 11 left hand 20, 12 right knee 14, 13 left knee 10, 14 right foot 15, 15
// left foot 11. The bones of channels 2, 3, 18, 19, 23, 24, 9, 10, 13, 14 and the two forearm
// twist bones take frames made from the particles; every other bone follows its parent.
//
// Units: engine units (100 to the metre), seconds; the body lives in world space, bone records
// and root outputs are in the character's space (forward (0, 0, 1), up (0, 1, 0)).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/varev/ragdoll/IRagdoll.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZLNKOBJ;
struct ZSkeletonPrim;

class CRagdoll2 final : public IRagdoll, private IHumanoidBodyOwner {
 public:
  static constexpr int kMaxBones = 255;           // the rest pose is composed for at most these
  static constexpr int kFullPoseBones = 30;       // bones a full (local) pose fills from parents
  static constexpr std::int32_t kUpdates = 1000;  // updates of a limited lifetime
  static constexpr float kRestThreshold = 50.0f;
  static constexpr float kMotionAverage = 2500.0f;
  static constexpr int kRestUpdates = 250;        // updates at rest after which the body ends
  static constexpr float kFallDepth = -10000.0f;  // the waist below this ends the body
  static constexpr float kPinReach = 20.0f;       // a pinned particle moves at most this an iteration
  static constexpr int kMaxPinIterations = 32;    // a pin thousands of units off takes no longer

  // Contact records of the step report: the body points that touched the level this update.
  enum Contact { kWaist, kHead, kLeftHand, kRightHand, kLeftFoot, kRightFoot, kContacts };
  struct ContactRecord {
    std::uint8_t touched = 0;
    std::uint8_t newTouch = 0;         // touched now and not at the update before
    std::int32_t surface = 0;          // the touched triangle's owner word
    ZVec3 velocity{0.0f, 0.0f, 0.0f};  // the body point's particle velocity
  };
  struct StepReport {
    std::uint8_t anyContact = 0;
    std::uint8_t inWater = 0;
    std::uint32_t waterBox = 0;  // ZGEOMREF, 0 = none
    std::uint8_t enteredWater = 0;
    std::int16_t contactCount = 0;
    ContactRecord contacts[kContacts];
  };
  struct Pin {
    std::int32_t farCount = 0;  // consecutive checks with the particle more than 50 away
    std::uint8_t pinned = 0;
    ZVec3 target{0.0f, 0.0f, 0.0f};  // world
  };

  explicit CRagdoll2(bool reserved);
  ~CRagdoll2() override;
  CRagdoll2(const CRagdoll2&) = delete;
  CRagdoll2& operator=(const CRagdoll2&) = delete;

  // --- The ragdoll's own operations.
  // Attach, bone count from the prim when the character has one (at most kMaxBones), Start.
  // False without a character.
  bool Init(ZLNKOBJ* character, const float* boneRecords, int boneCount);
  void Attach(ZLNKOBJ* character);
  void ResolveBones();
  void Start(int boneCount, const float* boneRecords);
  void Restart(const float* boneRecords, bool keepMotion);
  // One frame of dt seconds; false once the ragdoll has ended (or is not active).
  bool Update(ZMat3& rotation, ZVec3& offset, float dt);
  // Frames for the driven bones and the others from their parents; with `fullPose` the records
  // then hold a local pose (parent-relative quaternion in floats 0-3, position in 9-11).
  void ApplyToBones(float* boneRecords, bool fullPose, int boneCount) const;
  // The pelvis (the character's space) and the direction from the feet to it, blended up while
  // the body is curled.
  void GetGroundToPelvis(ZVec3& direction, ZVec3& pelvis) const;
  void ComputeBodyTransform(ZMat3& rotation, ZVec3& offset, float frameTime) const;
  void SetDamping(float value);
  void SetLimitedLifetime(bool on);
  bool IsSettling() const;
  bool IsActive() const { return m_bActive != 0; }
  bool IsReserved() const { return m_bReserved != 0; }
  void Deactivate() { m_bActive = 0; }
  IRagdollUser* GetUser() const { return m_pUser; }
  void SetUser(IRagdollUser* user) { m_pUser = user; }

  // --- IRagdoll
  void Bind(ZGEOM* character, const float* boneRecords, int boneCount, IRagdollUser* user) override;
  void SetBoneCount(int boneCount) override;
  void StartFromBones() override;
  bool IsInUse() const override { return IsActive(); }
  bool IsDragged() const override { return IsReserved(); }
  void WritePose(float* boneRecords, int boneCount) const override {
    ApplyToBones(boneRecords, false, boneCount);
  }
  bool Step(ZMat3& rootRotation, ZVec3& rootOffset, float dt) override {
    return !Update(rootRotation, rootOffset, dt);
  }
  bool IsSettled() const override { return !IsSettling(); }
  void SetStiffness(float stiffness) override { SetDamping(stiffness); }
  void SetMode(int mode) override { SetLimitedLifetime(mode != 0); }
  bool Hit(const ZVec3& point, const ZVec3& direction, float strength) override;
  bool PinParticle(int particle, const ZVec3& position) override;
  const ZVec3* UnpinParticle(int particle) override;
  bool GetParticlePosition(ZVec3& position, int particle) const override;
  bool GetParticleVelocity(ZVec3& velocity, int particle) const override;
  int GetState() const override;
  void SetJoint(int index, int particleA, int particleB, float value) override;
  bool Serialize(ISerializerStream& stream) override;

  // --- State for the pool, tools and tests.
  const ConstrainedParticleSystem* GetParticleSystem() const { return m_pSystem.get(); }
  ConstrainedParticleSystem* GetParticleSystem() { return m_pSystem.get(); }
  const StepReport& GetStepReport() const { return m_Report; }
  const Pin& GetPin(int particle) const { return m_Pins[particle]; }
  int GetPinnedCount() const { return m_iPinnedCount; }
  int GetFrameSkip() const { return m_iFrameSkip; }
  float GetLastStepTime() const { return m_fLastStepTime; }
  // Iterations the last simulated update ran (0 when it skipped the frame).
  int GetLastIterations() const { return m_iLastIterations; }
  std::int32_t GetUpdatesLeft() const { return m_iUpdatesLeft; }
  std::int32_t GetRestCount() const { return m_iRestCount; }
  bool HasLimitedLifetime() const { return m_bLimitedLifetime != 0; }
  const ZVec3& GetGroundToPelvisAtStart() const { return m_vGroundToPelvis; }
  ZLNKOBJ* GetCharacter() const { return m_pCharacter; }
  // The bone of a driven channel, 0 when the character does not map it.
  int GetChannelBoneId(int channel) const;

 private:
  // Bone ids, in this order, of channels 2, 3, 4, 6, 7, 17, 18, 19, 20, 22, 23, 24, 25, 9, 10,
  // 11, 13, 14, 15 and of the two forearm twist bones.
  static constexpr int kBoneIds = 21;
  enum class Placement { kPosition, kVelocity };
  void PlaceParticlesFromBones(const float* boneRecords, int boneCount, Placement mode, float frameTime);
  void CharacterTransform(ZMat3& rotation, ZVec3& position) const;
  const ZSkeletonPrim* Skeleton() const;
  void MergeReport(const ZHumanoidStepReport& step);
  void ChangeWaterBox(std::uint32_t from, std::uint32_t to);
  float GameSeconds() const;
  static bool IsSlowMotion();
  // IHumanoidBodyOwner: the rise of the character's elevator this frame, 0 without one.
  float GetElevatorRise() override;

  Pin m_Pins[kParticles];
  std::int16_t m_iPinnedCount = 0;
  std::unique_ptr<ConstrainedParticleSystem> m_pSystem;
  StepReport m_Report;
  std::uint16_t m_BoneIds[kBoneIds] = {};
  ZVec3 m_vGroundToPelvis{0.0f, 0.0f, 0.0f};  // the character's space
  ZVec3 m_vPosition{0.0f, 0.0f, 0.0f};        // the character's world position at the last update
  float m_fLastStepTime = 0.0f;
  std::int16_t m_iFrameSkip = 0;
  std::uint8_t m_bLimitedLifetime = 0;
  std::uint8_t m_bActive = 0;
  std::uint8_t m_bReserved = 0;
  std::int32_t m_iUpdatesLeft = 0;
  float m_fRestThreshold = kRestThreshold;
  float m_fMotionAverage = kMotionAverage;
  std::int32_t m_iRestCount = 0;
  std::int64_t m_StartTime = 0;            // EngineTicks, game time
  const ZSkeletonPrim* m_pRest = nullptr;  // the prim's rest transforms (and bone data)
  ZLNKOBJ* m_pCharacter = nullptr;

  // Bound by the bone state: where the ragdoll starts from and who holds it.
  const float* m_pBoundRecords = nullptr;
  int m_nBoundBones = 0;
  IRagdollUser* m_pUser = nullptr;
  int m_iLastIterations = 0;
};

}  // namespace vq
