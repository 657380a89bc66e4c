/*
 * Checks how a component registry parses, orders, creates and releases its records, on registries
 * local to each test. Probe registrations pass plain function pointers and log to g_events, which
 * the fixture clears first, while Alpha, Beta and TestManager log to TypedLog and exercise typed
 * registration and published instances. Order is read either from the sorted records or from the
 * logged constructor and destructor calls. Refusals are caught as exceptions, which a failed
 * assertion becomes while a guard object lives.
 */
#include "common/basic/ZComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Every test uses its own registry; components record their creation and destruction.
std::vector<std::string> g_events;

class Probe : public ZComponentBase {
 public:
  Probe() { g_events.push_back("create"); }
  ~Probe() override { g_events.push_back("destroy"); }
  void Register() override {}
};

// A plain registration in a test-local registry whose component is a Probe.
struct ProbeRegistration {
  ProbeRegistration(ZComponentRegistry& registry, const char* name, std::uint16_t level, const char* text)
      : record(name, level, &Create, &Destroy, nullptr, text, &registry) {}
  static ZComponentBase* Create() { return new Probe(); }
  // Deleting through the base pointer still logs "destroy", because the destructor that Probe
  // overrides is virtual.
  static void Destroy(ZComponentBase* c) { delete c; }
  ZComponentRegistration record;
};

// The order in which `CreateLevel` would create the records of one level.
std::vector<std::string> CreationOrder(ZComponentRegistry& registry, unsigned level) {
  // The sort must come first, since the order of Records() is what is taken as creation order. The
  // list holds records of all levels, so the loop keeps only those of the level asked for.
  registry.SortByDependencies();
  std::vector<std::string> order;
  for (const ZComponentRegistration* r : registry.Records())
    if (r->Level() == level) order.push_back(r->Name());
  return order;
}

class ZComponentRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  ZComponentRegistry registry;
  // The registry lists its records by pointer, so each sits in its own heap allocation and keeps
  // its address when this vector grows. Being declared after registry, the vector is destroyed
  // first, while the registry still exists.
  std::vector<std::unique_ptr<ProbeRegistration>> records;
  void Reg(const char* name, std::uint16_t level, const char* text = nullptr) {
    records.push_back(std::make_unique<ProbeRegistration>(registry, name, level, text));
  }
};

