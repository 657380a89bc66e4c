// Runs `vqtool prm build` and reads what it writes back with `vqtool prm dump`, comparing the
// JSON with what the description and the material data say (tests/tools/dump_matches.py
// compares by value).
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/zwindows/windows/ZPictureData.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/VqToolDumpTest.h"

namespace vq {
namespace {

using test::HavePython;
using test::RunTool;

// Gives "ok\n" when the dump agrees with `expected`. The expected JSON may be partial: the tests
// below leave out keys and whole handles that the dump does print.
std::string Compare(const test::TempDir& dir, const std::string& dump, const std::string& expected) {
  return test::CompareDump(dir, dump, expected);
}

// Material data: the class and material tables and each record's root list.
class MatFile {
 public:
  // The first eight bytes are kept for the offsets of the class and the material table, so
  // everything appended later lies at offset 8 or beyond.
  MatFile() : m_Bytes(8, 0) {}
  // The name is stored twice, once for the record's first word and once for its NAME parameter,
  // whose count includes the terminating zero. The result is the class's number, counted from 1,
  // which `Material` takes as `classIndex`.
  std::uint32_t Class(const std::string& name) {
    const std::uint32_t nameAt = Text(name);
    const std::uint32_t root = Root({Param("NAME", Text(name), std::uint32_t(name.size() + 1), 1)});
    return Record(m_Classes, {nameAt, 0, 0, 0, 0, 0, 0, root});
  }
  // Appends a material of the class numbered `classIndex` and returns its own number, also from 1;
  // this is the number a mesh gives after `material`. The parts are written before the record,
  // because the record holds their offsets.
  std::uint32_t Material(std::uint32_t classIndex, std::uint32_t subType, const std::string& name, std::uint32_t sortKey = 0) {
    // An empty list writes nothing: `bind` is merely the offset where the next bytes will go, and
    // it is used with a count of 0.
    const std::uint32_t bind = Records({});
    const std::uint32_t root =
        Root({Param("NAME", Text(name), std::uint32_t(name.size() + 1), 1), Param("BIND", bind, 0, 3),
              Param("SIZE", std::bit_cast<std::uint32_t>(0.5f), 1, 0)});
    return Record(m_Materials, {0, classIndex, 77, sortKey, 8, subType, 5, root});
  }
  std::vector<std::uint8_t> Bytes() {
    std::vector<std::uint8_t> out = m_Bytes;
    // A table is one zero word, the record offsets and a closing zero word. Three materials thus
    // take five words, with the offsets in words 1 to 3, so a number handed out by `Record` is
    // directly the word to look at. It is appended to the copy `out`, which leaves `m_Bytes`
    // without tables.
    auto table = [&](const std::vector<std::uint32_t>& records) {
      const std::uint32_t at = std::uint32_t(out.size());
      out.resize(out.size() + 4 * (records.size() + 2), 0);
      for (std::size_t i = 0; i < records.size(); ++i) StoreLE32(out.data() + at + 4 * (i + 1), records[i]);
      return at;
    };
    StoreLE32(out.data(), table(m_Classes));
    StoreLE32(out.data() + 4, table(m_Materials));
    return out;
  }

 private:
  // One parameter of a material list: four words, stored by `Records` in this order. For type 3
  // the value is the offset of another list and the count its length, as for ROOT and BIND.
  struct P {
    std::uint32_t name, value, count, type;
  };
  // Packs the name's first four characters with the first one highest: NAME becomes 0x4E414D45,
  // which lies in the file as the bytes 45 4D 41 4E because words are stored lowest byte first. A
  // name needs at least four characters.
  static P Param(const char* name, std::uint32_t value, std::uint32_t count, std::uint32_t type) {
    return {std::uint32_t(name[0]) << 24 | std::uint32_t(name[1]) << 16 | std::uint32_t(name[2]) << 8 | std::uint32_t(name[3]),
            value, count, type};
  }
  std::uint32_t Put(std::uint32_t v) {
    const std::uint32_t at = std::uint32_t(m_Bytes.size());
    m_Bytes.resize(at + 4);
    StoreLE32(m_Bytes.data() + at, v);
    return at;
  }
  // Adding 4 before rounding down to a multiple of 4 leaves at least one zero after the text and
  // the next item aligned. From offset 8, `Old` ends at 11 and is filled to 12; `Rock` ends at 12
  // and is filled to 16.
  std::uint32_t Text(const std::string& s) {
    const std::uint32_t at = std::uint32_t(m_Bytes.size());
    m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
    m_Bytes.resize((m_Bytes.size() + 4) & ~std::size_t(3), 0);
    return at;
  }
  // The parameters lie one after the other, 16 bytes each, and the result is the offset of the
  // first. Nothing else may be appended between them, so texts and inner lists have to be written
  // beforehand.
  std::uint32_t Records(const std::vector<P>& items) {
    const std::uint32_t at = std::uint32_t(m_Bytes.size());
    for (const P& p : items) Put(p.name), Put(p.value), Put(p.count), Put(p.type);
    return at;
  }
  // Two levels: the parameters themselves, then a list of one ROOT parameter that points at them
  // and gives their number. A record's last word holds the offset of the second.
  std::uint32_t Root(const std::vector<P>& items) {
    const std::uint32_t list = Records(items);
    return Records({Param("ROOT", list, std::uint32_t(items.size()), 3)});
  }
  // The size of the table after the push is the record's number, so the first record is 1 and 0
  // stays free. `table` must be one of the two member lists, since `Bytes` writes out only those.
  std::uint32_t Record(std::vector<std::uint32_t>& table, const std::vector<std::uint32_t>& words) {
    const std::uint32_t at = std::uint32_t(m_Bytes.size());
    for (std::uint32_t w : words) Put(w);
    table.push_back(at);
    return std::uint32_t(table.size());
  }

