// The small geom kinds loaded from a scene package: each takes its values from the property
// stream (sizes, settings, data blocks, geom paths), is in place after the load's init stages,
// and a damaged data block costs only its own object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/kinds/ZBOUND.h"
#include "engine/geomsbase/kinds/ZBoneParticle.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/kinds/ZCubeGrid.h"
#include "engine/geomsbase/kinds/ZDummy.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "engine/geomsbase/kinds/ZLoader_Sequence_Setup.h"
#include "engine/geomsbase/kinds/ZPICOBJ.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZSHADOWMESHOBJ.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZTriangleList.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::Geom;
using test::Prop;

// Appends the value as four little-endian bytes whatever the host's byte order, so 1 becomes 01 00
// 00 00. The data blocks below are built on this, so their layout is the same on each machine.
void PutU32(std::string& out, std::uint32_t v) {
  std::uint8_t b[4];
  StoreLE32(b, v);
  out.append(reinterpret_cast<char*>(b), 4);
}

// Copies the float's bit pattern through memcpy, which avoids an aliasing violation, and lets
// PutU32 fix the byte order.
void PutF32(std::string& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}

// One cube cell of half size `h` about `origin`, as a grid data block; `count` is the stated count.
std::string GridBlock(const ZVec3& origin, float h, std::uint32_t count = 1) {
  // Four corners at +z, then four at -z, with x and y running through the same order in both
  // halves.
  static constexpr float kSigns[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                         {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
  // The block is 156 bytes: two words (8), six floats (24), 16 zero bytes, the origin at byte 48,
  // then eight corners of three floats from byte 60. `count` changes only the second word; one
  // cell's data follows whatever it says, which is how the damaged-block test gets a block that
  // promises more than it holds.
  std::string b;
  PutU32(b, 1);
  PutU32(b, count);
  for (int i = 0; i < 6; ++i) PutF32(b, h);
  b.append(16, '\0');
  PutF32(b, origin.x);
  PutF32(b, origin.y);
  PutF32(b, origin.z);
  // The corners are written as offsets of plus or minus `h`, without `origin` added in.
  for (const auto& s : kSigns)
    for (float c : s) PutF32(b, c * h);
  return b;
}

class SceneKindsLoadTest : public test::SceneLoadTest {
 protected:
  SceneKindsLoadTest() : SceneLoadTest("kinds") {}
};

// Builds the one room that both tests load. The damaged-block test finds the blocks to spoil by
// property name, so renaming one here without renaming it there would leave that block intact.
ZSceneDesc KindsScene() {
  // The rain table is 44 bytes: three words, 12 zero bytes, and the material name padded with
  // zeros to 20 bytes (5 for "Grass" plus 15).
  std::string rain;
  PutU32(rain, 0);
  PutU32(rain, 0);
  PutU32(rain, 1);
  rain.append(12, '\0');
  rain.append("Grass");
  rain.append(15, '\0');
  std::string palette, picture;
  for (std::uint32_t c : {0x00000000u, 0x000000FFu, 0x0000FF00u, 0x00FF0000u}) PutU32(palette, c);
  // Two 16-bit sizes, 2 x 2, then one palette index per texel, 0 to 3. The explicit length of 8 is
  // needed because the literal holds zero bytes, and without it the string would end after the
  // first byte.
  picture = std::string("\x02\x00\x02\x00\x00\x01\x02\x03", 8);

  ZSceneGeomDesc yard = Geom("Yard", geomclass::ZROOM);
  yard.children = {
      Geom("Edge", geomclass::ZBoxPrimitive, {test::VecProp("m_vHalfSize", 4, 5, 6)}),
      Geom("Hit", geomclass::ZBOUND),
      Geom("Door", geomclass::ZPathfinderDoorMarker, {test::VecProp("m_vHalfSize", 1, 2, 3)}),
      Geom("Spawn", geomclass::ZDummy,
           {test::VecProp("Position", 10, 1, 0), test::IntProp("m_lSettings", 3),
            test::VecProp("m_vSize", 2, 8, 2)}),
      Geom("Pillar", geomclass::ZDummyCylinder,
           {test::FloatProp("m_fHeight", 12), test::FloatProp("m_fRadius", 3),
            test::IntProp("m_lSettings", 5)}),
      Geom("Fog", geomclass::ZCubeGrid,
           {test::TextProp("m_CubeGridData", GridBlock({0, 0, 0}, 5), ZSceneProperty::kBlob)}),
      Geom("Rain", geomclass::ZTriangleList,
           {test::IntProp("m_lOwnBox", 1), test::VecProp("m_vBoxHalfSize", 50, 10, 50),
            test::TextProp("m_RainTable", rain, ZSceneProperty::kBlob)}),
      Geom("Shadow", geomclass::ZSHADOWMESHOBJ, {test::TextProp("m_rSource", "Yard/Edge")}),
      Geom("Loading", geomclass::ZLoader_Sequence_Setup,
           {test::TextProp("m_Name", "harbour"), test::TextProp("m_Reference1", "Yard/Nowhere"),
            test::TextProp("m_Reference0", "Yard/Spawn")}),
      Geom("Mural", geomclass::ZPICOBJ,
           {test::IntProp("m_lPictureColors", 4), test::TextProp("m_Palette", palette, ZSceneProperty::kBlob),
            test::TextProp("m_Picture0", picture, ZSceneProperty::kBlob),
            test::VecProp("m_vPictureScale", 2, 2, 1)}),
      Geom("Spray", geomclass::ZBloodSpray),
      Geom("Sampler", geomclass::ZEnvSampler),
  };
  // The words go in through `back()`, so "Sampler" has to stay the last child, and this has to
  // happen before `yard` is copied into the scene.
  ZSceneProperty samplerWords = Prop("m_EnvSamplerData", ZSceneProperty::kInts);
  samplerWords.ints = {1, 2, 3, 4, 5, 6, 7};
  yard.children.back().properties.push_back(samplerWords);
  ZSceneDesc scene;
  scene.geoms = {yard};
  return scene;
}

TEST_F(SceneKindsLoadTest, EveryKindTakesItsValuesFromTheScene) {
  // The capture has to exist before Load, since the lines checked further down are logged during
  // the load.
  test::ScopedLogCapture log;
  ASSERT_TRUE(Load(KindsScene())) << db->LastLoadError();

  auto* edge = Find<ZBoxPrimitive>("Yard\\Edge");
  EXPECT_EQ(edge->GetHalfSize().z, 6.0f);
  // The radius is the length of the half size plus 1: sqrt(16 + 25 + 36) + 1, about 9.77.
  EXPECT_FLOAT_EQ(edge->GetBaseGeom()->GetRadius(), ZVec3::Length(ZVec3{4, 5, 6}) + 1.0f);
  // Each geom's PostLoad ends the reading of its values: a box sets control bit 0, a bound
  // leaves the draw lists.
  EXPECT_EQ(edge->m_GeomControl & 1, 1);
  EXPECT_NE(Find<ZBOUND>("Yard\\Hit")->GetBaseGeom()->GetFlags() & 0x2000u, 0u);
  EXPECT_EQ(Find<ZPathfinderDoorMarker>("Yard\\Door")->m_vHalfSize.y, 2.0f);

  auto* spawn = Find<ZDummy>("Yard\\Spawn");
  EXPECT_EQ(spawn->m_lSettings, 3u);
  EXPECT_EQ(spawn->m_vSize.y, 8.0f);
  EXPECT_EQ(Find<ZDummyCylinder>("Yard\\Pillar")->m_fRadius, 3.0f);

  auto* fog = Find<ZCubeGrid>("Yard\\Fog");
  EXPECT_EQ(fog->m_lNrCells, 1);
  EXPECT_TRUE(fog->ContainsPoint(ZVec3{4, -4, 4}));
  EXPECT_FALSE(fog->ContainsPoint(ZVec3{6, 0, 0}));

  auto* yard = Find<ZROOM>("Yard");
  auto* rain = Find<ZTriangleList>("Yard\\Rain");
  EXPECT_EQ(yard->m_RainTriangleList, db->GetGeomBuffer()->GetRefFromGeom(rain));
  EXPECT_TRUE(log.Contains("TriangleList Yard\\Rain Rain Texture id -1 on material Grass"));
  EXPECT_EQ(rain->m_vBoxHalfSize.x, 50.0f);
  // Built before the declared message ids are resolved, so it takes its id from the scene itself.
  EXPECT_NE(rain->m_nEditorMessage, 0);
  // Registering the same name again has to give back the id the geom already holds.
  EXPECT_EQ(rain->m_nEditorMessage, db->RegisterMessage("msg_editorcalctable", 0));

  auto* shadow = Find<ZSHADOWMESHOBJ>("Yard\\Shadow");
  EXPECT_EQ(shadow->GetSource(), Find<ZBoxPrimitive>("Yard\\Edge"));

  auto* loading = Find<ZLoader_Sequence_Setup>("Yard\\Loading");
  EXPECT_STREQ(loading->m_Name.Text(), "harbour");
  // The digit in the property name picks the slot, not the order in the stream: the scene lists
  // m_Reference1 first, yet Spawn ends up at 0. The path that finds no geom still keeps its slot,
  // as a zero reference.
  ASSERT_EQ(loading->m_References.GetCount(), 2);
  EXPECT_EQ(ZGEOMREF(loading->m_References.GetAt(0)), db->GetGeomBuffer()->GetRefFromGeom(spawn));
  EXPECT_EQ(loading->m_References.GetAt(1), 0u);
  EXPECT_TRUE(log.Contains("no geom \"Yard/Nowhere\""));

  auto* mural = Find<ZPICOBJ>("Yard\\Mural");
  EXPECT_EQ(mural->GetPictureCount(), 1);
  // The sample weighs the four texels equally. Each colour channel is 255 in just one of the four
  // palette entries, so each averages 255 / 4 = 63.75, cut to 63, or 0x3F.
  EXPECT_EQ(mural->SampleBilinear(0.25f, 0.25f, 0, nullptr), 0x003F3F3Fu);
  EXPECT_EQ(mural->m_vPictureScale.x, 2.0f);

  EXPECT_EQ(Find<ZEnvSampler>("Yard\\Sampler")->m_EnvSamplerData[6], 7u);

  const std::optional<ZLevelValue> spray = db->FindLevelValue("rBloodSpray");
  // Has to be an ASSERT, as the lines below dereference the optional.
  ASSERT_TRUE(spray);
  ASSERT_EQ(spray->refs.size(), 1u);
  EXPECT_EQ(spray->refs[0], db->GetGeomBuffer()->GetRefFromGeom(Find<ZBloodSpray>("Yard\\Spray")));
}

TEST_F(SceneKindsLoadTest, ADamagedBlockCostsOnlyItsOwnObject) {
  ZSceneDesc scene = KindsScene();
  for (ZSceneGeomDesc& g : scene.geoms[0].children) {
    for (ZSceneProperty& p : g.properties) {
      if (p.name == "m_CubeGridData") p.text = GridBlock({0, 0, 0}, 5, 4);  // says four cells, holds one
      // One byte short, 43 instead of 44, is enough to have the whole table refused.
      if (p.name == "m_RainTable") p.text.resize(p.text.size() - 1);
      if (p.name == "m_Picture0") p.text = std::string("\x40\x00\x40\x00\x01", 5);  // 64 x 64, one texel
    }
  }
  test::ScopedLogCapture log;
  // The load as a whole still succeeds; the damage shows only in the objects concerned and in the
  // log.
  ASSERT_TRUE(Load(scene)) << db->LastLoadError();
  auto* fog = Find<ZCubeGrid>("Yard\\Fog");
  EXPECT_TRUE(fog->IsInert());
  EXPECT_EQ(fog->m_lNrCells, 0);
  EXPECT_FALSE(fog->ContainsPoint(ZVec3{0, 0, 0}));
  EXPECT_TRUE(log.Contains("Cube grid Yard\\Fog: data block refused"));
  // The room never gets its link to the rain geom, whereas with an intact table it holds that
  // geom's reference.
  EXPECT_EQ(Find<ZROOM>("Yard")->m_RainTriangleList, 0u);
  EXPECT_TRUE(log.Contains("rain table refused"));
  // The palette is still intact here, so the 0 comes from the missing picture; the same sample
  // gives 0x003F3F3F in the test above.
  EXPECT_EQ(Find<ZPICOBJ>("Yard\\Mural")->SampleBilinear(0.25f, 0.25f, 0, nullptr), 0u);
  EXPECT_TRUE(log.Contains("picture 0 is too short"));
  EXPECT_EQ(Find<ZBoxPrimitive>("Yard\\Edge")->GetHalfSize().z, 6.0f) << "the rest of the scene loads";
}

}  // namespace
}  // namespace vq
