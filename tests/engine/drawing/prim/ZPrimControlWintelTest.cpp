/*
 * Exercises the prim control on prim data that each test builds in memory. A ZPrimDataWriter
 * collects blocks and returns a handle for each, Install writes them out and installs the result
 * with spare room, and the test then asks the control about those handles. The handles given out
 * while building stay valid after the install, so expected values are written in terms of them.
 * Lights, sprites and duplicates are also created at run time, in the room kept behind the file.
 * The largest test builds a table of sound and damaged prims and compares the error text that
 * CheckPrim gives for each.
 */
#include "engine/drawing/prim/ZPrimControlWintel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq {
namespace {

using namespace primdata;

// The capacity passed is the file plus kDynamicReserve, which is where CreateLight, DuplicatePrim
// and CreateSpritePrim find their room. A failing ASSERT_TRUE returns from this helper only: the
// calling test is marked as failed but carries on.
void Install(ZPrimControlWintel& prims, const ZPrimDataWriter& w) {
  const std::vector<std::uint8_t> file = w.Write();
  ASSERT_TRUE(prims.InstallPrimData(file, file.size() + kDynamicReserve));
}

// Wraps a copy of a stored block so that the field setters of ZPrimRecord can be used on it.
// Changes stay in the copy until the caller hands it back with w.Set under the same handle.
ZPrimRecord Rec(const std::vector<std::uint8_t>& bytes) {
  ZPrimRecord r;
  r.bytes = bytes;
  return r;
}

// One triangle over zeroed vertices of 40 bytes each. The indices stay 0, 1, 2 whatever the count,
// so a count of 3 or more gives a sound mesh, and a larger one changes just the vertex total.
ZPrimDataWriter::MeshDesc Triangle(std::uint32_t vertices = 3) {
  ZPrimDataWriter::MeshDesc m;
  m.vertexCount = vertices;
  m.vertices.assign(40 * vertices, 0);
  m.indices = {0, 1, 2};
  return m;
}

TEST(ZPrimControlWintelTest, LightsAreCreatedWrittenAndRead) {
  ZPrimControlWintel prims;
  ZPrimDataWriter w;
  Install(prims, w);
  const PrimRef point = prims.CreateLight(light::kKindPoint);
  ASSERT_NE(point, 0u);
  EXPECT_TRUE(prims.IsDynamicHandle(point));
  EXPECT_EQ(prims.Data().Size(point), light::kPointSize);
  ZLightDescription d;
  d.colour = 0x80FF0000u;
  d.intensity = 2.0f;
  // The near range of 10 is deliberately past the range of 5. It reads back as 4, below the range,
  // and recip as 1, which is 1 / (5 - 4).
  d.nearRange = 10.0f;
  d.range = 5.0f;
  prims.SetPointLight(point, d);
  ZLightDescription back;
  prims.GetPointLight(point, back);
  EXPECT_EQ(back.nearRange, 4.0f);
  EXPECT_EQ(back.recip, 1.0f);
  EXPECT_EQ(back.colour, 0x80FF0000u);

  const PrimRef cone = prims.CreateLight(light::kKindCone);
  d.range = 20.0f;
  d.nearRange = 0.0f;
  // With equal angles the difference of the two cosines is 0 and has no reciprocal, so coneRecip
  // is expected to be 1. The second write, with an inner angle of 0.25, gives the ordinary value 1
  // / (cos 0.25 - cos 0.5).
  d.outer = d.inner = 0.5f;
  prims.SetConeLight(cone, d);
  prims.GetConeLight(cone, back);
  EXPECT_EQ(back.coneRecip, 1.0f);
  EXPECT_EQ(back.cosOuter, std::cos(0.5f));
  d.inner = 0.25f;
  prims.SetConeLight(cone, d);
  prims.GetConeLight(cone, back);
  EXPECT_FLOAT_EQ(back.coneRecip, 1.0f / (std::cos(0.25f) - std::cos(0.5f)));

  // A kind that cannot be created at run time yields the null handle 0.
  EXPECT_EQ(prims.CreateLight(light::kKindUnbounded), 0u);
  // The scene's light block is the whole record, one word per 4 bytes of the kind.
  std::uint32_t words[17];
  // The word count must fit the kind: a point light's record is 44 bytes, so 11 words are accepted
  // and 16 are refused.
  EXPECT_FALSE(prims.GetLightBlock(point, words, 16));
  ASSERT_TRUE(prims.GetLightBlock(point, words, 11));
  words[9] = std::bit_cast<std::uint32_t>(30.0f);  // range
  words[0] = 0;                                    // type and kind stay the prim's
  ASSERT_TRUE(prims.SetLightBlock(point, words, 11));
  prims.GetPointLight(point, back);
  EXPECT_EQ(back.range, 30.0f);
  // Word 0 was written as zero above, so a type that still reads as a light shows that
  // SetLightBlock kept that word out of the copy.
  EXPECT_EQ(prims.GetPrimType(point), kTypeLight);
}

TEST(ZPrimControlWintelTest, ColoursPackAsArgb) {
  // Channels are scaled by 255 and cut, not rounded: 0.5 becomes 127.5 and is stored as 0x7F.
  // Alpha takes the top byte, then red, green and blue.
  EXPECT_EQ(ZPrimControlWintel::PackFloatColour(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
  float rgba[4];
  ZPrimControlWintel::UnpackFloatColour(rgba, 0x80FF0000u);
  // Unpacking returns red first and alpha last, the reverse position of alpha in the packed word.
  // The comparison is exact, so the expected value uses the same factor 0.003921569f; dividing by
  // 255 could differ in the last bit.
  EXPECT_EQ(rgba[0], 255 * 0.003921569f);
  EXPECT_EQ(rgba[1], 0.0f);
  EXPECT_EQ(rgba[2], 0.0f);
  EXPECT_EQ(rgba[3], 128 * 0.003921569f);
}

TEST(ZPrimControlWintelTest, BoundsByPrimType) {
  ZPrimDataWriter w;
  ZPrimDataWriter::ModelDesc model;
  // Both corners have z = 2, so this box is flat. Its centre is (1, 2, 2) and its half size (2, 2,
  // 0), and the plane volume built from the same corners must give the same answer.
  const float lo[3] = {-1, 0, 2}, hi[3] = {3, 4, 2};
  std::copy(lo, lo + 3, model.min);
  std::copy(hi, hi + 3, model.max);
  const PrimRef m = w.AddModel(model);
  const float c[3] = {1, 2, 3}, h[3] = {4, 5, 6};
  // A box stores centre and half size itself, so GetBounds should hand these two vectors back
  // unchanged.
  const PrimRef box = w.AddBox(c, h);
  // The area spans x from -2 to 2 and z from -4 to 4. It has no height of its own, and the
  // expected half height of 0.001 keeps its bounds from being flat.
  const PrimRef area = w.AddFlatArea(-2, -4, 2, 4);
  const PrimRef volume = w.AddPlaneVolume(lo, hi, {1, 0, 0, -3});
  const PrimRef sprite = w.AddSprite(3, 1, 0);
  ZPrimDataWriter::LightDesc l;
  l.range = 10.0f;
  const PrimRef point = w.AddLight(l);
  ZPrimControlWintel prims;
  Install(prims, w);

  // `lights` is passed on to GetBounds, and `ok` is its expected result. The point light appears
  // twice: refused without the flag, and with it a cube reaching its range of 10 to every side. A
  // sprite gives the cube from 0 to 1 whatever its arguments, and handle 0 has no bounds.
  struct Case {
    PrimRef prim;
    bool lights, ok;
    float centre[3], half[3];
  } cases[] = {
      {m, false, true, {1, 2, 2}, {2, 2, 0}},
      {volume, false, true, {1, 2, 2}, {2, 2, 0}},
      {box, false, true, {1, 2, 3}, {4, 5, 6}},
      {area, false, true, {0, 0, 0}, {2, 0.001f, 4}},
      {sprite, false, true, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {point, false, false, {}, {}},
      {point, true, true, {0, 0, 0}, {10, 10, 10}},
      {0, true, false, {}, {}},
  };
  for (const Case& k : cases) {
    // No case expects -9, so an axis that GetBounds leaves unwritten shows up as a mismatch.
    float centre[3] = {-9, -9, -9}, half[3] = {-9, -9, -9};
    ASSERT_EQ(prims.GetBounds(k.prim, centre, half, k.lights), k.ok) << k.prim;
    if (!k.ok) continue;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(centre[i], k.centre[i]) << k.prim << " axis " << i;
      EXPECT_FLOAT_EQ(half[i], k.half[i]) << k.prim << " axis " << i;
    }
  }
}

TEST(ZPrimControlWintelTest, ChainsModelsAndDescriptions) {
  ZPrimDataWriter w;
  ZPrimDataWriter::BoneRecordDesc bones = BoneRecordOfSkeleton(MakeStandardSkeleton());
  ZPrimDataWriter::ModelDesc model;
  // The two vertex counts differ so that the description below has to add them: 500 + 700 = 1200.
  ZPrimDataWriter::MeshDesc a = Triangle(500), b = Triangle(700);
  a.materialId = 11;
  b.materialId = 12;
  b.variant = 3;
  model.subPrims = {w.AddMesh(a), w.AddMesh(b)};
  model.boneRecord = w.AddBoneRecord(bones);
  model.flags = model::kFlagMarked;
  const PrimRef m = w.AddModel(model);
  ZPrimControlWintel prims;
  Install(prims, w);

  EXPECT_EQ(prims.GetChainLength(0), 0);
  // A model counts as one link of a chain although it has two sub-prims, yet GetChainElement on
  // the same model indexes those sub-prims. An index past the last one gives 0, as does the
  // material id asked for there.
  EXPECT_EQ(prims.GetChainLength(m), 1);
  EXPECT_EQ(prims.GetChainElement(m, 1), model.subPrims[1]);
  EXPECT_EQ(prims.GetChainElement(m, 2), 0u);
  EXPECT_EQ(prims.GetSubPrimMaterialId(m, 1), 12u);
  EXPECT_EQ(prims.GetSubPrimMaterialId(m, 2), 0u);
  // Variant 3 belongs to the second mesh alone, so the search has to go past the first sub-prim to
  // find it.
  EXPECT_TRUE(prims.HasVariant(m, 3));
  EXPECT_FALSE(prims.HasVariant(m, 2));
  EXPECT_EQ(prims.GetMaxVariant(m), 3);
  EXPECT_TRUE(prims.IsModelMarked(m));
  const std::uint32_t boneCount = prims.GetBoneCount(m);
  EXPECT_EQ(boneCount, std::uint32_t(MakeStandardSkeleton().BoneCount()));

  char text[64];
  prims.DescribePrimText(text, sizeof text, m);
  EXPECT_EQ(std::string(text), "Bones " + std::to_string(boneCount) + " Vertices 1200");
  // Nine bytes hold the six characters of "Bones ", two digits and the terminator. The text must
  // be cut to fit and still end in a zero.
  prims.DescribePrimText(text, 9, m);
  EXPECT_EQ(std::string(text), "Bones " + std::to_string(boneCount).substr(0, 2));

  // Chains of dynamic copies: appended behind the last prim, walked in order.
  const PrimRef l1 = prims.CreateLight(light::kKindPoint), l2 = prims.CreateLight(light::kKindPoint);
  prims.AppendChain(l1, l2);
  PrimRef list[4];
  // The return value is the number of handles written, here 2 of the 4 there is room for.
  ASSERT_EQ(prims.ListChain(l1, list, 4), 2);
  EXPECT_EQ(list[1], l2);
  // Duplicating a chain copies its links too: the second element of the copy is a new prim, not l2
  // shared between both chains.
  const PrimRef copy = prims.DuplicateChain(l1, 0);
  EXPECT_EQ(prims.GetChainLength(copy), 2);
  EXPECT_NE(prims.GetChainElement(copy, 1), l2);
}

TEST(ZPrimControlWintelTest, FadeLevelsQuantiseToSevenSteps) {
  // The steps are 1/1275 wide and counted down from 1. A fade of 1.0 still gives one step. For
  // 0.99 the distance is 0.01 * 1275 = 12.75 steps, which is held at 7, and 0.9996 is about half a
  // step away and lands on 2.
  for (auto [fade, n] : {std::pair{1.0f, 1}, std::pair{0.99f, 7}, std::pair{0.9996f, 2}}) {
    ZPrimDataWriter w;
    ZPrimDataWriter::LegacyMeshDesc d;
    d.fade[0] = fade;
    d.fade[1] = 0.25f;
    const PrimRef mesh = w.AddLegacyMesh(d);
    // The target starts with other levels than the mesh, 1 and 0, so the values read back below
    // must have come from the mesh: its first level quantised, its second, 0.25, taken over as it
    // is.
    d.fade[0] = 1.0f;
    d.fade[1] = 0.0f;
    const PrimRef target = w.AddLegacyMesh(d);
    ZPrimControlWintel prims;
    Install(prims, w);
    prims.QuantiseFadeLevels(mesh, target);
    const ZPrimView t = prims.View(target);
    EXPECT_FLOAT_EQ(t.F32(legacy::kFadeMin), 1.0f - float(n) / 1275.0f) << fade;
    EXPECT_EQ(t.F32(legacy::kFadeMax), 0.25f);
  }
}

// A legacy mesh of one strip of three vertices (i, 1, 2), colour 0xFF00000i, u 0.5, v 0.25;
// `edit`, when given, changes vertex i's 36 bytes first.
ZPrimDataWriter::LegacyMeshDesc OneStripOfThree(const std::function<void(int, std::vector<std::uint8_t>&)>& edit) {
  ZPrimDataWriter::LegacyMeshDesc d;
  d.vertexCount = 3;
  for (int i = 0; i < 3; ++i) {
    // Vertex i has x = i, so a reader can tell the vertices apart by position as well as by
    // colour.
    const float p[3] = {float(i), 1, 2}, n[3] = {0, 1, 0};
    auto v = ZPrimDataWriter::LegacyVertex(p, n, 0xFF000000u | std::uint32_t(i), 0.5f, 0.25f);
    // An empty std::function tests as false, so callers may pass {} to leave the vertices as they
    // are.
    if (edit) edit(i, v);
    d.vertices.insert(d.vertices.end(), v.begin(), v.end());
  }
  d.strips = {{0, 1, 2}};
  return d;
}

// A legacy vertex's floats (position, normal, u, v) must be numbers; its colour is a packed
// word whatever float its bits would spell (opaque white reads as not a number).
TEST(ZPrimControlWintelTest, LegacyVerticesCheckTheirFloatsNotTheirColour) {
  // A vertex is nine words: 0 to 2 position, 3 to 5 normal, 6 colour, 7 and 8 u and v. The cases
  // spoil one word of each float group, and two give the colour bits that would read as NaN, which
  // must be accepted.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int word;  // of the nine of each vertex to spoil, -1 none
    std::uint32_t colour;
    bool accepted;
  } cases[] = {{-1, 0xFFFFFFFFu, true}, {-1, 0x7FC00000u, true}, {1, 0xFF000000u, false},
               {4, 0xFF000000u, false}, {8, 0xFF000000u, false}};
  for (const auto& c : cases) {
    ZPrimDataWriter w;
    const PrimRef mesh = w.AddLegacyMesh(OneStripOfThree([&](int, std::vector<std::uint8_t>& v) {
      // The colour sits at byte 24, word 6, which no case names for spoiling, so these two writes
      // do not overlap. The edit runs for each of the three vertices.
      StoreLE32(&v[24], c.colour);
      if (c.word >= 0) std::memcpy(&v[std::size_t(4 * c.word)], &nan, 4);
    }));
    ZPrimControlWintel prims;
    Install(prims, w);
    std::string error;
    EXPECT_EQ(prims.CheckPrim(mesh, error), c.accepted) << c.word << " " << std::hex << c.colour << " " << error;
  }
}

TEST(ZPrimControlWintelTest, LegacyElementsAndSprites) {
  ZPrimDataWriter w;
  const PrimRef mesh = w.AddLegacyMesh(OneStripOfThree({}));
  ZPrimControlWintel prims;
  Install(prims, w);
  std::string error;
  ASSERT_TRUE(prims.CheckPrim(mesh, error)) << error;
  EXPECT_EQ(prims.GetLegacyElementCount(mesh, 1), 3u);
  // The second argument picks the element: 1 positions, 2 colours, 16 the index words. The strip
  // of three indices takes five words, its indices plus two more.
  EXPECT_EQ(prims.GetLegacyElementCount(mesh, 16), 5u);
  float positions[9];
  EXPECT_EQ(prims.GetLegacyVertexElements(mesh, 1, positions, 3), 3u);
  // Positions are three floats per vertex, so entry 6 is the x of vertex 2, which the helper set
  // to 2.
  EXPECT_EQ(positions[6], 2.0f);
  std::uint32_t colours[3] = {7, 8, 9};
  prims.SetLegacyVertexElements(mesh, 2, colours, 3);
  std::uint32_t back[3];
  prims.GetLegacyVertexElements(mesh, 2, back, 3);
  EXPECT_EQ(back[2], 9u);
  std::uint16_t words[8];
  EXPECT_EQ(prims.GetLegacyVertexElements(mesh, 16, words, 8), 5u);
  // The strip's indices are 0, 1 and 2, so the 3 in word 1 is its length and not an index.
  EXPECT_EQ(words[1], 3u);
  // A duplicate with its vertex data gets its own copy.
  const PrimRef copy = prims.DuplicatePrim(mesh, 1);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(prims.View(copy).U32(legacy::kVertices), prims.View(mesh).U32(legacy::kVertices));

  const PrimRef sprite = prims.CreateSpritePrim(5, 0x40, 6, false);
  // The last argument of false takes the prim from the top end of the dynamic area. It receives
  // the very first top handle, so the duplicate made before it took none from that end.
  EXPECT_EQ(sprite, kTopHandle);
  EXPECT_EQ(prims.GetFlagByte1(sprite), 1);
  EXPECT_EQ(prims.View(sprite).U32(sprite::kKind), 6u);
  // The records come from an allocator of their own and belong to the caller, who gives them back
  // with the same count of 2. Asking for zero rectangles yields a null pointer, not an empty
  // block.
  primsprite::ZSprite3DRecord* records = primsprite::AllocSprites3D(2);
  primsprite::InitSprite3DCentred(records[1]);
  primsprite::InitSprite3DTexCoords(records[1]);
  EXPECT_EQ(records[1].offsets[2].x, 0.5f);
  EXPECT_EQ(records[1].uv[0][1], 1.0f);
  primsprite::FreeSprites3D(records, 2);
  EXPECT_EQ(primsprite::AllocRects(0), nullptr);
}

// Materials as the check asks about them: 11 draws its index blocks as strips (the old
// material's weighted meshes), 12 is a water surface and 13 a scatter field.
class CheckMaterials final : public IPrimMaterialSource {
 public:
  const char* GetLegacyMaterialName(std::uint16_t) const override { return nullptr; }
  const void* GetLegacyMaterial(std::uint16_t) const override { return nullptr; }
  // The check learns from the material id how to read a mesh prim. Ids other than 12 and 13, such
  // as the one Triangle leaves in place, are read as a sub-mesh table.
  ZMeshRecordLayout GetMeshRecordLayout(std::uint16_t id) const override {
    return id == 12 ? ZMeshRecordLayout::kWater : id == 13 ? ZMeshRecordLayout::kScatter : ZMeshRecordLayout::kSubMeshes;
  }
  bool DrawsIndexStrips(std::uint16_t id) const override { return id == 11; }
  std::uint32_t GetMaterialTextureValue(std::uint16_t) const override { return 0; }
  void ResetMaterialUses() override {}
  void RaiseMaterialUse(std::uint16_t) override {}
  void LowerMaterialUse(std::uint16_t) override {}
};

// A mesh whose sub-mesh table lists the sub-mesh of `first` and then that of `second`.
PrimRef TwoSubMeshes(ZPrimDataWriter& w, const ZPrimDataWriter::MeshDesc& first, const ZPrimDataWriter::MeshDesc& second) {
  const PrimRef a = w.AddMesh(first), b = w.AddMesh(second);
  // Follows mesh to sub-mesh table to first entry, which is the handle of the mesh's one sub-mesh.
  auto subOf = [&](PrimRef mesh) { return LoadLE32(w.Block(LoadLE32(w.Block(mesh).data() + mesh::kSubMeshTable)).data()); };
  std::vector<std::uint8_t> table(8);
  StoreLE32(table.data(), subOf(a));
  StoreLE32(table.data() + 4, subOf(b));
  const PrimRef t = w.Add(table);
  // No count is stored here; the table simply grows to 8 bytes, two handles. Block(a) is fetched
  // again after the Add, so no pointer from before it is used.
  StoreLE32(w.Block(a).data() + mesh::kSubMeshTable, t);
  return a;
}

// A scatter record of one cell with an empty pattern table, in format `format`.
PrimRef ScatterOfFormat(ZPrimDataWriter& w, std::uint8_t format) {
  const PrimRef patterns = w.Add(std::vector<std::uint8_t>(scatter::kPatternCount * scatter::kPatternSize));
  const PrimRef variants = w.Add(std::vector<std::uint8_t>(4));
  // One cell has (1 + 1) * (1 + 1) = 4 corner points, and the record ends right after them.
  ZPrimRecord r = ZPrimRecord::Prim(kTypeMesh, scatter::kGrid + 4 * scatter::kGridPointSize);
  r.U16(kMaterialId, 13).U8(scatter::kCells, 1).U8(scatter::kRows, 1).U32(scatter::kPatterns, patterns);
  r.U32(scatter::kVariants, variants).U8(scatter::kFormat, format);
  return w.Add(r);
}

// A damaged prim is refused with what is wrong; a sound one passes.
TEST(ZPrimControlWintelTest, CheckPrimRefusesDamagedPrims) {
  // `build` adds the prim to a fresh writer and returns the handle to check. `error` is a piece of
  // the expected message, so a prim refused for another reason than the intended one fails the
  // test as well.
  struct Case {
    const char* what;
    std::function<PrimRef(ZPrimDataWriter&)> build;
    const char* error;  // empty: the prim is sound
  } cases[] = {
      {"sound model", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::ModelDesc m;
         m.subPrims = {w.AddMesh(Triangle())};
         m.boneRecord = w.AddBoneRecord(BoneRecordOfSkeleton(MakeStandardSkeleton()));
         return w.AddModel(m);
       }, ""},
      {"index past the vertices", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc t = Triangle();
         // Three vertices allow indices 0 to 2, so 3 is the first bad one.
         t.indices = {0, 1, 3};
         return w.AddMesh(t);
       }, "names a vertex past"},
      {"short vertex data", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc t = Triangle();
         // Three vertices need 3 * 40 = 120 bytes.
         t.vertices.resize(20);
         return w.AddMesh(t);
       }, "the vertex data"},
      {"sub-prim count past the array", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::ModelDesc m;
         m.subPrims = {w.AddMesh(Triangle())};
         const PrimRef h = w.AddModel(m);
         ZPrimRecord r = Rec(w.Block(h));
         // The count now says two sub-prims while the array block still holds one handle.
         w.Set(h, r.U32(model::kSubPrimCount, 2));
         return h;
       }, "the sub-prim array"},
      {"dead sub-prim", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::ModelDesc m;
         m.subPrims = {w.AddMesh(Triangle())};
         w.SetRefs(m.subPrims[0], 0);
         return w.AddModel(m);
       }, "no live block"},
      {"bones without a record", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::ModelDesc m;
         m.flags = model::kFlagBones;
         return w.AddModel(m);
       }, "the bone link"},
      {"model box upside down", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::ModelDesc m;
         m.min[1] = 1;
         return w.AddModel(m);
       }, "below its minimum"},
      {"light of kind 9", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::LightDesc l;
         const PrimRef h = w.AddLight(l);
         ZPrimRecord r = Rec(w.Block(h));
         w.Set(h, r.U8(light::kKind, 9));
         return h;
       }, "kind 9"},
      {"short cone light", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::LightDesc l;
         const PrimRef h = w.AddLight(l);
         ZPrimRecord r = Rec(w.Block(h));
         // The record keeps the length of a point light, 44 bytes, while the new kind needs a
         // longer one.
         w.Set(h, r.U8(light::kKind, light::kKindCone));
         return h;
       }, "light record of 44 bytes"},
      {"chain loop", [](ZPrimDataWriter& w) {
         const PrimRef a = w.AddSprite(0, 1, 0), b = w.AddSprite(0, 1, 0);
         ZPrimRecord ra = Rec(w.Block(a));
         ZPrimRecord rb = Rec(w.Block(b));
         // Both sprites must exist before they can be linked, since each record names the other's
         // handle: a to b and back to a.
         w.Set(a, ra.U32(kNext, b));
         w.Set(b, rb.U32(kNext, a));
         return a;
       }, "a loop"},
      {"strip past its index count", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::LegacyMeshDesc d;
         d.vertexCount = 3;
         d.vertices.resize(3 * 36);
         d.strips = {{0, 1, 2}};
         const PrimRef h = w.AddLegacyMesh(d);
         ZPrimRecord r = Rec(w.Block(h));
         // A strip of three indices takes five words, so a count of 4 ends inside it.
         w.Set(h, r.U32(legacy::kIndexCount, 4));
         return h;
       }, "runs past the index count"},
      {"box trailing data past its block", [](ZPrimDataWriter& w) {
         const float c[3] = {}, h[3] = {1, 1, 1};
         const PrimRef b = w.AddBox(c, h, {1, 2, 3});
         ZPrimRecord r = Rec(w.Block(b));
         // The box was stored with three trailing bytes; claiming four reaches one byte past its
         // block.
         w.Set(b, r.U32(box::kTrailingSize, 4));
         return b;
       }, "trailing data"},
      {"unknown type", [](ZPrimDataWriter& w) { return w.Add(ZPrimRecord::Prim(5, 32)); }, "unknown type 5"},
      // Index blocks drawn as strips hold any count from 3; lists whole triangles.
      {"a strip of four indices", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc t = Triangle();
         t.materialId = 11;
         t.indices = {0, 1, 2, 1};
         return w.AddMesh(t);
       }, ""},
      {"a strip of two indices", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc t = Triangle();
         t.materialId = 11;
         t.indices = {0, 1};
         return w.AddMesh(t);
       }, "no whole strip"},
      {"a list of four indices", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc t = Triangle();
         t.indices = {0, 1, 2, 1};
         return w.AddMesh(t);
       }, "no whole number of triangles"},
      // Every sub-mesh is checked; one without indices (reference 0) draws nothing.
      {"second sub-mesh names a vertex past its own", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc bad = Triangle();
         bad.indices = {0, 1, 3};
         return TwoSubMeshes(w, Triangle(), bad);
       }, "sub-mesh 1: index block 0 names a vertex past"},
      {"a sub-mesh without indices", [](ZPrimDataWriter& w) {
         const PrimRef h = TwoSubMeshes(w, Triangle(), Triangle());
         const PrimRef table = LoadLE32(w.Block(h).data() + mesh::kSubMeshTable);
         // Goes from the mesh to its table, then through the entry at byte 4 to the second
         // sub-mesh, and clears its index reference.
         StoreLE32(w.Block(LoadLE32(w.Block(table).data() + 4)).data() + mesh::kSubIndices, 0);
         return h;
       }, ""},
      {"a vertex that is not a number", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::MeshDesc t = Triangle();
         const float nan = std::numeric_limits<float>::quiet_NaN();
         // Byte 44 is 4 bytes into vertex 1, the y of its position.
         std::memcpy(t.vertices.data() + 40 + 4, &nan, 4);
         return w.AddMesh(t);
       }, "a vertex position holds a value that is not a number"},
      {"a light range that is not a number", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::LightDesc l;
         const PrimRef h = w.AddLight(l);
         ZPrimRecord r = Rec(w.Block(h));
         w.Set(h, r.F32(light::kRange, std::numeric_limits<float>::quiet_NaN()));
         return h;
       }, "range holds a value that is not a number"},
      {"scatter of format 1", [](ZPrimDataWriter& w) { return ScatterOfFormat(w, 1); }, ""},
      {"scatter of format 2", [](ZPrimDataWriter& w) { return ScatterOfFormat(w, 2); }, "format 2"},
      {"water grid past 16-bit indices", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::WaterDesc d;
         d.materialId = 12;
         // A grid has one more point than cells along each side: 257 * 256 = 65792 points, more
         // than 16-bit indices can name. The next case, 255 x 255, has 256 * 256 = 65536 points,
         // with 65535 as the last index, and passes.
         d.cells[0] = 256;
         d.cells[1] = 255;
         return w.AddWater(d);
       }, "a water grid of 256 x 255 cells"},
      {"water grid at the limit", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::WaterDesc d;
         d.materialId = 12;
         d.cells[0] = d.cells[1] = 255;
         return w.AddWater(d);
       }, ""},
      {"water origin not a number", [](ZPrimDataWriter& w) {
         ZPrimDataWriter::WaterDesc d;
         d.materialId = 12;
         // Infinity is refused with the same message as NaN.
         d.origin[1] = std::numeric_limits<float>::infinity();
         return w.AddWater(d);
       }, "not a number"},
  };
  CheckMaterials materials;
  for (const Case& c : cases) {
    ZPrimDataWriter w;
    const PrimRef h = c.build(w);
    ZPrimControlWintel prims;
    // Set before the install and the check, because CheckPrim depends on it to tell strips, water
    // and scatter from ordinary meshes.
    prims.SetMaterialSource(&materials);
    Install(prims, w);
    std::string error;
    const bool sound = *c.error == 0;
    EXPECT_EQ(prims.CheckPrim(h, error), sound) << c.what << ": " << error;
    if (!sound) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

// The skeleton of a model is the one its bone record was written from.
TEST(ZPrimControlWintelTest, SkeletonComesFromTheBoneRecord) {
  const ZSkeletonPrim standard = MakeStandardSkeleton();
  ZPrimDataWriter w;
  ZPrimDataWriter::ModelDesc m;
  m.boneRecord = w.AddBoneRecord(BoneRecordOfSkeleton(standard));
  const PrimRef model = w.AddModel(m);
  ZPrimDataWriter::BoneRecordDesc broken = BoneRecordOfSkeleton(standard);
  // The description is otherwise sound, so the refusal below comes from this one array being too
  // short for the bone count.
  broken.arrays[0].resize(64);  // one definition for every bone
  m.boneRecord = w.AddBoneRecord(broken);
  const PrimRef damaged = w.AddModel(m);
  ZPrimControlWintel prims;
  Install(prims, w);
  const ZSkeletonPrim* skeleton = prims.GetBonePrim(model);
  ASSERT_NE(skeleton, nullptr);
  // Both skeletons are written out as blocks and compared as bytes, which covers everything the
  // block format stores.
  EXPECT_EQ(WriteSkeletonBlock(*skeleton), WriteSkeletonBlock(standard));
  ASSERT_NE(prims.GetBoneResources(model), nullptr);
  EXPECT_EQ(prims.GetBoneResources(damaged), nullptr);
  ASSERT_FALSE(prims.Messages().empty());
  // The damaged model was the last one asked about, so its message is the last in the list, and it
  // names the model's handle.
  EXPECT_NE(prims.Messages().back().find("model " + std::to_string(damaged)), std::string::npos);
}

TEST(ZPrimControlWintelTest, ResourceDirectoryAndSplines) {
  ZPrimDataWriter w;
  w.AddResource(7, {1, 2, 3});
  w.AddResource(8, {4});
  // Eighteen floats are two knots of nine, each starting with its position: (0, 0, 0) and (3, 0,
  // 0). The centre of the bounds is therefore at x = 1.5.
  const PrimRef spline = w.AddSpline({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  ZPrimControlWintel prims;
  Install(prims, w);
  ASSERT_EQ(prims.Resources().size(), 2u);
  EXPECT_EQ(prims.Resources()[0].first, 7u);
  EXPECT_EQ(prims.Resources()[0].second.size, 3u);
  int count = 0;
  const ZSplineKnot* knots = prims.GetSplineKnots(spline, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(knots[1].position.x, 3.0f);
  ZVec3 centre, half;
  ASSERT_TRUE(prims.GetPrimBounds(spline, centre, half));
  EXPECT_EQ(centre.x, 1.5f);
  std::string error;
  EXPECT_TRUE(prims.CheckPrim(spline, error)) << error;
}

}  // namespace
}  // namespace vq
