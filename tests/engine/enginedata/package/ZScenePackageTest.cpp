// Scene packages written by ZScenePackageWriter and read back through ZScenePackage, intact and
// damaged: every damaged package is refused with a message naming the scene and the kind, and
// (run under the sanitizer) nothing is read outside its block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/enginedata/resources/ZResourceCollection.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

constexpr std::int32_t kGroup = 0x100001;
constexpr std::int32_t kRoom = 0x100021;
constexpr std::int32_t kObject = 0x200002;
constexpr std::int32_t kCamera = 0x400003;
constexpr std::int32_t kOmni = 0x800024;

using test::Geom;

// Room01 { Box01, Lamp, (nameless object), Inner { Deep { Deepest { Leaf } } } }, Empty (a
// group without children), Cam, Tail. Tail climbs three levels after Leaf... through Room01.
ZSceneDesc DemoScene() {
  // The geoms are numbered depth first, and the tests address them by these numbers: Room01 0,
  // Box01 1, Lamp 2, the nameless one 3, Inner 4, Deep 5, Deepest 6, Leaf 7, Empty 8, Cam 9 and
  // Tail 10. Adding or moving a geom shifts the indices and the counts expected below.
  ZSceneDesc s;
  ZSceneGeomDesc box = Geom("Box01", kObject);
  box.flags = 0x800;
  box.properties.push_back(test::VecProp("Position", 10, 0, 5));
  ZSceneProperty mass;
  mass.name = "m_fMass";
  mass.type = ZSceneProperty::kFloat;
  mass.vec[0] = 2.5f;
  box.properties.push_back(mass);
  ZSceneControllerDesc timeout;
  timeout.className = "TimeOutDelete";
  ZSceneProperty delay;
  delay.name = "m_fDelay";
  delay.type = ZSceneProperty::kFloat;
  delay.vec[0] = 2.0f;
  timeout.properties.push_back(delay);
  box.controllers.push_back(timeout);
  ZSceneGeomDesc deep = Geom("Deep", kGroup, {Geom("Deepest", kGroup, {Geom("Leaf", kObject)})});
  ZSceneGeomDesc room =
      Geom("Room01", kRoom, {box, Geom("Lamp", kOmni), Geom("", kObject), Geom("Inner", kGroup, {deep})});
  room.groupFlags = 0x12;
  s.geoms = {room, Geom("Empty", kGroup), Geom("Cam", kCamera), Geom("Tail", kObject)};
  // Index 3 is Tail among the top-level geoms. Its row of 2 moves it to a different group of
  // counters from the other top-level geoms, which stay in row 0.
  s.geoms[3].row = 2;
  ZSceneDefine ints;
  ints.name = "CameraBackgroundColor";
  ints.type = kDefineInts;
  ints.ints = {0x404040, -1};
  ZSceneDefine floats;
  floats.name = "Gravity";
  floats.type = kDefineFloats;
  floats.floats = {0.f, -9.81f, 0.f};
  ZSceneDefine text;
  text.name = "Title";
  text.type = kDefineText;
  text.text = "Harbour";
  ZSceneDefine path;
  path.name = "Target";
  path.type = kDefineGeomPath;
  path.text = "Room01/Box01";
  ZSceneDefine paths;
  paths.name = "Patrol";
  paths.type = kDefineGeomPaths;
  // The empty last entry checks that a path list keeps its empty elements instead of dropping
  // them.
  paths.paths = {"Room01/Lamp", "Cam", ""};
  s.defines = {ints, floats, text, path, paths};
  ZResourceDesc title;
  title.name = "Title";
  title.hasText = true;
  title.text = "The harbour";
  s.texts = {title};
  return s;
}