  std::vector<std::uint8_t> m_Bytes;
  std::vector<std::uint32_t> m_Classes, m_Materials;
};

// Standard (1: plain, 2: weighted) and legacy (3) materials.
std::vector<std::uint8_t> SceneMaterials() {
  // The order of the calls gives the numbers: the classes become 1 and 2, the materials 1 to 3, as
  // the descriptions name them. Class and sub-type together decide how the dump reads the
  // vertices: `kExpected` has mesh40 for material 1, weighted52 for 2 and legacy36 for 3.
  MatFile mat;
  const std::uint32_t standard = mat.Class("Standard");
  const std::uint32_t old = mat.Class("Old");
  mat.Material(standard, 0, "Crate", 10);
  mat.Material(standard, 3, "Skin");
  mat.Material(old, 2, "Rock");
  return mat.Bytes();
}

// Several vertices leave fields out on purpose, so that the defaults are read back too. Handles
// follow from the order and kind of the statements: adding or moving one shifts all those after
// it, and `kHandles`, `kExpected`, the roots file and the handles written into the tests must then
// change with it.
const char kDescription[] = R"(# every prim kind of a description
mesh Quad material 1 variant 2 {
  vertex 0,0,0 normal 0,0,1 colour 0xFF102030 uv 0,1
  vertex 1,0,0 normal 0,0,1 uv 1,1
  vertex 1,1,0 normal 0,0,1 uv 1,0
  triangle 0 1 2
}
mesh Skin material 2 layout weighted {
  vertex 0,0,0 weights 0.5,0.5,0 bones 1,2,0,0
  vertex 0,2,0
  vertex 1,0,0
  triangle 0 2 1
}
mesh Rock material 3 layout legacy {
  vertex -1,-1,-1 normal 0,1,0 colour 0x80FFFFFF uv 0.25,0.75
  vertex 1,1,1
  vertex 1,-1,1
  triangle 0 1 2
}
bones Skel count 2 values 1,2,3,4,5,6 lod 2,2,2,2,2,2,1,1 {
  array default_pose identity
}
model Thing {
  sub Quad Rock
}
model Body bones Skel {
  sub Skin
}
light Lamp point colour 0xFFFFE0C0 intensity 2 near 1 range 5
light Spot projector outer 1 inner 1 range 10 projector 7
box Zone centre 0,1,0 half 1,2,3
flatarea Floor min -10,-5 max 10,5
)";

// Handles in the order the writer adds the description's blocks.
const char kHandles[] =
    "5 Quad\n10 Skin\n15 Rock\n19 Thing\n22 Body\n23 Lamp\n24 Spot\n25 Zone\n27 Floor\n";

// Some values are derived. The colour 4279246896 is 0xFF102030. The normal 0,0,1 packs to 8355839,
// which is 0x7F7FFF: 0x7F for each zero and 0xFF for the 1. The point light's `recip` is 1 / (5 -
// 1) = 0.25, and 0.5403023 in the cone is the cosine of 1. Thing's bounds of -1 to 1 span both its
// meshes. A handle count of 28 covers 0 to 27. The meshes 5, 10 and 15 are no roots because the
// models lead to them.
const char kExpected[] = R"({"kind": "prm", "handle_count": 28, "unreached": [], "errors": [],
 "roots": [19, 22, 23, 24, 25, 27],
 "prims": {"by_handle": [
  {"handle": 5, "type": 8, "material_id": 1, "variant": 2, "record_size": 56, "layout": "mesh40", "submesh_table": 4},
  {"handle": 10, "type": 8, "material_id": 2, "record_size": 64, "layout": "weighted52", "values": [0, 0]},
  {"handle": 15, "type": 8, "material_id": 3, "layout": "legacy36"},
  {"handle": 19, "type": 7, "flags": 0, "bone_link": 0, "sub_prim_count": 2, "sub_prim_array": 18,
   "min": [-1, -1, -1], "max": [1, 1, 1]},
  {"handle": 22, "type": 7, "flags": 1, "bone_link": 20, "sub_prim_count": 1},
  {"handle": 23, "type": 12, "kind": 1, "colour": 4294959296, "intensity": 2, "near": 1, "range": 5, "recip": 0.25},
  {"handle": 24, "type": 12, "kind": 2, "range": 10, "cone": [1, 1, 0.5403023, 0.5403023, 1], "projector": 7},
  {"handle": 25, "type": 10, "centre": [0, 1, 0], "half": [1, 2, 3], "trailing_size": 0},
  {"handle": 27, "type": 11, "area": 26}]},
 "blocks": {"by_handle": [
  {"handle": 1, "role": "vertices", "layout": "mesh40", "frames": 1, "count": 3,
   "p": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "n": [8355839, 8355839, 8355839],
   "c": [4279246896, 4294967295, 4294967295], "uv": [[0, 1], [1, 1], [1, 0]]},
  {"handle": 2, "role": "index_blocks", "blocks": [[0, 1, 2]]},
  {"handle": 3, "role": "submesh", "vertex_count": 3, "vertices": 1, "value": 0, "indices": 2},
  {"handle": 6, "role": "vertices", "layout": "weighted52", "w": [[0.5, 0.5, 0], [1, 0, 0], [1, 0, 0]],
   "bi": [[1, 2, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]]},
  {"handle": 7, "role": "index_blocks", "blocks": [[0, 2, 1]]},
  {"handle": 11, "role": "vertices", "layout": "legacy36", "n": [[0, 1, 0], [0, 1, 0], [0, 1, 0]],
   "c": [2164260863, 4294967295, 4294967295], "uv": [[0.25, 0.75], [0, 0], [0, 0]]},
  {"handle": 16, "role": "bone_pose", "pose": [[0, 0, 0, 1, 0, 0, 0], [0, 0, 0, 1, 0, 0, 0]]},
  {"handle": 17, "role": "bone_record", "bone_count": 2, "arrays": {"definitions": 0, "default_pose": 16},
   "values": [1, 2, 3, 4, 5, 6], "lod_counts": [2, 2, 2, 2, 2, 2, 1, 1]},
  {"handle": 18, "role": "sub_prim_array", "entries": [5, 15]},
  {"handle": 20, "role": "bone_link", "bone_record": 17},
  {"handle": 26, "role": "flat_area", "max_x": 10, "max_z": 5, "min_x": -10, "min_z": -5}]}})";

