// Items held by characters: the hand offset of a model with its own attacher bone, and the
// carry transform of an item hanging on a hand bone (also inside a held container).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

void ExpectVec(const ZVec3& a, const ZVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

class ZItemCarryTest : public test::LinkedTest {
 protected:
  void SetUp() override {
    LinkCharacterRegistrations();
    scene->SetInitStageCount(5);
    scene->SetEventStage(5);
    scene->SetSceneLoaded(true);
  }
  template <class T = ZItemTemplate>
  T* MakeTemplate(const char* name) {
    auto* templ = static_cast<T*>(MakeGeomOf(T::kClassConstant, name));
    EXPECT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    templ->GetBaseGeom()->Disable();
    return templ;
  }
  // A linked object under the template on a three-bone chain (bones 10 units apart) whose
  // second bone is called `boneName`.
  ZLNKOBJ* AddModel(ZGROUP* templ, const char* name, const char* boneName, const ZVec3& at) {
    std::unique_ptr<ZSkeletonPrim> chain = test::SmallSkeleton(3);
    std::snprintf(chain->definitions[2].name, sizeof chain->definitions[2].name, "%s", boneName);
    const std::uint32_t prim = render.AddSkinned(std::move(chain));
    auto* model = static_cast<ZLNKOBJ*>(MakeGeomOf(ZLNKOBJ::kClassConstant, name));
    EXPECT_TRUE(templ->AddChild(model->GetBaseGeom(), 0));
    model->GetBaseGeom()->SetRenderPrim(prim);
    model->SetPosition(at);
    model->RunInitStages();
    return model;
  }
  ZItem* Create(ZItemTemplate* templ) {
    ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
    EXPECT_NE(item, nullptr);
    return item;
  }
};

// A model holding its own "L Hand Attacher" bone is held by that bone in the left hand (bone
// 32): the offset undoes the box and the bone. The right hand (31) and a model without the
// bone undo the box alone.
TEST_F(ZItemCarryTest, LeftHandHoldsAModelByItsAttacherBone) {
  struct Case {
    const char* boneName;
    int handBone;
    ZVec3 offset;
  };
  // The model stands at (0, 5, 2) in the item; its second bone 20 units above it.
  const Case cases[] = {
      {"L Hand Attacher", 32, {0, -25, -2}},
      {"L Hand Attacher", 31, {0, -5, -2}},
      {"Bone2", 32, {0, -5, -2}},
  };
  for (const Case& c : cases) {
    auto* templ = MakeTemplate("Lantern");
    ZLNKOBJ* model = AddModel(templ, "GroundModel", c.boneName, ZVec3{0, 5, 2});
    ZItem* item = Create(templ);
    ASSERT_EQ(item->GetAttachBox(), model);
    ZMat3 rotation;
    ZVec3 position;
    item->GetHandAttachOffset(rotation, position, c.handBone);
    ExpectVec(position, c.offset, c.boneName);
    ExpectVec(rotation.row0, ZVec3{0, 0, 1}, "no turn for the attacher bones");
    ZGEOM::DeleteGeom(item);
    ZGEOM::DeleteGeom(templ);
  }
}

// An item on a hand bone (its record excluded) is where the character's bone puts it, in world
// space; an item inside a held container is where the container hangs. A free item is where its
// record is.
TEST_F(ZItemCarryTest, ItemOnAHandBoneIsCarriedByTheCharacter) {
  ZLNKOBJ* body = MakeCharacter();
  hero->SetPosition(ZVec3{100, 0, 0});
  auto* templ = MakeTemplate("Key");
  ZItem* key = Create(templ);
  key->SetPosition(ZVec3{7, 7, 7});
  ZMat3 rotation;
  ZVec3 position;
  key->GetCarryTransform(rotation, position);
  ExpectVec(position, ZVec3{7, 7, 7}, "free");

  key->m_rHolder = Ref(body);
  const ZVec3 grip{1, 2, 3};
  ASSERT_TRUE(body->AttachGeomToBone(Ref(key), 7, &grip, nullptr));  // the head's channel
  key->GetBaseGeom()->ChangeFlags(kGeomExcluded, 0);
  key->GetCarryTransform(rotation, position);
  const int head = body->GetChannelBone(7);
  ZMat3 boneRotation;
  ZVec3 bonePosition;
  ASSERT_TRUE(body->GetChannelBoneTransform(7, boneRotation, bonePosition));
  ASSERT_GT(head, 0);
  ZVec3 expected;
  ZMat3::RotateVec(expected, grip, boneRotation);
  expected = {expected.x + bonePosition.x + 100, expected.y + bonePosition.y, expected.z + bonePosition.z};
  ExpectVec(position, expected, "on the head, the character 100 to the right");

  // In a container on the hand: the container's place counts.
  auto* boxTemplate = MakeTemplate<ZItemTemplateContainer>("Case");
  ZItem* box = Create(boxTemplate);
  box->m_rHolder = Ref(body);
  ASSERT_TRUE(body->AttachGeomToBone(Ref(box), 7, nullptr, nullptr));
  box->GetBaseGeom()->ChangeFlags(kGeomExcluded, 0);
  body->DetachGeomFromBone(Ref(key), 7);
  key->m_rHolder = Ref(box);
  key->GetCarryTransform(rotation, position);
  ExpectVec(position, ZVec3{bonePosition.x + 100, bonePosition.y, bonePosition.z}, "in the held container");
}

}  // namespace
}  // namespace vq
