// The IK linked-object tests' scene: the linked-object test scene with turn animations in a
// set, a character class derived from ZCTRLIKLNKOBJ that makes one kind of action and can lie
// down, and a probe action that counts what reaches it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/serializerlib/ZSerializable.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq::test {

constexpr std::int32_t kTestCharacterConstant = 0x7E200051;  // base ZCTRLIKLNKOBJ

// Counts, per process, what the dispatcher hands it. Begins when `begins` is set.
class ProbeAction final : public ZLnkAction {
 public:
  static constexpr std::int32_t kId = 77;
  ProbeAction() : ZLnkAction(kId) {}
  ~ProbeAction() override { ++deleted; }
  bool Begin() override { return begins; }
  bool OnAnimationEvent() override {
    ++events;
    return true;
  }
  void OnEnd() override { ++ends; }
  const char* GetName() const override { return "ProbeAction"; }
  bool OnAnimationEnded(Animation::ActiveAnimation*) override { return endsWithAnimation; }
  bool IsConsistent() const override { return IsConsistentWith("ProbeAction", {kId}); }

  static void Reset() { events = ends = deleted = 0, begins = true, endsWithAnimation = false; }
  static int events, ends, deleted;
  static bool begins, endsWithAnimation;
};

class TestCharacter final : public ZCTRLIKLNKOBJ {
  VQ_GEOM_CLASS(TestCharacter)
 public:
  bool IsDown() const override { return down; }
  ZLnkAction* CreateAction(std::int32_t type) override {
    return type == ProbeAction::kId ? new ProbeAction() : nullptr;
  }
  // Object actions: the values asked about and carried out.
  bool CanUseGeomAction(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) override {
    asked.push_back({a, b, c, d});
    return canUse;
  }
  void UseGeomAction(std::uint32_t action) override { used.push_back(action); }
  bool down = false;
  bool canUse = false;
  std::vector<std::array<std::uint32_t, 4>> asked;
  std::vector<std::uint32_t> used;
};

// An object's saved-game state alone: its save properties and its exchange.
class ObjectState final : public ZSerializable {
 public:
  explicit ObjectState(ZGEOM* object) : m_pObject(object) {}
  void Save(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;
  void Exchange(ISerializerStream* stream, bool writing) override { m_pObject->Exchange(stream, writing); }

 private:
  ZGEOM* m_pObject;
};

class IKTest : public LinkedTest {
 protected:
  // Animations 0 "/Turn/Left_180_Quick", 1 "/Turn/Left_90_Quick", 2 a root-motion walk, each its
  // own slot (ids 1, 2, 3) of the set "Sets\Hero". `eventBase` as for LinkedTest.
  explicit IKTest(std::uint32_t eventBase = 0x4000);
  // A group "Hero" (placed first when given) below the root holding an object of the class
  // "Body", with its init stages run; the object has the set "Sets\Hero".
  ZIKLNKOBJ* MakeIK(std::int32_t classConstant = ZIKLNKOBJ::kClassConstant,
                    const ZMat3* heroRotation = nullptr, const ZVec3* heroPosition = nullptr,
                    const ZVec3* objectPosition = nullptr);
  // Moves the scene clock by `ticks` and runs the object's frame update.
  void Step(ZGEOM* object, EngineTicks ticks);
  // Saves the object's state; loads it into another object; true when the whole load held.
  std::vector<std::uint8_t> Save(ZGEOM* object);
  bool Load(ZGEOM* object, const std::vector<std::uint8_t>& bytes);
};

}  // namespace vq::test