// Each test starts from a freshly built prim file, a material file and a roots file in its own
// directory. The build itself is checked in the set-up, so the tests only need to look at the
// dump.
class VqToolPrm : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in the set-up also keeps the test body from running, so the tests of this fixture
    // need no check of their own.
    if (!HavePython()) GTEST_SKIP() << "python3 missing";
    m_Description = m_Dir.Write("scene.prims", kDescription);
    m_Prm = m_Dir.File("scene.prm");
    const std::vector<std::uint8_t> mat = SceneMaterials();
    // The string is made from a range, not from a pointer, because the data is full of zero bytes
    // that would end it early.
    m_Mat = m_Dir.Write("scene.mat", std::string(mat.begin(), mat.end()));
    // Handles 23 and 24 share a line, which shows that the roots may be parted by blanks as well
    // as by line ends.
    m_Roots = m_Dir.Write("roots.txt", "19\n22\n23 24\n25\n27\n");
    int status = -1;
    const std::string names = RunTool("prm build " + m_Description + " " + m_Prm, &status);
    ASSERT_EQ(status, 0) << names;
    // The roots file and the expected JSON use fixed handles, so a changed numbering stops the
    // test here instead of showing up as many differences in the dump.
    ASSERT_EQ(names, kHandles);
  }
  std::string Dump(int* status) { return RunTool("prm dump " + m_Prm + " --roots @" + m_Roots + " --mat " + m_Mat, status); }

  test::TempDir m_Dir;
  std::string m_Description, m_Prm, m_Mat, m_Roots;
};

TEST_F(VqToolPrm, DumpReadsBackEveryPrimTheDescriptionBuilt) {
  int status = -1;
  const std::string dump = Dump(&status);
  EXPECT_EQ(status, 0) << dump;
  EXPECT_EQ(Compare(m_Dir, dump, kExpected), "ok\n");

  // Without material data every mesh's vertices are raw, their stride taken from the block.
  const std::string raw = RunTool("prm dump " + m_Prm + " --roots @" + m_Roots, &status);
  EXPECT_EQ(status, 0) << raw;
  // The layout name needs the mesh's material, but the block alone still gives the stride: 52
  // bytes, the same size as the weighted52 vertex it really holds.
  EXPECT_EQ(Compare(m_Dir, raw,
                    R"({"prims": {"by_handle": [{"handle": 10, "layout": "raw"}]},
                        "blocks": {"by_handle": [{"handle": 6, "role": "vertices", "layout": "raw", "stride": 52}]}})"),
            "ok\n");
  // Without roots every live handle is unreached.
  const std::string none = RunTool("prm dump " + m_Prm, &status);
  EXPECT_EQ(status, 0) << none;
  // The list begins with 1: handle 0 is not among the live ones, though the handle count includes
  // it. Unreached handles are no error, so the status stays 0.
  EXPECT_NE(none.find("\"unreached\": [1, 2, 3,"), std::string::npos) << none;
}

TEST_F(VqToolPrm, DamagedPrimsAreRefusedAndTheRestIsDumped) {
  std::vector<std::uint8_t> prm = test::ReadFileBytes(m_Prm);
  const std::uint32_t table = LoadLE32(prm.data());
  // The file's first word is the offset of the handle table. An entry has 16 bytes and begins with
  // the offset of its block, so the entry of handle 2 lies 32 bytes into the table.
  auto blockOf = [&](std::uint32_t handle) { return LoadLE32(prm.data() + table + 16 * handle); };
  // The Quad's first index names a vertex past its three; the model that holds it goes too.
  StoreLE16(prm.data() + blockOf(2) + 4, 7);
  const std::string damaged = m_Dir.Write("damaged.prm", std::string(prm.begin(), prm.end()));
  int status = -1;
  const std::string dump = RunTool("prm dump " + damaged + " --roots @" + m_Roots + " --mat " + m_Mat, &status);
  // Status 2 means a dump with some prims refused; a file refused as a whole gives 1, as at the
  // end of this test.
  EXPECT_EQ(status, 2) << dump;
  EXPECT_EQ(Compare(m_Dir, dump, R"({"errors": [{"handle": 19}],
                                     "prims": {"by_handle": [{"handle": 22}, {"handle": 23}, {"handle": 27}]}})"),
            "ok\n");
  // The handle still appears in the error list, so the search is for the start of a prim record,
  // `type` included, which must not be there.
  EXPECT_EQ(dump.find("{\"handle\": 19, \"type\""), std::string::npos) << dump;

  // A header that cannot hold refuses the file.
  StoreLE32(prm.data() + 4, 0);
  // The bytes still carry the bad index from above, but the header is judged first: the answer is
  // a single refusal of the file, still printed as JSON.
  const std::string refused = m_Dir.Write("refused.prm", std::string(prm.begin(), prm.end()));
  const std::string text = RunTool("prm dump " + refused, &status);
  EXPECT_EQ(status, 1) << text;
  EXPECT_EQ(Compare(m_Dir, text, R"({"kind": "prm"})"), "ok\n");
  EXPECT_NE(text.find("\"refused\": \""), std::string::npos) << text;
}

// A model of a scatter field (2 x 1 cells, two samples) and a water patch, and the material
// data whose classes make them what they are.
struct ScatterAndWater {
  std::vector<std::uint8_t> prm, mat;
  // Handles as the writer gives them out. The tests put them into the expected text instead of
  // fixed numbers, so the order of the blocks may change without breaking the comparison.
  PrimRef model = 0, scatter = 0, water = 0, patterns = 0, variants = 0;

