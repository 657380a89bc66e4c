/*
 * Records render commands into a list, walks them back and checks order, payloads and the handling
 * of a full buffer. Reset has to come first: it provides the buffer and empties it for each frame.
 * Recording calls then append a header and a payload counted in 32-bit words, and First and Next
 * visit them in the same order. Once a command is refused, the rest of that frame is refused too,
 * until the next Reset.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Distinct fake addresses: the list stores pointers, it never follows them.
template <typename T>
T* Fake(std::uintptr_t n) {
  // Multiples of 0x1000 are distinct and aligned for the types used here, and they are not null as
  // long as n is at least 1.
  return reinterpret_cast<T*>(0x1000 * n);
}

// Gives several fields values of their own and zeroes the rest. The caller picks x, which lets a
// test tell one recorded view from another.
ZSetViewPayload ViewPayload(float x) {
  ZSetViewPayload view{};
  view.view.pos = ZVec3{x, 2.0f, 3.0f};
  view.projection.m[3][2] = -5.0f;
  view.fogStart = 10.0f;
  view.fogEnd = 20.0f;
  view.fogColour = 0xFF336699u;
  view.renderFlags = 2;
  view.cameraPlane[3] = 7.0f;
  return view;
}

std::vector<ZRenderOp> Opcodes(const ZRenderCommandList& list) {
  std::vector<ZRenderOp> ops;
  for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) ops.push_back(ZRenderOp(c->opcode));
  return ops;
}

TEST(RenderCommandList, CommandsReadBackInRecordingOrderWithTheirPayloads) {
  ZRenderCommandList list;
  EXPECT_FALSE(list.Clear(1, 2)) << "nothing is recorded before the buffer exists";
  ASSERT_TRUE(list.Reset());
  IView* view = Fake<IView>(1);
  ZRenderEntry* owner = Fake<ZRenderEntry>(2);
  d3d9::Surface* colour = Fake<d3d9::Surface>(3);
  ZRenderObjectInstance* items[3] = {Fake<ZRenderObjectInstance>(4), Fake<ZRenderObjectInstance>(5),
                                     Fake<ZRenderObjectInstance>(6)};

  ASSERT_TRUE(list.SetViewport(1, 2, 300, 200));
  ASSERT_TRUE(list.SetView(view, ViewPayload(1.5f), owner));
  ASSERT_TRUE(list.SetRenderTarget(colour, nullptr));
  ASSERT_TRUE(list.ColorFill(colour, 0x80FF0000u));  // odd payload: the next command realigns
  ASSERT_TRUE(list.BeginDrawList(5, view));
  // Items extend the draw list that is still open. They are part of its payload and not commands,
  // which is why the count below is 7 and not 10.
  for (ZRenderObjectInstance* item : items) ASSERT_TRUE(list.AppendDrawItem(item));
  ASSERT_TRUE(list.Begin(ZRenderOp::PushRenderTarget));
  ASSERT_TRUE(list.SetScissor(1.0f, 2.0f, 3.0f, 4.0f, true));

  EXPECT_EQ(list.GetCount(), 7u);
  EXPECT_EQ(Opcodes(list), (std::vector<ZRenderOp>{ZRenderOp::SetViewport, ZRenderOp::SetView,
                                                    ZRenderOp::SetRenderTarget, ZRenderOp::ColorFill,
                                                    ZRenderOp::DrawList, ZRenderOp::PushRenderTarget,
                                                    ZRenderOp::SetScissor}));
  const ZRenderCommandHeader* c = list.First();
  const std::uint32_t* w = ZRenderCommandList::Words(c);
  // The length counts the payload's 32-bit words without the header.
  EXPECT_EQ(c->length, 4u);
  EXPECT_EQ(std::vector<std::uint32_t>(w, w + 4), (std::vector<std::uint32_t>{1, 2, 300, 200}));
  EXPECT_EQ(c->list, &list);
  EXPECT_EQ(c->owner, nullptr);

  c = list.Next(c);
  EXPECT_EQ(c->length, 36u);
  EXPECT_EQ(c->view, view);
  EXPECT_EQ(c->owner, owner);
  const auto read = ZRenderCommandList::ReadPayload<ZSetViewPayload>(c);
  EXPECT_EQ(read.view.pos.x, 1.5f);
  EXPECT_EQ(read.projection.m[3][2], -5.0f);
  EXPECT_EQ(read.fogColour, 0xFF336699u);
  EXPECT_EQ(read.renderFlags, 2u);
  EXPECT_EQ(read.cameraPlane[3], 7.0f);

  c = list.Next(c);
  // The second argument is an offset in words. A pointer takes two words, so the second target is
  // at 2, and 4 is just past the payload.
  EXPECT_EQ(ZRenderCommandList::PayloadPointer(c, 0), colour);
  EXPECT_EQ(ZRenderCommandList::PayloadPointer(c, 2), nullptr);
  EXPECT_EQ(ZRenderCommandList::PayloadPointer(c, 4), nullptr) << "past the payload reads nothing";

  c = list.Next(c);
  // Two words of pointer and one of colour.
  EXPECT_EQ(c->length, 3u);
  EXPECT_EQ(ZRenderCommandList::PayloadPointer(c, 0), colour);
  EXPECT_EQ(ZRenderCommandList::Words(c)[2], 0x80FF0000u);

  c = list.Next(c);
  EXPECT_EQ(c->layer, 5u);
  // Three pointers of two words each. The odd payload before this command would leave the header
  // misaligned, and the items are read in place as pointers, so the address is checked below.
  EXPECT_EQ(c->length, 6u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % alignof(void*), 0u);
  auto* const* drawn = reinterpret_cast<ZRenderObjectInstance* const*>(ZRenderCommandList::Words(c));
  EXPECT_EQ(std::vector<ZRenderObjectInstance*>(drawn, drawn + 3),
            std::vector<ZRenderObjectInstance*>(items, items + 3));

  c = list.Next(c);
  EXPECT_EQ(c->length, 0u);
  c = list.Next(c);
  EXPECT_EQ(list.Next(c), nullptr);

  list.Reset();
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.GetUsedBytes(), 0u);
}

TEST(RenderCommandList, AnOverflowRefusesTheCommandWholeAndEverythingAfterIt) {
  test::ScopedLogCapture log;
  ZRenderCommandList list;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(list.Reset());
    std::uint32_t recorded = 0;
    while (list.SetView(nullptr, ViewPayload(float(recorded)))) ++recorded;
    const std::size_t command = sizeof(ZRenderCommandHeader) + sizeof(ZSetViewPayload);
    EXPECT_EQ(recorded, ZRenderCommandList::kBytes / command);
    EXPECT_TRUE(list.HasOverflowed());
    EXPECT_EQ(list.GetCount(), recorded);
    EXPECT_EQ(list.GetUsedBytes(), recorded * command) << "the refused command left nothing behind";
    // A command that would fit is refused too: what follows a refused command never runs.
    EXPECT_FALSE(list.Begin(ZRenderOp::PopRenderTarget));
    EXPECT_FALSE(list.Clear(1, 0));
    EXPECT_EQ(list.GetCount(), recorded);
    // The three are the view that ended the loop, the Begin and the Clear. The second frame
    // expects 3 again, so Reset also restarts this count.
    EXPECT_EQ(list.GetRefusedCount(), 3u);
    std::uint32_t read = 0;
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) {
      ASSERT_EQ(c->length, 36u);
      // Each view carries its own number in x, so a lost, repeated or reordered command would show
      // here.
      ASSERT_EQ(ZRenderCommandList::ReadPayload<ZSetViewPayload>(c).view.pos.x, float(read));
      ++read;
    }
    EXPECT_EQ(read, recorded);
  }
  // Two overflowing frames in a row make one message.
  std::size_t messages = 0;
  for (const std::string& line : log.Lines()) messages += line.find("render commands:") != std::string::npos;
  EXPECT_EQ(messages, 1u);

  // A frame that fits lifts the overflow; the next overflow is told again.
  ASSERT_TRUE(list.Reset());
  EXPECT_FALSE(list.HasOverflowed());
  ASSERT_TRUE(list.Clear(3, 0));
  // The frame before this Reset fitted, which is what allows a new message. In the loop above, a
  // Reset after an overflowing frame cleared the flag but did not bring a second message.
  ASSERT_TRUE(list.Reset());
  // A draw list whose items do not fit is taken back whole.
  ASSERT_TRUE(list.Clear(3, 0));
  ASSERT_TRUE(list.BeginDrawList(1));
  std::uint32_t capacity = 0;
  ASSERT_NE(list.ReserveDrawItems(capacity), nullptr);
  // The capacity is the number of whole pointers that fit in the rest of the buffer, after the
  // draw list's own header.
  EXPECT_EQ(capacity, (ZRenderCommandList::kBytes - list.GetUsedBytes()) / sizeof(void*));
  // One item too many removes the draw list's header as well, so only the Clear remains.
  EXPECT_FALSE(list.CommitDrawItems(capacity + 1));
  EXPECT_EQ(Opcodes(list), std::vector<ZRenderOp>{ZRenderOp::Clear});
  EXPECT_TRUE(list.HasOverflowed());
  messages = 0;
  for (const std::string& line : log.Lines()) messages += line.find("render commands:") != std::string::npos;
  EXPECT_EQ(messages, 2u);
}

TEST(RenderCommandList, RollbackTakesBackWhatFollowsTheMark) {
  ZRenderCommandList list;
  ASSERT_TRUE(list.Reset());
  ASSERT_TRUE(list.Clear(3, 1));
  // The mark is taken after the Clear, so that command survives the rollback.
  const ZRenderCommandMark mark = list.GetMark();
  ASSERT_TRUE(list.Begin(ZRenderOp::PushRenderTarget));
  ASSERT_TRUE(list.ColorFill(nullptr, 2));
  ASSERT_TRUE(list.BeginDrawList(9));
  // The draw list is still open here; the rollback closes it as well as removing it.
  list.Rollback(mark);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetUsedBytes(), mark.position);
  EXPECT_FALSE(list.AppendDrawItem(nullptr)) << "no command is open after a rollback";
  // Recording carries on from the mark, directly after the Clear.
  ASSERT_TRUE(list.SetColorWriteEnable(7));
  EXPECT_EQ(Opcodes(list), (std::vector<ZRenderOp>{ZRenderOp::Clear, ZRenderOp::SetColorWriteEnable}));
}

}  // namespace
}  // namespace vq
