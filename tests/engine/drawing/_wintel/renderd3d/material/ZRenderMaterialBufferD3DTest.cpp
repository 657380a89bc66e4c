/*
 * Builds material data in memory, feeds it to the material buffer and checks what comes out:
 * refusals with their messages, draw ranks, sub-class choice, layer masks and texture ids. The
 * usual path is to describe classes and materials, write them to bytes, hand those to SetData and
 * then call Build, after which materials are looked up by 1-based id. A separate group at the end
 * uses no material data. It puts stub layers, objects and a part source together by hand and
 * records the order of their calls in one shared log.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "tests/engine/drawing/_wintel/renderd3d/material/MaterialClassFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using namespace test;

// Serves only as a non-null factory pointer for the registry probe, which registers and finds
// records but never creates a class through them.
ZRenderMaterialClassD3D* CreateNothing(const ZMaterialClassRegistration&) { return nullptr; }

TEST(MaterialFactoryRegistry, RefusesASecondRecordOfANameAndFindsNamesExactly) {
  // Find hands back the address of the registered record itself, so a record has to live as long
  // as the registry that holds it. The probes go into a local registry and leave the program-wide
  // one alone.
  static ZMaterialClassRegistration first{"RegistryProbe", &CreateNothing};
  static ZMaterialClassRegistration second{"RegistryProbe", &CreateNothing};
  ZFactoryRegistry registry;
  EXPECT_TRUE(registry.Register(first));
  // The second record has the same name, so it is refused and the first one stays in place, as the
  // next lookup and the list of names show.
  EXPECT_FALSE(registry.Register(second));
  EXPECT_EQ(registry.Find("RegistryProbe"), &first);
  EXPECT_EQ(registry.Find("registryprobe"), nullptr);
  EXPECT_EQ(registry.Names(), std::vector<const char*>{"RegistryProbe"});
  // h = ((79 * 5) + 108) * 5 + 100 = 2615; 2615 mod 16 = 7.
  EXPECT_EQ(ZFactoryRegistry::Bucket("Old"), 7);
  // This asks the program-wide registry, where the fixtures' class must already be registered
  // before a buffer can build with it.
  EXPECT_NE(GetMaterialFactoryRegistry().Find("TestMaterial"), nullptr);
}

// One class of one mesh description and one material fitting it.
struct Block {
  // The edits below address items by position. In the class root, item 0 is NAME and item 1 the
  // SUBC, whose own items begin with NAME and OTYP. In the material root, item 0 is NAME and item
  // 1 is BIND, and a definition inside BIND begins with ENAB.
  ZMaterialDataWriter::ClassDesc cls{"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})};
  ZMaterialDataWriter::MaterialDesc mat;
  Block() { mat.root = MatMaterialRoot("Crate", {MatBool("SPECULAR", true)}); }
};

// One way to spoil a good block. `edit` changes the descriptions before they are written, `damage`
// changes the written bytes and can ask the writer for offsets; either may be empty. `error` need
// only be a part of the reported text.
struct DamageCase {
  const char* what;
  std::function<void(Block&)> edit;
  std::function<void(std::vector<std::uint8_t>&, const ZMaterialDataWriter&)> damage;
  const char* error;
};

// The offset of item `i` of the root list of material `id`.
std::uint32_t MaterialRootItem(const std::vector<std::uint8_t>& b, const ZMaterialDataWriter& w, std::uint32_t id,
                               std::uint32_t i) {
  // All offsets count from the start of the data. The material record keeps its root parameter's
  // offset at byte 28, and the parameter keeps the offset of its items at byte 4. Items take 16
  // bytes each, so item 1 (BIND) starts 16 bytes after item 0 (NAME).
  const std::uint32_t root = LoadLE32(b.data() + w.MaterialRecordOffset(id) + 28);
  return LoadLE32(b.data() + root + 4) + 16 * i;
}

// Each case differs from a block that builds by one edit or one damage, and both a failed build
// and a matching message are required. A case that fails for some other reason is thus caught by
// its text.
TEST(MaterialBuffer, DamagedEntriesAreNamedAndFailTheBuild) {
  const std::vector<DamageCase> cases = {
      {"header cut", {}, [](auto& b, auto&) { b.resize(3); }, "shorter than its header"},
      {"class table past the end", {}, [](auto& b, auto&) { StoreLE32(b.data(), std::uint32_t(b.size())); },
       "class table runs past"},
      {"material table past the end", {},
       [](auto& b, auto&) { StoreLE32(b.data() + 4, std::uint32_t(b.size() - 2)); }, "material table runs past"},
      {"class record outside", {},
       [](auto& b, auto& w) { StoreLE32(b.data() + w.ClassTableOffset() + 4, std::uint32_t(b.size()) - 8); },
       "class 1: the class record lies outside"},
      {"class name unterminated", {},
       [](auto& b, auto& w) {
         // The last byte becomes a non-zero character and the class name is pointed at it. The
         // name then reaches the end of the data without a terminator, although its offset is
         // inside.
         b.back() = 'x';
         StoreLE32(b.data() + w.ClassRecordOffset(1), std::uint32_t(b.size() - 1));
       },
       "not a terminated text"},
      {"unregistered class", [](Block& k) { k.cls.name = "NoSuchClass"; }, {},
       "class 1: \"NoSuchClass\" is not a registered material class"},
      {"class root no list", [](Block& k) { k.cls.root = MatUInt("ROOT", {1}); }, {}, "root parameter is no list"},
      {"class without NAME", [](Block& k) { k.cls.root.items.erase(k.cls.root.items.begin()); }, {},
       "class 1: missing item NAME"},
      {"SUBC no list", [](Block& k) { k.cls.root.items[1] = MatText("SUBC", "Plain"); }, {}, "SUBC: not a list"},
      {"SUBC without NAME", [](Block& k) { k.cls.root.items[1].items.erase(k.cls.root.items[1].items.begin()); }, {},
       "SUBC: missing item NAME"},
      {"unknown OTYP", [](Block& k) { k.cls.root.items[1] = MatSubClass("Plain", "Cube", ""); }, {},
       "OTYP \"Cube\" is no object type"},
      {"OTYP of the wrong type", [](Block& k) { k.cls.root.items[1].items[1] = MatUInt("OTYP", {8}); }, {},
       "OTYP is not a string"},
      {"VALI without VALU",
       [](Block& k) { k.cls.root.items[1].items.push_back(MatList("VALI", {MatText("BIND", "SPECULAR")})); }, {},
       "VALI: missing item VALU"},
      {"17 switch requirements",
       [](Block& k) {
         // Seventeen is one above the limit. The entries all repeat one name, so the limit applies
         // to the number of entries and not to distinct switches.
         std::vector<std::pair<std::string, bool>> many(17, {"SPECULAR", true});
         k.cls.root.items[1] = MatSubClass("Plain", "Mesh", "Standard", many);
       },
       {}, "more than 16 switch requirements"},
      {"LAYE without TYPE",
       [](Block& k) {
         // The layer's last item is its TYPE, so dropping the last item leaves a layer whose kind
         // cannot be told.
         MatP layer = MatLayer("Ambient");
         layer.items.pop_back();
         k.cls.root.items[1].items.push_back(layer);
       },
       {}, "LAYE: missing item TYPE"},
      {"FX LAYE without PATH",
       [](Block& k) {
         // Item 1 of the layer is PATH. TYPE stays in place, so the layer is still an FX one and
         // the missing path is what gets reported.
         MatP layer = MatLayer("Ambient");
         layer.items.erase(layer.items.begin() + 1);
         k.cls.root.items[1].items.push_back(layer);
       },
       {}, "LAYE: missing item PATH"},
      {"class index names no class", [](Block& k) { k.mat.classIndex = 9; }, {}, "material 1: the material's class index names no class"},
      {"material without NAME", [](Block& k) { k.mat.root.items.erase(k.mat.root.items.begin()); }, {},
       "material 1: missing item NAME"},
      {"material without BIND", [](Block& k) { k.mat.root.items.pop_back(); }, {}, "missing item BIND"},
      {"definition without ENAB", [](Block& k) { k.mat.root.items[1].items[0].items.erase(k.mat.root.items[1].items[0].items.begin()); },
       {}, "missing item ENAB"},
      {"colour of 3 floats",
       [](Block& k) {
         // A COLO value must have exactly the 4 floats the message names; the definition is
         // otherwise complete.
         k.mat.root.items[1].items.push_back(MatDef("COLO", {MatText("NAME", "c"), MatFloat("VALU", {1, 2, 3})}));
       },
       {}, "COLO does not hold 4 floats"},
      {"DMAP", [](Block& k) { k.mat.root.items[1].items.push_back(MatDef("DMAP", {})); }, {}, "DMAP binders are not supported"},
      {"BOOL value of floats",
       [](Block& k) {
         // Name and length are right and only the element type is wrong, so the reader has to
         // check the type before it takes the value as an integer.
         k.mat.root.items[1].items[0] = MatDef("BOOL", {MatText("NAME", "SPECULAR"), MatFloat("VALU", {1})});
       },
       {}, "VALU is not a uint32 array"},
      {"17 switches",
       [](Block& k) {
         // The block already has SPECULAR, so 16 more make 17, one above the limit.
         for (int i = 0; i < 16; ++i) k.mat.root.items[1].items.push_back(MatBool("S" + std::to_string(i), true));
       },
       {}, "more than 16 switches"},
      {"name string outside the block", {},
       [](auto& b, auto& w) { StoreLE32(b.data() + MaterialRootItem(b, w, 1, 0) + 4, std::uint32_t(b.size()) + 100); },
       "NAME is not a string inside the material data"},
      {"root item count past the end", {},
       [](auto& b, auto& w) {
         // Byte 8 of a parameter is its item count. At 16 bytes an item, 0x10000000 items take
         // 2^32 bytes, which is 0 in 32-bit arithmetic. A size check that wraps would accept this
         // count, so the case holds only if the check does not wrap.
         StoreLE32(b.data() + LoadLE32(b.data() + w.MaterialRecordOffset(1) + 28) + 8, 0x10000000u);
       },
       "root parameter is not a list inside"},
      {"BIND naming its own root", {},
       [](auto& b, auto& w) {
         const std::uint32_t root = LoadLE32(b.data() + w.MaterialRecordOffset(1) + 28);
         // BIND now points at the root's own two items. The offset and count lie inside the data,
         // so no range check stops it. The refusal comes from the types: the first supposed
         // definition is NAME, a string.
         StoreLE32(b.data() + MaterialRootItem(b, w, 1, 1) + 4, LoadLE32(b.data() + root + 4));
         StoreLE32(b.data() + MaterialRootItem(b, w, 1, 1) + 8, 2);
       },
       "a binder definition is not a list"},
  };
  {
    // The untouched block must build first. Otherwise every case below could fail for a reason
    // that has nothing to do with its damage.
    Block good;
    ZMaterialDataWriter w;
    w.AddClass(good.cls);
    w.AddMaterial(good.mat);
    const std::vector<std::uint8_t> bytes = w.Write();
    ZRenderMaterialBufferD3D buffer;
    buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
    ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
    ASSERT_NE(buffer.GetMaterial(1), nullptr);
  }
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Block k;
    // The edit has to come before the writer takes the descriptions, and the damage after Write,
    // when the bytes and their offsets exist.
    if (c.edit) c.edit(k);
    ZMaterialDataWriter w;
    w.AddClass(k.cls);
    w.AddMaterial(k.mat);
    std::vector<std::uint8_t> bytes = w.Write();
    if (c.damage) c.damage(bytes, w);
    ScopedLogCapture log;
    ZRenderMaterialBufferD3D buffer;
    buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
    // EXPECT rather than ASSERT lets the remaining cases run after one of them goes wrong.
    EXPECT_FALSE(buffer.Build());
    EXPECT_NE(buffer.DescribeIssues().find(c.error), std::string::npos) << buffer.DescribeIssues();
  }
}

// Materials of `keys` (one class, one description), built.
void BuildKeys(ZRenderMaterialBufferD3D& buffer, const std::vector<std::uint32_t>& keys) {
  // Ids follow the order of `keys`, so keys[0] belongs to id 1. The function returns void because
  // ASSERT_TRUE needs that; a failure here ends this helper and not the calling test.
  ZMaterialDataWriter w;
  w.AddClass({"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})});
  for (std::uint32_t key : keys) {
    ZMaterialDataWriter::MaterialDesc m;
    m.sortKey = key;
    m.root = MatMaterialRoot("M", {});
    w.AddMaterial(m);
  }
  const std::vector<std::uint8_t> bytes = w.Write();
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
}

// Lists the ids in draw order and checks on the way that each material's own rank equals its place
// in the ranked list.
std::vector<std::uint32_t> RankedIds(const ZRenderMaterialBufferD3D& buffer) {
  std::vector<std::uint32_t> ids;
  for (std::size_t rank = 0; rank < buffer.Ranked().size(); ++rank) {
    EXPECT_EQ(buffer.Ranked()[rank]->GetRank(), rank);
    ids.push_back(buffer.Ranked()[rank]->GetId());
  }
  return ids;
}

TEST(MaterialBuffer, RanksBySortKeyAndSetsTheGroupBoundaries) {
  struct Case {
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> order;  // ids by rank
    std::uint32_t boundary1, boundary2;
  };
  // In these cases boundary1 is the rank of the last key up to 15 and boundary2 that of the last
  // key up to 95. Sorted keys 5, 15, 16, 95, 96, 100 give ranks 1 and 3. A boundary is 0 when no
  // key qualifies, as with 200 and 200, but also when only rank 0 does, as with key 5 in the last
  // case.
  const Case cases[] = {
      {{}, {}, 0, 0},
      {{0, 10, 20, 100}, {1, 2, 3, 4}, 1, 2},
      {{200, 200}, {1, 2}, 0, 0},
      // Keys 5 (id 2), 15 (5), 16 (6), 95 (4), 96 (3), 100 (1).
      {{100, 5, 96, 95, 15, 16}, {2, 5, 6, 4, 3, 1}, 1, 3},
      // Keys are unsigned: those at and above 2^31 come last.
      {{0x80000000u, 5, 0xFFFFFFFFu, 0x7FFFFFFFu, 20}, {2, 5, 4, 1, 3}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    ZRenderMaterialBufferD3D buffer;
    BuildKeys(buffer, c.keys);
    EXPECT_EQ(buffer.GetMaterialCount(), int(c.keys.size()));
    EXPECT_EQ(RankedIds(buffer), c.order);
    EXPECT_EQ(buffer.GetBoundary1(), c.boundary1);
    EXPECT_EQ(buffer.GetBoundary2(), c.boundary2);
  }
}

TEST(MaterialBuffer, EqualKeysRankByClassThenSubClass) {
  ZMaterialDataWriter w;
  for (int i = 0; i < 2; ++i)
    w.AddClass({"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})});
  // All materials get the same sort key, so only class and sub-class can order them. Sub-classes
  // are numbered as they are first needed: in class 1 the switch being on makes number 0, and off
  // makes number 1.
  auto add = [&](std::uint32_t classIndex, bool on) {
    ZMaterialDataWriter::MaterialDesc m;
    m.classIndex = classIndex;
    m.sortKey = 5;
    m.root = MatMaterialRoot("M", {MatBool("A", on)});
    w.AddMaterial(m);
  };
  add(2, true);   // id 1: class 2, sub-class 0
  add(1, true);   // id 2: class 1, sub-class 0
  add(1, false);  // id 3: class 1, sub-class 1
  add(1, true);   // id 4: class 1, sub-class 0
  const std::vector<std::uint8_t> bytes = w.Write();
  ZRenderMaterialBufferD3D buffer;
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
  const std::vector<std::uint32_t> order = RankedIds(buffer);
  ASSERT_EQ(order.size(), 4u);
  // Ids 2 and 4 share class and sub-class: either order.
  EXPECT_EQ(std::vector<std::uint32_t>({order[2], order[3]}), std::vector<std::uint32_t>({3, 1}));
  EXPECT_TRUE((order[0] == 2 && order[1] == 4) || (order[0] == 4 && order[1] == 2));
}

// Follows the choice of a sub-class from both sides. A description must fit the object type, the
// sub type and the required switches, and the first that fits and is not declined wins. Within it,
// materials with the same enabled switches share one sub-class.
TEST(MaterialBuffer, CreateMaterialChoosesSubClassesBySwitchesAndDescriptions) {
  ZMaterialDataWriter w;
  w.AddClass({"TestMaterial",
              MatClassRoot("Test", {MatSubClass("Lit", "Mesh", "Standard", {{"SPECULAR", true}}),
                                    MatSubClass("Plain", "Mesh", "Standard"),
                                    MatSubClass("Declined", "Sprites", "ArrayBox"),
                                    MatSubClass("Boxes", "Sprites", "ArrayBox")})});
  auto add = [&](std::uint32_t objectType, std::uint32_t subType, std::vector<MatP> defs, std::uint32_t value = 0) {
    ZMaterialDataWriter::MaterialDesc m;
    m.objectType = objectType;
    m.subType = subType;
    m.value = value;
    m.root = MatMaterialRoot("M", std::move(defs));
    return w.AddMaterial(m);
  };
  // MatBool makes an enabled definition whose item 0 is ENAB; replacing that item turns the switch
  // off while its value stays true.
  MatP fogOff = MatBool("FOG", true);
  fogOff.items[0] = MatUInt("ENAB", {0});
  // BENA of 1 makes the build add a switch called BlendEnabled, which no BOOL definition names. It
  // therefore counts when sub-classes are compared.
  const MatP blend = MatDef("RSTA", {MatUInt("BENA", {1}), MatText("BMOD", "TRANS"), MatFloat("OPAC", {1}),
                                     MatUInt("ATST", {0}), MatUInt("AREF", {0}), MatUInt("FENA", {1}),
                                     MatText("CULL", "None"), MatUInt("ZBIA", {0}), MatFloat("ZOFF", {0})});
  add(8, 0, {MatBool("SPECULAR", true)});          // 1: new "Lit"
  add(8, 0, {MatBool("SPECULAR", true)});          // 2: the same switches share it
  add(8, 0, {MatBool("SPECULAR", false)});         // 3: "Lit" needs SPECULAR on: "Plain"
  add(8, 0, {MatBool("SPECULAR", true), blend});   // 4: BlendEnabled differs: a new "Lit"
  add(8, 0, {MatBool("SPECULAR", true), fogOff});  // 5: a disabled switch is not compared
  add(2, 3, {}, 42);                               // 6: "Declined" declines: "Boxes"
  add(8, 1, {});                                   // 7: no description of a tweened mesh
  const std::vector<std::uint8_t> bytes = w.Write();
  // The log is shared by the whole test program, so calls from earlier tests must go before the
  // count below means anything.
  SubClassCalls().clear();
  ZRenderMaterialBufferD3D buffer;
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();

  struct Expect {
    std::uint32_t id;
    const char* subClass;
    int index;
  };
  // The index is the order of creation in the class, not the place of the description. Material 4
  // makes a second "Lit" with index 2, and "Boxes" gets 3 because the declined attempt before it
  // uses up no index.
  for (const Expect& e : {Expect{1, "Lit", 0}, Expect{2, "Lit", 0}, Expect{3, "Plain", 1}, Expect{4, "Lit", 2},
                          Expect{5, "Lit", 0}, Expect{6, "Boxes", 3}}) {
    SCOPED_TRACE(e.id);
    const ZRenderMaterialInstanceD3D* m = buffer.GetMaterialD3D(e.id);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->GetSubClass()->GetName(), e.subClass);
    EXPECT_EQ(m->GetSubClass()->GetIndex(), e.index);
  }
  // Material 7 fits no description and is left null, yet Build succeeds and the other ids do not
  // move.
  EXPECT_EQ(buffer.GetMaterial(7), nullptr);
  EXPECT_EQ(buffer.GetMaterial(0), nullptr);

  const ZRenderMaterialSubClassD3D* lit = buffer.GetMaterialD3D(4)->GetSubClassD3D();
  ASSERT_EQ(lit->GetSwitchCount(), 2);
  EXPECT_STREQ(lit->GetSwitch(1).name, "BlendEnabled");
  EXPECT_TRUE(lit->GetSwitch(1).on);
  EXPECT_EQ(buffer.GetClass(1)->GetDescription(3).subType, 3);  // "ArrayBox"

  const std::vector<SubClassCall>& calls = SubClassCalls();
  // Six materials end up with four sub-classes, because 2 and 5 share the one of material 1. The
  // declined attempt is the fifth call: Lit, Plain, Lit, Declined, Boxes.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[3].name, "Declined");
  EXPECT_EQ(calls[4].name, "Boxes");
  EXPECT_EQ(calls[4].objectType, 2);
  EXPECT_EQ(calls[4].value, 42u);
  // The material's value 42 went through CreateSubClass and is kept by the sub-class it made.
  EXPECT_EQ(buffer.GetMaterialD3D(6)->GetSubClass()->GetRecordValue(), 42u);

  // The lookup takes a sub type and gives a material id: sub type 3 finds material 6, and 0 means
  // that none fits.
  EXPECT_EQ(buffer.FindSpriteMaterial(3), 6u);
  EXPECT_EQ(buffer.FindSpriteMaterial(1), 0u);
}

// A layer's bit in the mask is the id the resource gives it, not its place in the description.
// "Ambient" is described first but sets bit 1, "ZFill" sets bit 0, and "Bloom", which the resource
// does not make, sets none.
TEST(MaterialBuffer, LayersGiveBinderPairsAndUnloadReleasesTheResource) {
  ZMaterialDataWriter w;
  w.AddClass({"TestMaterial",
              MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard", {},
                                                {MatLayer("Ambient"), MatLayer("ZFill", "SPECULAR"),
                                                 MatLayer("Bloom")})})});
  ZMaterialDataWriter::MaterialDesc m;
  m.root = MatMaterialRoot("Shiny", {MatBool("SPECULAR", true)});
  w.AddMaterial(m);
  m.root = MatMaterialRoot("Dull", {MatBool("SPECULAR", false)});
  w.AddMaterial(m);
  const std::vector<std::uint8_t> bytes = w.Write();
  // Declared before the buffer so that it is destroyed after it, as the buffer is given a plain
  // pointer to it.
  TestMaterialResource resource;
  ZRenderMaterialBufferD3D buffer;
  buffer.SetResource(&resource);
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();

  const ZRenderMaterialInstanceD3D* shiny = buffer.GetMaterialD3D(1);
  const ZRenderMaterialInstanceD3D* dull = buffer.GetMaterialD3D(2);
  ASSERT_TRUE(shiny && dull);
  EXPECT_STREQ(shiny->GetName(), "Shiny");
  EXPECT_EQ(shiny->GetLayerMask(), 0x3u);  // ZFill (on SPECULAR) and Ambient
  // With SPECULAR off the requirement of "ZFill" fails, which leaves bit 1 alone.
  EXPECT_EQ(dull->GetLayerMask(), 0x2u);
  EXPECT_NE(shiny->GetBinderPair(0), nullptr);
  EXPECT_EQ(buffer.FindTextureBinderValue(1, "mapDiffuse"), 77u);
  EXPECT_EQ(buffer.FindTextureBinderValue(1, "mapNormal"), 0u);
  // A material id that does not exist gives 0, the same answer as an unknown binder name.
  EXPECT_EQ(buffer.FindTextureBinderValue(9, "mapDiffuse"), 0u);

  buffer.Unload();
  // Unload releases the resource's objects exactly once and drops the materials, so a lookup gives
  // null until the next Build.
  EXPECT_EQ(resource.releases, 1);
  EXPECT_EQ(buffer.GetMaterial(1), nullptr);
  // Built again from the data it keeps.
  ASSERT_TRUE(buffer.Build());
  EXPECT_NE(buffer.GetMaterial(1), nullptr);
}

TEST(MaterialBuffer, TextureIdsAreTheEnabledTextureBindersInOrder) {
  ZMaterialDataWriter w;
  w.AddClass({"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})});
  MatP disabled = MatDef("TEXT", {MatText("NAME", "b"), MatUInt("TXID", {6})});
  disabled.items[0] = MatUInt("ENAB", {0});
  ZMaterialDataWriter::MaterialDesc m;
  m.root = MatMaterialRoot("M", {MatDef("TEXT", {MatText("NAME", "a"), MatUInt("TXID", {5})}), disabled,
                                 MatDef("TEXT", {MatText("NAME", "c"), MatUInt("TXID", {0x80000001u})})});
  w.AddMaterial(m);
  const std::vector<std::uint8_t> bytes = w.Write();
  ZRenderMaterialBufferD3D buffer;
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
  std::int32_t ids[4] = {};
  // Binder "b" is disabled, so its id 6 is skipped and leaves no gap: "a" and "c" fill places 0
  // and 1.
  ASSERT_EQ(buffer.GetTextureIds(1, ids, 4), 2);
  EXPECT_EQ(ids[0], 5);
  // Ids are stored as 32 unsigned bits and handed out signed, so one with the top bit set comes
  // back negative and must not be taken for an error.
  EXPECT_EQ(ids[1], std::int32_t(0x80000001u));
  // With room for one id the result is 1, the number written and not the number available.
  EXPECT_EQ(buffer.GetTextureIds(1, ids, 1), 1);
  EXPECT_EQ(buffer.GetTextureIds(2, ids, 4), 0);
  EXPECT_EQ(buffer.GetMaxAnimationFrames(1), 0);  // no textures
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The layer, the instances and the part source all write here, so one list shows how their calls
// interleave. It has to be cleared before each run that is compared.
std::vector<std::string> g_DrawLog;

class DrawSubClass final : public ZRenderMaterialSubClassD3D {
 public:
  using ZRenderMaterialSubClassD3D::ZRenderMaterialSubClassD3D;
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
};

// Reports one pass and logs only the two calls made for each drawn part, the object binders and
// the object hook. The calls made once per layer, pass or material stay silent and do not appear
// in the expected lists.
class DrawLayer final : public ZRenderMaterialLayer {
 public:
  int Begin(ZRenderMaterialSubClass&, std::uint32_t) override { return 1; }
  void End() override {}
  void BeginPass(int, std::uint32_t) override {}
  void EndPass() override {}
  void ApplyMaterialBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&, ZMaterialDrawContext&) override {}
  void Hook() override {}
  void ApplyObjectBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&, ZRenderObjectInstance&,
                          ZMaterialDrawContext& context) override {
    g_DrawLog.push_back("bind " + std::to_string(context.m_lPartIndex));
  }
  void ObjectHook() override { g_DrawLog.push_back("hook"); }
  int GetPassCount() const override { return 1; }
  bool BuildBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&) override { return true; }
};

class DrawObject final : public ZRenderObject {
 public:
  using ZRenderObject::ZRenderObject;
  ZRenderObjectInstance* CreateInstance(std::uint32_t) override { return nullptr; }
};

class DrawInstance final : public ZRenderObjectInstance {
 public:
  DrawInstance(ZRenderObject& object, std::uint32_t owner) : ZRenderObjectInstance(object, owner) {}
  // The text changes when the context does not name this object as the current one, so the
  // expected log also checks that the context is set before Draw.
  void Draw(ZMaterialDrawContext& context) override {
    g_DrawLog.push_back("draw " + std::to_string(GetOwner()) + "." + std::to_string(context.m_lPartIndex) +
                        (context.m_pCurrentObject == this ? "" : " (not current)"));
  }
};

// Parts by owner: the owner number is the object's part count.
class OwnerParts final : public ZMaterialPartSource {
 public:
  // An instance made with owner 2 has two parts and one with owner 1 has a single part.
  std::uint32_t GetPartCount(const ZRenderObjectInstance& object) const override { return object.GetOwner(); }
  void PreparePart(const ZRenderObjectInstance& object, std::uint32_t part, ZMaterialDrawContext&) const override {
    g_DrawLog.push_back("prepare " + std::to_string(object.GetOwner()) + "." + std::to_string(part));
  }
};

TEST(MaterialSubClass, DrawObjectsDrawsEveryPartOfEveryObject) {
  DrawSubClass sub("S", nullptr, 8, 0, 0, 0);
  DrawLayer layer;
  // The layer and the binder pair below use the same slot 5, the one BeginLayer opens; drawing
  // needs both.
  sub.SetLayer(5, &layer);
  ZRenderMaterialRecord record;
  record.id = 1;
  ZRenderMaterialInstanceD3D instance("M", &sub, record);
  instance.SetBinderPair(5, std::make_unique<ZRenderBinderListPair>());
  DrawObject object(&instance, 0);
  DrawInstance two(object, 2), one(object, 1);
  ZRenderObjectInstance* objects[] = {&two, &one};
  ZMaterialDrawContext context;
  // The layer must be open before objects are drawn in it. The result is the layer's pass count.
  ASSERT_EQ(sub.BeginLayer(5, 0), 1);

  OwnerParts parts;
  // The installed source is a local object, so the previous one is kept and put back before this
  // test ends. Only EXPECT checks stand in between, which cannot skip that step.
  const ZMaterialPartSource* previous = SetMaterialPartSource(&parts);
  g_DrawLog.clear();
  // The result counts objects, not parts: 2, although three parts are drawn. Each part is prepared
  // before its binders are applied, then drawn, then hooked, and all parts of one object come
  // before the next object.
  EXPECT_EQ(instance.DrawObjects(objects, 2, context), 2);
  EXPECT_EQ(g_DrawLog, (std::vector<std::string>{"prepare 2.0", "bind 0", "draw 2.0", "hook", "prepare 2.1", "bind 1",
                                                 "draw 2.1", "hook", "prepare 1.0", "bind 0", "draw 1.0", "hook"}));
  SetMaterialPartSource(previous);
  g_DrawLog.clear();
  // With the earlier source back, the owner number no longer sets the part count: the same
  // instance is drawn once as part 0, with no prepare step.
  EXPECT_EQ(instance.DrawObjects(objects, 1, context), 1);
  EXPECT_EQ(g_DrawLog, (std::vector<std::string>{"bind 0", "draw 2.0", "hook"}));
}

}  // namespace
}  // namespace vq
