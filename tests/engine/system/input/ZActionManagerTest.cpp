/*
 * Follows the action map from script text to answers: ZActionManager parses statements into a tree
 * of ZActionMapTree nodes, and a ZActionHandle looks its action up by name and evaluates it
 * against the input devices. Many tests parse a short script, set controls by hand and ask a
 * handle for its state or value; others inspect the tree. Handles work through the global
 * g_pActionManager, so several tests point it at the manager they mean. Time is counted in ticks,
 * 1024 to the second, and in the fixture it moves only when a test assigns `now`.
 */
#include "engine/system/input/ZActionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZSysInput.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// An input system with a keyboard (0), a mouse (1) and two game controllers (2, 3) whose
// controls the tests set directly, and a clock they move by hand.
struct ActionFixture : ::testing::Test {
  ActionFixture() {
    // The clock reads `now` through a pointer, so assigning the member is all a test needs to do
    // to move time.
    input.SetClock([](void* u) { return *static_cast<std::int32_t*>(u); }, &now);
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZMouseDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    // The argument false leaves out the registered default scripts, so the map holds only what a
    // test parses. The devices are added first because names in a script are resolved to device
    // and control numbers.
    manager = std::make_unique<ZActionManager>(false);
  }
  ZInputDevice& Kb() { return *input.GetDevice(0); }
  ZInputDevice& Ms() { return *input.GetDevice(1); }
  ZInputDevice& Gc(int n = 0) { return *input.GetDevice(2 + n); }
  void Key(const char* name, bool down) { Kb().SetControlState(Kb().FindControl(name), down, now); }

  std::int32_t now = 1000;
  ZSysInput input;
  std::unique_ptr<ZActionManager> manager;
};

// One scripted control event: at `time` the control goes down or up.
struct Event {
  std::int32_t time;
  const char* device;  // "kb", "ms", "gc"
  const char* control;
  bool down;
};

struct TriggerCase {
  const char* what;
  const char* binding;  // the expression of action "T"
  std::vector<Event> events;
  std::vector<std::int32_t> fires;  // frame times at which T is active
};

// Both ends are included, and the step of 10 equals the frame step of the timing test, so the list
// can be compared directly with the frames that fired.
std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
  std::vector<std::int32_t> r;
  for (std::int32_t t = from; t <= to; t += 10) r.push_back(t);
  return r;
}