// Writes a package, optionally damages one of its files, and opens it again. Damage to the geom
// data goes through Gms, which unpacks it, and SetGms, which puts the changed bytes back.
class ScenePackageTest : public ::testing::Test {
 protected:
  // The registries are needed before any package is opened, because the reader refuses a geom
  // whose class is not registered. Once for the whole suite is enough.
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }

  ZScenePackageFiles Write(const ZSceneDesc& scene, bool deflate = true) {
    ZSceneDesc copy = scene;
    copy.deflateGeoms = deflate;
    ZScenePackageFiles files;
    std::string error;
    EXPECT_TRUE(WriteScenePackageFiles("demo", copy, files, error)) << error;
    return files;
  }

  // The unpacked gms of a package, to damage and put back stored.
  static std::vector<std::uint8_t> Gms(const ZScenePackageFiles& files) {
    ZSceneBlock block;
    std::string error;
    const std::vector<std::uint8_t>& f = files.Get(ZSceneDataKind::kGms);
    EXPECT_TRUE(UnpackSceneFile(f.data(), f.size(), block, error)) << error;
    // The bytes are copied out because the block that holds them ends with this function.
    return std::vector<std::uint8_t>(block.Data(), block.Data() + block.Size());
  }
  static void SetGms(ZScenePackageFiles& files, const std::vector<std::uint8_t>& gms) {
    // Stored, not deflated, so the reader's checks meet exactly the bytes the test changed and no
    // decompression error gets in first.
    files.Set(ZSceneDataKind::kGms, PackSceneFile(gms.data(), gms.size(), false));
  }

  // Opens and expects a refusal whose message names the scene, the kind and `what`.
  static void ExpectRefused(ZScenePackageFiles files, const char* kind, const std::string& what,
                            const std::string& label) {
    ZScenePackage package;
    std::string error;
    EXPECT_FALSE(package.Open("demo", std::move(files), error)) << label;
    EXPECT_NE(error.find("scene \"demo\", kind " + std::string(kind) + ":"), std::string::npos)
        << label << ": " << error;
    // An empty `what` is found in any string, so a case without a fixed wording still has the
    // scene and kind checked. After a refusal the view must be detached, or callers could read a
    // package that failed halfway.
    EXPECT_NE(error.find(what), std::string::npos) << label << ": " << error;
    EXPECT_FALSE(package.View().IsAttached()) << label;
  }
};