  // `firstSample` is the third word of pattern 0. With 0 its samples are the two that exist; with
  // 1 they reach past the second one, which gives the damaged variant used at the end of the dump
  // test.
  explicit ScatterAndWater(std::int32_t firstSample = 0) {
    MatFile m;
    m.Material(m.Class("ScatterMaterial"), 0, "Grass");
    m.Material(m.Class("WaterSurface"), 0, "Pond");
    mat = m.Bytes();
    ZPrimDataWriter w;
    // Eight patterns of 16 bytes come first, so the two samples start at byte 128. Pattern 1 has
    // only its third word set, at 16 + 8, and the other six stay zero.
    ZPrimRecord table(8 * 16 + 2 * 16);
    table.U32(0, 1).U32(4, 1).U32(8, std::uint32_t(firstSample)).U32(16 + 8, 1);
    // The third number of each sample, 9, is missing from the expected dump, which shows 0.25,
    // 0.5, 1 for the first: a reader that took the wrong column would print a 9.
    const float samples[2][4] = {{0.25f, 0.5f, 9.0f, 1.0f}, {0.75f, 0.125f, 9.0f, 0.5f}};
    table.F32s(128, samples[0], 4).F32s(144, samples[1], 4);
    patterns = w.Add(table);
    variants = w.Add(std::vector<std::uint8_t>{3, 5});
    // A field of 2 x 1 cells has 3 x 2 = 6 grid points. They follow the 128-byte head at 20 bytes
    // each. The pattern and variant blocks had to be added before, since this record stores their
    // handles.
    ZPrimRecord s = ZPrimRecord::Prim(primdata::kTypeMesh, 128 + 6 * 20);
    const float lo[3] = {0.5f, 0.6f, 0.7f}, hi[3] = {1.0f, 1.1f, 1.2f};
    s.U16(primdata::kMaterialId, 1).U8(40, 2).U8(41, 1).U8(43, 2).U32(44, patterns).U32(52, variants);
    s.F32s(92, lo, 3).F32s(104, hi, 3).U8(116, 1);
    for (std::uint32_t i = 0; i < 6; ++i) {
      const float p[3] = {float(i), 0.0f, float(2 * i)};
      // A point is a flag byte, four colour bytes from alpha to blue, and a position 8 bytes in.
      // Every point gets different numbers, so a wrong stride or offset shows: point 2 must read
      // as flag 2, colour 255, 12, 22, 32 and position 2, 0, 4.
      s.U8(128 + 20 * i, std::uint8_t(i)).U8(129 + 20 * i, 255).U8(130 + 20 * i, std::uint8_t(10 + i));
      s.U8(131 + 20 * i, std::uint8_t(20 + i)).U8(132 + 20 * i, std::uint8_t(30 + i)).F32s(136 + 20 * i, p, 3);
    }
    scatter = w.Add(s);
    ZPrimRecord wr = ZPrimRecord::Prim(primdata::kTypeMesh, 172);
    // A patch of 4 x 3 cells, 100 by 50 in size. The origin -50, 2, -25 is minus half of each
    // side, which centres it on zero at height 2.
    wr.U16(primdata::kMaterialId, 2).U32(40, 4).U32(44, 3).F32(48, 100).F32(52, 50).F32(56, -50).F32(60, 2).F32(64, -25);
    // Four waves of five floats, numbered 0 to 19 through bytes 72 to 151, so that each printed
    // row shows where it was read from.
    for (int i = 0; i < 20; ++i) wr.F32(72 + 4 * std::size_t(i), float(i));
    wr.F32(156, 0.5f).F32(160, 0.25f).F32(164, 4).F32(168, 2);
    water = w.Add(wr);
    // One model holds both meshes, so a single root reaches them and, through the scatter mesh,
    // its two tables. This is why the dump test can expect an empty `unreached` list.
    ZPrimDataWriter::ModelDesc md;
    md.subPrims = {scatter, water};
    model = w.AddModel(md);
    prm = w.Write();
  }
};

TEST(VqToolPrmDump, ScatterAndWaterMeshesPrintTheirRecords) {
  if (!HavePython()) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const ScatterAndWater scene;
  const std::string prm = dir.Write("scene.prm", std::string(scene.prm.begin(), scene.prm.end()));
  const std::string mat = dir.Write("scene.mat", std::string(scene.mat.begin(), scene.mat.end()));
  const std::string roots = dir.Write("roots.txt", std::to_string(scene.model) + "\n");
  int status = -1;
  const std::string dump = RunTool("prm dump " + prm + " --roots @" + roots + " --mat " + mat, &status);
  EXPECT_EQ(status, 0) << dump;
  const std::string h = "{\"handle\": ";
  // The fields are written here by value, not taken from the bytes built above; a change to the
  // numbers in `ScatterAndWater` must be repeated here.
  const std::string expected = R"({"errors": [], "unreached": [], "prims": {"by_handle": [)" + h + std::to_string(scene.scatter) +
      R"(, "type": 8, "material_id": 1, "layout": "scatter", "cells": [2, 1], "billboards": 2, "patterns": )" +
      std::to_string(scene.patterns) + R"(, "variants": )" + std::to_string(scene.variants) +
      R"(, "colour_scale_min": [0.5, 0.6, 0.7], "colour_scale_max": [1, 1.1, 1.2], "format": 1,
      "grid": {"flags": [0, 1, 2, 3, 4, 5], "argb": [[255, 10, 20, 30], [255, 11, 21, 31], [255, 12, 22, 32],
                [255, 13, 23, 33], [255, 14, 24, 34], [255, 15, 25, 35]],
               "p": [[0, 0, 0], [1, 0, 2], [2, 0, 4], [3, 0, 6], [4, 0, 8], [5, 0, 10]]}},)" +
      h + std::to_string(scene.water) +
      R"(, "type": 8, "material_id": 2, "layout": "water", "cells": [4, 3], "size": [100, 50], "origin": [-50, 2, -25],
      "waves": [[0, 1, 2, 3, 4], [5, 6, 7, 8, 9], [10, 11, 12, 13, 14], [15, 16, 17, 18, 19]],
      "uv_origin": [0.5, 0.25], "uv_span": [4, 2]}]},
    "blocks": {"by_handle": [)" + h + std::to_string(scene.patterns) +
      R"(, "role": "scatter_patterns", "patterns": [[1, 1, 0], [0, 0, 1], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0],
       [0, 0, 0], [0, 0, 0]], "samples": [[0.25, 0.5, 1], [0.75, 0.125, 0.5]]},)" +
      h + std::to_string(scene.variants) + R"(, "role": "scatter_variants", "bytes": [3, 5]}]}})";
  EXPECT_EQ(Compare(dir, dump, expected), "ok\n");
  // These two meshes have no table of sub-meshes, so the key must not be printed for them, not
  // even with a zero.
  EXPECT_EQ(dump.find("submesh_table"), std::string::npos) << dump;

  // A pattern whose samples run past the table refuses the model that holds the field.
  const ScatterAndWater damaged(1);
  // The roots and material files are used again: both scenes add the same blocks in the same
  // order, so the model has the same handle in each.
  const std::string bad = dir.Write("bad.prm", std::string(damaged.prm.begin(), damaged.prm.end()));
  const std::string refused = RunTool("prm dump " + bad + " --roots @" + roots + " --mat " + mat, &status);
  EXPECT_EQ(status, 2) << refused;
  EXPECT_NE(refused.find("scatter pattern 0 names samples outside"), std::string::npos) << refused;
}