// Frames run every 10 ticks from 900 to 2500; an event is seen by the first poll at or
// after its time and stamped with that poll's time, as the devices do.
TEST_F(ActionFixture, TriggerTimingTable) {
  // The expected frames follow from the 10-tick polling. For holddown the press is at 1000: at
  // 1200 only 200 ticks have passed, and 1210 is the first frame beyond 204. The good sequence
  // spans 200 ticks and the slow one 700, on either side of 614. An expression with an unknown
  // control stays false even when negated, so a misspelt name cannot leave an action permanently
  // on.
  const std::vector<TriggerCase> cases = {
      {"hold while down", "hold(kb,a)", {{1000, "kb", "a", true}, {1100, "kb", "a", false}}, Range(1000, 1090)},
      {"press while down", "press(kb,a)", {{1000, "kb", "a", true}, {1050, "kb", "a", false}}, Range(1000, 1040)},
      {"tap once at the press", "tap(kb,a)", {{1000, "kb", "a", true}, {1300, "kb", "a", false}}, {1000}},
      {"tap of a press and release between polls", "tap(kb,a)",
       {{1003, "kb", "a", true}, {1006, "kb", "a", false}}, {1010}},
      {"tap again on a new press", "tap(kb,a)",
       {{1000, "kb", "a", true}, {1050, "kb", "a", false}, {1100, "kb", "a", true}}, {1000, 1100}},
      {"release at the release", "release(kb,a)", {{1000, "kb", "a", true}, {1100, "kb", "a", false}}, {1100}},
      {"downedge at the press", "downedge(kb,a)", {{1000, "kb", "a", true}, {1400, "kb", "a", false}}, {1000}},
      {"fasttap of a short press", "fasttap(kb,a)", {{1000, "kb", "a", true}, {1100, "kb", "a", false}}, {1100}},
      {"no fasttap of a long press", "fasttap(kb,a)", {{1000, "kb", "a", true}, {1300, "kb", "a", false}}, {}},
      {"doubleclick within 307 ticks", "doubleclick(kb,a)",
       {{1000, "kb", "a", true}, {1050, "kb", "a", false}, {1100, "kb", "a", true}, {1150, "kb", "a", false}},
       {1150}},
      {"no doubleclick when slow", "doubleclick(kb,a)",
       {{1000, "kb", "a", true}, {1050, "kb", "a", false}, {1400, "kb", "a", true}, {1450, "kb", "a", false}},
       {}},
      {"holddown after 204 ticks and while held", "holddown(kb,a)",
       {{1000, "kb", "a", true}, {1500, "kb", "a", false}}, Range(1210, 1490)},
      {"no holddown for a short press", "holddown(kb,a)", {{1000, "kb", "a", true}, {1150, "kb", "a", false}}, {}},
      {"clickhold: click, then press and hold", "clickhold(kb,a)",
       {{1000, "kb", "a", true}, {1050, "kb", "a", false}, {1100, "kb", "a", true}, {1300, "kb", "a", false}},
       Range(1100, 1290)},
      {"no clickhold on a plain hold", "clickhold(kb,a)", {{1000, "kb", "a", true}, {1300, "kb", "a", false}}, {}},
      {"seq in order within 614 ticks", "seq(tap(gc,left1),tap(gc,right1),tap(gc,right2))",
       {{1000, "gc", "left1", true}, {1020, "gc", "left1", false}, {1100, "gc", "right1", true},
        {1120, "gc", "right1", false}, {1200, "gc", "right2", true}, {1220, "gc", "right2", false}},
       {1200}},
      {"seq out of order", "seq(tap(gc,left1),tap(gc,right1),tap(gc,right2))",
       {{1000, "gc", "right1", true}, {1020, "gc", "right1", false}, {1100, "gc", "left1", true},
        {1120, "gc", "left1", false}, {1200, "gc", "right2", true}, {1220, "gc", "right2", false}},
       {}},
      {"seq too slow", "seq(tap(gc,left1),tap(gc,right1),tap(gc,right2))",
       {{1000, "gc", "left1", true}, {1020, "gc", "left1", false}, {1300, "gc", "right1", true},
        {1320, "gc", "right1", false}, {1700, "gc", "right2", true}, {1720, "gc", "right2", false}},
       {}},
      {"and of tap with a held modifier", "& tap(kb,s) hold(kb,lctrl)",
       {{950, "kb", "lctrl", true}, {1000, "kb", "s", true}, {1050, "kb", "s", false}}, {1000}},
      {"and without the modifier", "& tap(kb,s) hold(kb,lctrl)", {{1000, "kb", "s", true}}, {}},
      {"or of two taps", "| tap(kb,a) tap(ms,wheelup)",
       {{1000, "kb", "a", true}, {1200, "ms", "wheelup", true}, {1200, "ms", "wheelup", false}}, {1000, 1200}},
      {"negated hold", "!hold(kb,a)", {{900, "kb", "a", true}, {950, "kb", "a", false}}, Range(950, 2500)},
      {"double negation cancels", "!~hold(kb,a)", {{1000, "kb", "a", true}, {1020, "kb", "a", false}},
       Range(1000, 1010)},
      {"constant false", "0", {{1000, "kb", "a", true}}, {}},
      {"constant true", "true", {}, Range(900, 2500)},
      {"greater than on an axis", "> ana(gc,leftx) 0.5", {}, {}},
      {"an unknown control never fires", "tap(gc, a)", {{1000, "gc", "cross", true}}, {}},
      {"an unknown device never fires", "hold(joystick,a)", {{1000, "kb", "a", true}}, {}},
      {"not even negated", "!hold(kb,nokey)", {{1000, "kb", "a", true}}, {}},
      {"wheeldn resolves", "tap(ms,wheeldn)", {{1200, "ms", "wheeldown", true}, {1200, "ms", "wheeldown", false}},
       {1200}},
      {"numeric control name", "tap(kb,1)", {{1000, "kb", "1", true}}, {1000}},
  };
  for (const TriggerCase& c : cases) {
    ZActionManager m(false);
    g_pActionManager = &m;
    // The devices are shared by all cases, so a key left down by one case must be cleared before
    // the next starts.
    input.ResetAll(true);
    ASSERT_TRUE(m.ParseScript(("T=" + std::string(c.binding) + ";").c_str())) << c.what;
    ZActionHandle handle("T");
    std::vector<std::int32_t> fired;
    std::size_t next = 0;
    for (now = 900; now <= 2500; now += 10) {
      // Every event that is due is applied before the action is evaluated. A press at 1003 and a
      // release at 1006 thus both arrive at 1010, and the tap must still be seen although the key
      // is up again.
      for (; next < c.events.size() && c.events[next].time <= now; ++next) {
        const Event& e = c.events[next];
        ZInputDevice* d = input.GetDevice(input.FindDevice(e.device));
        d->SetControlState(d->FindControl(e.control), e.down, now);
      }
      if (handle.IsActive()) fired.push_back(now);
    }
    EXPECT_EQ(fired, c.fires) << c.what;
    // The manager of this case dies at the end of the pass, so the global must not go on pointing
    // to it. After the loop it gets the fixture's manager back.
    g_pActionManager = nullptr;
  }
  g_pActionManager = manager.get();
}

TEST_F(ActionFixture, ValuesOfAxesAndArithmetic) {
  // Operators stand before their operands: MoveX is the hold of right minus the hold of left, and
  // Sum adds two axes. A negation in front of an axis changes its sign instead of giving true or
  // false.
  ASSERT_TRUE(manager->ParseScript(
      "MoveX=-hold(kb,right) hold(kb,left);Mode4=0;Sum=+ ana(gc,leftx) ana(gc,rightx);"
      "Twice=* 2 ana(gc,lefty);Turn=rel(ms,x);Neg=!ana(gc,leftx);Big=> ana(gc,leftx) 0.5;Three=3.5;"));
  ZActionHandle moveX("MoveX"), mode4("Mode4"), sum("Sum"), twice("Twice"), turn("Turn"), neg("Neg"), big("Big"),
      three("Three");
  struct Case {
    bool right, left;
    float value;
  };
  // A hold counts as 1 while the key is down and 0 otherwise, so right alone gives 1, left alone
  // -1, and both together cancel to 0.
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, -1}, Case{true, true, 0}}) {
    Key("right", c.right);
    Key("left", c.left);
    EXPECT_EQ(moveX.GetValue(), c.value) << c.right << c.left;
  }
  EXPECT_FALSE(mode4.IsActive());
  EXPECT_EQ(mode4.GetValue(), 0.0f);
  EXPECT_EQ(three.GetValue(), 3.5f);
  // Axes 0, 1 and 2 are leftx, lefty and rightx. Sum is then 0.75 + 0.125, Twice is 2 * -0.25, and
  // Big compares 0.75 with 0.5.
  Gc().SetAxisValue(0, 0.75f);
  Gc().SetAxisValue(1, -0.25f);
  Gc().SetAxisValue(2, 0.125f);
  Ms().AddAxisChange(0, 12.0f);
  EXPECT_EQ(sum.GetValue(), 0.875f);
  EXPECT_EQ(twice.GetValue(), -0.5f);
  EXPECT_EQ(turn.GetValue(), 12.0f);
  EXPECT_EQ(neg.GetValue(), -0.75f);
  EXPECT_FALSE(sum.IsActive());  // value kinds are never active
  EXPECT_TRUE(big.IsActive());
  Gc().SetAxisValue(0, 0.25f);
  EXPECT_FALSE(big.IsActive());
}