TEST_F(ScenePackageTest, WrittenPackageReadsBackAsTheTree) {
  // Deflated and stored packages have to give the same view, so all checks run for both.
  for (bool deflate : {true, false}) {
    ZScenePackage package;
    std::string error;
    const ZScenePackageFiles files = Write(DemoScene(), deflate);
    // The files are passed as a copy, not moved, because the text resources are read from them
    // again at the end.
    ASSERT_TRUE(package.Open("demo", files, error)) << error;
    const ZGmsView& v = package.View();
    // The climb stands on the geom that follows the descent: Empty comes after Leaf, which lies
    // below Deepest, Deep, Inner and Room01, so it climbs 4 and Tail climbs 0. A geom's table
    // belongs to its parent: 0 for the root's children, then 1 for Room01's, 2 for Inner's, 3 for
    // Deep's and 4 for Deepest's.
    struct Expect {
      const char* name;
      int parent;
      std::uint32_t children;
      std::uint32_t climb;
      int drawKind;
      std::uint32_t table;
    } expect[] = {
        {"Room01", -1, 4, 0, kDrawKindGroup, 0},  {"Box01", 0, 0, 0, kDrawKindDrawable, 1},
        {"Lamp", 0, 0, 0, kDrawKindLight, 1},     {"", 0, 0, 0, kDrawKindDrawable, 1},
        {"Inner", 0, 1, 0, kDrawKindGroup, 1},    {"Deep", 4, 1, 0, kDrawKindGroup, 2},
        {"Deepest", 5, 1, 0, kDrawKindGroup, 3},  {"Leaf", 6, 0, 0, kDrawKindDrawable, 4},
        {"Empty", -1, 0, 4, kDrawKindGroup, 0},   {"Cam", -1, 0, 0, kDrawKindOther, 0},
        {"Tail", -1, 0, 0, kDrawKindDrawable, 0},
    };
    ASSERT_EQ(v.GeomCount(), std::size(expect));
    for (std::size_t i = 0; i < v.GeomCount(); ++i) {
      const ZGmsGeom& g = v.Geom(i);
      EXPECT_STREQ(g.name, expect[i].name) << i;
      EXPECT_EQ(g.parent, expect[i].parent) << i;
      EXPECT_EQ(g.childCount, expect[i].children) << i;
      EXPECT_EQ(g.hasChildren, expect[i].children != 0) << i;
      EXPECT_EQ(g.climb, expect[i].climb) << i;
      EXPECT_EQ(g.drawKind, expect[i].drawKind) << i;
      EXPECT_EQ(g.kindTable, expect[i].table) << i;
      EXPECT_EQ(g.geomId, i + 1) << i;
    }
    EXPECT_EQ(v.RootChildCount(), 4u);
    // One word carries both sets of flags: the group flags fill its top byte, so 0x12 becomes
    // 0x12000000, and the geom's own flags, 0x800 for Box01, lie below it.
    EXPECT_EQ(v.Geom(0).word7, 0x12000000u);
    EXPECT_EQ(v.Geom(1).word7, 0x800u);
    EXPECT_EQ(v.Geom(10).row, 2);
    EXPECT_EQ(v.HighestGeomId(), 11u);
    EXPECT_EQ(v.DynamicsBlockOffset(), 0xFFFFFFFFu);
    // Table 0 (the root's children): Room01, Empty as groups; Cam other; Tail drawable in row 2.
    EXPECT_EQ(v.KindCount(0, 0 * 8 + kDrawKindGroup), 2u);
    // A counter's index is row * 8 + draw kind, so Tail in row 2 is counted at 16 +
    // kDrawKindDrawable, apart from the drawables of row 0.
    EXPECT_EQ(v.KindCount(0, 0 * 8 + kDrawKindOther), 1u);
    EXPECT_EQ(v.KindCount(0, 2 * 8 + kDrawKindDrawable), 1u);
    EXPECT_EQ(v.KindCount(1, 0 * 8 + kDrawKindDrawable), 2u);  // Room01's: Box01 and the nameless one
    EXPECT_EQ(v.KindCount(1, 0 * 8 + kDrawKindLight), 1u);
    // Starts at 99 so that the 0 expected afterwards must have been written by the call. An empty
    // table A still has an address, while an absent light-list block gives null.
    std::uint32_t countA = 99;
    EXPECT_NE(v.StaticTableA(countA), nullptr);
    EXPECT_EQ(countA, 0u);
    std::uint32_t size = 99;
    EXPECT_EQ(v.LightListBlock(size), nullptr);

    ASSERT_EQ(package.Defines().size(), 5u);
    EXPECT_EQ(package.Defines()[0].ints, (std::vector<std::int32_t>{0x404040, -1}));
    EXPECT_EQ(package.Defines()[1].floats, (std::vector<float>{0.f, -9.81f, 0.f}));
    EXPECT_EQ(package.Defines()[2].text, "Harbour");
    EXPECT_EQ(package.Defines()[3].type, kDefineGeomPath);
    EXPECT_EQ(package.Defines()[3].text, "Room01/Box01");
    EXPECT_EQ(package.Defines()[4].paths, (std::vector<std::string>{"Room01/Lamp", "Cam", ""}));
    // There is one list of controllers for each geom, empty or not, so the index is the geom's
    // number: Box01 is 1.
    ASSERT_EQ(package.Controllers().size(), 11u);
    EXPECT_EQ(package.Controllers()[1], std::vector<std::string>{"TimeOutDelete"});

    // The neighbours that read the other parts accept what was written.
    ZMaterialDescriptionDB materials;
    // The material table has no end of its own here: the reader is given everything from its
    // offset to the end of the block.
    std::vector<std::uint8_t> buf(package.SceneData().Data(),
                                  package.SceneData().Data() + package.SceneData().Size());
    EXPECT_TRUE(
        materials.Attach(buf.data() + v.MaterialTableOffset(), buf.size() - v.MaterialTableOffset(), error))
        << error;
    ResourceCollection texts;
    const std::vector<std::uint8_t>& loc = files.Get(ZSceneDataKind::kLoc);
    ASSERT_TRUE(texts.LoadFromMemory(loc.data(), loc.size()));
    // The text was written as "Title", so this lookup also shows that resource names ignore letter
    // case.
    EXPECT_TRUE(texts.HasResource("title"));
  }
}

