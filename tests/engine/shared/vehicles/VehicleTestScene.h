// The vehicle tests' scene: the IK test scene (linked objects on a prim control, saved-state
// helpers) with a tree group as the scene root, so that the wheels' ground probes reach a fake
// collision world of boxes; a car skeleton; a system clock the tests step together with the
// scene's; and a mover that the test places by hand, for the move models alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/shared/vehicles/boats/ZBoat.h"
#include "engine/shared/vehicles/cars/ZCar.h"
#include "engine/shared/vehicles/movers/BaseMover.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsextend/FakeCollisionWorld.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"
#include "tests/engine/shared/vehicles/VehicleTestSupport.h"

namespace vq::test {

constexpr std::int32_t kTestCarConstant = 0x7E2000C1;   // base ZCar
constexpr std::int32_t kTestBoatConstant = 0x7E2000C2;  // base ZBoat

// A mover the test moves by hand: the path point, direction, speed and acceleration it reports.
class HandMover final : public BaseMover {
 public:
  explicit HandMover(ZMoverOwner* owner) : BaseMover(owner) {}
  ZVec3 GetPathPosition() const override { return position; }
  ZVec3 GetPathDirection() const override { return direction; }
  float GetSpeed() const override { return speed; }
  float GetAcceleration() const override { return acceleration; }
  float GetDirectionFactor() const override { return factor; }
  ZVec3 position{0.0f, 0.0f, 0.0f};
  ZVec3 direction{0.0f, 0.0f, 1.0f};
  float speed = 0.0f;
  float acceleration = 0.0f;
  float factor = 1.0f;
};

// A car or a boat whose mover the test can swap for a hand mover.
class TestCar final : public ZCar {
  VQ_GEOM_CLASS(TestCar)
 public:
  void UseMover(BaseMover* mover) { SetMovement(mover, &GetModel()); }
};
class TestBoat final : public ZBoat {
  VQ_GEOM_CLASS(TestBoat)
 public:
  void UseMover(BaseMover* mover) { SetMovement(mover, &GetModel()); }
};

using vehicletest::VehicleMessages;

// A saved state of anything with a Serialize(stream) answering whether it fit.
class StateProbe final : public ZSerializable {
 public:
  explicit StateProbe(std::function<bool(ISerializerStream&)> serialize)
      : m_Serialize(std::move(serialize)) {}
  void Serialize(ISerializerStream* stream) override { ok = m_Serialize(*stream); }
  bool ok = false;

 private:
  std::function<bool(ISerializerStream&)> m_Serialize;
};

// Car bones, in object space (forward +z, right +x): wheels of radius 30 at x = +-80 (track
// 160), front z = 120, back z = -130 (wheelbase 250), centres 30 up; BODY, two seats; the
// front left wheel named in lower case. `withWheels` false: no wheel bones at all.
std::unique_ptr<ZSkeletonPrim> CarSkeleton(bool withWheels = true);

class VehicleTest : public IKTest {
 protected:
  VehicleTest();
  ~VehicleTest() override;

  // A vehicle of the class in a group "Garage" below the root at `position` facing `forward`
  // (its init stages run), on the car skeleton (or `prim`); its path object `path` (0: none).
  ZVehicle* MakeVehicle(std::int32_t classConstant, const ZVec3& position, const ZVec3& forward,
                        ZGEOMREF path = 0, std::uint32_t prim = 0);
  TestCar* MakeCar(const ZVec3& position, const ZVec3& forward = {0.0f, 0.0f, 1.0f}, std::uint32_t prim = 0) {
    return static_cast<TestCar*>(MakeVehicle(kTestCarConstant, position, forward, 0, prim));
  }
  // An editor spline "Road" through the points (a curve through them, straight between
  // collinear ones), at the origin.
  ZEditorSpline* MakeSpline(const std::vector<ZVec3>& points);
  // Marks the vehicle drawn (full updates) or not.
  static void SetDrawn(ZVehicle* vehicle, bool drawn);
  // Advances both clocks by `ticks` (1/1024 s) and runs the vehicle's frame update.
  void Frame(ZVehicle* vehicle, std::int32_t ticks);
  // Advances both clocks by `ticks` without any update.
  void Advance(std::int32_t ticks);

  ZSysInterface sys{nullptr};
  VehicleMessages messages;
  FakeCollisionWorld world;
  ZGROUP* treeRoot = nullptr;
  std::uint32_t carPrim = 0;
  std::uint32_t bareCarPrim = 0;
};

}  // namespace vq::test