TEST_F(ActionFixture, BlockInputSuppressesEdgesButNotHolds) {
  ASSERT_TRUE(manager->ParseScript("T=tap(kb,a);R=release(kb,a);H=hold(kb,a);"));
  ZActionHandle tap("T"), rel("R"), hold("H");
  manager->BlockInput(0.5f);
  // Half a second is 512 ticks, so a block that starts at 1000 ends at 1512.
  EXPECT_EQ(manager->GetBlockTime(), 1512);
  // The press at 1100 and the release at 1200 fall inside the block and the press at 1600 after
  // it. Tap and release stay silent inside it, while hold keeps reporting the key.
  now = 1100;
  Key("a", true);
  EXPECT_FALSE(tap.IsActive());
  EXPECT_TRUE(hold.IsActive());
  now = 1200;
  Key("a", false);
  EXPECT_FALSE(rel.IsActive());
  now = 1600;
  Key("a", true);
  EXPECT_TRUE(tap.IsActive());
  // A negative duration puts the end of the block into the past, at 576 here, which lifts any
  // block.
  manager->BlockInput(-1.0f);
  EXPECT_EQ(manager->GetBlockTime(), 1600 - 1024);
}

TEST_F(ActionFixture, DebugGroupsAreGatedByTheDebugKeysFlag) {
  ZActionManager defaults;  // the program's registered scripts
  g_pActionManager = &defaults;
  ZActionHandle pause("Pause"), spawn("spawn"), fire("FireWeapon");
  // All three controls are down at the same moment, so the differences between the answers come
  // from the debug flag alone and not from the input.
  now = 2000;
  Kb().SetControlState(197, 1, now);
  Kb().SetControlState(57, 1, now);
  Ms().SetControlState(0, 1, now);
  EXPECT_FALSE(pause.IsActive());
  EXPECT_TRUE(spawn.IsActive());
  EXPECT_TRUE(fire.IsActive());

  defaults.SetDebugKeysEnabled(true);
  now += 10;
  // Releasing and pressing again gives Pause a new press at the current time, because the earlier
  // one belongs to a frame that is already over.
  Kb().SetControlState(197, 0, now - 5);
  Kb().SetControlState(197, 1, now);
  EXPECT_TRUE(pause.IsActive());
  EXPECT_TRUE(defaults.FindAction("EPFViewBloom"));
  EXPECT_FALSE(fire.IsActive());  // ordinary actions are blocked while debug keys are on

  // The debug flag is cleared first, since it blocks FireWeapon by itself and would hide the
  // effect of DisableInput. The mouse button is still held, so EnableInput makes the action active
  // again without a new press.
  defaults.SetDebugKeysEnabled(false);
  defaults.DisableInput();
  EXPECT_FALSE(fire.IsActive());
  EXPECT_FALSE(spawn.IsActive());
  defaults.EnableInput();
  EXPECT_TRUE(fire.IsActive());
  g_pActionManager = manager.get();
}

TEST(ActionScriptTest, EveryDefaultScriptParsesCompletely) {
  ZSysInput input;
  input.AddDevice(std::make_unique<ZKeyboardDevice>());
  input.AddDevice(std::make_unique<ZMouseDevice>());
  input.AddDevice(std::make_unique<ZGameControlDevice>());
  int count = 0;
  for (ZActionMapDefinition* def = ZActionMapDefinition::GetHead(); def; def = def->next, ++count) {
    // Each script is parsed in a map of its own. A reference to an unknown action makes a
    // statement fail, so this also shows that no script depends on names defined by another.
    ZActionManager m(false);
    EXPECT_TRUE(m.ParseScript(def->text)) << def->text;
  }
  // The definitions form a linked list, and the exact count catches one that is missing from it.
  // It has to be changed when a default script is added or removed.
  EXPECT_EQ(count, 15);

  ZActionManager all;
  for (const char* name : {"Pause", "QuickSave", "EPFViewBloom", "spawn", "DisplayGrid", "DropCutSequence11",
                           "ZW_MWHEELDOWN", "TiltCamera", "Mode3", "Mode4", "DropVideo2", "EndDeathSequence",
                           "MoveHor", "LeanOutRight", "ScopeHolster", "CheatsMenuGC", "StatContinue",
                           "WeaponDetailsZoomOut", "CompleteLevel", "FailLevel"})
    EXPECT_NE(all.FindAction(name), nullptr) << name;
  // Two scripts add to "WQControl"; "CycleInventory" is defined in both and stays once.
  ZActionMapTree* wq = all.GetRoot().FindChild("WQControl");
  ASSERT_NE(wq, nullptr);
  int cycles = 0;
  for (ZActionMapTree* c = wq->m_pFirstChild; c; c = c->m_pNextSibling)
    if (std::string(c->GetName()) == "CycleInventory") ++cycles;
  EXPECT_EQ(cycles, 1);
  EXPECT_EQ(all.FindAction("WeaponDetailsZoomOut")->m_iControl, 9);
  // The second operand has control -1 although its script parsed: a name without a matching
  // control does not stop the parser.
  EXPECT_EQ(all.FindAction("DropCutSequence11")->m_pFirstChild->m_pNextSibling->m_iControl, -1);
}

