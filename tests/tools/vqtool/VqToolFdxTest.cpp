// Runs `vqtool fdx` and reads what it writes with the scene load's own loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "fuzz/support/VqFuzzScene.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SpotScene.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "tools/vqtool/world/VqFdxDescription.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

// The tests follow a dynamics description from text to moving bones. Descriptions are built by the
// vqtool program and loaded into extension pools, or refused with a message and no output. A
// scene's "dynamics" statement then carries the same kind of block through a package into a scene
// load. The last test builds a whole scene, ticks it with a renderer and measures where the bound
// objects' bones end up.
std::string RunFdx(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " fdx " + args + " 2>&1", status);
}

// Particles, groups and bodies are numbered from 0 in the order they are written. A constraint
// gives its group and then its two particles: "constraint 1 0 3" belongs to the second group and
// joins particles 0 and 3.
const char* const kChain = R"(# a chain of four links and an empty vertex extension
bone {
  sleep 0.5
  iterations 8
  retention 0.98
  extra 2
  particle 0,0,0 pinned radius 4
  particle 0,-20,0 radius 4 mass 2
  particle 0,-40,0 radius 4
  particle 0,-60,0 radius -1
  group kind 1 stretch 0.3
  group stiffness 0.5 slack 0.1 disabled
  constraint 0 0 1
  constraint 0 1 2
  constraint 0 2 3
  constraint 1 0 3
  body 0,100,0
  body 50,100,0 right 0,0,-1 forward 1,0,0
  mapper 0 bone 1 children 1
  mapper 1 bone 2 parent 0 children 2 3
  mapper 2 bone 3 parent 1
  mapper 3 parent 2
}
vertex {
  particle 0,0,0
  body 0,0,0
  mappers 4
}
)";

TEST(VqToolFdx, BuildLoadDumpRoundTrip) {
  test::TempDir dir;
  const std::string description = dir.Write("chain.fdxdesc", kChain);
  const std::string out = dir.File("chain.fdx");
  int status = -1;
  std::string text = RunFdx("build " + description + " " + out, &status);
  ASSERT_EQ(status, 0) << text;
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(out);

  // The pools must exist before the load, which is passed only the bytes and fills whichever pools
  // are in place.
  ZBoneExtendPool bones;
  ZVertexExtendPool vertices;
  ASSERT_TRUE(LoadDynamicsExtensions(bytes.data(), bytes.size()));
  ASSERT_EQ(bones.GetCount(), 1);
  ASSERT_EQ(vertices.GetCount(), 1);
  const ZBoneExtend& chain = *bones.Get(0);
  EXPECT_EQ(chain.GetSleepEnergy(), 0.5f);
  EXPECT_EQ(chain.GetMapperCount(), 4);
  EXPECT_EQ(chain.GetMappers()[1].children, (std::vector<std::uint16_t>{2, 3}));
  // Mapper 3 names no bone in the description, which reads back as bone 0.
  EXPECT_EQ(chain.GetMappers()[3].bone, 0);
  const Varev::ZConstraintSystem& s = chain.GetSystem();
  EXPECT_EQ(s.GetBodyCount(), 2);
  // Each of the two bodies has the four described particles and the two of "extra 2": 2 * (4 + 2)
  // = 12.
  EXPECT_EQ(s.GetParticleTotal(), 12);
  EXPECT_EQ(s.GetIterations(), 8);
  // The description sets no gravity for this extension, so this is the default.
  EXPECT_EQ(s.GetGravity().y, -1500.0f);
  EXPECT_FALSE(s.GetGroup(1).IsEnabled());
  // Constraints lie in one row, group after group. Group 0 holds slots 0 to 2, so group 1 starts
  // at 3.
  EXPECT_EQ(s.GetGroup(1).GetFirstSlot(), 3);
  // Slot 3 joins particles 0 and 3, which lie 60 apart, and the rest length is kept squared: 60 *
  // 60 = 3600.
  EXPECT_FLOAT_EQ(s.GetRest(3).restLengthSq, 3600.0f);
  const Varev::ZConstraintBody& second = s.GetBody(1);
  ZVec3 p;
  second.GetPosition(3, p);
  // Body 1 stands at 50,100,0 and is turned about the vertical axis. Particle 3 lies on that axis
  // at 0,-60,0, so the turn leaves it alone and it ends at x 50 and y 100 - 60 = 40.
  EXPECT_EQ(p.x, 50.0f);
  EXPECT_EQ(p.y, 40.0f);
  float mass = 0.0f, radius = 0.0f;
  second.GetMass(1, mass);
  second.GetRadius(3, radius);
  EXPECT_EQ(mass, 2.0f);
  // A radius of -1 is accepted and kept as it is, unlike a negative mass, which the next test
  // expects to be refused.
  EXPECT_EQ(radius, -1.0f);
  EXPECT_TRUE(second.IsPinned(0));
  // The vertex extension gives only a number, "mappers 4", without describing a mapper.
  EXPECT_EQ(vertices.Get(0)->GetMapperCount(), 4);

  text = RunFdx("dump " + out, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("1 bone and 1 vertex extensions"), std::string::npos) << text;
  EXPECT_NE(text.find("mapper particle 1 bone 2 parent 0 children 2 3"), std::string::npos) << text;
  EXPECT_NE(text.find("body at 50,100,0"), std::string::npos) << text;
}