TEST_F(ScenePackageTest, MandatoryKindsMustBePresentOptionalOnesMayNot) {
  // Each kind is removed from a freshly written package, so one kind is missing at a time and the
  // message has to name that one.
  for (ZSceneDataKind kind : {ZSceneDataKind::kSup, ZSceneDataKind::kTex, ZSceneDataKind::kBuf,
                              ZSceneDataKind::kPrm, ZSceneDataKind::kGms, ZSceneDataKind::kPrp}) {
    ZScenePackageFiles files = Write(DemoScene());
    files.Remove(kind);
    ExpectRefused(std::move(files), GetSceneDataKindInfo(kind).extension, "missing", "without a kind");
  }
  ZScenePackageFiles files = Write(DemoScene());
  files.Remove(ZSceneDataKind::kLoc);
  ZScenePackage package;
  std::string error;
  EXPECT_TRUE(package.Open("demo", std::move(files), error)) << error;
}

// One geom per line of the geom list; the offsets the damage below needs.
struct Layout {
  // Keeps a reference to the bytes and copies nothing, so the vector has to outlive the Layout and
  // stay unchanged while offsets are taken from it.
  explicit Layout(const std::vector<std::uint8_t>& gms) : g(gms) {}
  std::uint32_t Word(std::size_t at) const { return LoadLE32(g.data() + at); }
  std::size_t Header(int word) const { return std::size_t(word) * 4; }
  std::size_t List() const { return Word(0); }
  // The list starts with its count word, followed by 8 bytes for each geom, so entry 3 lies 28
  // bytes into the list.
  std::size_t Entry(std::size_t i) const { return List() + 4 + i * 8; }
  // The low 24 bits of an entry's first word give the description's position in words, hence the
  // factor 4. The bits above are not part of it: bit 24 says that children follow, and the climb
  // starts at bit 25.
  std::size_t Desc(std::size_t i) const { return std::size_t(Word(Entry(i)) & 0xFFFFFF) * 4; }
  std::size_t Classes() const { return Word(16); }
  std::size_t Kinds() const { return Word(20); }
  const std::vector<std::uint8_t>& g;
};

