#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

#include <gtest/gtest.h>

#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq::test {

ZAnimResourceDesc::Animation RootWalk(const std::string& name, int frames, float step, std::uint32_t flags,
                                      std::uint32_t flags2) {
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.flags = flags;
  a.flags2 = flags2;
  a.rawBones = {Animation::kRootBone};
  for (int f = 0; f < frames; ++f) a.rawKeys.insert(a.rawKeys.end(), {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, step * float(f)});
  return a;
}

ZAnimResourceDesc::Animation Plain(const std::string& name, int frames, std::uint32_t flags2) {
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.flags2 = flags2;
  return a;
}

LinkedTest::LinkedTest() : SceneTest(SceneSizes{64 * kBaseGeomStride, 0x10000, 0x1000, 0x4000}) {
  LinkLinkedObjects();
  skeletonPrim = render.prims.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
  renderer = std::make_unique<ZLinkedRenderStandIn>(render.prims);
  root = MakeRoot();
}

LinkedTest::~LinkedTest() {
  renderer.reset();
  db.reset();
}

void LinkedTest::LoadAnimations(const ZAnimResourceDesc& desc) {
  std::string error;
  ASSERT_TRUE(WriteAnimResource(desc, &anm, &error)) << error;
  db = std::make_unique<ZAnimDataBase>();
  ASSERT_TRUE(db->LoadResource(anm.data(), anm.size(), &error)) << error;
}

ZLNKOBJ* LinkedTest::MakeCharacter(int stages, const char* name) {
  hero = MakeGroup("Hero", root);
  ZGEOM* geom = MakeGeomOf(ZLNKOBJ::kClassConstant, name);
  EXPECT_TRUE(geom && geom->IsKindOf<ZLNKOBJ>());
  if (!geom) return nullptr;
  EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  scene->SetInitStageCount(stages);
  hero->RunInitStages();
  geom->RunInitStages();
  return static_cast<ZLNKOBJ*>(geom);
}

void LinkedTest::Tick(ZLNKOBJ* object, float seconds) {
  scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
  object->OnFrameUpdate();
}

}  // namespace vq::test
