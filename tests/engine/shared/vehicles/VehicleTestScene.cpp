/*
 * Builds the world the vehicle tests run in. Two test classes are registered under the real car
 * and boat, so that MakeVehicle can create them by class constant. The fixture's constructor
 * restores the render module, links the vehicle classes, adds both car prims and sets up the root
 * group, the floor and the clocks. MakeVehicle depends on all of that; tests then move time on
 * with Advance or Frame, which keep the scene's clock and the system timer in step.
 */
#include "tests/engine/shared/vehicles/VehicleTestScene.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "tests/engine/geomsbase/splines/EditorSplineBlock.h"

namespace vq::test {

namespace vehicle_test_scene {
// The class constant is given twice, to the entry and to its info, and the two must agree. The
// base is given by name.
ZGeomClassEntry s_TestCar(kTestCarConstant,
                          ZGeomClassInfo("TestCar", sizeof(TestCar), "ZCar", kTestCarConstant)
                              .WithSceneValues(ZVehicle::s_SceneValues),
                          &CreateGeomOfClass<TestCar>);
ZGeomClassEntry s_TestBoat(kTestBoatConstant,
                           ZGeomClassInfo("TestBoat", sizeof(TestBoat), "ZBoat", kTestBoatConstant)
                               .WithSceneValues(ZVehicle::s_SceneValues),
                           &CreateGeomOfClass<TestBoat>);
}  // namespace vehicle_test_scene

ZGeomClassEntry& TestCar::StaticClassEntry() { return vehicle_test_scene::s_TestCar; }
ZGeomClassEntry& TestBoat::StaticClassEntry() { return vehicle_test_scene::s_TestBoat; }

std::unique_ptr<ZSkeletonPrim> CarSkeleton(bool withWheels) {
  struct Bone {
    const char* name;
    ZVec3 at;
    float radius;
  };
  // Wheels go in before the seats, so seat indices depend on withWheels: 6 and 7 with wheels, 2
  // and 3 without. Find bones by name, not by number.
  std::vector<Bone> bones = {{"ROOT", {0.0f, 0.0f, 0.0f}, 5.0f}, {"BODY", {0.0f, 60.0f, 0.0f}, 50.0f}};
  if (withWheels) {
    bones.push_back({"wheel_front_left", {-80.0f, 30.0f, 120.0f}, 30.0f});
    bones.push_back({"WHEEL_FRONT_RIGHT", {80.0f, 30.0f, 120.0f}, 30.0f});
    bones.push_back({"WHEEL_BACK_LEFT", {-80.0f, 30.0f, -130.0f}, 30.0f});
    bones.push_back({"WHEEL_BACK_RIGHT", {80.0f, 30.0f, -130.0f}, 30.0f});
  }
  bones.push_back({"SEAT_FRONT_LEFT", {-40.0f, 60.0f, 20.0f}, 10.0f});
  bones.push_back({"SEAT_BACK_RIGHT", {40.0f, 60.0f, -60.0f}, 10.0f});
  auto s = std::make_unique<ZSkeletonPrim>();
  s->channelTable.fill(255);
  // Each pass adds one entry to every per-bone vector, so one index means the same bone in all of
  // them. Bone 0 is the root, and the others hang directly from it.
  for (std::size_t b = 0; b < bones.size(); ++b) {
    ZBoneDefinition d{};
    d.parent = b == 0 ? -1 : 0;
    d.boxSize = {bones[b].radius, bones[b].radius, bones[b].radius};
    std::snprintf(d.name, sizeof d.name, "%s", bones[b].name);
    d.channel = 255;
    s->definitions.push_back(d);
    ZMatPos rest;
    ZMat3::SetIdentity(rest.rot);
    rest.pos = bones[b].at;
    s->restTransforms.push_back(rest);
    // The same position serves as rest position and as offset from the parent. That holds only
    // because the root sits at the origin without rotation.
    s->defaultPose.push_back({{0.0f, 0.0f, 0.0f, 1.0f}, bones[b].at});
    s->parents.push_back(b == 0 ? 255 : 0);
    ZMat3 orientation;
    ZMat3::SetIdentity(orientation);
    s->orientations.push_back(orientation);
  }
  s->ComposeDefaultRecords();
  return s;
}

VehicleTest::VehicleTest() {
  // The system interface starts without a render module: the scene's prims come back.
  g_pRenderModule = &render;
  LinkVehicles();
  carPrim = render.AddSkinned(CarSkeleton(true));
  bareCarPrim = render.AddSkinned(CarSkeleton(false));
  treeRoot = static_cast<ZGROUP*>(MakeGeomOf(geomclass::ZTreeGroup.classConstant, "WORLD"));
  scene->SetRootGeom(treeRoot);
  // The inherited root pointer has to name the same group as the scene's root.
  root = treeRoot;
  world.AddFloor(0.0f, 100000.0f);
  // Both frame times start equal, so no time has passed before the first Advance.
  sys.Timer().m_lPrevFrameTime = sys.Timer().m_lFrameTime = 1024;
  scene->now = 1024;
}

VehicleTest::~VehicleTest() = default;

// Placement, prim, box and path are set before the init stages run, so the stages find them in
// place. A class that is not a vehicle fails the test and gives null, which callers must check. A
// prim of 0 selects the car prim with wheels.
ZVehicle* VehicleTest::MakeVehicle(std::int32_t classConstant, const ZVec3& position, const ZVec3& forward,
                                   ZGEOMREF path, std::uint32_t prim) {
  ZGROUP* garage = MakeGroup("Garage", treeRoot);
  ZGEOM* geom = MakeGeomOf(classConstant, "Vehicle");
  EXPECT_TRUE(geom && geom->IsKindOf<ZVehicle>());
  if (!geom || !geom->IsKindOf<ZVehicle>()) return nullptr;
  EXPECT_TRUE(garage->AddChild(geom->m_pBaseGeom, 0));
  ZMat3 facing;
  ZMat3::SetFromDirection(facing, &forward, nullptr);
  geom->m_pBaseGeom->SetWorldTransform(facing, position);
  geom->m_pBaseGeom->SetRenderPrim(prim ? prim : carPrim);
  // The test prims have no mesh to take a box from: a car's box, half sizes.
  geom->m_pBaseGeom->SetSize(ZVec3{100.0f, 80.0f, 200.0f});
  auto* vehicle = static_cast<ZVehicle*>(geom);
  vehicle->SetPathGeomAtLoad(path);
  scene->SetInitStageCount(5);
  garage->RunInitStages();
  return vehicle;
}

// The points go in as an encoded block through LoadPoints. A refused block fails the test, but the
// spline is still returned.
ZEditorSpline* VehicleTest::MakeSpline(const std::vector<ZVec3>& points) {
  const std::vector<std::uint8_t> block = EditorSplineBlockThrough(points);
  auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, "Road"));
  EXPECT_TRUE(spline->LoadPoints(block.data(), block.size()));
  return spline;
}

// Not drawn only clears the drawn flag; kNotDrawnFlag is left as it was.
void VehicleTest::SetDrawn(ZVehicle* vehicle, bool drawn) {
  if (drawn)
    vehicle->GetBaseGeom()->ChangeFlags(OrgCarMoveModel::kDrawnFlag, OrgCarMoveModel::kNotDrawnFlag);
  else
    vehicle->GetBaseGeom()->ChangeFlags(0, OrgCarMoveModel::kDrawnFlag);
}

// The old frame time must be saved before it is raised, so that the difference equals ticks: from
// 1024, Advance(16) gives 1024 and 1040. Two calls in a row leave only the second step as the
// difference.
void VehicleTest::Advance(std::int32_t ticks) {
  scene->now += EngineTicks(ticks);
  sys.Timer().m_lPrevFrameTime = sys.Timer().m_lFrameTime;
  sys.Timer().m_lFrameTime += ticks;
}

// Time moves first, so the update sees the new step. Only this vehicle is updated, so calling it
// for two vehicles advances the clocks twice.
void VehicleTest::Frame(ZVehicle* vehicle, std::int32_t ticks) {
  Advance(ticks);
  vehicle->OnFrameUpdate();
}

}  // namespace vq::test