TEST_F(ScenePackageTest, DamagedGeomDataIsRefusedWithWhatIsWrong) {
  const ZScenePackageFiles good = Write(DemoScene());
  const std::vector<std::uint8_t> gms = Gms(good);
  const Layout at(gms);
  // Offsets into the scene data block are checked against its size, so the cases need that size to
  // land just at its end or a few bytes before it.
  const std::size_t bufSize = good.Get(ZSceneDataKind::kBuf).size();
  struct Case {
    const char* label;
    std::size_t offset;
    std::uint32_t value;
    const char* kind;
    const char* message;
  };
  // Each case replaces one 32-bit word. A kind table takes 96 bytes, 3 rows of 8 counters of 4
  // bytes, so Kinds() + 96 is table 1, where Room01's two drawables no longer fit a count of 1.
  // The demo scene has four geoms of class 0x100001, so a class count of 1 is short. Id 12 is one
  // above the highest, 11. Cam already stands at the top level, so a climb of 1 leads past the
  // root.
  const std::vector<Case> cases = {
      {"geom list count lies", at.List(), 1000, "gms", "geom list"},
      {"geom list offset past the end", at.Header(0), std::uint32_t(gms.size()), "gms", "geom list"},
      {"class table count lies", at.Classes(), 100000, "gms", "class table"},
      {"static table A over 254", at.Word(32), 255, "gms", "static table A"},
      {"static table B past the end", at.Header(9), std::uint32_t(gms.size() - 2), "gms", "static table B"},
      {"light-list block lies", at.Header(6), std::uint32_t(gms.size() - 2), "gms", "light-list block"},
      {"navigation block lies", at.Header(13), std::uint32_t(gms.size() - 2), "gms", "navigation block"},
      {"highest id beyond 24 bits", at.Header(15), 0x1000000, "gms", "highest geom id"},
      {"event bytes beyond buf", at.Header(7), std::uint32_t(bufSize + 1), "gms", "stored event data"},
      {"material table past buf", at.Header(12), std::uint32_t(bufSize - 8), "gms", "material table"},
      {"dynamics block past buf", at.Header(14), std::uint32_t(bufSize), "gms", "dynamics block"},
      {"game data past buf", at.Header(17), std::uint32_t(bufSize), "gms", "game-data block"},
      // buf offset 40 holds the names: "\0Room01..." read as a count is far too large.
      {"weapon tables lie", at.Header(16), 40, "gms", "weapon table 0"},
      {"description past the end", at.Entry(3), 0x3FFFFF, "gms", "description at word"},
      {"name past buf", at.Desc(1), std::uint32_t(bufSize), "buf", "name at buf offset"},
      {"event data head past buf", at.Desc(1) + 32, std::uint32_t(bufSize - 2), "buf", "event data"},
      // At buf offset 36 the block's length word is the first name's bytes; at 24 it is 0.
      {"event data length past buf", at.Desc(1) + 32, 36, "buf", "run past"},
      {"event data shorter than its head", at.Desc(1) + 32, 24, "buf", "less than its own header"},
      {"geom id 0", at.Desc(2) + 48, 0, "gms", "geom id 0"},
      {"geom id above the highest", at.Desc(2) + 48, 12, "gms", "geom id 12"},
      {"unregistered class", at.Desc(2) + 20, 0x2FFFFF, "gms", "not registered"},
      {"group class without the bit", at.Desc(0) + 20, 0x800001a, "gms", "has children but is no group"},
      {"children below an object", at.Entry(1), (at.Word(at.Entry(1)) | 1u << 24), "gms", "is no group"},
      {"climb past the root", at.Entry(9), (at.Word(at.Entry(9)) | 1u << 25), "gms", "climbs"},
      {"record row 3", at.Desc(2) + 52, 0x0300, "gms", "record row 3"},
      {"kind table too small", at.Kinds() + 96 + 4 * (0 * 8 + kDrawKindDrawable), 1, "gms",
       "record-kind table 1 holds 1"},
      {"kind table asks too much", at.Kinds() + 4 * 20, 50, "gms", "ask for"},
      {"class count short of the list", at.Classes() + 8, 1, "gms",
       "class table counts 1 geoms of class 0x100001"},
      {"statics above instances", at.Classes() + 12, 99, "gms", "static geoms"},
      {"dynamic flag", at.Desc(1) + 28, 0x40000, "", ""},  // one dynamic geom is fine: checked below
  };
  for (const Case& c : cases) {
    // Starts from the undamaged bytes each time, so exactly one word differs and the message can
    // be put down to it.
    std::vector<std::uint8_t> bad = gms;
    StoreLE32(bad.data() + c.offset, c.value);
    ZScenePackageFiles files = good;
    SetGms(files, bad);
    // An empty kind marks the case that must still open: a single dynamic geom is allowed, so
    // setting that flag is a change and not damage.
    if (!*c.kind) {
      ZScenePackage package;
      std::string error;
      EXPECT_TRUE(package.Open("demo", std::move(files), error)) << c.label << ": " << error;
      continue;
    }
    ExpectRefused(std::move(files), c.kind, c.message, c.label);
  }
}

TEST_F(ScenePackageTest, AtMostAThousandDynamicGeoms) {
  for (int n : {1000, 1001}) {
    ZSceneDesc scene;
    for (int i = 0; i < n; ++i) {
      scene.geoms.push_back(Geom("Mover", kObject));
      scene.geoms.back().flags = kGeomDynamic;
    }
    ZScenePackage package;
    std::string error;
    // The limit itself is accepted and one more is refused, which pins the comparison down on both
    // sides.
    EXPECT_EQ(package.Open("demo", Write(scene), error), n == 1000) << n << ": " << error;
    if (n == 1001) {
      EXPECT_NE(error.find("more than 1000 dynamic"), std::string::npos) << error;
    }
  }
}

// A scene holds at most the geoms its geom records leave room for (the root and the geoms
// made while it runs keep theirs): the writer refuses one more, and so does the reader of a
// package whose geom list claims one more.
TEST_F(ScenePackageTest, AtMostTheGeomsTheRecordsLeaveRoomFor) {
  ASSERT_EQ(kGmsMaxGeoms, 65535u - 275u);
  for (std::uint32_t n : {kGmsMaxGeoms, kGmsMaxGeoms + 1}) {
    ZSceneDesc scene;
    scene.geoms.assign(n, Geom("", kObject));
    ZScenePackageFiles files;
    std::string error;
    EXPECT_EQ(WriteScenePackageFiles("demo", scene, files, error), n == kGmsMaxGeoms) << n;
    if (n == kGmsMaxGeoms) {
      const std::vector<std::uint8_t> gms = Gms(files);
      const Layout at(gms);
      std::vector<std::uint8_t> bad = gms;
      // The writer refuses to build such a list, so the count word of a valid package is raised by
      // one instead. No entry backs the extra geom, yet the message has to speak of the limit and
      // not of a list that runs too far.
      StoreLE32(bad.data() + at.List(), n + 1);
      SetGms(files, bad);
      ExpectRefused(std::move(files), "gms", "65261 geoms are more than the 65260 a scene may hold",
                    "one geom too many in the list");
    } else {
      EXPECT_NE(error.find("65261 geoms are more than the 65260 a scene may hold"), std::string::npos) << error;
    }
  }
}

