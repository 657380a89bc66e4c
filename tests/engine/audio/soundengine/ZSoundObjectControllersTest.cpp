/*
 * Exercises the controller updaters that belong to sound definitions. A byte block supplies
 * definitions and controller records, a manager supplies the type objects, and Attach turns the
 * records into updaters grouped by definition. Active updaters are reached in two ways: through a
 * list's own walk, or through the shared call list that Dispatch runs. The test updaters write
 * their hooks to one log, so it has to be cleared before each step whose calls are compared. Later
 * tests save and load lists through an object that maps pointers to handles and ids, and probe the
 * bounds of the block view.
 */
#include "engine/audio/soundengine/ZSoundObjectControllers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/soundengine/IAudioInterface.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZStructEvent.h"
#include "tests/engine/audio/soundengine/SoundSaveStreams.h"

namespace vq {
namespace {

using soundtest::Read;
using soundtest::Write;

// Shared by the updaters of all test types, which is what makes the order of calls across types
// and lists visible.
std::vector<std::string> g_log;

// A controller type for the tests: its updaters log their hooks as "<type>:<hook>:<param>",
// the parameter being the record's second word. keepNumber false makes updaters that report
// type number 0, as types without run-time effect do.
template <int N>
class TestType final : public TAudioControllerType<N> {
 public:
  explicit TestType(bool keepNumber = true) : m_bKeep(keepNumber) {}

  class Updater final : public IAudioControllerType::ZUpdater {
   public:
    Updater(const IAudioControllerType& type, int number) : ZUpdater(type, number) {}
    void OnPlayBegin() override { Note("begin"); }
    void OnPlay() override { Note("play"); }
    void Update() override {
      Note("update");
      // Parameter 99 makes an updater switch itself off from inside its own Update, so the call
      // list changes while Dispatch is walking it.
      if (Param() == 99) SetActive(false);
    }
    void OnStop() override { Note("stop"); }

   private:
    std::uint32_t Param() const {
      std::uint32_t p;
      // The record is raw block memory, so the word is copied out rather than read through a cast
      // pointer.
      std::memcpy(&p, GetControllerRecord() + 4, 4);
      return p;
    }
    void Note(const char* hook) { g_log.push_back(std::to_string(N) + ":" + hook + ":" + std::to_string(Param())); }
  };

  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override {
    // Only the updater gets number 0; the type object still registers under N, so the manager
    // finds it and the updater is created before its number is looked at.
    return std::make_unique<Updater>(*this, m_bKeep ? N : 0);
  }

 private:
  bool m_bKeep;
};

// A block with definitions at 16 and 48 (controller tables at 80 and 112) and controller
// records of 8 bytes {type, parameter} from 128 on.
class Block {
 public:
  Block() : bytes(512, 0) {}
  void Word(std::uint32_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
  // Writes a definition whose byte 12 holds the record count and whose word at 16 holds the table
  // id; the table lists record ids, four bytes each. Starting from a fresh block, Definition(16,
  // 80, {{1, 1}, {2, 2}}) puts the ids 128 and 136 at 80 and 84, and the records themselves at 128
  // and 136. More than eight entries in the table at 80 would run into the one at 112.
  void Definition(std::uint32_t at, std::uint32_t table, const std::vector<std::pair<std::int32_t, std::uint32_t>>& records) {
    Word(at, 1);
    bytes[at + 12] = static_cast<std::uint8_t>(records.size());
    Word(at + 16, table);
    for (std::size_t i = 0; i < records.size(); ++i) {
      Word(table + 4 * static_cast<std::uint32_t>(i), next);
      Word(next, static_cast<std::uint32_t>(records[i].first));
      Word(next + 4, records[i].second);
      next += 8;
    }
  }
  // The view reads these bytes in place, so later writes through Word show up in it; resizing the
  // vector calls for a new view.
  ZSoundBlockView View() { return ZSoundBlockView(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }
  std::uint8_t* At(std::uint32_t id) { return bytes.data() + id; }
  std::vector<std::uint8_t> bytes;
  // Advances by 8 per record across calls, so the records of a second definition follow those of
  // the first.
  std::uint32_t next = 128;
};

// The manager, and with it the type objects, is a fixture member and so outlives the lists that
// the test bodies declare as locals.
class ZSoundObjectControllersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // The call list is global and would carry entries from one test into the next, so it is
    // emptied both before and after each test.
    AudioUpdaterCalls().Clear();
    manager.Register(std::make_unique<TestType<1>>());
    manager.Register(std::make_unique<TestType<2>>());
    manager.Register(std::make_unique<TestType<10>>(false));
  }
  void TearDown() override { AudioUpdaterCalls().Clear(); }

