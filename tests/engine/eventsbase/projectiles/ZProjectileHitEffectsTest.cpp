/*
 * Fires a projectile through a small collision level and counts what its hit leaves behind: bullet
 * marks, blood splatters and cloned debris. MaterialLinks answers the projectile's material
 * lookups with geoms and values the fixture prepares, and the level values lead it to the two mark
 * geoms, so both must be in place before Launch. RunFor then moves the scene on until the shot has
 * hit. One test hits a guard and the other a plain wall, to show that blood depends on what was
 * hit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/eventsbase/projectiles/ZProjectile.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/marks/ZBloodSplatters.h"
#include "engine/geomsbase/marks/ZBulletMarks.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"

namespace vq {

// A character for the hit effects: a geom of a class registered as "ZActor".
class HitEffectsActor : public test::TestGeom {
  VQ_GEOM_CLASS(HitEffectsActor)
};
constexpr std::int32_t kHitEffectsActorConstant = 0x7E2000A1;
// The entry needs the complete class for its size and its factory, so it stands after the class,
// and StaticClassEntry can be defined only after the entry. The registered name ZActor is what
// makes this geom count as a character.
static ZGeomClassEntry s_HitEffectsActor(kHitEffectsActorConstant,
                                         ZGeomClassInfo("ZActor", sizeof(HitEffectsActor), "ZSTDOBJ",
                                                        kHitEffectsActorConstant),
                                         &CreateGeomOfClass<HitEffectsActor>);
ZGeomClassEntry& HitEffectsActor::StaticClassEntry() { return s_HitEffectsActor; }

namespace {

// Every material has a bullet hole, a hole size, entry debris and blood.
class MaterialLinks final : public IProjectileLinks {
 public:
  // The links are installed for as long as this object lives and the previous ones are put back
  // afterwards, so one test's materials do not reach the next.
  MaterialLinks() { m_pPrevious = SetProjectileLinks(this); }
  ~MaterialLinks() override { SetProjectileLinks(m_pPrevious); }
  bool GetMaterialCell(const char* column, std::int32_t material, ZMaterialCell& out) const override {
    // The material is noted before the column is looked at, so lookups of unknown columns are
    // recorded too. The list is mutable because the interface makes this method const.
    materials.push_back(material);
    const std::string c = column;
    if (c == "BulletHole") return Geom(hole, out);
    if (c == "DebrisEnter") return Geom(debris, out);
    if (c == "HoleSize") {
      const float size = 5.0f;
      out.type = 2;
      // The word takes the bits of the float and not a converted number: 5.0f is stored as
      // 0x40A00000.
      std::memcpy(&out.word, &size, 4);
      return true;
    }
    if (c == "BloodSplatter") {
      out.type = 1;
      out.word = 1;
      return true;
    }
    return false;
  }
  bool HasMaterialColumn(const char*) const override { return true; }
  float GetBoneVolume(ZGEOM*, int) const override { return 78.0f * 40.0f; }
  ZGEOMREF hole = 0;
  ZGEOMREF debris = 0;
  mutable std::vector<std::int32_t> materials;

 private:
  // A reference of 0 is reported as a missing cell, so hole and debris must be set before a shot
  // is fired.
  static bool Geom(ZGEOMREF ref, ZMaterialCell& out) {
    out.type = 4;
    out.word = ref;
    return ref != 0;
  }
  IProjectileLinks* m_pPrevious;
};

class ZProjectileHitEffectsTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkProjectiles();
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [this](std::int32_t c, const char* name) { return MakeGeomOf(c, name); });
    bullets = Marks<ZBulletMarks>("bullets");
    splatters = Marks<ZBloodSplatters>("splatters");
    // Names other than these two return false, which reports them as not set.
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      const std::string n = name;
      if (n == "rBulletMarks") value = std::int32_t(Ref(bullets));
      else if (n == "rBloodSplatters") value = std::int32_t(Ref(splatters));
      else return false;
      return true;
    });
    ZGROUP* holes = MakeGroup("Holes", root);
    MakeChild("Hole", holes);
    links.hole = Ref(holes);
    ZGROUP* debris = MakeGroup("Chips", root);
    MakeChild("Chip", debris);
    links.debris = Ref(debris);
    actor = static_cast<test::TestGeom*>(MakeGeomOf(kHitEffectsActorConstant, "Guard"));
    ASSERT_TRUE(root->AddChild(actor->GetBaseGeom(), 0));
    // Along x the shot meets the guard first, at 300 - 10 = 290. The wall's near face follows at
    // 490, and the floor's top lies below at -100 + 50 = -50. Moving these boxes changes which
    // surfaces the blood can reach.
    Solid(actor, {300, 0, 0}, {10, 40, 10});
    Solid(MakeChild("wall", root), {500, 0, 0}, {10, 100, 100});
    Solid(MakeChild("floor", root), {0, -100, 0}, {2000, 50, 2000});
    bullet = MakeChild("bullet", root);
    bullet->GetBaseGeom()->SetSize(ZVec3{5, 1, 1});
  }
  template <class T>
  T* Marks(const char* name) {
    // The class constant is taken from T itself, which is what makes the cast fit the geom
    // created.
    auto* marks = static_cast<T*>(MakeGeomOf(T::StaticClassEntry().classConstant, name));
    EXPECT_TRUE(root->AddChild(marks->GetBaseGeom(), 0));
    EXPECT_TRUE(marks->RunInitStages());
    return marks;
  }
  void Solid(ZGEOM* g, ZVec3 at, ZVec3 half) {
    g->SetPosition(at);
    g->GetBaseGeom()->SetSize(half);
    g->GetBaseGeom()->m_Flags |= 0x02;  // a category shots meet
    // The last argument is the material a hit on this box reports; the first test compares the
    // recorded lookups with it. The level is built again after each box, so a test can add more
    // later.
    level->AddRecordBox(g->GetBaseGeom(), half, 4);
    EXPECT_TRUE(level->Build());
  }
  int CountNamed(const char* name) const {
    int n = 0;
    // Only direct children of root are looked at. The debris group is one of them, so the count
    // for "Chips" starts at 1 and a clone of that name makes it 2, while the Chip inside the group
    // is not seen.
    for (ZBaseGeom* c = root->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (c->GetName() && std::strcmp(c->GetName(), name) == 0) ++n;
    }
    return n;
  }

  test::FakeRenderModule render;
  MaterialLinks links;
  std::unique_ptr<test::CollisionBoxLevel> level;
  ZBulletMarks* bullets = nullptr;
  ZBloodSplatters* splatters = nullptr;
  test::TestGeom* actor = nullptr;
  test::TestGeom* bullet = nullptr;
};

// A shot into a character leaves a hole, blood on the wall behind and the floor below, and
// chips flying off where it hit.
TEST_F(ZProjectileHitEffectsTest, AHitLeavesAHoleBloodAndDebris) {
  auto* shot = Start(bullet, Create<ZProjectile>("Projectile"));
  ZProjectileLaunch launch;
  launch.speed = 1000.0f;
  launch.target = ZVec3{1000, 0, 0};
  shot->Launch(launch);
  const int chipsBefore = CountNamed("Chips");
  // At a speed of 1000, half a second covers 500 units, enough to reach the guard at 290.
  RunFor(0.5f);
  ASSERT_TRUE(shot->IsFinished()) << "stopped by the guard";
  EXPECT_EQ(bullets->LiveCount(), 1) << "one hole";
  EXPECT_EQ(splatters->LiveCount(), 2) << "blood along the shot onto the wall and down onto the floor";
  EXPECT_EQ(CountNamed("Chips"), chipsBefore + 1) << "entry debris cloned at the hit";
  // This loop would also pass with no lookups recorded; the hole and the debris counted above show
  // that there were some.
  for (std::int32_t m : links.materials) EXPECT_EQ(m, 4) << "the material of the box hit";
}

// A wall is no character: it takes its hole and no blood.
TEST_F(ZProjectileHitEffectsTest, AWallTakesAHoleButNoBlood) {
  // Clear drops the boxes of the guard, the wall and the floor together, so a new wall is set up
  // in the old one's place. The actor pointer must not be used after this.
  ZGEOM::DeleteGeom(actor);
  level->Clear();
  Solid(MakeChild("wall2", root), {500, 0, 0}, {10, 100, 100});
  auto* shot = Start(bullet, Create<ZProjectile>("Projectile"));
  ZProjectileLaunch launch;
  launch.speed = 1000.0f;
  launch.target = ZVec3{1000, 0, 0};
  shot->Launch(launch);
  RunFor(1.0f);
  ASSERT_TRUE(shot->IsFinished());
  EXPECT_EQ(bullets->LiveCount(), 1);
  // The links still offer blood for this wall's material, so the material is not what keeps the
  // count at 0.
  EXPECT_EQ(splatters->LiveCount(), 0);
}

}  // namespace
}  // namespace vq
