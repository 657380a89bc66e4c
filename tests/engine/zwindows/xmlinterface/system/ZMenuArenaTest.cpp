#include "engine/zwindows/xmlinterface/system/ZMenuArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "tests/engine/zwindows/xmlinterface/system/MenuTestFakes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Counts the objects alive. Its text is too long to be kept inside the string, so a destructor
// that never ran also shows as a leak under the sanitizers.
class CountedObject : public ZGUIBase {
 public:
  CountedObject() { ++s_nAlive; }
  ~CountedObject() override { --s_nAlive; }
  std::string m_Text = std::string(100, 'x');
  static int s_nAlive;
};
int CountedObject::s_nAlive = 0;

std::uintptr_t At(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(ZMenuArenaTest, ObjectsMadeInAScopeComeFromItsArenaAndOthersFromTheHeap) {
  ZMenuArena arena;
  std::vector<ZGUIBase*> heap{new CountedObject};
  std::vector<ZGUIBase*> cut;
  {
    const ZMenuArena::Scope scope(arena);
    for (int i = 0; i < 8; ++i) cut.push_back(new CountedObject);
    {
      ZMenuArena inner;
      const ZMenuArena::Scope innerScope(inner);
      ZGUIBase* nested = new CountedObject;
      EXPECT_EQ(inner.GetBytesHeld(), ZMenuArena::kBlockSize);
      delete nested;
    }
    cut.push_back(new CountedObject);  // the outer scope serves again
    heap.push_back(new CountedObject);
    delete heap.front();  // a heap object deleted inside a scope goes back to the heap
    heap.erase(heap.begin());
  }
  heap.push_back(new CountedObject);
  EXPECT_EQ(arena.GetBytesHeld(), ZMenuArena::kBlockSize);
  EXPECT_EQ(CountedObject::s_nAlive, 9 + 2);
  const auto [low, high] = std::minmax_element(cut.begin(), cut.end(), [](auto* a, auto* b) { return At(a) < At(b); });
  EXPECT_LT(At(*high) - At(*low), ZMenuArena::kBlockSize);  // all in the arena's one block
  for (std::size_t i = 0; i < cut.size(); ++i) {
    EXPECT_EQ(At(cut[i]) % ZMenuArena::kAlignment, 0u);
    if (i > 0) {
      EXPECT_GE(At(cut[i]), At(cut[i - 1]) + sizeof(CountedObject));
    }
  }
  for (ZGUIBase* object : heap) EXPECT_TRUE(At(object) < At(*low) || At(object) > At(*high));

  for (ZGUIBase* object : cut) delete object;
  for (ZGUIBase* object : heap) delete object;
  EXPECT_EQ(CountedObject::s_nAlive, 0);
  arena.Release();
  EXPECT_EQ(arena.GetBytesHeld(), 0u);
}

TEST(ZMenuArenaTest, OnlyTheLastPieceComesBackBeforeRelease) {
  ZMenuArena arena;
  const ZMenuArena::Scope scope(arena);
  ZGUIBase* first = new CountedObject;
  ZGUIBase* second = new CountedObject;
  const std::uintptr_t secondAt = At(second);
  delete second;
  ZGUIBase* third = new CountedObject;
  EXPECT_EQ(At(third), secondAt);  // the last piece was taken back and cut again
  const std::uintptr_t firstAt = At(first);
  delete first;
  ZGUIBase* fourth = new CountedObject;
  EXPECT_GT(At(fourth), At(third));  // an earlier piece waits for Release
  EXPECT_NE(At(fourth), firstAt);
  delete third;
  delete fourth;

  // A piece larger than a quarter block has memory of its own, given back as the last one.
  void* large = arena.Allocate(ZMenuArena::kBlockSize);
  EXPECT_EQ(At(large) % ZMenuArena::kAlignment, 0u);
  EXPECT_EQ(arena.GetBytesHeld(), 2 * ZMenuArena::kBlockSize);
  arena.Free(large, ZMenuArena::kBlockSize);
  EXPECT_EQ(arena.GetBytesHeld(), ZMenuArena::kBlockSize);

  // Pieces past the block's end start another block.
  std::vector<void*> pieces;
  for (std::size_t used = 0; used <= ZMenuArena::kBlockSize; used += 1000) pieces.push_back(arena.Allocate(1000));
  EXPECT_EQ(arena.GetBytesHeld(), 2 * ZMenuArena::kBlockSize);
  EXPECT_EQ(CountedObject::s_nAlive, 0);
}

TEST(ZMenuArenaTest, ObjectsARegistryRefusesDoNotHoldMemoryUntilItClears) {
  test::MenuRig rig;
  std::string text;
  for (int i = 0; i < ZMenuElements::kMaxObjects; ++i) text += "<ColorSetDefinition Name=\"C" + std::to_string(i) + "\"/>";
  rig.Load("Menu/full.xml", text);
  ASSERT_EQ(rig.registry.GetCount(), ZMenuElements::kMaxObjects);
  const std::size_t full = rig.registry.GetArenaBytes();
  EXPECT_GT(full, 0u);

  std::string refused;
  for (int i = 0; i < 4000; ++i) refused += "<GuiElement Type=\"Fake\" Name=\"Over\" Text=\"a text that is kept\"/>";
  test::ScopedLogCapture log;
  rig.Load("Menu/over.xml", refused);
  EXPECT_TRUE(log.Contains("the registry holds 1024 objects"));
  EXPECT_LE(rig.registry.GetArenaBytes(), full + ZMenuArena::kBlockSize);

  rig.registry.Clear();
  EXPECT_EQ(rig.registry.GetArenaBytes(), 0u);
}

}  // namespace
}  // namespace vq