// Every cut of the unpacked gms, the buf and the property stream is refused (the sanitizer
// build shows that no cut makes a read leave its block).
TEST_F(ScenePackageTest, EveryTruncationIsRefused) {
  const ZScenePackageFiles good = Write(DemoScene());
  const std::vector<std::uint8_t> gms = Gms(good);
  // Starts at 0, an empty block, and stops one byte short of the whole, which would open.
  for (std::size_t cut = 0; cut < gms.size(); ++cut) {
    ZScenePackageFiles files = good;
    SetGms(files, std::vector<std::uint8_t>(gms.begin(), gms.begin() + cut));
    ZScenePackage package;
    std::string error;
    // Fatal on purpose: the first cut that gets through ends the test instead of repeating the
    // failure for thousands of others.
    ASSERT_FALSE(package.Open("demo", std::move(files), error)) << "gms cut at " << cut;
    ASSERT_NE(error.find("kind "), std::string::npos) << error;
  }
  for (ZSceneDataKind kind : {ZSceneDataKind::kBuf, ZSceneDataKind::kPrp}) {
    const std::vector<std::uint8_t>& whole = good.Get(kind);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      ZScenePackageFiles files = good;
      files.Set(kind, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
      ZScenePackage package;
      std::string error;
      ASSERT_FALSE(package.Open("demo", std::move(files), error))
          << GetSceneDataKindInfo(kind).extension << " cut at " << cut;
    }
  }
}

// Random damage to the geom data, the scene data block and the property stream: whatever the
// verdict, the reader stays inside its blocks.
TEST_F(ScenePackageTest, RandomDamageStaysInsideTheBlocks) {
  const ZScenePackageFiles good = Write(DemoScene());
  const std::vector<std::uint8_t> gms = Gms(good);
  // The seed is fixed and the C++ standard defines the output of mt19937, so each run damages the
  // same bytes and a failing round can be repeated.
  std::mt19937 rng(20240611);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    ZScenePackageFiles files = good;
    // The rounds take turns, which gives 1000 each to the geom data, the scene data block and the
    // property stream.
    const int target = round % 3;
    std::vector<std::uint8_t> bytes =
        target == 0 ? gms : good.Get(target == 1 ? ZSceneDataKind::kBuf : ZSceneDataKind::kPrp);
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      const std::size_t at = rng() % bytes.size();
      // About half of the changes put in a random byte and the rest flip one bit. The new byte can
      // equal the old one, so a round may leave the file as it was.
      bytes[at] = (rng() % 2) ? static_cast<std::uint8_t>(rng())
                              : static_cast<std::uint8_t>(bytes[at] ^ (1u << (rng() % 8)));
    }
    if (target == 0)
      SetGms(files, bytes);
    else
      files.Set(target == 1 ? ZSceneDataKind::kBuf : ZSceneDataKind::kPrp, bytes);
    ZScenePackage package;
    std::string error;
    // Opening is allowed, since a change to a name's letters or to a number can leave a valid
    // package. A refusal has to begin with the scene and the kind; rfind from position 0 matches
    // at the very start and nowhere else.
    if (!package.Open("demo", std::move(files), error)) {
      ++refused;
      EXPECT_EQ(error.rfind("scene \"demo\", kind ", 0), 0u) << error;
    }
  }
  // Guards against a loop that passes idly: if the damage never reached the reader, no package
  // would be refused and the checks above would not run.
  EXPECT_GT(refused, 1000);
}

