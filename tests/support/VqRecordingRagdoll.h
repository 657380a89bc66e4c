// A ragdoll pool for the bone state's tests: its ragdolls hold the pose they started from and
// report settled after a set number of steps; each records the mode, the (clamped) stiffness,
// the hits and the joints it was given, so the callers can be checked without a simulation.
// Its particles are the bones (positions from the starting pose, at rest); pins follow the drop
// rule of IRagdoll. Header-only.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq::test {

// Control runs from Bind, which only keeps the pointer, to StartFromBones, which copies the pose
// and lets hits in, then through Step, which counts towards settling and checks the pins. Steps
// never move the particles, so a pin that starts out far stays far until it is pinned anew or the
// pose is taken again. The recorded fields are public, for tests to read or preset, and Reset
// returns them to their defaults. The pool below lends these ragdolls out and resets them on
// release.
class RecordingRagdoll final : public IRagdoll {
 public:
  static constexpr int kJoints = 16;

  explicit RecordingRagdoll(bool dragged) : m_bDragged(dragged) {}
  void Bind(ZGEOM*, const float* boneRecords, int boneCount, IRagdollUser* user) override {
    m_pBones = boneRecords;
    m_nBones = boneCount;
    m_pUser = user;
  }
  void SetBoneCount(int boneCount) override { m_nBones = boneCount; }
  // Takes a snapshot, so later changes to the bound records do not reach the pose. Null records
  // give an empty pose and no particles. Pins, hits and joints are kept.
  void StartFromBones() override {
    m_Pose.assign(m_pBones, m_pBones ? m_pBones + 12 * m_nBones : nullptr);
    m_Particles.clear();
    for (std::size_t bone = 0; bone < m_Pose.size() / 12; ++bone) {
      // The position is floats 9 to 11 of a bone's 12: bone 2 starts at float 24, its position at
      // 33.
      const float* p = m_Pose.data() + 12 * bone + 9;
      m_Particles.push_back({p[0], p[1], p[2]});
    }
    m_nSteps = 0;
    m_bInUse = true;
  }
  bool IsInUse() const override { return m_bInUse; }
  bool IsDragged() const override { return m_bDragged; }
  // Bones past the shorter of the two counts are left untouched: asked for 5 with 3 held, it
  // writes 36 floats.
  void WritePose(float* boneRecords, int boneCount) const override {
    const int n = std::min(boneCount, int(m_Pose.size() / 12));
    if (n > 0) std::memcpy(boneRecords, m_Pose.data(), sizeof(float) * 12 * std::size_t(n));
  }
  bool Step(ZMat3& rotation, ZVec3& offset, float dt) override {
    ZMat3::SetIdentity(rotation);
    offset = m_RootOffset;
    return Step(dt);
  }
  bool Step(float) {
    ++m_nSteps;
    for (Pin& pin : m_Pins) {
      if (!pin.active) continue;
      if (ZVec3::Distance(m_Particles[std::size_t(pin.particle)], pin.target) <= kPinDropDistance) {
        // One near check clears the count, so only kPinDropChecks far checks in a row drop a pin.
        pin.farChecks = 0;
      } else if (++pin.farChecks >= kPinDropChecks) {
        // A dropped pin stays in the list: PinParticle can revive it and UnpinParticle still gives
        // its target.
        pin.active = false;
        --m_nActivePins;
      }
    }
    return IsSettled();
  }
  // With the default of 3, the first two steps after a start return false and the third returns
  // true.
  bool IsSettled() const override { return m_nSteps >= m_nStepsToSettle; }
  void SetStiffness(float stiffness) override {
    // 1.5 becomes 1 and -2 becomes 0; a NaN fails the comparison and becomes 0 too.
    m_fStiffness = stiffness > 0.0f ? std::min(stiffness, 1.0f) : 0.0f;
  }
  void SetMode(int mode) override { m_iMode = mode; }
  bool Hit(const ZVec3& point, const ZVec3& impulse, float strength) override {
    // A hit before StartFromBones or after Reset is refused and leaves the count and last hit as
    // they were.
    if (!m_bInUse) return false;
    ++m_nHits;
    m_LastHitPoint = point;
    m_LastPush = impulse;
    ZVec3::Scale(m_LastPush, strength);
    return true;
  }
  bool PinParticle(int particle, const ZVec3& position) override {
    if (particle < 0 || particle >= int(m_Particles.size())) return false;
    for (Pin& pin : m_Pins) {
      if (pin.particle != particle) continue;
      // A particle has one entry at most, so pinning it again replaces the target, and the count
      // rises only if the old pin had been dropped.
      if (!pin.active) ++m_nActivePins;
      pin = Pin{particle, position, 0, true};
      return true;
    }
    m_Pins.push_back(Pin{particle, position, 0, true});
    ++m_nActivePins;
    return true;
  }
  const ZVec3* UnpinParticle(int particle) override {
    for (std::size_t i = 0; i < m_Pins.size(); ++i) {
      if (m_Pins[i].particle != particle) continue;
      if (m_Pins[i].active) --m_nActivePins;
      // Copied out before the erase destroys the entry; the returned pointer shows this target
      // until the next successful unpin or a Reset overwrites it.
      m_Unpinned = m_Pins[i].target;
      m_Pins.erase(m_Pins.begin() + std::ptrdiff_t(i));
      return &m_Unpinned;
    }
    return nullptr;
  }
  bool GetParticlePosition(ZVec3& position, int particle) const override {
    if (particle < 0 || particle >= int(m_Particles.size())) return false;
    position = m_Particles[std::size_t(particle)];
    return true;
  }
  bool GetParticleVelocity(ZVec3& velocity, int particle) const override {
    if (particle < 0 || particle >= int(m_Particles.size())) return false;
    velocity = {0.0f, 0.0f, 0.0f};  // the particles rest
    return true;
  }
  int GetState() const override { return !m_bInUse ? 0 : IsSettled() ? 2 : 1; }
  void SetJoint(int index, int particleA, int particleB, float value) override {
    if (index >= 0 && index < kJoints) m_Joints[index] = Joint{particleA, particleB, value};
  }
  bool Serialize(ISerializerStream& stream) override {
    bool ok = SerializeKeyedInt(stream, "m_iMode", m_iMode);
    // The call stands left of `&& ok`, so each field is still processed after an earlier one
    // failed.
    ok = SerializeKeyedFloat(stream, "m_fStiffness", m_fStiffness) && ok;
    ok = SerializeKeyedInt(stream, "m_nSteps", m_nSteps) && ok;
    return ok;
  }
  // Assigns over the object in place, so pointers to it stay valid; a test's own m_nStepsToSettle
  // and m_RootOffset are lost.
  void Reset() { *this = RecordingRagdoll(m_bDragged); }

