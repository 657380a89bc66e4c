/*
 * Exercises scene lights through a fake render module, whose light blocks are plain word arrays
 * keyed by prim, and a light-list link that writes down what it is told. LightTest hangs
 * everything under one root group; a test lays out a block with Block, creates a light on that
 * prim with Make, calls the light, and then compares block words, flags or log lines. Logs are
 * compared as whole lists in many tests, so the order and the absence of calls are checked along
 * with their content. The gate tests add OrderLight, which notes the state of its gate at each
 * call to show that clones are served before the gate. EnvironmentTest swaps the scene context for
 * one with a settable scene path before it looks at environments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZGateLight.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

// Answers yes to every link question, so a log line shows only that the question was put. Lines
// are built from display names, which is why the lights in one test need distinct names.
class RecordingLightList final : public ZLightListLink {
 public:
  bool AreLinked(ZBaseGeom* light, ZBaseGeom* record) override {
    log.push_back("linked? " + Name(light) + " " + Name(record));
    return true;
  }
  void OnLightChanged(ZBaseGeom* light) override { log.push_back("changed " + Name(light)); }
  void ClearPotentialChange(ZBaseGeom* light) override { log.push_back("withdraw " + Name(light)); }
  static std::string Name(ZBaseGeom* record) { return record->GetDisplayName(); }
  std::vector<std::string> log;
};

// An omni light that notes each switch and enabled change, with the state its gate (`gate`)
// is in at that moment.
class OrderLight : public ZOMNILIGHT {
  VQ_GEOM_CLASS(OrderLight)

 public:
  // One log for all instances, so the calls on different clones land in one sequence. It outlives
  // a test, and the test that reads it has to clear it first.
  static std::vector<std::string> log;
  void LightOn() override {
    // Noted before the base class acts, so the line shows the gate as it was when the call
    // arrived.
    Note("on");
    ZOMNILIGHT::LightOn();
  }
  void LightOff() override {
    Note("off");
    ZOMNILIGHT::LightOff();
  }
  void OnEnabledChanged(bool enabled) override {
    Note(enabled ? "enabled" : "disabled");
    ZOMNILIGHT::OnEnabledChanged(enabled);
  }
  ZGEOMREF gate = 0;

 private:
  // Looks the gate up by reference at each call and reads its kLightOff bit. The cast is
  // unchecked, so `gate` must refer to a light; a reference that finds nothing is logged as "no
  // gate".
  void Note(const char* what) {
    const auto* g = static_cast<const ZLIGHT*>(GetGeomFromRef(gate));
    const char* state = !g ? "no gate" : (g->GetLightFlags() & kLightOff) ? "gate off" : "gate on";
    log.push_back(std::string(m_pBaseGeom->GetDisplayName()) + " " + what + " (" + state + ")");
  }
};

constexpr std::int32_t kOrderLightConstant = 0x7E800005;
// Names the base class by string and supplies the creation function. Make gets from OrderLight to
// this entry through StaticClassEntry, so the tests create it in the same way as the engine's own
// light classes.
ZGeomClassEntry s_OrderLight(kOrderLightConstant,
                             ZGeomClassInfo("TestOrderLight", sizeof(OrderLight), "ZOMNILIGHT", kOrderLightConstant),
                             &CreateGeomOfClass<OrderLight>);
std::vector<std::string> OrderLight::log;
ZGeomClassEntry& OrderLight::StaticClassEntry() { return s_OrderLight; }

class LightTest : public SceneTest {
 protected:
  LightTest() {
    root = static_cast<ZGROUP*>(MakeGeomOf(kTestGroupConstant, "ROOT"));
    scene->SetRootGeom(root);
    // The recorder is a member of the fixture, so the destructor has to put the previous link
    // back; otherwise a dead object would stay installed after the test.
    previousLink = SetLightListLink(&lightList);
  }
  ~LightTest() override {
    SetLightListLink(previousLink);
    // The scene can already be gone here: EnvironmentTest resets it and runs its own context
    // instead.
    if (scene) scene->SetRootGeom(nullptr);
  }

  // Creates a light of class T under the root and, for a nonzero `prim`, points its record at that
  // prim; 0 leaves the light without one. It returns a value, so a failed creation is only an
  // EXPECT and the caller gets null.
  template <class T>
  T* Make(const char* name, std::uint32_t prim = 0) {
    auto* light = static_cast<T*>(root->CreateChildGeom(name, T::StaticClassEntry().classConstant, 0));
    EXPECT_NE(light, nullptr);
    if (light && prim) light->GetBaseGeom()->m_RenderPrim = prim;
    return light;
  }
  // A light block of `words` words on `prim`, word i = i × 10 unless given.
  void Block(std::uint32_t prim, int words) {
    std::vector<std::uint32_t> block(static_cast<std::size_t>(words));
    // The pattern makes an untouched word easy to recognise: word 4 holds 40 and word 12 holds
    // 120.
    for (int i = 0; i < words; ++i) block[std::size_t(i)] = std::uint32_t(i * 10);
    render.prims.blocks[prim] = block;
  }

  FakeRenderModule render;
  RecordingLightList lightList;
  ZLightListLink* previousLink = nullptr;
  ZGROUP* root = nullptr;
};

TEST_F(LightTest, LinkedGeomsAreSortedAndOnlyLiveOnesKept) {
  auto* light = Make<ZOMNILIGHT>("light");
  ZGEOM* a = MakeGeom("a");
  ZGEOM* b = MakeGeom("b");
  ZGEOM* c = MakeGeom("c");
  ZGEOM* gone = MakeGeom("gone");
  // Taken while the geom still exists, since the pointer can't be used once it is deleted.
  const ZGEOMREF goneRef = Ref(gone);
  ZGEOM::DeleteGeom(gone);
  std::vector<ZGEOMREF> refs = {Ref(c), Ref(a), goneRef, Ref(b), 0};
  // Puts the first two references in descending order, so the input is out of order whatever
  // values the references were given.
  std::sort(refs.begin(), refs.begin() + 2, std::greater<>());
  light->SetLinkedGeoms(refs.data(), int(refs.size()));
  ASSERT_EQ(light->GetLinkedGeomCount(), 3);
  // Strictly less, so the check would fail on a repeated reference as well as on a wrong order.
  for (int i = 1; i < 3; ++i) EXPECT_LT(light->GetLinkedGeom(i - 1), light->GetLinkedGeom(i));
  for (ZGEOM* g : {a, b, c}) EXPECT_TRUE(light->ReachesGeom(Ref(g)));
  EXPECT_FALSE(light->ReachesGeom(goneRef));
  EXPECT_FALSE(light->ReachesGeom(0));

  // Init stage 0 asks the light-list user about each live linked geom (all have lists).
  light->SetGateLight(Ref(a));
  // Both sides need a light word: a light without one asks about nothing, and a linked geom
  // without one is passed over.
  for (ZGEOM* g : {static_cast<ZGEOM*>(light), a, b, c}) g->GetBaseGeom()->m_LightWord = 5;
  light->OnInitStage0();
  // Stage 0 drops the gate reference set above. A gate writes it into its clones during its own
  // stage 1, so the link is rebuilt after this.
  EXPECT_EQ(light->GetGateLight(), 0u);
  EXPECT_EQ(lightList.log.size(), 3u);

  // A list holding only a dead reference leaves the light with no links at all, which shows that a
  // new list replaces the old one instead of adding to it.
  const ZGEOMREF none[] = {goneRef};
  light->SetLinkedGeoms(none, 1);
  EXPECT_EQ(light->GetLinkedGeomCount(), 0);
  EXPECT_FALSE(light->ReachesGeom(Ref(a)));
}

TEST_F(LightTest, BoundsPerKind) {
  Block(1, kLightBlockWordsSpot);
  Block(2, kLightBlockWordsSquareSpot);
  for (std::uint32_t prim : {1u, 2u}) {
    // Word 9 is read as the range and word 11 as the angle in radians, at the same places for both
    // spot kinds.
    render.prims.blocks[prim][9] = FloatToWord(100.0f);
    render.prims.blocks[prim][11] = FloatToWord(0.5f);
  }
  auto* spot = Make<ZSPOTLIGHT>("spot", 1);
  auto* square = Make<ZSPOTLIGHTSQUARE>("square", 2);
  for (ZLIGHT* light : std::initializer_list<ZLIGHT*>{spot, square}) {
    light->UpdateBounds();
    const ZBaseGeom* r = light->GetBaseGeom();
    // The half extent across the beam is range × sin(angle): 100 × sin 0.5 = 47.94.
    EXPECT_NEAR(r->m_vSize.x, 47.94f, 0.01f);
    EXPECT_NEAR(r->m_vSize.y, 47.94f, 0.01f);
    // m_vSize is a half size, so centre minus size and centre plus size are the two ends. The box
    // runs from the light at z = 0 to the range at z = 100, centre 50 and half size 50.
    EXPECT_NEAR(r->m_vCenter.z - r->m_vSize.z, 0.0f, 1e-4);
    EXPECT_NEAR(r->m_vCenter.z + r->m_vSize.z, 100.0f, 1e-4);
    EXPECT_NEAR(r->m_vCenter.x, 0.0f, 1e-6);
    // The radius is the half diagonal plus 1. Here sqrt(47.94² + 47.94² + 50²) is about 84.24,
    // which gives about 85.24.
    EXPECT_NEAR(r->m_fRadius, ZVec3::Length(r->m_vSize) + 1.0f, 1e-4);
  }

  // No block is laid out for prim 3: this kind takes its range from m_fUserRange and gets a cube
  // of that half size around itself.
  auto* user = Make<ZUSERLIGHT>("user", 3);
  user->m_fUserRange = 12.0f;
  user->UpdateBounds();
  EXPECT_FLOAT_EQ(user->GetBaseGeom()->m_vSize.x, 12.0f);
  EXPECT_FLOAT_EQ(user->GetBaseGeom()->m_vSize.z, 12.0f);
  EXPECT_FLOAT_EQ(user->GetBaseGeom()->m_vCenter.y, 0.0f);

  // Without a prim a light keeps its box; an environment's box is always empty.
  auto* bare = Make<ZUSERLIGHT>("bare");
  bare->m_fUserRange = 12.0f;
  bare->GetBaseGeom()->SetCenter(ZVec3{1.0f, 2.0f, 3.0f});
  bare->GetBaseGeom()->SetRadius(9.0f);
  bare->UpdateBounds();
  EXPECT_FLOAT_EQ(bare->GetBaseGeom()->m_vCenter.x, 1.0f);
  EXPECT_FLOAT_EQ(bare->GetBaseGeom()->m_fRadius, 9.0f);
  auto* env = Make<ZENVIRONMENT>("env", 4);
  env->GetBaseGeom()->SetRadius(9.0f);
  env->UpdateBounds();
  EXPECT_EQ(env->GetBaseGeom()->m_fRadius, 0.0f);
  // An environment counts in its parents' bounds from the start although its own box is empty,
  // while a spot light stays out until SetCountsInBounds turns it on.
  EXPECT_FALSE(env->IsExcludedFromBounds());
  EXPECT_TRUE(spot->IsExcludedFromBounds());
  spot->SetCountsInBounds(true);
  EXPECT_FALSE(spot->IsExcludedFromBounds());
}

TEST_F(LightTest, SettersWriteTheBlockOnlyWhenAWordChanges) {
  Block(5, kLightBlockWordsOmni);
  Block(6, kLightBlockWordsSpot);
  Block(7, kLightBlockWordsEnvironment);
  auto* omni = Make<ZOMNILIGHT>("omni", 5);
  auto* spot = Make<ZSPOTLIGHT>("spot", 6);
  auto* env = Make<ZENVIRONMENT>("env", 7);
  const std::uint32_t envFlags = kEnvironmentFlag1000 | kEnvironmentFlag2000;
  EXPECT_EQ(env->GetLightFlags(), envFlags);

  // One setter call and what it should leave behind: the value of `word` in the block of `prim`,
  // whether a write reached the render module, and whether the light carries kLightChanged.
  struct Case {
    const char* what;
    std::function<void()> set;
    std::uint32_t prim;
    int word;
    std::uint32_t value;
    bool writes;
    bool marksChanged;
  };
  // The rows share their blocks and run in order, so "unchanged" for omni word 4 has to come
  // before the row that stores 41. The omni sets the changed mark for word 5 but not for words 4
  // and 8, whereas the spot sets it for word 4. The environment row expects a write and the mark
  // even though the word already holds 40.
  const Case cases[] = {
      {"omni word 4 unchanged", [&] { omni->SetLightWord4(40); }, 5, 4, 40, false, false},
      {"omni word 4", [&] { omni->SetLightWord4(41); }, 5, 4, 41, true, false},
      {"omni word 5", [&] { omni->SetLightFloat5(2.5f); }, 5, 5, FloatToWord(2.5f), true, true},
      {"omni word 8", [&] { omni->SetOmniWord8(1.5f); }, 5, 8, FloatToWord(1.5f), true, false},
      {"omni word 9 unchanged", [&] { omni->SetOmniWord9(WordToFloat(90)); }, 5, 9, 90, false, false},
      {"spot word 4 unchanged", [&] { spot->SetLightWord4(40); }, 6, 4, 40, false, false},
      {"spot word 4", [&] { spot->SetLightWord4(7); }, 6, 4, 7, true, true},
      {"env word 4 unchanged", [&] { env->SetLightWord4(40); }, 7, 4, 40, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flags are put back before each row, or the changed mark left by an earlier row would pass
    // for this one's. The environment keeps the two flags it is created with.
    omni->m_lLightFlags = 0;
    spot->m_lLightFlags = 0;
    env->m_lLightFlags = envFlags;
    render.prims.log.clear();
    c.set();
    const auto& block = render.prims.blocks[c.prim];
    EXPECT_EQ(block[std::size_t(c.word)], c.value);
    EXPECT_EQ(render.prims.log.size(), c.writes ? 1u : 0u);
    ZLIGHT* light = c.prim == 5 ? static_cast<ZLIGHT*>(omni) : c.prim == 6 ? static_cast<ZLIGHT*>(spot) : env;
    EXPECT_EQ((light->GetLightFlags() & kLightChanged) != 0, c.marksChanged);
    for (int i = 0; i < int(block.size()); ++i) {
      // Words 4, 5 and 8 may hold values from earlier rows. The remaining words must still carry
      // the i × 10 pattern, which shows that a setter leaves its neighbours alone.
      if (i != c.word && i != 5 && i != 8 && i != 4) {
        EXPECT_EQ(block[std::size_t(i)], std::uint32_t(i * 10));
      }
    }
  }
  EXPECT_FLOAT_EQ(omni->GetOmniWord8(), 1.5f);
  EXPECT_EQ(spot->GetSpotWord12(), 120u);
}

TEST_F(LightTest, ASharedPrimIsCopiedBeforeTheFirstWrite) {
  // With the static count at 10, prim 3 is treated as shared, and a light has to get a prim of its
  // own before it may write.
  render.prims.staticCount = 10;
  Block(3, kLightBlockWordsOmni);
  auto* a = Make<ZOMNILIGHT>("a", 3);
  auto* b = Make<ZOMNILIGHT>("b", 3);
  a->SetLightFloat5(4.0f);
  // Read after the setter, which has replaced the light's prim with the copy.
  const std::uint32_t own = a->GetBaseGeom()->m_RenderPrim;
  EXPECT_NE(own, 3u);
  EXPECT_EQ(render.prims.log, (std::vector<std::string>{"unique 3", "write " + std::to_string(own)}));
  EXPECT_EQ(render.prims.blocks[3][5], 50u) << "the shared block is untouched";
  EXPECT_EQ(render.prims.blocks[own][5], FloatToWord(4.0f));
  EXPECT_EQ(b->GetBaseGeom()->m_RenderPrim, 3u);
  // The light now owns its prim, so this adds just one write to the log: three entries in all,
  // after one copy and two writes.
  a->SetLightFloat5(5.0f);
  EXPECT_EQ(render.prims.log.back(), "write " + std::to_string(own)) << "no second copy";
  EXPECT_EQ(render.prims.log.size(), 3u);

  // No copy can be made: nothing is written to the prim the other light shares.
  render.prims.failUnique = true;
  render.prims.log.clear();
  // The copy is attempted and logged, but with no prim of its own the light gives up the write and
  // keeps its old prim. Writing anyway would change the block under every light on prim 3.
  b->SetLightFloat5(6.0f);
  EXPECT_EQ(render.prims.log, (std::vector<std::string>{"unique 3"}));
  EXPECT_EQ(render.prims.blocks[3][5], 50u);
  EXPECT_EQ(b->GetBaseGeom()->m_RenderPrim, 3u);
}

TEST_F(LightTest, SwitchingAndEnabling) {
  auto* light = Make<ZOMNILIGHT>("light");
  ZGEOM* door = MakeGeom("door");
  const ZGEOMREF switched[] = {Ref(door)};
  light->SetSwitchedGeoms(switched, 1);

  light->LightOff();
  EXPECT_TRUE(light->GetBaseGeom()->m_Flags & kGeomSwitchedOff);
  // Compared for equality, so switching off sets these two light flags and no others. Switching on
  // again clears kLightOff but leaves the changed mark.
  EXPECT_EQ(light->GetLightFlags(), kLightOff | kLightChanged);
  light->LightOn();
  EXPECT_FALSE(light->GetBaseGeom()->m_Flags & kGeomSwitchedOff);
  EXPECT_EQ(light->GetLightFlags(), kLightChanged);

  // Without a light-list id only the changed mark follows the enabled state.
  light->Disable();
  EXPECT_TRUE(lightList.log.empty());
  EXPECT_FALSE(door->GetBaseGeom()->m_Flags & kGeomDisabled);
  light->Enable();

  // From here the light has a light-list id, and that alone makes Disable reach the link and the
  // switched geoms.
  light->GetBaseGeom()->m_LightWord = 5;
  light->Disable();
  // A pending change is withdrawn before the new one is announced. Enabling, further down,
  // announces without withdrawing anything.
  EXPECT_EQ(lightList.log, (std::vector<std::string>{"withdraw light", "changed light"}));
  EXPECT_TRUE(door->GetBaseGeom()->m_Flags & kGeomDisabled);
  // Comparing the masked value with the full mask demands both bits; a plain truth test would
  // accept either one.
  EXPECT_EQ(light->GetBaseGeom()->m_Flags & 0x1000400u, 0x1000400u);
  lightList.log.clear();
  // Cleared so that the check after Enable shows Enable itself setting the flag, not a leftover
  // from Disable.
  light->GetBaseGeom()->m_Flags &= ~kGeomLightListToUpdate;
  light->Enable();
  EXPECT_EQ(lightList.log, (std::vector<std::string>{"changed light"}));
  EXPECT_FALSE(door->GetBaseGeom()->m_Flags & kGeomDisabled);
  EXPECT_TRUE(light->GetBaseGeom()->m_Flags & kGeomLightListToUpdate);

  // Deleting the light disables its switched geoms.
  ZGEOM::DeleteGeom(light);
  EXPECT_TRUE(door->GetBaseGeom()->m_Flags & kGeomDisabled);
}

TEST_F(LightTest, GateLightsDriveTheirClonesFirst) {
  Block(1, kLightBlockWordsOmni);
  Block(2, kLightBlockWordsOmni);
  Block(3, kLightBlockWordsOmni);
  auto* gate = Make<ZGateLightOmni>("gate", 1);
  auto* c1 = Make<ZOMNILIGHT>("c1", 2);
  auto* c2 = Make<ZOMNILIGHT>("c2", 3);
  ZGEOM* gone = MakeGeom("gone");
  // Add puts references straight into the clone table, so the table ends up with four entries,
  // among them a geom deleted just below and the gate itself. The calls that follow have to pass
  // over both.
  for (ZGEOM* g : {static_cast<ZGEOM*>(c1), gone, static_cast<ZGEOM*>(c2), static_cast<ZGEOM*>(gate)})
    gate->m_Gate.m_Clones.Add(RefWord(Ref(g)));
  ZGEOM::DeleteGeom(gone);

  // Stage 1 writes the gate's reference into each live clone, but not into the gate, although it
  // stands in its own table.
  gate->OnInitStage1();
  EXPECT_EQ(c1->GetGateLight(), Ref(gate));
  EXPECT_EQ(c2->GetGateLight(), Ref(gate));
  EXPECT_EQ(gate->GetGateLight(), 0u);

  gate->LightOff();
  for (ZLIGHT* l : std::initializer_list<ZLIGHT*>{gate, c1, c2}) EXPECT_TRUE(l->GetLightFlags() & kLightOff);
  gate->SetLightFloat5(3.0f);
  // Both clones are written before the gate on prim 1. The log has been collecting since the start
  // of the test, so it also shows that LightOff wrote no block.
  EXPECT_EQ(render.prims.log, (std::vector<std::string>{"write 2", "write 3", "write 1"}));
  gate->SetControlBit0(true);
  EXPECT_TRUE(c2->m_GeomControl & 1);

  // A gate that is itself a clone does not link.
  auto* other = Make<ZGateLightOmni>("other");
  other->m_Gate.m_Clones.Add(RefWord(Ref(c1)));
  // Being someone's clone is enough to make `other` skip its linking, so c1 stays with its first
  // gate.
  other->SetGateLight(Ref(gate));
  other->OnInitStage1();
  EXPECT_EQ(c1->GetGateLight(), Ref(gate));

  // Copies take the tables from their own class only.
  auto* copy = Make<ZGateLightOmni>("copy");
  copy->CopyFrom(gate);
  // The table is copied as it stands, with the dead reference and the gate's own, hence 4 and not
  // 2.
  EXPECT_EQ(copy->m_Gate.m_Clones.GetCount(), 4);
  EXPECT_TRUE(copy->GetLightFlags() & kLightOff);
  copy->CopyFrom(c1);
  // A plain omni light has no clone table, so copying from one empties the table instead of
  // keeping the previous entries.
  EXPECT_EQ(copy->m_Gate.m_Clones.GetCount(), 0);

  // Deleting the gate deletes its clones.
  const ZGEOMREF r1 = Ref(c1);
  const ZGEOMREF r2 = Ref(c2);
  ZGEOM::DeleteGeom(gate);
  EXPECT_EQ(GetGeomFromRef(r1), nullptr);
  EXPECT_EQ(GetGeomFromRef(r2), nullptr);
  // The table of `other` still names c1, which went with the first gate, so this deletion meets a
  // dead reference.
  ZGEOM::DeleteGeom(other);
}

TEST_F(LightTest, GateLightsSwitchTheirClonesBeforeThemselves) {
  auto* gate = Make<ZGateLightOmni>("gate");
  auto* c1 = Make<OrderLight>("c1");
  auto* c2 = Make<OrderLight>("c2");
  for (OrderLight* c : {c1, c2}) {
    // Tells the recorder which light to look at and nothing more. Stage 1 is not run here, so the
    // gate reaches its clones through the table alone.
    c->gate = Ref(gate);
    gate->m_Gate.m_Clones.Add(RefWord(Ref(c)));
  }
  OrderLight::log.clear();
  gate->LightOff();
  gate->LightOn();
  gate->Disable();
  gate->Enable();
  // "c1 off (gate on)" means that the clone was switched while the gate was still lit, and "c1 on
  // (gate off)" is the mirror case. The enable lines all read "gate on", because disabling does
  // not touch kLightOff.
  EXPECT_EQ(OrderLight::log,
            (std::vector<std::string>{"c1 off (gate on)", "c2 off (gate on)", "c1 on (gate off)", "c2 on (gate off)",
                                      "c1 disabled (gate on)", "c2 disabled (gate on)", "c1 enabled (gate on)",
                                      "c2 enabled (gate on)"}));
  // With light lists the light-list user hears of both clones before it hears of the gate.
  for (ZLIGHT* l : std::initializer_list<ZLIGHT*>{gate, c1, c2}) l->GetBaseGeom()->m_LightWord = 5;
  // Disable goes first because the gate was left enabled above, so both passes are real changes of
  // state.
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable ? "enable" : "disable");
    lightList.log.clear();
    if (enable) {
      gate->Enable();
    } else {
      gate->Disable();
    }
    const auto& log = lightList.log;
    // Gives the position of a line, or the log's size when the line isn't there.
    const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    const auto firstGate =
        std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find("gate") != std::string::npos; }) -
        log.begin();
    EXPECT_LT(at("changed c1"), at("changed c2"));
    EXPECT_LT(at("changed c2"), firstGate);
    // An absent line would sit at log.size() and could satisfy the comparison above it. With this
    // last bound the chain c1 < c2 < gate < size proves that all three were logged.
    EXPECT_LT(firstGate, std::ptrdiff_t(log.size()));
  }
}

TEST_F(LightTest, GateLightsThatCloneEachOtherAreRefused) {
  auto* a = Make<ZGateLightOmni>("a");
  auto* b = Make<ZGateLightSpot>("b");
  auto* c = Make<ZGateLightSpotSquare>("c");
  auto* plain = Make<ZOMNILIGHT>("plain");
  b->m_Gate.SetClones(*b, {Ref(c)});
  c->m_Gate.SetClones(*c, {Ref(plain)});
  {
    // a → b → c → a would close a ring; so would a gate that clones itself.
    ScopedLogCapture log;
    // At this point a has no clones, so it can't lead back to c and is accepted; c itself is
    // refused. The accepted references keep the order in which they were given.
    c->m_Gate.SetClones(*c, {Ref(plain), Ref(a), Ref(c)});
    std::vector<ZGEOMREF> kept;
    c->m_Gate.GetCloneRefs(kept);
    EXPECT_EQ(kept, (std::vector<ZGEOMREF>{Ref(plain), Ref(a)})) << "a does not lead back to c yet";
    // Now b leads to c and c leads to a, so taking b would close the ring. Only `plain` is left,
    // and since `kept` is reused, the result also shows that GetCloneRefs replaces the vector's
    // contents.
    a->m_Gate.SetClones(*a, {Ref(b), Ref(a), Ref(plain)});
    a->m_Gate.GetCloneRefs(kept);
    EXPECT_EQ(kept, (std::vector<ZGEOMREF>{Ref(plain)}));
    EXPECT_TRUE(log.Contains("is not taken as a clone"));
  }
  // A ring put straight into the tables is cut where a call meets a gate again.
  c->m_Gate.m_Clones.Clear();
  // SetClones would refuse this ring, so the references go in through Add, which makes no such
  // check. The result is a → b → a.
  a->m_Gate.m_Clones.Clear();
  a->m_Gate.m_Clones.Add(RefWord(Ref(b)));
  b->m_Gate.m_Clones.Clear();
  b->m_Gate.m_Clones.Add(RefWord(Ref(a)));
  ScopedLogCapture log;
  a->LightOff();
  // Entered from b this time, so the cut does not depend on which gate of the ring is called
  // first.
  b->SetLightFloat5(2.0f);
  a->Disable();
  EXPECT_TRUE(a->GetLightFlags() & kLightOff);
  EXPECT_TRUE(b->GetLightFlags() & kLightOff);
  EXPECT_TRUE(a->GetBaseGeom()->m_Flags & kGeomDisabled);
  EXPECT_TRUE(log.Contains("is reached again through its clones"));
  // Deleting one deletes the other, once.
  const ZGEOMREF rb = Ref(b);
  ZGEOM::DeleteGeom(a);
  EXPECT_EQ(GetGeomFromRef(rb), nullptr);
}

TEST_F(LightTest, ALinkedGeomWithoutALightListIsNotAskedAbout) {
  auto* light = Make<ZOMNILIGHT>("light");
  ZGEOM* listed = MakeGeom("listed");
  ZGEOM* bare = MakeGeom("bare");
  listed->GetBaseGeom()->m_LightWord = 7;
  const ZGEOMREF linked[] = {Ref(listed), Ref(bare)};
  light->SetLinkedGeoms(linked, 2);
  light->OnInitStage0();
  EXPECT_TRUE(lightList.log.empty()) << "a light without a list asks about nothing";
  light->GetBaseGeom()->m_LightWord = 5;
  light->OnInitStage0();
  // One question only: `bare` is linked as well but has no light word.
  EXPECT_EQ(lightList.log, (std::vector<std::string>{"linked? light listed"}));
}

TEST_F(LightTest, ARangeOrAngleThatIsNotFiniteLeavesTheBoxAlone) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Ranges and angles that are not finite must leave the old box in place, while finite ones of
  // any size give a box capped at kMaxLightRange.
  const struct {
    const char* what;
    float range;
    float angle;
    bool boxed;       // false: the box stays as it was
    float expectedZ;  // the box's far end along z
  } cases[] = {
      {"infinite range", inf, 0.5f, false, 0},
      {"range not a number", nan, 0.5f, false, 0},
      {"infinite angle", 100.0f, inf, false, 0},
      {"largest float range", std::numeric_limits<float>::max(), 0.5f, true, kMaxLightRange},
      {"huge range", 1e30f, 1.5707964f, true, kMaxLightRange},
      {"plain", 100.0f, 0.5f, true, 100.0f},
  };
  Block(1, kLightBlockWordsSpot);
  auto* spot = Make<ZSPOTLIGHT>("spot", 1);
  auto* user = Make<ZUSERLIGHT>("user", 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    render.prims.blocks[1][9] = FloatToWord(c.range);
    render.prims.blocks[1][11] = FloatToWord(c.angle);
    // The user light has no angle. In the row with the infinite angle it gets an infinite range
    // instead, so that `boxed` is false for both lights.
    user->m_fUserRange = std::isfinite(c.angle) ? c.range : inf;
    for (ZLIGHT* light : std::initializer_list<ZLIGHT*>{spot, user}) {
      ZBaseGeom* r = light->GetBaseGeom();
      // Recognisable old values: if the box is left alone, centre x 1 and radius 9 are still there
      // afterwards.
      r->SetCenter(ZVec3{1.0f, 2.0f, 3.0f});
      r->SetSize(ZVec3{4.0f, 4.0f, 4.0f});
      r->SetRadius(9.0f);
      light->UpdateBounds();
      for (float v : {r->m_vCenter.x, r->m_vCenter.y, r->m_vCenter.z, r->m_vSize.x, r->m_vSize.y, r->m_vSize.z,
                      r->m_fRadius})
        EXPECT_TRUE(std::isfinite(v));
      if (!c.boxed) {
        EXPECT_EQ(r->m_fRadius, 9.0f);
        EXPECT_EQ(r->m_vCenter.x, 1.0f);
      } else {
        // The far end comes out equal for both kinds: in the plain row the spot has centre 50 plus
        // half size 50, the user light centre 0 plus half size 100.
        EXPECT_FLOAT_EQ(r->m_vCenter.z + r->m_vSize.z, c.expectedZ);
      }
    }
  }
}

class OpenSceneContext final : public ZSceneContext {
 public:
  const char* GetOpenScenePath() const override { return path.c_str(); }
  std::string path;
};

// The scene's services with an open scene path in place of the fixture's.
class EnvironmentTest : public LightTest {
 protected:
  EnvironmentTest() {
    // The base fixture has already set up its own context. The root is taken out of it before it
    // goes, and the same group then becomes the root of the new context.
    scene->SetRootGeom(nullptr);
    scene.reset();
    context = std::make_unique<OpenSceneContext>();
    context->SetRootGeom(root);
  }
  // Detaches the root and lets the buffer go while the context still exists. LightTest's
  // destructor runs afterwards and finds no scene to detach from.
  ~EnvironmentTest() override {
    context->SetRootGeom(nullptr);
    buffer.reset();
    context.reset();
  }
  std::unique_ptr<OpenSceneContext> context;
};

TEST_F(EnvironmentTest, FindsItsCharacterEnvironmentsAndKeepsOnOffValues) {
  for (const char* path : {"scenes/M05_MAIN.zip", "scenes/M02_MAIN.zip"}) {
    SCOPED_TRACE(path);
    context->path = path;
    Block(1, kLightBlockWordsEnvironment);
    Block(2, kLightBlockWordsEnvironment);
    Block(3, kLightBlockWordsEnvironment);
    // Without this the 77 copied in the M05 round would still be in prim 3's data and spoil the
    // check for M02.
    render.prims.data.clear();
    render.prims.data[1][7] = 77;
    // The capitals differ between the names on purpose: the character environments are found
    // without regard to case. `stranger` carries the flag for B but has an unrelated name and must
    // not be picked.
    auto* env = Make<ZENVIRONMENT>("room_env", 1);
    auto* a = Make<ZENVIRONMENT>("Room_ENV_Character_A", 2);
    auto* b = Make<ZENVIRONMENT>("room_env_character_b", 3);
    auto* stranger = Make<ZENVIRONMENT>("lamp_env", 4);
    a->m_lLightFlags |= kEnvironmentCharacterA;
    b->m_lLightFlags |= kEnvironmentCharacterB;
    stranger->m_lLightFlags |= kEnvironmentCharacterB;
    // Set before stage 0, which fills only the values that were not given: word 4 keeps 5 for off,
    // while the other three come from the block, 40 and 80.
    env->m_lOffWord4 = 5;
    env->OnInitStage0();
    EXPECT_EQ(env->GetCharEnvA(), a);
    EXPECT_EQ(env->GetCharEnvB(), b);
    // Only in the M05 scene does the environment's data, 77 in word 7, get copied to prim 3, which
    // belongs to character environment B.
    const bool copies = std::string(path).find("M05") != std::string::npos;
    EXPECT_EQ(render.prims.data[3][7], copies ? 77u : 0u);
    EXPECT_EQ(env->m_lOnWord4, 40u);
    EXPECT_EQ(env->m_lOffWord4, 5u);
    EXPECT_EQ(env->m_lOnWord8, 80u);
    EXPECT_EQ(env->m_lOffWord8, 80u);

    env->m_lOffWord8 = 3;
    // The state change writes the stored values for words 4 and 8 into the block: 5 and 3 for off,
    // then 40 again for on.
    env->SetEnvironmentState(false);
    EXPECT_EQ(render.prims.blocks[1][4], 5u);
    EXPECT_EQ(render.prims.blocks[1][8], 3u);
    env->SetEnvironmentState(true);
    EXPECT_EQ(render.prims.blocks[1][4], 40u);
    EXPECT_TRUE(env->GetLightFlags() & kLightChanged);

    // A deleted character environment is no longer reached.
    ZGEOM::DeleteGeom(b);
    // With B gone the environment stands in for it and returns itself, not null.
    EXPECT_EQ(env->GetCharEnvB(), env);
    // The next round creates geoms with the same names, so these have to be gone for its search to
    // find its own.
    for (ZGEOM* g : std::initializer_list<ZGEOM*>{env, a, stranger}) ZGEOM::DeleteGeom(g);
  }
}

}  // namespace
}  // namespace vq::test