TEST(VqToolFdx, RefusesBadDescriptionsWithTheirLine) {
  struct Case {
    const char* name;
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {"outside an extension", "particle 0,0,0\n", "chain.fdxdesc:1: expected 'bone {' or 'vertex {'"},
      {"no closing brace", "bone {\n particle 0,0,0\n body 0,0,0\n mapper 0\n", "no closing '}'"},
      {"slot factor 4", "bone {\n slots 4\n}\n", "chain.fdxdesc:2: '4' is not a whole number from 1 to 3"},
      {"a constraint on a missing particle", "bone {\n particle 0,0,0\n group\n constraint 0 0 1\n}\n",
       "chain.fdxdesc:4: '1' is not a whole number from 0 to 0"},
      {"a bone extension without mappers", "bone {\n particle 0,0,0\n body 0,0,0\n}\n",
       "chain.fdxdesc:4: a bone extension needs a mapper"},
      {"a mapper on a missing particle", "bone {\n particle 0,0,0\n body 0,0,0\n mapper 3\n}\n",
       "refuses its description"},
      {"a bad point", "bone {\n particle 0,0\n}\n", "'0,0' is not a point X,Y,Z"},
      {"a retention that gains speed", "bone {\n retention 1.5\n}\n",
       "chain.fdxdesc:2: '1.5' is not a number from 0 to 1"},
      {"a stiffness that overshoots", "bone {\n group stiffness 5\n}\n",
       "chain.fdxdesc:2: '5' is not a number from 0 to 1"},
      {"a negative mass", "bone {\n particle 0,0,0 mass -0.5\n}\n",
       "chain.fdxdesc:2: mass '-0.5' is not from 0 to below 1e+06"},
      {"a crushing gravity", "bone {\n gravity 0,-1e30,0\n}\n", "chain.fdxdesc:2: gravity '0,-1e30,0' is beyond"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so the expected messages can all begin with
    // chain.fdxdesc.
    const std::string description = dir.Write("chain.fdxdesc", c.description);
    int status = -1;
    const std::string text = RunFdx("build " + description + " " + dir.File("out.fdx"), &status);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    // A refused build must leave no output. The cases share one output path, so bytes left by an
    // earlier case would show here too.
    EXPECT_TRUE(test::ReadFileBytes(dir.File("out.fdx")).empty());
  }
}

// A scene description's dynamics statement: the built block rides in the package and the scene
// load fills the extension pools from it through the collision consumer.
TEST(VqToolFdx, ASceneBuildCarriesItsDynamics) {
  // The class registries are finalised before a scene that uses their classes is built or loaded.
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  dir.Write("chain.fdxdesc", kChain);
  const std::string scene = "dynamics \"chain.fdxdesc\"\nobject Floor position=0,0,0\n";
  // The description is saved beside chain.fdxdesc because the dynamics statement names that file
  // without a folder.
  const std::string desc = dir.Write("chain.scene", scene);
  ZSceneDesc built;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(scene, desc, built, error)) << error;
  ASSERT_FALSE(built.dynamicsBlock.empty());
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Chain", built, files, error)) << error;
  {
    fuzz::PinnedSystem sys;
    fuzz::ScopedRuntimeComponents runtime;
    ZSceneCollision collision;
    // Installing returns the object that was there before, which is kept so that it can be put
    // back. Both consumers are in place before LoadScene, since the load passes the dynamics block
    // through them.
    ISceneCollision* previousCollision = InstallSceneCollision(&collision);
    ZSceneDynamicsExtensions dynamics;
    ISceneDynamics* previousDynamics = InstallSceneDynamics(&dynamics);
    ZEngineDataBase db("Chain");
    ASSERT_TRUE(db.LoadScene("Chain", files)) << db.LastLoadError();
    ASSERT_NE(GetBoneExtendPool(), nullptr);
    ASSERT_EQ(GetBoneExtendPool()->GetCount(), 1);
    EXPECT_EQ(GetBoneExtendPool()->Get(0)->GetBodyCount(), 2);
    EXPECT_EQ(GetVertexExtendPool()->GetCount(), 1);
    // Put back in reverse order while the local objects still exist, so the installed pointers do
    // not outlast what they point to.
    InstallSceneDynamics(previousDynamics);
    InstallSceneCollision(previousCollision);
  }

  // The space after \x05 ends the hex escape, making the fourth byte 5, the version that the
  // message reports.
  dir.Write("bad.fdx", "FDX\x05 not a block");
  ZSceneDesc refused;
  EXPECT_FALSE(tool::ParseSceneDescription("dynamics \"bad.fdx\"\n", dir.File("bad.scene"), refused, error));
  EXPECT_NE(error.find("is no dynamics block: version 5 is not 4"), std::string::npos) << error;
}