// A character: a weighted mesh of skinned cuboids on the standard skeleton, one prim.
const char kCharacters[] = R"(mesh Body material 2 layout weighted {
  cuboid -1,0,-1 1,2,1 weights 0.5,0.5,0 bones 2,4,0,0
  cuboid -1,2,-1 1,3,1 bones 6,0,0,0
}
model Walker skeleton standard {
  sub Body
}
model Guard skeleton standard {
  sub Body
}
)";

// The handle of each prim `prm build` names, one "HANDLE NAME" a line.
std::map<std::string, PrimRef> NamedHandles(const std::string& names) {
  // The entry with the empty name serves as scratch for the number until its name is read, and it
  // stays in the map afterwards. Reading stops at the first line that does not begin with a
  // number, so an error message from the tool leaves no named entry, and `count` of a name tells
  // whether the prim was built.
  std::map<std::string, PrimRef> handles;
  std::istringstream lines(names);
  for (std::string name; lines >> handles[""] >> name;) handles[name] = handles[""];
  return handles;
}

// Builds the characters into `dir`, names their handles and installs the prim data in `prims`:
// the prim file's path, or empty (with the tool's output in `failure`) when the build fails.
std::string BuildCharacters(const test::TempDir& dir, std::map<std::string, PrimRef>& handles, ZPrimControlWintel& prims,
                            std::string& failure) {
  const std::string description = dir.Write("body.prims", kCharacters);
  const std::string out = dir.File("body.prm");
  int status = -1;
  const std::string names = RunTool("prm build " + description + " " + out, &status);
  const std::vector<std::uint8_t> prm = test::ReadFileBytes(out);
  // A failed build is not installed, as the status is tested first. `handles` is filled only on
  // success, so a caller must check the returned path before looking a name up.
  if (status != 0 || !prims.InstallPrimData(prm, prm.size() + primdata::kDynamicReserve)) {
    failure = names;
    return "";
  }
  handles = NamedHandles(names);
  return out;
}

TEST(VqToolPrmBuild, ModelsOnTheStandardSkeletonCarryWeightedCuboids) {
  test::TempDir dir;
  std::map<std::string, PrimRef> handles;
  ZPrimControlWintel prims;
  std::string failure;
  ASSERT_FALSE(BuildCharacters(dir, handles, prims, failure).empty()) << failure;
  // Indexing the map with a name that is missing would quietly give handle 0; `CheckPrim` in the
  // loop is what vouches for both models.
  const PrimRef walker = handles["Walker"], guard = handles["Guard"];
  std::string error;
  for (PrimRef model : {walker, guard}) {
    ASSERT_TRUE(prims.CheckPrim(model, error)) << error;
    const ZSkeletonPrim* skeleton = prims.GetBonePrim(model);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->BoneCount(), MakeStandardSkeleton().BoneCount());
  }
  // Both share one bone record.
  EXPECT_EQ(prims.GetBoneRecord(walker).data, prims.GetBoneRecord(guard).data);
  // From the model to its first mesh, from there through the sub-mesh table to the first sub-mesh,
  // and on to its vertices. Each step reads a handle out of one block and opens the block it
  // names.
  const ZPrimView mesh = prims.View(prims.GetChainElement(walker, 0));
  const ZPrimView sub = prims.View(prims.View(mesh.U32(primdata::mesh::kSubMeshTable)).U32(0));
  const ZPrimView vertices = prims.View(sub.U32(primdata::mesh::kSubVertices));
  // Two cuboids of six faces with four vertices each: corners are not shared between faces.
  ASSERT_EQ(sub.U32(primdata::mesh::kSubVertexCount), 48u);
  // Every vertex of a cuboid takes its weights and bones: 0.5, 0.5, 0 on bones 2 and 4, then
  // the head's vertices wholly on bone 6.
  EXPECT_EQ(vertices.F32(12), 0.5f);
  EXPECT_EQ(vertices.F32(16), 0.5f);
  // Four bone numbers of one byte each, the first lowest: 2,4,0,0 reads as 0x00000402.
  EXPECT_EQ(vertices.U32(24), 0x0402u);
  // Vertices have 52 bytes, with the weights from byte 12 and the bones at 24. Vertex 23 is the
  // last of the body cuboid and 24 the first of the head, so the border between them is checked.
  // The head gives no weights and gets a first weight of 1.
  EXPECT_EQ(vertices.F32(23 * 52 + 12), 0.5f);
  EXPECT_EQ(vertices.F32(24 * 52 + 12), 1.0f);
  EXPECT_EQ(vertices.U32(47 * 52 + 24), 6u);
}

// Cuboids face the renderer the way it draws: it culls faces that run clockwise on screen in
// its left-handed world, so a face's corners, taken in index order, turn against the side the
// face is seen from (their cross product points away from the viewer). An outward box is seen
// from outside, an inward one (a room's walls) from inside.
TEST(VqToolPrmBuild, CuboidFacesRunCounterClockwiseSeenFromTheirFront) {
  test::TempDir dir;
  const std::string description =
      dir.Write("boxes.prims", "mesh Out material 1 {\n  cuboid 0,0,0 2,4,6\n}\nmesh In material 1 {\n"
                               "  cuboid 0,0,0 2,4,6 inward\n}\nmodel Boxes {\n  sub Out\n  sub In\n}\n");
  const std::string out = dir.File("boxes.prm");
  int status = -1;
  const std::map<std::string, PrimRef> handles = NamedHandles(RunTool("prm build " + description + " " + out, &status));
  ASSERT_EQ(status, 0);
  const std::vector<std::uint8_t> prm = test::ReadFileBytes(out);
  ZPrimControlWintel prims;
  ASSERT_TRUE(prims.InstallPrimData(prm, prm.size() + primdata::kDynamicReserve));
  ASSERT_TRUE(handles.count("Boxes"));
  const ZPrimView model = prims.View(handles.at("Boxes"));
  const ZPrimView subPrims = prims.View(model.U32(primdata::model::kSubPrims));
  // The model lists `Out` first and `In` second, so the number of the sub-prim tells which way the
  // box faces.
  for (std::uint32_t m = 0; m < 2; ++m) {
    const bool seenFromOutside = m == 0;
    SCOPED_TRACE(seenFromOutside ? "outward" : "inward");
    const ZPrimView mesh = prims.View(subPrims.U32(4 * m));
    const ZPrimView sub = prims.View(prims.View(mesh.U32(primdata::mesh::kSubMeshTable)).U32(0));
    const ZPrimView vertices = prims.View(sub.U32(primdata::mesh::kSubVertices));
    const ZPrimView indices = prims.View(sub.U32(primdata::mesh::kSubIndices));
    // The index block holds its count in the second 16-bit word and the indices from byte 4 on. A
    // box needs 6 faces x 2 triangles x 3 corners = 36.
    const std::uint32_t count = indices.U16(2);
    ASSERT_EQ(count, 36u);
    // Gives the position of the k-th corner: through the index to a vertex of 40 bytes, which
    // begins with x, y and z.
    const auto at = [&](std::uint32_t k) {
      const std::uint32_t v = indices.U16(4 + 2 * k);
      return ZVec3{vertices.F32(40 * v), vertices.F32(40 * v + 4), vertices.F32(40 * v + 8)};
    };
    for (std::uint32_t t = 0; t < count; t += 3) {
      const ZVec3 a = at(t), b = at(t + 1), c = at(t + 2);
      // The cross product of two edges stands at right angles to the triangle, and its sign shows
      // the way the corners run.
      ZVec3 ab, ac, turn;
      ZVec3::Sub(ab, b, a);
      ZVec3::Sub(ac, c, a);
      ZVec3::Cross(turn, ab, ac);
      // From the box's centre to the face: outside for an outward box's viewer.
      const ZVec3 out{(a.x + b.x + c.x) / 3 - 1, (a.y + b.y + c.y) / 3 - 2, (a.z + b.z + c.z) / 3 - 3};
      // Take a triangle on the side x = 2. The centre of the box is 1,2,3, so `out` has x = 1. In
      // the outward box `turn` must point to -x and the product is negative; in the inward box it
      // points to +x and the factor -1 makes the product negative too. A triangle without area
      // gives 0 and fails as well.
      const float towardsViewer = ZVec3::Dot(turn, out) * (seenFromOutside ? 1.0f : -1.0f);
      EXPECT_LT(towardsViewer, 0.0f) << "triangle " << t / 3;
    }
  }
}