TEST_F(ActionFixture, StatementsReplaceAndExtend) {
  ASSERT_TRUE(manager->ParseScript("G={A=tap(kb,a);B=hold(kb,c);};"));
  // Opening an existing group again adds to it. B stays, and the redefined A is moved behind it,
  // so the order of the members changes from A, B to B, A.
  ASSERT_TRUE(manager->ParseScript("G={A=hold(kb,b);};"));
  ZActionMapTree* g = manager->GetRoot().FindChild("G");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->m_pFirstChild->GetName(), "B");
  ZActionMapTree* a = g->m_pFirstChild->m_pNextSibling;
  EXPECT_STREQ(a->GetName(), "A");
  EXPECT_EQ(a->m_pNextSibling, nullptr);
  EXPECT_EQ(a->m_uKind, ZActionMapTree::kHold);
  EXPECT_EQ(a->m_iControl, 48);

  // The comment ends at the newline, so the second statement is parsed, and H ends up with both X
  // and Y.
  ASSERT_TRUE(manager->ParseScript("H={X=hold(kb,x);};// a comment\nH={Y=hold(kb,y);};"));
  ZActionMapTree* h = manager->GetRoot().FindChild("H");
  EXPECT_EQ(h->CountOperands(), 2);
  // G and H are the only members of the root, because a group that is opened twice does not get a
  // second node.
  EXPECT_EQ(manager->GetRoot().CountOperands(), 2);
}

TEST_F(ActionFixture, AFailingStatementKeepsTheEarlierOnes) {
  struct Case {
    const char* script;
  };
  // Each script has a good statement and then a broken one: wrong characters, missing punctuation,
  // missing operands, an unknown reference, a group used as a value, an unclosed group, names that
  // are too long, a keyword as a name, and no name at all.
  const Case bad[] = {
      {"A=hold(kb,a);B=hold(kb,$);C=hold(kb,c);"},
      {"A=hold(kb,a);B hold(kb,b);"},
      {"A=hold(kb,a);B=hold(kb,b)"},
      {"A=hold(kb,a);B=hold kb,b);"},
      {"A=hold(kb,a);B=hold(kb b);"},
      {"A=hold(kb,a);B=hold(kb,b;"},
      {"A=hold(kb,a);B=& hold(kb,b);"},
      {"A=hold(kb,a);B=!;"},
      {"A=hold(kb,a);B=get(Nowhere);"},
      {"A=hold(kb,a);B=seq(tap(kb,a) tap(kb,b));"},
      {"A=hold(kb,a);B=G;"},
      {"A=hold(kb,a);G={"},
      {"A=hold(kb,a);ABCDEFGHIJKLMNOPQRSTUVWX=hold(kb,b);"},
      {"A=hold(kb,a);B=tap(kb,abcdefghijklmnopqrstuvwxyz);"},
      {"A=hold(kb,a);tap=hold(kb,b);"},
      {"A=hold(kb,a);=hold(kb,b);"},
  };
  for (const Case& c : bad) {
    ZActionManager m(false);
    // Parsing stops at the first bad statement. What came before it stays, the bad one leaves no
    // half-built node behind, and C is never reached.
    EXPECT_FALSE(m.ParseScript(c.script)) << c.script;
    EXPECT_NE(m.FindAction("A"), nullptr) << c.script;
    EXPECT_EQ(m.FindAction("B"), nullptr) << c.script;
    EXPECT_EQ(m.FindAction("C"), nullptr) << c.script;
  }
  // Each pass of the loop made and destroyed a manager of its own, so the global is set back to
  // the fixture's one.
  g_pActionManager = manager.get();
  EXPECT_TRUE(manager->ParseScript("ABCDEFGHIJKLMNOPQRSTUVW=hold(kb,b);"));  // 23 characters fit
  // A group name cannot be redefined as an action, nor an action as a group.
  ASSERT_TRUE(manager->ParseScript("G={X=hold(kb,x);};Y=hold(kb,y);"));
  EXPECT_FALSE(manager->ParseScript("G=hold(kb,g);"));
  EXPECT_FALSE(manager->ParseScript("Y={Z=hold(kb,z);};"));
  // The refused statement must leave the existing group as it was, not just return false.
  EXPECT_EQ(manager->FindAction("G")->m_uKind, ZActionMapTree::kGroup);
}

