// The ragdoll tests' scene: the linked-object test scene (a character on the standard
// skeleton, +X its left, facing -z), a level of triangles served to the collision caches (an
// upper floor at y = 0 for z < 0, a riser of kStepHeight facing +z at z = 0, a lower floor
// beyond it), and helpers that step a ragdoll frame by frame on the scene's clock.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/varev/ragdoll/CRagdoll2.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqFloorTriangles.h"

namespace vq::test {

constexpr float kStepHeight = 60.0f;
constexpr std::uint32_t kLevelSurface = 7;

// Whatever box is asked, the whole level as one list of triangles.
class StepLevel final : public ScopedLevelTriangles {
 public:
  StepLevel() : ScopedLevelTriangles({}, kLevelSurface) {
    const float a = 1000.0f, h = -kStepHeight;
    // Floors face up: (p2 - p0) x (p1 - p0) points along +y; the riser faces +z.
    Add({-a, 0, -a}, {a, 0, -a}, {-a, 0, 0});
    Add({a, 0, -a}, {a, 0, 0}, {-a, 0, 0});
    Add({-a, h, 0}, {-a, 0, 0}, {a, h, 0});
    Add({a, 0, 0}, {a, h, 0}, {-a, 0, 0});
    Add({-a, h, 0}, {a, h, 0}, {-a, h, a});
    Add({a, h, 0}, {a, h, a}, {-a, h, a});
  }
};

class RagdollTest : public LinkedTest {
 protected:
  // The character (a linked object of the class) standing at `at`, turned `yaw` radians about +y.
  ZLNKOBJ* Stand(const ZVec3& at, float yaw, std::uint32_t prim = 0,
                 std::int32_t classConstant = ZLNKOBJ::kClassConstant) {
    ZLNKOBJ* character = MakeCharacter(5, "Body", classConstant, prim);
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, yaw, ZVec3{0.0f, 1.0f, 0.0f});
    character->GetBaseGeom()->SetWorldTransform(turn, at);
    records = character->GetSkeleton()->defaultRecords;
    return character;
  }
  // A ragdoll started on the character's default pose.
  void Start(CRagdoll2& ragdoll, ZLNKOBJ* character) {
    ragdoll.Bind(character, records.data(), int(records.size() / 12), nullptr);
    ragdoll.StartFromBones();
  }
  // One frame of dt seconds on the scene's clock; false once the ragdoll ended.
  bool Frame(CRagdoll2& ragdoll, float dt) {
    scene->now += EngineTicks(dt * 1024.0f + 0.5f);
    ZMat3 rotation;
    ZVec3 offset;
    return ragdoll.Update(rotation, offset, dt);
  }
  static const ZVec3& P(const CRagdoll2& ragdoll, int i) { return ragdoll.GetParticleSystem()->GetOkX(i); }
  static float MeanY(const CRagdoll2& ragdoll) {
    float y = 0.0f;
    for (int i = 0; i < 16; ++i) y += P(ragdoll, i).y / 16.0f;
    return y;
  }

  std::vector<float> records;  // the character's bone records (its space)
};

}  // namespace vq::test