namespace {

// Collects everything written in one growing vector, so a stream can be built in memory and handed
// over as a file's bytes.
class BytesOutput final : public IOutputStream {
 public:
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<std::uint8_t> bytes;
};

// A property stream holding only the given defines, written field by field; `size` overrides
// the "Size" of a type-2 entry.
std::vector<std::uint8_t> DefinesOnly(std::uint32_t flags, std::int32_t type, std::int32_t size,
                                      int elements) {
  // Size and the number of elements stored are separate arguments, so the stream can claim 3 and
  // hold 2. Flags of 3 give the tagged and keyed stream the reader wants; the case that passes 2
  // is refused for lacking that.
  BytesOutput sink;
  ZPackedOutput out(&sink, nullptr, flags, kScenePropertyChannel, 0);
  out.BeginArray(out.GetKeyId("ZDefines"), 1);
  std::string name = "Broken";
  out.BeginField(out.GetKeyId("Name"), kFieldString);
  out.SerializeString(name);
  out.EndField(kFieldString);
  out.BeginField(out.GetKeyId("Type"), kFieldInt);
  out.SerializeInt(type);
  out.EndField(kFieldInt);
  out.BeginField(out.GetKeyId("Size"), kFieldInt);
  out.SerializeInt(size);
  out.EndField(kFieldInt);
  // The elements form an array inside the entry of the outer one, so the two EndArray calls below
  // close Data first and ZDefines second.
  out.BeginArray(out.GetKeyId("Data"), elements);
  for (int i = 0; i < elements; ++i) {
    std::int32_t v = i;
    out.BeginField(out.GetKeyId("Data"), kFieldInt);
    out.SerializeInt(v);
    out.EndField(kFieldInt);
  }
  out.EndArray();
  out.EndArray();
  // The stream has to be finished before its bytes are taken; the sink is a local and leaves only
  // as this copy.
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

}  // namespace

TEST_F(ScenePackageTest, PropertiesThatDoNotMatchTheGeomListAreRefused) {
  const ZScenePackageFiles good = Write(DemoScene());
  // Writes a whole package for the altered scene and keeps just its property stream. Put into the
  // good package, that stream is valid by itself, so what gets refused is its disagreement with
  // the geom list.
  auto prpOf = [&](const ZSceneDesc& scene) { return Write(scene).Get(ZSceneDataKind::kPrp); };
  ZSceneDesc fewer = DemoScene();
  fewer.geoms.pop_back();
  ZSceneDesc more = DemoScene();
  more.geoms.push_back(Geom("Extra", kObject));
  ZSceneDesc moved = DemoScene();  // Leaf beside Deepest instead of below it: same order
  // Follows Room01, its fourth child Inner and then Deep. With Leaf moved up, the depth-first
  // order of the names is unchanged, so only the child counts give the change away: Deep has 2
  // instead of 1.
  ZSceneGeomDesc& deep = moved.geoms[0].children[3].children[0];
  deep.children[0].children.clear();
  deep.children.push_back(Geom("Leaf", kObject));
  ZSceneDesc renamed = DemoScene();
  // The new name is as long as the old one, so neither lengths nor counts differ and the
  // comparison of the names themselves has to catch it.
  renamed.geoms[0].children[0].name = "Box02";

  struct Case {
    const char* label;
    std::vector<std::uint8_t> prp;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"one geom fewer", prpOf(fewer), "the properties end after 10 of 11 geoms"},
      {"one geom more", prpOf(more), "more geoms than the geom list's 11"},
      {"children differ", prpOf(moved),
       "geom 5 (\"Deep\") has 2 children in the properties and 1 in the geom list"},
      {"names differ", prpOf(renamed), "expected the object field of geom 1 (\"Box01\")"},
      {"unknown define type", DefinesOnly(3, 5, 0, 0), "unknown type 5"},
      {"define size lies", DefinesOnly(3, kDefineInts, 3, 2), "declares 3 elements and stores 2"},
      {"define size negative", DefinesOnly(3, kDefineInts, -1, 0), "negative size"},
      {"untagged stream", DefinesOnly(2, kDefineInts, 0, 0), "not tagged and keyed"},
      {"not a packed stream", std::vector<std::uint8_t>(40, 'x'), ""},
  };
  for (const Case& c : cases) {
    ZScenePackageFiles files = good;
    files.Set(ZSceneDataKind::kPrp, c.prp);
    ExpectRefused(std::move(files), "prp", c.message, c.label);
  }
}

}  // namespace
}  // namespace vq