TEST_F(ActionFixture, ReplacingAnActionKeepsReferencesAndHandlesValid) {
  g_pActionManager = manager.get();
  ASSERT_TRUE(manager->ParseScript("A=tap(kb,a);B=get(A);C=& get(A) true;"));
  ZActionHandle a("A"), b("B");
  // Keeps the node's address for comparison after the replacement.
  ZActionMapTree* before = a.Resolve();
  ASSERT_NE(before, nullptr);
  EXPECT_FALSE(b.IsActive());

  // The replacement happens in a script that then fails: handles and references must
  // follow the new binding, never the freed one.
  EXPECT_FALSE(manager->ParseScript("A=hold(kb,q);$"));
  Key("q", true);
  // The new binding is put into the same node, so its address does not change. That is why the
  // handle, the reference in B and the one in C see the new binding without being updated.
  EXPECT_EQ(a.Resolve(), before);
  EXPECT_TRUE(a.IsActive());
  EXPECT_TRUE(b.IsActive());
  EXPECT_TRUE(ZActionHandle("C").IsActive());

  // References that form a cycle terminate.
  ASSERT_TRUE(manager->ParseScript("A=get(B);"));
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(a.GetValue(), 0.0f);
  EXPECT_EQ(a.Rebind(0, 30), 0);
}

// References that repeat an action or loop back to it: evaluation and rebinding finish at
// once (their work is bounded), and a reference chain within the bounds still works.
TEST_F(ActionFixture, RepeatedAndCyclicReferencesStayCheap) {
  g_pActionManager = manager.get();
  // The second statement can refer to A because the first one created it, and the result is an
  // action whose two operands are itself.
  ASSERT_TRUE(manager->ParseScript("A=hold(kb,a);A=| get(A) get(A);"));
  std::string chain = "L0=hold(kb,b);";
  // Every link refers to the one before it twice, so evaluating L30 without a bound would reach L0
  // 2^30 times, over a billion visits for one query.
  for (int i = 1; i <= 30; ++i)
    chain += "L" + std::to_string(i) + "=| get(L" + std::to_string(i - 1) + ") get(L" + std::to_string(i - 1) + ");";
  chain += "V=+ get(L30) get(L30);";
  ASSERT_TRUE(manager->ParseScript(chain.c_str()));
  ZActionHandle a("A"), top("L30"), value("V");
  Key("a", true);
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(a.GetValue(), 0.0f);
  EXPECT_EQ(a.Rebind(0, 30), 0);
  EXPECT_FALSE(top.IsActive());
  EXPECT_EQ(value.GetValue(), 0.0f);
  Key("b", true);
  EXPECT_TRUE(top.IsActive());
  // V adds two references to L30, and an active action counts as 1, so the sum is 2.
  EXPECT_EQ(value.GetValue(), 2.0f);
  // The bound must not cut off honest chains: L0, thirty references down, can still be rebound
  // through the top.
  EXPECT_GT(top.Rebind(0, 30), 0);
}

TEST_F(ActionFixture, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // Nesting comes in three forms: prefix operators, operands inside operands, and groups inside
  // groups. A parser that recursed freely would run out of stack on 100000 levels, so each form
  // has to be refused by a limit.
  const std::string deepNot = "X=" + std::string(100000, '!') + "hold(kb,a);";
  EXPECT_FALSE(manager->ParseScript(deepNot.c_str()));
  std::string deepAnd = "Y=";
  for (int i = 0; i < 100000; ++i) deepAnd += "& true ";
  deepAnd += "true;";
  EXPECT_FALSE(manager->ParseScript(deepAnd.c_str()));
  std::string deepGroups;
  for (int i = 0; i < 100000; ++i) deepGroups += "G={";
  EXPECT_FALSE(manager->ParseScript(deepGroups.c_str()));
  EXPECT_EQ(manager->FindAction("X"), nullptr);
  // A moderate depth of 20 still parses, so the limit does not get in the way of ordinary scripts.
  EXPECT_TRUE(manager->ParseScript(("Z=" + std::string(20, '!') + "hold(kb,a);").c_str()));
}

// Maps grow and are looked up in linear time: a group of 32,000 actions (each statement looks
// for its member of the group, every tenth refers to the one before it) parses, and a handle
// to each action resolves, twice, in a few look-up steps per action; searching the group or
// the tree by name instead takes thousands of steps per action.
TEST_F(ActionFixture, LargeMapsParseAndResolveInLinearTime) {
  const int count = 32000;
  std::vector<std::string> names;
  std::string script = "G={";
  for (int i = 0; i < count; ++i) {
    names.push_back("A" + std::to_string(i));
    // The actions numbered 9, 19, 29 and so on refer to the one before them, which adds one
    // look-up by name for a tenth of the statements. The others are plain taps.
    script += names.back() + (i % 10 == 9 ? "=& get(A" + std::to_string(i - 1) + ") hold(kb,c);" : "=tap(kb,a);");
  }
  script += "};";
  g_pActionManager = manager.get();
  // The check counts look-up steps instead of measuring time, so the result does not depend on the
  // speed of the machine. The count is taken before parsing, to include the work of the
  // statements.
  const std::uint64_t before = manager->GetLookupSteps();
  ASSERT_TRUE(manager->ParseScript(script.c_str()));
  ASSERT_TRUE(manager->ParseScript("G={A0=hold(kb,b);};"));  // replaces the member, raises the generation
  std::vector<ZActionHandle> handles;
  handles.reserve(names.size());
  for (const std::string& name : names) handles.emplace_back(name.c_str());
  for (int pass = 0; pass < 2; ++pass) {
    for (ZActionHandle& h : handles) ASSERT_NE(h.Resolve(), nullptr);
    // Even an empty script makes the handles look up their actions again. Without that the second
    // pass would use the cached nodes, and the lower limit of five steps per action would not be
    // reached.
    ASSERT_TRUE(manager->ParseScript(""));
  }
  // The total is taken before the next Resolve, so that call does not count towards it.
  const std::uint64_t steps = manager->GetLookupSteps() - before;
  EXPECT_EQ(handles[0].Resolve()->m_uKind, ZActionMapTree::kHold);
  // Each action: its statement's member look-up, two resolutions of two steps, and a tenth of
  // a reference's look-up.
  EXPECT_GE(steps, std::uint64_t(count) * 5);
  EXPECT_LE(steps, std::uint64_t(count) * 8);
  g_pActionManager = nullptr;
}