// Two chains of four particles laid out flat along +x from a pinned first one, one extension
// pulling down and one towards +z; mappers give the particles bones 1 to 4.
const char* const kFlatChains = R"(bone {
  retention 0.98
  iterations 4
  particle 0,0,0 pinned
  particle 20,0,0
  particle 40,0,0
  particle 60,0,0
  group
  constraint 0 0 1
  constraint 0 1 2
  constraint 0 2 3
  body 0,100,0
  mapper 0 bone 1 children 1
  mapper 1 bone 2 parent 0 children 2
  mapper 2 bone 3 parent 1 children 3
  mapper 3 bone 4 parent 2
}
bone {
  gravity 0,0,1500
  retention 0.98
  iterations 4
  particle 0,0,0 pinned
  particle 20,0,0
  particle 40,0,0
  particle 60,0,0
  group
  constraint 0 0 1
  constraint 0 1 2
  constraint 0 2 3
  body 300,100,0
  mapper 0 bone 1 children 1
  mapper 1 bone 2 parent 0 children 2
  mapper 2 bone 3 parent 1 children 3
  mapper 3 bone 4 parent 2
}
)";

// A scene binds linked objects to bodies of its dynamics through their PhysicsBasedAnimated
// values, and the drawn frames (the game's renderer on the null device, through Eye) pose their
// bones from the bodies: each chain swings the way its extension's gravity pulls, its links
// keeping their length; an object whose event names no extension keeps its rest pose.
TEST(VqToolFdx, ASceneBindsObjectsToBodiesThatMoveAsTheirExtensionsSay) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  dir.Write("chains.fdxdesc", kFlatChains);
  // Bones L1 to L4 rest at x 0, 20, 40 and 60, the same places as the particles of a flat chain.
  // An object placed at its body's position therefore starts with its bones on the particles.
  dir.Write("chain.prims", R"(bones ChainBones {
  bone ROOT - 0,0,0 0
  bone L1 ROOT 0,0,0 2
  bone L2 L1 20,0,0 2
  bone L3 L2 20,0,0 2
  bone L4 L3 20,0,0 2
}
mesh ChainLinks material 1 {
  cuboid -2,-2,-2 62,2,2
}
model Chain bones ChainBones {
  sub ChainLinks
}
)");
  // Writes one linked object bound to body 0 of the given extension.
  auto object = [](const char* name, const char* position, int extension) {
    return std::string("geom ZLNKOBJ ") + name + " position=" + position + " prim=Chain {\n" +
           "  controller PhysicsBasedAnimated {\n    int m_nExtension " + std::to_string(extension) +
           "\n    int m_nBody 0\n    bool m_bStartAwake true\n  }\n}\n";
  };
  // Down and Aside stand exactly where the bodies of extensions 0 and 1 are. Still gets extension
  // -1, which names none.
  const std::string desc =
      dir.Write("chains.scene", "dynamics \"chains.fdxdesc\"\nprims \"chain.prims\"\n"
                                "geom ZCAMERA Eye position=300,100,-600\n" +
                                    object("Down", "0,100,0", 0) + object("Aside", "300,100,0", 1) +
                                    object("Still", "600,100,0", -1));
  const std::string zip = dir.File("SCENES/Chains.zip");
  int status = -1;
  const std::string built =
      test::RunCommand(std::string(VQ_VQTOOL_PATH) + " scene build " + desc + " " + zip + " 2>&1", &status);
  ASSERT_EQ(status, 0) << built;

  test::InProject project(zip);
  tool::VqHeadlessRender renderer;
  std::string error;
  ASSERT_TRUE(renderer.Open("null", 320, 240, error)) << error;
  tool::VqSceneSession session;
  ASSERT_TRUE(session.Load(project.relative, error)) << error;
  ZGEOM* eye = session.FindGeom("Eye");
  ASSERT_TRUE(eye && eye->IsKindOf<ZCAMERA>());
  renderer.StartViews(static_cast<ZCAMERA*>(eye));
  // Drawing on each tick has to be switched on before the ticks run, because it is the drawn
  // frames that pose the bones.
  renderer.SetTicksDraw(true);
  session.Tick(renderer.Sys(), 45);

  // The world positions of bones 1 to 4 of a chain.
  auto bones = [&](const char* name, ZVec3 (&out)[5]) {
    // Fails when the object is missing, is no ZLNKOBJ or has no bone matrices. The output array
    // has five places so that the index is the bone number; place 0 is left unset.
    auto* chain = dynamic_cast<ZLNKOBJ*>(session.FindGeom(name));
    const float* records = chain ? ZBones::GetBoneMatrices(chain->GetBones(), *chain) : nullptr;
    if (!records) return false;
    ZMat3 rotation;
    ZVec3 position;
    static_cast<ZGEOM*>(chain)->GetWorldTransform(rotation, position);
    for (int b = 1; b <= 4; ++b) {
      // A record's position is relative to the object, so it is turned by the object's world
      // rotation and then moved by its world position.
      ZMat3::RotateVec(out[b], bone_records::RecordPosition(records, b), rotation);
      ZVec3::AddTo(out[b], position);
    }
    return true;
  };
  struct Case {
    const char* name;
    ZVec3 pin;
    ZVec3 pull;  // unit: where the extension's gravity pulls
  } cases[] = {{"Down", {0, 100, 0}, {0, -1, 0}}, {"Aside", {300, 100, 0}, {0, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* based = session.FindGeom(c.name) ? session.FindGeom(c.name)->GetEventByName("PhysicsBasedAnimated") : nullptr;
    ASSERT_NE(based, nullptr);
    ZVec3 at[5];
    ASSERT_TRUE(bones(c.name, at));
    // Mapper 0 gives particle 0 to bone 1, so bone 1 must still be at the pin.
    EXPECT_NEAR(ZVec3::Distance(at[1], c.pin), 0.0f, 0.01f) << "the pinned particle stays";
    // The tip has swung well along the pull from where it lay, the chain no longer flat.
    ZVec3 tip;
    ZVec3::Sub(tip, at[4], c.pin);
    // The tip starts at 60,0,0 from the pin, at right angles to both pulls, so this product starts
    // at 0. For Down it is how far the tip has dropped below the pin.
    EXPECT_GT(ZVec3::Dot(tip, c.pull), 25.0f);
    // The three links start 20 long. The solver only approaches that length in its 4 iterations,
    // so a tenth either way is allowed.
    for (int b = 1; b < 4; ++b) EXPECT_NEAR(ZVec3::Distance(at[b], at[b + 1]), 20.0f, 2.0f) << b;
  }
  ZVec3 still[5];
  ASSERT_TRUE(bones("Still", still));
  // Unmoved, the tip is three links of 20 along x from the object: 600 + 60 = 660.
  EXPECT_NEAR(ZVec3::Distance(still[4], ZVec3{660, 100, 0}), 0.0f, 0.01f);
  // The event of an object without a valid extension is gone after the load, while the bound
  // objects above still have theirs.
  EXPECT_EQ(session.FindGeom("Still")->GetEventByName("PhysicsBasedAnimated"), nullptr);
}

}  // namespace
}  // namespace vq