// A reflector model carries its settings record behind its link, as the engine reads it, and
// keeps the other flag bits given.
TEST(VqToolPrmBuild, ReflectorModelsCarryTheirSettings) {
  test::TempDir dir;
  const std::string description = dir.Write(
      "mirror.prims", "mesh Glass material 1 {\n  cuboid -10,-10,0 10,10,1\n}\n"
                      "model Mirror flags 0x40 reflector 1,0xFF00FF00,0.25,0.5 {\n  sub Glass\n}\n");
  const std::string out = dir.File("mirror.prm");
  int status = -1;
  const std::map<std::string, PrimRef> handles = NamedHandles(RunTool("prm build " + description + " " + out, &status));
  ASSERT_EQ(status, 0);
  const std::vector<std::uint8_t> prm = test::ReadFileBytes(out);
  ZPrimControlWintel prims;
  ASSERT_TRUE(prims.InstallPrimData(prm, prm.size() + primdata::kDynamicReserve));
  ASSERT_TRUE(handles.count("Mirror"));
  std::string error;
  ASSERT_TRUE(prims.CheckPrim(handles.at("Mirror"), error)) << error;
  const ZPrimView model = prims.View(handles.at("Mirror"));
  // The description gives only 0x40; the `reflector` option adds its own flag. Written by hand as
  // 0x50 without the option, the model is refused, as the table of description faults shows.
  EXPECT_EQ(model.U32(primdata::model::kFlags), primdata::model::kFlagReflector | 0x40u);
  // The settings are two steps away: the model's link handle, then the reflector handle in the
  // link block. They are four words in the order of the option: switch, colour and the two
  // factors.
  const ZPrimView link = prims.View(model.U32(primdata::model::kBoneLink));
  const ZPrimView settings = prims.View(link.U32(primdata::model::kLinkReflector));
  EXPECT_EQ(settings.U32(0), 1u);
  EXPECT_EQ(settings.U32(4), 0xFF00FF00u);
  EXPECT_EQ(settings.F32(8), 0.25f);
  EXPECT_EQ(settings.F32(12), 0.5f);
}

// Writes `n` floats as a JSON list. `to_chars` without a precision gives the shortest text that
// reads back as the same float, so no digits are lost in the comparison. It writes no terminating
// zero, hence the string built from the two pointers.
std::string FloatList(const float* f, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), f[i]).ptr;
    out += (i ? ", " : "") + std::string(text, end);
  }
  return out + "]";
}