TEST_F(ActionFixture, HandlesResolveOnlyAfterTheMapChanges) {
  g_pActionManager = manager.get();
  ASSERT_TRUE(manager->ParseScript("Fire=hold(kb,f);"));
  // An unknown name is harmless: it is inactive, has the value 0 and reports -1 as its last
  // device.
  ZActionHandle fire("Fire"), missing("NoSuchAction");
  EXPECT_FALSE(missing.IsActive());
  EXPECT_EQ(missing.GetValue(), 0.0f);
  EXPECT_EQ(missing.GetLastDevice(), -1);
  const std::int32_t generation = ZActionManager::GetGeneration();
  Key("f", true);
  // Evaluating an action many times must not raise the generation, because a raised generation
  // sends each handle back to the look-up.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(fire.IsActive());
  EXPECT_EQ(ZActionManager::GetGeneration(), generation);
  EXPECT_EQ(fire.GetLastDevice(), 0);

  // A new manager (a new scene) invalidates every cached node.
  manager.reset();
  EXPECT_FALSE(fire.IsActive());
  // Nothing here assigns g_pActionManager, so the test relies on the constructor making the new
  // manager the current one.
  ZActionManager next(false);
  ASSERT_TRUE(next.ParseScript("Fire=hold(kb,g);"));
  // F is still held down. An active result would mean that the handle still used the node of the
  // destroyed manager, as the new map binds Fire to g.
  EXPECT_FALSE(fire.IsActive());
  Key("g", true);
  EXPECT_TRUE(fire.IsActive());
}

TEST_F(ActionFixture, RebindAndResetBindings) {
  g_pActionManager = manager.get();
  ASSERT_TRUE(manager->ParseScript(
      "Fire=| hold(kb,a) hold(ms,left);MoveRight=hold(kb,d);MoveLeft=hold(kb,a);MoveHor=- get(MoveRight) get(MoveLeft);"));
  ZActionHandle fire("Fire"), moveHor("MoveHor");
  // Control 57 is the space bar, as the next lines show. The result counts the controls that were
  // changed, and Fire has two.
  EXPECT_EQ(fire.Rebind(0, 57), 2);
  Key("space", true);
  EXPECT_TRUE(fire.IsActive());
  EXPECT_TRUE(manager->FindAction("Fire")->m_pFirstChild->m_uFlags & ZActionMapTree::kFlagRebound);
  // MoveHor has no controls of its own. Rebinding follows its references and changes the bindings
  // of MoveRight and MoveLeft themselves.
  EXPECT_EQ(moveHor.Rebind(0, 16), 2);  // through both references
  manager->ResetBindings();
  // Space is still held, so an inactive Fire shows that the original binding is back.
  EXPECT_FALSE(fire.IsActive());
  Key("a", true);
  EXPECT_TRUE(fire.IsActive());
  // The a key is also the original binding of MoveLeft, so the value is 0 - 1. The rebinding made
  // through MoveHor has been undone as well.
  EXPECT_EQ(moveHor.GetValue(), -1.0f);
  EXPECT_FALSE(manager->FindAction("Fire")->m_pFirstChild->m_uFlags & ZActionMapTree::kFlagRebound);
}