// Case is ignored and a name ends at a space or tab, so "ZSysMem extra" equals "ZSysMem". A name
// containing an underscore or a dot does not even equal itself, while two empty names are equal.
TEST(ComponentNameEquals, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"zsysmem", "ZSysMem", true},
      {"ZSysMem extra", "ZSysMem", true},
      {"ZSysMem", "ZSysMem\tmore", true},
      {"ZSysMemX", "ZSysMem", false},  // a longer name is not a prefix match
      {"ZSysMem", "ZSysMemX", false},
      {"Z_A", "Z_A", false},
      {"Z.A", "Z.A", false},
      {"ABC", "ABD", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ComponentNameEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// The program's own registrations, registered in the program's static order, sort into
// the documented creation order per level.
TEST_F(ZComponentRegistryTest, ProgramRegistrationsSortIntoCreationOrder) {
  Reg("ZRuntimeComponentBase", 0);
  Reg("ZGlobalComponentBase", 1);
  Reg("ZScriptCComponent", 0, "depends ZRuntimeComponentBase");
  Reg("ZSysMem", 1, "depends ZGlobalComponentBase");
  Reg("ZWaterBoxManager", 0, "depends ZRuntimeComponentBase");
  Reg("ZRigidBodyPoolManager", 0, "depends ZRuntimeComponentBase");
  Reg("ZBoneExtendPool", 0, "depends ZRuntimeComponentBase");
  Reg("ZVertexExtendPool", 0, "depends ZRuntimeComponentBase");
  Reg("StandardComponent", 0);
  Reg("IAudioInterface", 0, "depends StandardComponent");
  Reg("ZAudioControllerManager", 0, "depends StandardComponent");

  EXPECT_EQ(CreationOrder(registry, 1), (std::vector<std::string>{"ZGlobalComponentBase", "ZSysMem"}));
  // The latest registration goes first, with a dependency pulled in ahead of its user. Going
  // backwards, ZAudioControllerManager pulls in StandardComponent and IAudioInterface follows;
  // then ZVertexExtendPool pulls in ZRuntimeComponentBase, and its other dependents follow, down
  // to ZScriptCComponent, the earliest of them.
  EXPECT_EQ(CreationOrder(registry, 0),
            (std::vector<std::string>{"StandardComponent", "ZAudioControllerManager", "IAudioInterface",
                                      "ZRuntimeComponentBase", "ZVertexExtendPool", "ZBoneExtendPool",
                                      "ZRigidBodyPoolManager", "ZWaterBoxManager", "ZScriptCComponent"}));
}

// Typed components: created in dependency order, joined to their manager, published, and
// destroyed in reverse order only by the last matching release.
struct TypedLog {
  static std::vector<std::string>& Events() {
    static std::vector<std::string> e;
    return e;
  }
};

// ManagerName is the string the test registers TestManager under. The 2 in Description matches the
// level the test creates; the registrations of Alpha and Beta pass no level of their own.
class TestManagerKind : public ZComponentBase {
 public:
  static constexpr const char* ManagerName = "TestKindManager";
  using Description = ZComponentDescription<2, ZComponentDefaultAllocator>;
};

class TestManager : public ZComponentManager<TestManagerKind> {
 public:
  TestManager() { TypedLog::Events().push_back("create manager"); }
  ~TestManager() override { TypedLog::Events().push_back("destroy manager"); }
};

class Alpha : public ZComponentSingleton<Alpha, TestManagerKind> {
 public:
  Alpha() { TypedLog::Events().push_back("create Alpha"); }
  ~Alpha() override { TypedLog::Events().push_back("destroy Alpha"); }
};

class Beta : public ZComponentSingleton<Beta, TestManagerKind> {
 public:
  Beta() {
    // Alpha::Instance() is read while Beta is still under construction, so this text shows that
    // Alpha was already published by then, not merely constructed.
    TypedLog::Events().push_back(std::string("create Beta, Alpha ") + (Alpha::Instance() ? "exists" : "missing"));
  }
  ~Beta() override { TypedLog::Events().push_back("destroy Beta"); }
};

TEST(ZComponentRegistryTyped, CreatesInOrderAndReleasesInReverseOnLastRelease) {
  ZComponentRegistry registry;
  TypedLog::Events().clear();
  // Beta is registered first and names Alpha; the manager is registered last.
  ZComponentRegistrationOf<Beta> beta("Beta", "depends Alpha", &registry);
  ZComponentRegistrationOf<Alpha> alpha("Alpha", nullptr, &registry);
  ZComponentRegistration manager(
      "TestKindManager", 2, [] { return static_cast<ZComponentBase*>(ZNEW TestManager()); },
      [](ZComponentBase* c) { ZDelete(static_cast<TestManager*>(c)); }, nullptr, nullptr, &registry);

  registry.CreateLevel(2);
  registry.CreateLevel(2);  // nested: creates nothing new
  EXPECT_EQ(TypedLog::Events(),
            (std::vector<std::string>{"create manager", "create Alpha", "create Beta, Alpha exists"}));
  ASSERT_NE(Alpha::Instance(), nullptr);
  ASSERT_NE(TestManager::Instance(), nullptr);
  EXPECT_EQ(TestManager::Instance()->Head(), static_cast<ZComponentBase*>(Alpha::Instance()));
  EXPECT_EQ(TestManager::Instance()->Tail(), static_cast<ZComponentBase*>(Beta::Instance()));
  EXPECT_TRUE(beta.IsCreated());

  registry.ReleaseLevel(2);  // first of two releases: nothing destroyed
  EXPECT_EQ(TypedLog::Events().size(), 3u);
  registry.ReleaseLevel(2);
  EXPECT_EQ(TypedLog::Events(),
            (std::vector<std::string>{"create manager", "create Alpha", "create Beta, Alpha exists", "destroy Beta",
                                      "destroy Alpha", "destroy manager"}));
  // The last release also clears the published pointers, so Instance() cannot return an object
  // that has been destroyed.
  EXPECT_EQ(Alpha::Instance(), nullptr);
  EXPECT_FALSE(beta.IsCreated());
  EXPECT_EQ(beta.Instance(), nullptr);

  // The level can be created again afterwards.
  registry.CreateLevel(2);
  EXPECT_NE(Beta::Instance(), nullptr);
  registry.ReleaseLevel(2);
  EXPECT_EQ(Beta::Instance(), nullptr);
}

TEST_F(ZComponentRegistryTest, DependencyRegisteredLaterStillComesFirst) {
  Reg("C", 0, "depends A B");
  Reg("B", 0);
  Reg("A", 0);
  std::vector<std::string> order = CreationOrder(registry, 0);
  // A name that is not found gets the index order.size(), so a missing A or B fails the comparison
  // too.
  auto pos = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  EXPECT_LT(pos("A"), pos("C"));
  EXPECT_LT(pos("B"), pos("C"));
}

TEST_F(ZComponentRegistryTest, ParentRecordsFollowTheirParentInReverseRegistration) {
  Reg("P", 0);
  Reg("Q", 0);
  Reg("Child1", 0, "parent P");
  Reg("Child2", 0, "parent P");
  std::vector<std::string> order = CreationOrder(registry, 0);
  auto p = std::find(order.begin(), order.end(), "P");
  ASSERT_NE(p, order.end());
  ASSERT_LE(p + 3, order.end());
  EXPECT_EQ(*(p + 1), "Child2");
  EXPECT_EQ(*(p + 2), "Child1");
}

// An unknown parent is treated more mildly than an unknown dependency: the record is dropped with
// a message and the rest of the level is still created, whereas an unregistered name after
// "depends" is refused by an assertion.
TEST_F(ZComponentRegistryTest, OrphanParentRecordIsLeftOutWithAMessage) {
  test::ScopedLogCapture log;
  Reg("Orphan", 0, "parent Missing");
  Reg("Plain", 0);
  EXPECT_EQ(CreationOrder(registry, 0), std::vector<std::string>{"Plain"});
  EXPECT_TRUE(log.Contains("Missing"));
  registry.CreateLevel(0);
  registry.ReleaseLevel(0);
  EXPECT_EQ(g_events.size(), 2u);  // only Plain was created and destroyed
}

TEST_F(ZComponentRegistryTest, RefusesMisuseWithAClearMessage) {
  test::ScopedAssertThrow asserts;
  test::ScopedLogCapture log;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> regs;  // name, text
    std::string expected;
  } cases[] = {
      {"unknown dependency", {{"A", "depends Nobody"}}, "\"A\" depends on \"Nobody\", which is not registered"},
      {"two-cycle", {{"A", "depends B"}, {"B", "depends A"}}, "dependency cycle"},
      {"three-cycle", {{"A", "depends B"}, {"B", "depends C"}, {"C", "depends A"}}, "dependency cycle"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh registry, since the name "A" recurs and a second registration of a
    // name is refused. Declared before regs, it outlives the records registered in it.
    ZComponentRegistry local;
    std::vector<std::unique_ptr<ProbeRegistration>> regs;
    for (auto& [name, text] : c.regs) regs.push_back(std::make_unique<ProbeRegistration>(local, name, 0, text));
    try {
      local.CreateLevel(0);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const test::AssertionFailure& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
    }
    // The whole dependency check comes before the first Create call, so a refused level leaves no
    // partly created components behind.
    EXPECT_TRUE(g_events.empty()) << c.what << ": something was created";
  }
  EXPECT_TRUE(log.Contains("Nobody"));
}

TEST_F(ZComponentRegistryTest, RefusesDuplicateNamesLevelsAndUnmatchedReleases) {
  test::ScopedAssertThrow asserts;
  Reg("Once", 0);
  try {
    // Names are unique across the whole registry, ignoring case, so a different level does not
    // help. The throw happens inside make_unique, before anything is added to records.
    Reg("ONCE", 1);
    ADD_FAILURE() << "duplicate accepted";
  } catch (const test::AssertionFailure& e) {
    EXPECT_NE(std::string(e.what()).find("registered twice"), std::string::npos);
  }
  EXPECT_EQ(registry.Records().size(), 1u);
  EXPECT_THROW(registry.CreateLevel(4), test::AssertionFailure);
  EXPECT_THROW(registry.ReleaseLevel(0), test::AssertionFailure);
  // The limit on dependencies is enforced at registration, not when a level is created: six names
  // are already too many, whether or not they are registered.
  EXPECT_THROW(Reg("Six", 0, "depends A B C D E F"), test::AssertionFailure);
}

TEST_F(ZComponentRegistryTest, DescribeListsWhatItHolds) {
  Reg("Base", 0);
  Reg("User", 0, "depends Base");
  registry.CreateLevel(0);
  std::vector<std::string> lines = registry.Describe();
  registry.ReleaseLevel(0);
  EXPECT_EQ(lines, (std::vector<std::string>{"Base level 0 created", "User level 0 created depends Base"}));
}

}  // namespace
}  // namespace vq