// The dump reads a standard-skeleton model's bone arrays as the engine does: every bone's
// definition, default pose (quaternion, position) and array-B matrix, the shared record once.
TEST(VqToolPrmDump, ModelsOnTheStandardSkeletonPrintTheirBones) {
  if (!HavePython()) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  std::map<std::string, PrimRef> handles;
  ZPrimControlWintel prims;
  std::string failure;
  const std::string out = BuildCharacters(dir, handles, prims, failure);
  ASSERT_FALSE(out.empty()) << failure;
  const ZPrimView record = prims.GetBoneRecord(handles["Walker"]);
  ASSERT_TRUE(record);
  // The view of the record does not tell its handle, but the expected JSON is keyed by it; so the
  // way from model to link to bone record is walked again here.
  const std::uint32_t recordHandle =
      prims.View(prims.View(handles["Walker"]).U32(primdata::model::kBoneLink)).U32(primdata::model::kLinkBoneRecord);
  const std::uint32_t definitions = record.U32(primdata::bones::kDefinitions), pose = record.U32(primdata::bones::kDefaultPose),
                      arrayB = record.U32(primdata::bones::kArrayB);

  // The expected values come from the engine's own skeleton, made afresh, and not from the prim
  // file, so an error in writing cannot hide by being read back the same way.
  const ZSkeletonPrim skeleton = MakeStandardSkeleton();
  std::string defs, poses, matrices;
  static const char kDigits[] = "0123456789abcdef";
  for (int b = 0; b < skeleton.BoneCount(); ++b) {
    // The definition is compared as its raw bytes, two hexadecimal digits each with the high half
    // first, in the order they have in memory.
    const auto* d = reinterpret_cast<const std::uint8_t*>(&skeleton.definitions[std::size_t(b)]);
    std::string hex;
    for (std::size_t i = 0; i < sizeof(ZBoneDefinition); ++i) hex += kDigits[d[i] >> 4], hex += kDigits[d[i] & 15];
    const ZBonePose& p = skeleton.defaultPose[std::size_t(b)];
    // Seven numbers a bone, rotation x, y, z, w before the position, matching the `[0, 0, 0, 1, 0,
    // 0, 0]` of an identity pose in `kExpected`.
    const float q[7] = {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w, p.position.x, p.position.y, p.position.z};
    const ZMat3& m = skeleton.orientations[std::size_t(b)];
    const float rows[9] = {m.row0.x, m.row0.y, m.row0.z, m.row1.x, m.row1.y, m.row1.z, m.row2.x, m.row2.y, m.row2.z};
    const std::string sep = b ? ", " : "";
    defs += sep + "\"" + hex + "\"";
    poses += sep + FloatList(q, 7);
    matrices += sep + FloatList(rows, 9);
  }
  const std::string h = "{\"handle\": ";
  // Both models are named, but the bone record and its three arrays only once, under the handles
  // found through Walker.
  const std::string want = R"({"kind": "prm", "errors": [], "prims": {"by_handle": [)" + h + std::to_string(handles["Walker"]) +
      R"(, "type": 7, "flags": 1}, )" + h + std::to_string(handles["Guard"]) + R"(, "type": 7, "flags": 1}]},
      "blocks": {"by_handle": [)" +
      h + std::to_string(recordHandle) + R"(, "role": "bone_record", "bone_count": )" + std::to_string(skeleton.BoneCount()) +
      R"(, "arrays": {"definitions": )" + std::to_string(definitions) + R"(, "default_pose": )" + std::to_string(pose) +
      R"(, "b": )" + std::to_string(arrayB) + "}}, " +
      h + std::to_string(definitions) + R"(, "role": "bone_definitions", "bones": [)" + defs + "]}, " +
      h + std::to_string(pose) + R"(, "role": "bone_pose", "pose": [)" + poses + "]}, " +
      h + std::to_string(arrayB) + R"(, "role": "bone_matrices", "m": [)" + matrices + "]}]}}";

  // `Body` is drawn with material 2, the weighted one, so the material file of the other tests
  // fits here as well.
  const std::vector<std::uint8_t> mat = SceneMaterials();
  const std::string matFile = dir.Write("scene.mat", std::string(mat.begin(), mat.end()));
  const std::string roots =
      dir.Write("roots.txt", std::to_string(handles["Walker"]) + "\n" + std::to_string(handles["Guard"]) + "\n");
  int status = -1;
  const std::string dump = RunTool("prm dump " + out + " --roots @" + roots + " --mat " + matFile, &status);
  EXPECT_EQ(status, 0) << dump;
  EXPECT_EQ(Compare(dir, dump, want), "ok\n");
}

// Sprite prims take one handle each and read back as the record the Sprites material draws a
// batch through: its kind, texture id and flags, the flag byte and layer mask of a sprite.
TEST(VqToolPrmBuild, SpritePrimsReadBackWithTheirKindTextureAndFlags) {
  if (!HavePython()) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const std::string description = dir.Write(
      "scene.prims", "sprite Smoke kind 7 texture 3 flags 0x100000\nbox B half 1,1,1\nsprite Marker kind 1\n");
  const std::string out = dir.File("out.prm");
  int status = -1;
  const std::string names = RunTool("prm build " + description + " " + out, &status);
  ASSERT_EQ(status, 0) << names;
  EXPECT_EQ(names, "1 Smoke\n2 B\n3 Marker\n");
  // The box, handle 2, is left out of the roots; an unreached prim does not make the dump fail.
  // The handle count is 4 because it includes 0.
  const std::string roots = dir.Write("roots.txt", "1\n3\n");
  const std::string dump = RunTool("prm dump " + out + " --roots @" + roots, &status);
  EXPECT_EQ(status, 0) << dump;
  // 1048576 is the 0x100000 of the description. Marker gives neither texture nor flags, and both
  // must read back as 0.
  EXPECT_EQ(Compare(dir, dump, R"({"handle_count": 4, "errors": [], "prims": {"by_handle": [
      {"handle": 1, "type": 2, "layer_mask": 1, "flag_byte1": 1, "texture_id": 3, "next": 0,
       "sprite_kind": 7, "sprite_flags": 1048576},
      {"handle": 3, "type": 2, "texture_id": 0, "sprite_kind": 1, "sprite_flags": 0}]}})"),
            "ok\n");
}

// A picture takes one handle: the data block its window picture reads, whose blocks name the
// sprite prims declared above and hold the sprites given under each.
TEST(VqToolPrmBuild, PicturesReadBackAsTheirSpriteBlocks) {
  test::TempDir dir;
  const std::string description = dir.Write("scene.prims",
                                            "sprite Frame kind 5 texture 4\n"
                                            "sprite Icons kind 5 texture 9\n"
                                            "picture Panel {\n"
                                            "  block Frame\n"
                                            "  sprite 0,0,0 size 64,32\n"
                                            "  sprite 64,0,1 size 8,32 uv 0.5,1,1,0.25 colour 0x80FF0000\n"
                                            "  block Icons\n"
                                            "  sprite -4,-8,0 size 16,16\n"
                                            "}\n");
  const std::string out = dir.File("out.prm");
  int status = -1;
  const std::string names = RunTool("prm build " + description + " " + out, &status);
  ASSERT_EQ(status, 0) << names;
  EXPECT_EQ(names, "1 Frame\n2 Icons\n3 Panel\n");

  std::vector<std::uint8_t> entry = test::ReadFileBytes(out);
  ZPrimControlWintel prims;
  // Compacting changes `entry` itself and gives the number of bytes in use, with 0 for failure. It
  // must come before the install, which takes the buffer over by move and needs that number for
  // its capacity.
  const std::size_t used = prims.CompactPrimData(entry, entry.size());
  ASSERT_NE(used, 0u);
  ASSERT_TRUE(prims.InstallPrimData(std::move(entry), used + primdata::kDynamicReserve));
  std::uint32_t size = 0;
  // Handle 3 is the picture, as the names checked above show.
  const std::uint8_t* data = prims.GetPrimData(3, size);
  ASSERT_NE(data, nullptr);
  ZPictureData picture;
  std::string error;
  ASSERT_TRUE(picture.Read(data, size, error)) << error;
  ASSERT_EQ(picture.BlockCount(), 2);
  ASSERT_EQ(picture.SpriteCount(), 3);
  // The blocks keep the order of the description, and each holds the handle of its sprite prim: 1
  // for Frame, 2 for Icons.
  EXPECT_EQ(picture.Prims()[0], 1u);
  EXPECT_EQ(picture.Prims()[1], 2u);
  EXPECT_EQ(picture.Blocks()[0].count, 2u);
  EXPECT_EQ(picture.Blocks()[1].count, 1u);
  // The records of a block lie one after the other, so the next one after the first is the sprite
  // with its own `uv` and `colour`.
  const auto* second = static_cast<const primsprite::ZSprite2DRecord*>(picture.Blocks()[0].records) + 1;
  EXPECT_EQ(second->position.x, 64.0f);
  EXPECT_EQ(second->position.z, 1.0f);
  EXPECT_EQ(second->width, 8.0f);
  // The `uv` 0.5,1,1,0.25 starts with the left edge and ends with the bottom one. The two middle
  // numbers are both 1 and so could not show an exchange.
  EXPECT_EQ(second->uLeft, 0.5f);
  EXPECT_EQ(second->vBottom, 0.25f);
  EXPECT_EQ(second->colour, 0x80FF0000u);
  const auto* icon = static_cast<const primsprite::ZSprite2DRecord*>(picture.Blocks()[1].records);
  EXPECT_EQ(icon->position.y, -8.0f);
  // Defaults: the whole texture, white.
  EXPECT_EQ(icon->uLeft, 0.0f);
  EXPECT_EQ(icon->uRight, 1.0f);
  EXPECT_EQ(icon->vTop, 1.0f);
  EXPECT_EQ(icon->vBottom, 0.0f);
  EXPECT_EQ(icon->colour, 0xFFFFFFFFu);
}