TEST_F(ActionFixture, DescribeBindingAndControlNames) {
  ASSERT_TRUE(manager->ParseScript(
      "Grid=& tap(kb,f3) hold(kb,lshift);Stick=ana(gc,lefty);Zero=0;Lost=tap(gc,a);Or=| tap(kb,a) tap(ms,right);"
      "Long=| & tap(kb,backspace) hold(kb,backspace) | hold(kb,backspace) & hold(kb,backspace) hold(kb,lshift);"));
  struct Case {
    const char* action;
    bool firstOnly;
    const char* text;
  };
  // The text joins control names with "and" or "or", and the flag keeps only the first name. A
  // constant reads "NA", while an unresolved control and an unknown action both give an empty
  // text. The right mouse button is shown as "mb2" and not by its script name.
  const Case cases[] = {
      {"Grid", false, "f3 and lshift"}, {"Grid", true, "f3"},   {"Stick", false, "lefty"}, {"Zero", false, "NA"},
      {"Lost", false, ""},              {"Or", false, "a or mb2"}, {"Nothing", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(manager->DescribeBinding(c.action, c.firstOnly), c.text) << c.action;
  // Four times "backspace" is 36 characters, and the words between them add 14, so the text is
  // over the limit of 48 even before "lshift" and must be cut.
  const std::string cut = manager->DescribeBinding("Long", false);
  EXPECT_EQ(cut.size(), 48u);
  EXPECT_EQ(cut.substr(0, 10), "backspace ");

  // "spc" is another script name for the same key, and the answer is the control's main name.
  ASSERT_TRUE(manager->ParseScript("Space=tap(kb,spc);"));
  EXPECT_EQ(manager->GetBindingControlName("Space"), "space");
  EXPECT_EQ(manager->GetBindingControlName("Stick"), "lefty");
  // Grid combines two controls, so there is no single name to return.
  EXPECT_EQ(manager->GetBindingControlName("Grid"), "");
  EXPECT_EQ(manager->GetBindingControlName("Nothing"), "");
}

TEST_F(ActionFixture, CombinedControllersActOnEveryController) {
  g_pActionManager = manager.get();
  ASSERT_TRUE(manager->ParseScript("Jump=hold(gc,cross);Steer=ana(gc,leftx);"));
  ZActionHandle jump("Jump"), steer("Steer");
  // Control 2 is cross, pressed on the second controller only, which is device 3.
  Gc(1).SetControlState(2, 1, now);
  Gc(0).SetAxisValue(0, 0.25f);
  Gc(1).SetAxisValue(0, 0.5f);
  // Without combining, the binding follows the first controller: the press on the second is
  // ignored and the axis reads 0.25.
  EXPECT_FALSE(jump.IsActive());
  EXPECT_EQ(steer.GetValue(), 0.25f);
  manager->SetCombineControllers(true, -1);
  // With combining, a press on either controller counts, the last device tells which one it was,
  // and the axes are added: 0.25 + 0.5.
  EXPECT_TRUE(jump.IsActive());
  EXPECT_EQ(jump.GetLastDevice(), 3);
  EXPECT_EQ(steer.GetValue(), 0.75f);
  // With combining switched off, device 2 is the one that counts, so the first answers return.
  manager->SetCombineControllers(false, 2);
  EXPECT_FALSE(jump.IsActive());
  EXPECT_EQ(steer.GetValue(), 0.25f);
}

// A name held by several nodes finds the first of them in depth-first pre-order, also after
// a redefinition moved an action to the end of its group.
TEST_F(ActionFixture, LookUpsFindTheFirstNodeInPreOrder) {
  struct Case {
    const char* script;
    const char* name;
    const char* parent;  // the group of the node found
    int kind;
  };
  // In the third and fourth cases the redefined Q moves behind G, so the Q inside G now comes
  // first. Extending a group does not move it: in the last two cases G1 stays ahead of G2 and its
  // X is still the one found. A group can itself be the node found, as Fire shows.
  const Case cases[] = {
      {"G1={X=tap(kb,a);};G2={X=hold(kb,b);};X=hold(kb,c);", "X", "G1", ZActionMapTree::kTap},
      {"Q=tap(kb,a);G={Q=hold(kb,b);};", "Q", "Root", ZActionMapTree::kTap},
      {"Q=tap(kb,a);G={Q=hold(kb,b);};Q=press(kb,c);", "Q", "G", ZActionMapTree::kHold},
      {"P=true;Q=tap(kb,a);G={Q=hold(kb,b);};Q=press(kb,c);", "Q", "G", ZActionMapTree::kHold},
      {"A={B={Y=tap(kb,a);};};Y=hold(kb,b);", "Y", "B", ZActionMapTree::kTap},
      {"Fire={A=true;};B={Fire=hold(kb,f);};", "Fire", "Root", ZActionMapTree::kGroup},
      {"G1={X=tap(kb,a);};G2={X=hold(kb,b);};G1={X=press(kb,c);};", "X", "G1", ZActionMapTree::kPress},
      {"G1={X=tap(kb,a);};G2={X=hold(kb,b);};G1={Z=true;};", "X", "G1", ZActionMapTree::kTap},
  };
  for (const Case& c : cases) {
    ZActionManager m(false);
    ASSERT_TRUE(m.ParseScript(c.script)) << c.script;
    ZActionMapTree* found = m.FindAction(c.name);
    ASSERT_NE(found, nullptr) << c.script;
    ASSERT_NE(found->m_pParent, nullptr) << c.script;
    EXPECT_STREQ(found->m_pParent->GetName(), c.parent) << c.script;
    EXPECT_EQ(found->m_uKind, c.kind) << c.script;
  }
  ZActionManager m(false);
  // The root has a name and is found like any other node, while an empty or null name finds
  // nothing.
  EXPECT_EQ(m.FindAction("Root"), &m.GetRoot());
  EXPECT_EQ(m.FindAction(""), nullptr);
  EXPECT_EQ(m.FindAction(nullptr), nullptr);
}

// A manager made for the next scene gets the map the defaults and the user's binding file
// gave the one before, without reading the file again, until the file is named again or the
// input devices change. Its references point into its own map.
TEST_F(ActionFixture, EachSceneCopiesTheDefaultMapUntilItsSourcesChange) {
  test::TempDir dir;
  const std::string cfg = dir.Write(
      "Velmor.cfg", "<Settings>\n<Controls>\nWQControl={Fire=hold(kb,f);};\n</Controls>\n</Settings>\n");
  ZActionManager::SetUserBindingFile(cfg.c_str());
  // The fixture's manager goes first, so the managers made below are the only ones alive.
  manager.reset();
  auto first = std::make_unique<ZActionManager>();
  ASSERT_NE(first->FindAction("Fire"), nullptr);

  // Changes the file behind the managers' back. The second one must still show f, control 33,
  // which proves that its map was copied and not read.
  dir.Write("Velmor.cfg",
            "<Settings>\n<Controls>\nWQControl={Fire=hold(kb,g);};\n</Controls>\n</Settings>\n");
  ZActionManager second;
  first.reset();  // the copy owns its nodes
  ASSERT_NE(second.FindAction("Fire"), nullptr);
  EXPECT_EQ(second.FindAction("Fire")->m_iControl, 33);  // f: the file was not read again
  ZActionMapTree* moveHor = second.FindAction("MoveHor");
  ASSERT_NE(moveHor, nullptr);
  // A plain copy of the node would leave this pointer aimed at the first manager's map, which has
  // been freed by now.
  EXPECT_EQ(moveHor->m_pFirstChild->m_pTarget, second.FindAction("MoveRight"));
  g_pActionManager = &second;
  Key("d", true);
  EXPECT_EQ(ZActionHandle("MoveHor").GetValue(), 1.0f);
  g_pActionManager = nullptr;

  // The -99 stands for a missing action, to keep it apart from -1, which marks a name that was not
  // resolved.
  auto controlOf = [](ZActionManager& m, const char* name) {
    ZActionMapTree* node = m.FindAction(name);
    return node ? node->m_iControl : -99;
  };
  // Takes the manager as a temporary, which lives until the call is over, so each query builds a
  // new manager and asks it at once.
  auto deviceOf = [](ZActionManager&& m, const char* name) {
    ZActionMapTree* node = m.FindAction(name);
    return node ? node->m_iDevice : -99;
  };
  ZActionManager::SetUserBindingFile(cfg.c_str());  // named again: read anew
  {
    ZActionManager third;
    // The new path setting drops the kept map even though the path is the same, and g, control 34,
    // appears.
    EXPECT_EQ(controlOf(third, "Fire"), 34);
  }
  // Another device changes what names resolve to: "gc1" exists only now.
  dir.Write("Velmor.cfg", "<Settings>\n<Controls>\nJump=hold(gc1,cross);\n</Controls>\n</Settings>\n");
  ZActionManager::SetUserBindingFile(cfg.c_str());
  ZSysInput one;
  one.AddDevice(std::make_unique<ZKeyboardDevice>());
  one.AddDevice(std::make_unique<ZGameControlDevice>());
  g_pSysInput = &one;
  // The first controller is device 1 and there is no second one, so gc1 does not resolve. Once
  // another is added it becomes device 2, and the map has to be built again although the file was
  // not named anew.
  EXPECT_EQ(deviceOf(ZActionManager(), "Jump"), -1);
  one.AddDevice(std::make_unique<ZGameControlDevice>());
  EXPECT_EQ(deviceOf(ZActionManager(), "Jump"), 2);
  // `one` is local to this test, so the global must leave it before the function ends.
  g_pSysInput = &input;
  // The binding file is a setting of the class and would otherwise reach the managers made by
  // later tests.
  ZActionManager::SetUserBindingFile(nullptr);
}

TEST_F(ActionFixture, BindingFileSkipsTheSettingsTags) {
  test::TempDir dir;
  const std::string cfg =
      dir.Write("Velmor.cfg", "<Settings>\n<Controls>\nFire=hold(kb,f);\nGroup={Jump=tap(kb,space);};\n</Controls>\n</Settings>\n");
  // The lines with settings tags are no statements and would fail in the parser, so the loader has
  // to pass over them, at the start as well as at the end.
  EXPECT_TRUE(manager->LoadBindingFile(cfg.c_str()));
  EXPECT_NE(manager->FindAction("Fire"), nullptr);
  EXPECT_NE(manager->FindAction("Jump"), nullptr);
  // A missing file and an empty one are both reported as not loaded.
  EXPECT_FALSE(manager->LoadBindingFile(dir.File("missing.cfg").c_str()));
  EXPECT_FALSE(manager->LoadBindingFile(dir.Write("empty.cfg", "").c_str()));
}

// The time in seconds is turned into ticks and cut to a whole number before comparing, so 1.0 is
// exactly tick 1024.
TEST(ActionTimeTest, TimeHelpersTruncateSeconds) {
  EXPECT_TRUE(IsTimeBefore(1023, 1.0f));
  EXPECT_FALSE(IsTimeBefore(1024, 1.0f));
  EXPECT_TRUE(IsTimeAtOrAfter(1024, 1.0f));
  EXPECT_TRUE(IsTimeAfter(1025, 1.0f));
  EXPECT_FALSE(IsTimeAfter(1024, 1.0f));
  // 0.5009 seconds is about 512.9 ticks, which is cut to 512, so tick 512 already counts as
  // reached. Rounding would give 513 and the answer false.
  EXPECT_TRUE(IsTimeAtOrAfter(512, 0.5009f));
}

TEST(ActionTimeTest, NoManagerOrNoInputMeansInactive) {
  ZActionHandle h("Anything");
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(h.GetValue(), 0.0f);
  EXPECT_EQ(h.Rebind(0, 1), 0);
  // The action is a constant that needs no device, and yet it is inactive: without an input system
  // nothing is evaluated.
  ZActionManager m(false);
  ASSERT_TRUE(m.ParseScript("Anything=true;"));
  EXPECT_FALSE(h.IsActive());  // no input system
}

}  // namespace
}  // namespace vq