  ZAudioControllerManager manager;
  Block block;
  // Instances are only named, never read, by the framework.
  int fakeInstances[2] = {};
  // The two addresses serve only as distinct identities; dereferencing the result would read an
  // int as an instance.
  ZSoundInstance* Instance(int i) { return reinterpret_cast<ZSoundInstance*>(&fakeInstances[i]); }
};

TEST_F(ZSoundObjectControllersTest, ManagerRefusesUnusableAndRepeatedTypes) {
  // A second object for number 1 is turned away and the first stays in place. Number 20 stays
  // without a type object, which the attach test uses as its gap.
  EXPECT_FALSE(manager.Register(std::make_unique<TestType<1>>()));
  EXPECT_FALSE(manager.Register(std::make_unique<TestType<20>>()));
  EXPECT_EQ(manager.GetType(20), nullptr);
  EXPECT_EQ(manager.GetType(0), nullptr);
  EXPECT_EQ(manager.GetType(33), nullptr);
  EXPECT_EQ(manager.GetType(1)->GetType(), 1);
  EXPECT_EQ(ZAudioControllerManager::Get(), &manager);
}

// A number outside 1 to 32 ends the walk, while a valid number without a type object is merely
// passed over. In the first case 11 and 12 are played, the 0 stops the walk, and 14 is never
// reached although its type is fine.
TEST_F(ZSoundObjectControllersTest, AttachWalksRecordsUntilAnInvalidTypeNumber) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::uint32_t>> records;
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {"third record type 0", {{1, 11}, {2, 12}, {0, 13}, {1, 14}}, {"1:play:11", "2:play:12"}},
      {"negative type ends", {{2, 21}, {-1, 22}, {1, 23}}, {"2:play:21"}},
      {"type above 32 ends", {{33, 31}, {1, 32}}, {}},
      {"missing type object skipped", {{20, 41}, {5, 42}, {1, 43}}, {"1:play:43"}},
      {"updater of type 0 not kept", {{10, 51}, {2, 52}}, {"2:play:52"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b;
    b.Definition(16, 80, c.records);
    SoundObject::ZControllers list;
    list.Attach(b.View(), manager, b.At(16), Instance(0), false);
    g_log.clear();
    list.ForEachActive([](IAudioControllerType::ZUpdater& u) { u.OnPlay(); });
    EXPECT_EQ(g_log, c.played);
    // A definition that yields no updater leaves no group behind, so Contains is false for it.
    EXPECT_EQ(list.Contains(b.At(16)), !c.played.empty());
    for (int g = 0; g < list.GetGroupCount(); ++g) {
      for (const auto& u : list.GetGroup(g).updaters) EXPECT_EQ(u->GetInstance(), Instance(0));
    }
  }
}

TEST_F(ZSoundObjectControllersTest, AttachingAPlayedDefinitionAgainReusesItsUpdaters) {
  block.Definition(16, 80, {{1, 1}});
  block.Definition(48, 112, {{2, 2}});
  SoundObject::ZControllers list;
  list.Attach(block.View(), manager, block.At(16), Instance(0), true);
  // Kept to prove identity later: after the third Attach the group must hold this same object, not
  // an equal new one.
  const IAudioControllerType::ZUpdater* first = list.GetGroup(0).updaters[0].get();
  list.Attach(block.View(), manager, block.At(48), Instance(0), false);
  list.Attach(block.View(), manager, block.At(16), Instance(0), false);
  ASSERT_EQ(list.GetGroupCount(), 2);
  EXPECT_EQ(list.GetGroup(0).updaters.size(), 1u);
  EXPECT_EQ(list.GetGroup(0).updaters[0].get(), first);
  list.KeepOnly(block.At(48));
  ASSERT_EQ(list.GetGroupCount(), 1);
  EXPECT_FALSE(list.Contains(block.At(16)));
  // Here the reset flag discards the group of 48 that KeepOnly had left, so the count stays 1
  // instead of growing to 2.
  list.Attach(block.View(), manager, block.At(16), Instance(0), true);  // reset: only the new group
  ASSERT_EQ(list.GetGroupCount(), 1);
  EXPECT_TRUE(list.Contains(block.At(16)));
}

// Two lists feed one call list, so the order of Attach decides the order of updates across them.
// Deactivation during a dispatch must neither skip the updater that follows nor touch the other
// list: the parameter 99 is logged once, and 3 and 4 still run in both passes.
TEST_F(ZSoundObjectControllersTest, ActiveUpdatersRunThroughTheCallListInActivationOrder) {
  block.Definition(16, 80, {{1, 1}, {2, 99}, {1, 3}});
  block.Definition(48, 112, {{2, 4}});
  SoundObject::ZControllers a, b;
  a.Attach(block.View(), manager, block.At(16), Instance(0), false);
  b.Attach(block.View(), manager, block.At(48), Instance(1), false);
  AudioUpdaterCalls().Dispatch();  // the updater with parameter 99 deactivates itself
  EXPECT_EQ(g_log, (std::vector<std::string>{"1:update:1", "2:update:99", "1:update:3", "2:update:4"}));
  g_log.clear();
  AudioUpdaterCalls().Dispatch();
  EXPECT_EQ(g_log, (std::vector<std::string>{"1:update:1", "1:update:3", "2:update:4"}));
  g_log.clear();
  a.ForEachActive([](IAudioControllerType::ZUpdater& u) { u.OnStop(); });  // inactive ones get no hook
  EXPECT_EQ(g_log, (std::vector<std::string>{"1:stop:1", "1:stop:3"}));
  g_log.clear();
  a.Reset();  // deleted updaters leave the call list
  // Deactivation takes the updater out of the call list but keeps it in its group, so
  // SetActive(true) can bring it back without a new Attach.
  b.SetActive(false);
  AudioUpdaterCalls().Dispatch();
  EXPECT_TRUE(g_log.empty());
  b.SetActive(true);
  AudioUpdaterCalls().Dispatch();
  EXPECT_EQ(g_log, (std::vector<std::string>{"2:update:4"}));
}

// The updater passed to the hook has to stay usable until the hook returns, even though its list
// was emptied meanwhile; OnStop still reads its record and logs 1. The second updater is gone by
// then, so the walk ends after one call.
TEST_F(ZSoundObjectControllersTest, AHookMayResetItsOwnListDuringAWalk) {
  block.Definition(16, 80, {{1, 1}, {1, 2}});
  SoundObject::ZControllers list;
  list.Attach(block.View(), manager, block.At(16), Instance(0), false);
  int calls = 0;
  list.ForEachActive([&](IAudioControllerType::ZUpdater& u) {
    ++calls;
    list.Reset();  // as a hook releasing its instance would, then going on with its work
    u.OnStop();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list.GetGroupCount(), 0);
  AudioUpdaterCalls().Dispatch();
  EXPECT_EQ(g_log, (std::vector<std::string>{"1:stop:1"}));
}

// Links over the test block and two instance handles.
class Links final : public ISoundControllerLinks {
 public:
  Links(ZSoundBlockView view, ZSoundInstance* a, ZSoundInstance* b) : m_View(view), m_a(a), m_b(b) {}
  std::uint32_t GetHandle(const ZSoundInstance* i) override { return i == m_a ? 0x2001 : i == m_b ? 0x4002 : 0; }
  // Passing null as the second instance makes 0x4002 resolve to null, which is how a test
  // simulates a handle that is no longer known.
  ZSoundInstance* GetInstance(std::uint32_t h) override { return h == 0x2001 ? m_a : h == 0x4002 ? m_b : nullptr; }
  std::uint32_t GetId(const std::uint8_t* r) override { return m_View.IdOf(r); }
  // Twenty bytes cover a definition up to and including its table id at offset 16; an id with less
  // room behind it gives null.
  std::uint8_t* GetSoundRecord(std::uint32_t id) override { return m_View.At(id, 20); }
  std::uint8_t* GetRecordAnyKind(std::uint32_t id) override { return m_View.At(id, 4); }

 private:
  ZSoundBlockView m_View;
  ZSoundInstance* m_a;
  ZSoundInstance* m_b;
};

TEST_F(ZSoundObjectControllersTest, UpdatersSurviveASaveAndLoad) {
  block.Definition(16, 80, {{1, 1}, {2, 2}});
  block.Definition(48, 112, {{2, 3}});
  Links links(block.View(), Instance(0), Instance(1));
  SoundObject::ZControllers list;
  list.Attach(block.View(), manager, block.At(16), Instance(1), false);
  list.Attach(block.View(), manager, block.At(48), Instance(1), false);
  list.Add(block.At(300), nullptr);  // an empty group is kept as one
  const auto bytes = Write([&](ISerializerStream& s) { EXPECT_TRUE(list.Serialize(s, links, manager)); });

  // Drops the updaters of the saved list from the shared call list, so the dispatch at the end
  // logs only the loaded ones.
  AudioUpdaterCalls().Clear();
  SoundObject::ZControllers loaded;
  block.Definition(300, 400, {});
  ASSERT_TRUE(Read(bytes, [&](ISerializerStream& s) { return loaded.Serialize(s, links, manager); }));
  ASSERT_EQ(loaded.GetGroupCount(), 3);
  const std::uint32_t defs[] = {16, 48, 300};
  const std::size_t counts[] = {2, 1, 0};
  for (int g = 0; g < 3; ++g) {
    const auto& group = loaded.GetGroup(g);
    EXPECT_EQ(group.record, block.At(defs[g]));
    ASSERT_EQ(group.updaters.size(), counts[g]);
    for (std::size_t u = 0; u < counts[g]; ++u) {
      EXPECT_EQ(group.updaters[u]->GetInstance(), Instance(1));
      // Pointers can be compared directly because both lists refer to the same block; after a load
      // into another block only the ids would agree.
      EXPECT_EQ(group.updaters[u]->GetControllerRecord(), list.GetGroup(g).updaters[u]->GetControllerRecord());
      EXPECT_EQ(group.updaters[u]->GetDefinition(), block.At(defs[g]));
    }
  }
  AudioUpdaterCalls().Dispatch();  // restored updaters are active
  EXPECT_EQ(g_log, (std::vector<std::string>{"1:update:1", "2:update:2", "2:update:3"}));
}

// A refused load leaves the target empty instead of falling back to what it held. The target
// therefore starts with a group for definition 48: a good load replaces it with the saved group, a
// refused one ends with no groups.
TEST_F(ZSoundObjectControllersTest, LoadRefusesValuesThatDoNotResolve) {
  block.Definition(16, 80, {{1, 1}});
  block.Definition(48, 112, {{2, 2}});
  struct Case {
    const char* name;
    std::function<void(Block&)> damage;  // applied to the block the reader sees
    bool instanceKnown;
  };
  const Case cases[] = {
      {"intact", [](Block&) {}, true},
      {"records outside the block", [](Block& b) { b.bytes.resize(40); }, true},
      {"instance handle unknown", [](Block&) {}, false},
      {"record of another type", [](Block& b) { b.Word(128, 2); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Links saveLinks(block.View(), Instance(0), Instance(1));
    SoundObject::ZControllers list;
    list.Attach(block.View(), manager, block.At(16), Instance(1), false);
    const auto bytes = Write([&](ISerializerStream& s) { list.Serialize(s, saveLinks, manager); });
    // Each case damages its own copy, since the next case saves from the intact block.
    Block damaged = block;
    c.damage(damaged);
    Links loadLinks(damaged.View(), Instance(0), c.instanceKnown ? Instance(1) : nullptr);
    SoundObject::ZControllers loaded;
    loaded.Attach(damaged.View(), manager, damaged.At(48), Instance(0), false);
    const bool intact = std::string(c.name) == "intact";
    EXPECT_EQ(Read(bytes, [&](ISerializerStream& s) { return loaded.Serialize(s, loadLinks, manager); }), intact);
    EXPECT_EQ(loaded.GetGroupCount(), intact ? 1 : 0);
  }
}

// The block has 512 bytes and At asks for four unless told otherwise: 508 + 4 just fits, 509 + 4
// does not. With size 0 even the end position 512 is accepted. For 0xFFFFFFFF a 32-bit sum of id
// and size would wrap to 3, so that id tests the comparison itself.
TEST(ZSoundBlockViewTest, LookupsStayInsideTheBlock) {
  Block b;
  b.Definition(16, 80, {{1, 7}});
  b.Word(16 + 8, 500);
  std::memcpy(&b.bytes[500], "door", 5);
  ZSoundBlockView v = b.View();
  EXPECT_EQ(v.At(0), nullptr);
  EXPECT_EQ(v.At(508), b.At(508));
  EXPECT_EQ(v.At(509), nullptr);
  EXPECT_EQ(v.At(512, 0), b.At(512));
  EXPECT_EQ(v.At(513, 0), nullptr);
  EXPECT_EQ(v.At(0xFFFFFFFFu), nullptr);
  EXPECT_STREQ(v.GetName(b.At(16)), "door");
  EXPECT_EQ(v.IdOf(b.At(16)), 16u);
  EXPECT_EQ(v.IdOf(b.bytes.data() + 512), 0u);
  EXPECT_NE(v.GetControllerRecord(b.At(16), 0), nullptr);
  EXPECT_EQ(v.GetControllerRecord(b.At(16), 1), nullptr);
  b.Word(80, 510);  // the record's id points too near the end for its type number
  EXPECT_EQ(v.GetControllerRecord(b.At(16), 0), nullptr);
  b.Word(16 + 16, 0xFFFFFFF0u);  // a table id past the end
  EXPECT_EQ(v.GetControllerRecord(b.At(16), 0), nullptr);
  b.bytes[511] = 'x';  // a name running to the end without its terminator
  b.Word(16 + 8, 509);
  // Fills bytes 509 to 511, so no zero follows before the block ends and the name must not be
  // returned.
  std::memcpy(&b.bytes[509], "abx", 3);
  EXPECT_STREQ(v.GetName(b.At(16)), "N/A");
  EXPECT_STREQ(v.GetName(nullptr), "N/A");

  IAudioInterface audio;
  EXPECT_EQ(IAudioInterface::Get(), &audio);
  EXPECT_EQ(audio.Resolve(16), nullptr);  // no block yet
  audio.SetBlock(v);
  EXPECT_EQ(audio.Resolve(16), b.At(16));
  EXPECT_EQ(audio.GetHandle(b.At(16)), 16u);
}

}  // namespace
}  // namespace vq