  int m_nStepsToSettle = 3;
  int m_nSteps = 0;
  int m_iMode = 0;
  float m_fStiffness = 0.0f;
  const float* m_pBones = nullptr;
  int m_nBones = 0;
  IRagdollUser* m_pUser = nullptr;
  std::vector<float> m_Pose;  // 12 floats a bone, taken at StartFromBones
  std::vector<ZVec3> m_Particles;
  int m_nHits = 0;
  ZVec3 m_LastHitPoint{0.0f, 0.0f, 0.0f};
  ZVec3 m_LastPush{0.0f, 0.0f, 0.0f};    // impulse x strength of the last hit
  ZVec3 m_RootOffset{0.0f, 0.0f, 0.0f};  // what Step gives as the root's move
  struct Pin {
    int particle = -1;
    ZVec3 target{0.0f, 0.0f, 0.0f};
    int farChecks = 0;
    bool active = false;
  };
  std::vector<Pin> m_Pins;
  // Must equal the number of m_Pins entries with `active` set; pinning, unpinning and the drop in
  // Step each adjust it.
  int m_nActivePins = 0;
  struct Joint {
    int a = -1, b = -1;
    float value = 0.0f;
  };
  Joint m_Joints[kJoints];

 private:
  bool m_bDragged;
  bool m_bInUse = false;
  ZVec3 m_Unpinned{0.0f, 0.0f, 0.0f};
};

class RecordingRagdollPool final : public IRagdollPool {
 public:
  explicit RecordingRagdollPool(int slots) {
    for (int i = 0; i < slots; ++i) m_Slots.push_back(std::make_unique<RecordingRagdoll>(false));
    m_Taken.assign(std::size_t(slots), false);
  }
  // Lends the lowest free slot, or the single dragged ragdoll, which takes no slot; null when the
  // wanted kind is used up.
  IRagdoll* Create(bool dragged) override {
    if (dragged) {
      if (m_bDraggedTaken) return nullptr;
      m_bDraggedTaken = true;
      return &m_Dragged;
    }
    for (std::size_t i = 0; i < m_Slots.size(); ++i) {
      if (m_Taken[i]) continue;
      m_Taken[i] = true;
      return m_Slots[i].get();
    }
    return nullptr;
  }
  // A pointer that is not from this pool, null included, matches nothing and changes nothing.
  void Release(IRagdoll* ragdoll) override {
    if (ragdoll == &m_Dragged) {
      m_Dragged.Reset();
      m_bDraggedTaken = false;
      return;
    }
    for (std::size_t i = 0; i < m_Slots.size(); ++i) {
      if (m_Slots[i].get() != ragdoll) continue;
      m_Slots[i]->Reset();
      m_Taken[i] = false;
    }
  }
  int SlotCount() const override { return int(m_Slots.size()); }
  bool IsSlotFree(int slot) const override {
    return slot >= 0 && slot < int(m_Taken.size()) && !m_Taken[std::size_t(slot)];
  }
  // Gives the dragged ragdoll whether or not Create has lent it out.
  IRagdoll* GetDraggedRagdoll() override { return &m_Dragged; }
  RecordingRagdoll& Dragged() { return m_Dragged; }

 private:
  std::vector<std::unique_ptr<RecordingRagdoll>> m_Slots;
  std::vector<bool> m_Taken;
  RecordingRagdoll m_Dragged{true};
  bool m_bDraggedTaken = false;
};

}  // namespace vq::test