TEST(VqToolPrmBuild, DescriptionFaultsNameTheirLine) {
  test::TempDir dir;
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"a triangle past the vertices", "mesh M {\n vertex 0,0,0\n triangle 0 0 1\n triangle 0 1 2\n vertex 1,0,0\n}\n",
       "scene.prims:4: a triangle of 'M' names vertex 2 of 2"},
      {"an unknown statement", "\nsphere S\n", "scene.prims:2: unknown statement 'sphere'"},
      {"a name given twice", "box A half 1,1,1\nbox A half 1,1,1\n", "scene.prims:2: the name 'A' is given twice"},
      {"a sub-prim declared nowhere", "model M {\n sub Nothing\n}\n", "scene.prims:2: no mesh named 'Nothing'"},
      {"a cone angle past pi/2", "light L cone outer 2\n", "scene.prims:1: a cone angle lies from 0 to pi/2"},
      {"a field of another layout", "mesh M {\n vertex 0,0,0 weights 1,0,0\n}\n", "scene.prims:2: a vertex of this layout has no field 'weights'"},
      {"an open block", "mesh M {\n vertex 0,0,0\n", "scene.prims:3: the block opened at line 1 is not closed"},
      {"a bone array of the wrong size", "bones B count 2 {\n array definitions 00ff\n}\n",
       "scene.prims:3: the bone array definitions holds 128 bytes for 2 bones"},
      {"a default pose of matrices", "bones B count 1 {\n array default_pose 000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000\n}\n",
       "scene.prims:3: the bone array default_pose holds 28 bytes for 1 bones"},
      {"a skeleton of no known kind", "mesh M {\n cuboid 0,0,0 1,1,1\n}\nmodel X skeleton horse {\n sub M\n}\n",
       "scene.prims:4: the only skeleton a model names is 'standard'"},
      {"bones and a skeleton", "bones B count 1\nmesh M {\n cuboid 0,0,0 1,1,1\n}\nmodel X bones B skeleton standard {\n sub M\n}\n",
       "scene.prims:5: a model takes one of 'bones' and 'skeleton'"},
      {"skin on a cuboid of a standard mesh", "mesh M {\n cuboid 0,0,0 1,1,1 bones 1,0,0,0\n}\n",
       "scene.prims:2: a cuboid takes 'inward' and 'colour C'"},
      {"the reflector flag without settings", "mesh M {\n cuboid 0,0,0 1,1,1\n}\nmodel X flags 0x50 {\n sub M\n}\n",
       "scene.prims:4: a reflector model (flag 0x10) takes its settings from 'reflector'"},
      {"reflector settings of three values", "mesh M {\n cuboid 0,0,0 1,1,1\n}\nmodel X reflector 0,0,1 {\n sub M\n}\n",
       "scene.prims:4: reflector must be a room-walk switch, a fog colour and the fog start and end factors"},
      {"a sprite kind no sprite material draws", "sprite S kind 2\n", "scene.prims:1: a sprite's kind is 1, 3, 4, 5, 6 or 7"},
      {"a sprite with a block", "sprite S kind 7 {\n}\n", "scene.prims:1: a sprite opens no block"},
      {"a picture block of no sprite", "box B half 1,1,1\npicture P {\n block B\n sprite 0,0,0 size 1,1\n}\n",
       "scene.prims:3: no sprite named 'B' is declared above"},
      {"a picture block of 3D sprites", "sprite S kind 1\npicture P {\n block S\n}\n",
       "scene.prims:3: a picture's block is drawn through a sprite of kind 5"},
      {"a picture sprite before its block", "picture P {\n sprite 0,0,0 size 1,1\n}\n",
       "scene.prims:2: a sprite line follows the 'block' line of its block"},
      {"a picture sprite without a size", "sprite S kind 5\npicture P {\n block S\n sprite 0,0,0\n}\n",
       "scene.prims:4: a sprite needs its size W,H"},
      {"a picture block without sprites", "sprite S kind 5\npicture P {\n block S\n}\n",
       "scene.prims:4: a block of the picture 'P' has no sprite"},
  };
  for (const Case& c : cases) {
    const std::string description = dir.Write("scene.prims", c.text);
    const std::string out = dir.File("out.prm");
    int status = -1;
    // The command is run directly with the error output folded in, because the message is what
    // this test is after.
    const std::string text = test::RunCommand(std::string(VQ_VQTOOL_PATH) + " prm build " + description + " " + out + " 2>&1", &status);
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    // All the cases share one output path, so a file wrongly written by one of them would be
    // noticed in the later ones too.
    EXPECT_TRUE(test::ReadFileBytes(out).empty()) << c.what << ": nothing is written";
  }
}

}  // namespace
}  // namespace vq
