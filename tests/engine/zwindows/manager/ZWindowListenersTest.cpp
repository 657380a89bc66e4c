// The window manager's listener table: priority order, masks, the key filter, removal of mask
// bits and the limit of listeners one event reaches.
#include <gtest/gtest.h>

#include <vector>

#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/manager/ZWindowListeners.h"

namespace vq::test {
namespace {

// Copies out just the refs that Collect reports: it fills a fixed array of kMaxPerEvent entries
// and returns how many it wrote, and the slots past that count are never read. Each listener test
// starts from its own empty table and uses plain numbers as geom refs, so no scene is needed.
// Within a test the steps build on one another, so the order of adds, removals and checks matters.
std::vector<ZGEOMREF> Hearers(const ZWindowListeners& table, std::uint32_t kind, std::uint64_t data1) {
  ZGEOMREF out[ZWindowListeners::kMaxPerEvent];
  const int n = table.Collect(kind, data1, out);
  return std::vector<ZGEOMREF>(out, out + n);
}

TEST(WindowListeners, HeardInAscendingPriorityThenInOrderAdded) {
  ZWindowListeners table;
  table.Add(kWinEventKeyDown, 0, 10, 5, false);
  table.Add(kWinEventKeyDown, 0, 11, -3, false);
  table.Add(kWinEventKeyDown, 0, 12, 5, false);
  table.Add(kWinEventKeyDown | kWinEventClick, 0, 13, 0, false);
  // Priorities -3 and 0 put 11 and 13 first; 10 and 12 tie at 5 and keep the order they were added
  // in.
  EXPECT_EQ(Hearers(table, kWinEventKeyDown, 127), (std::vector<ZGEOMREF>{11, 13, 10, 12}));
  EXPECT_EQ(Hearers(table, kWinEventClick, 0), (std::vector<ZGEOMREF>{13}));
  EXPECT_EQ(Hearers(table, kWinEventKeyUp, 127), std::vector<ZGEOMREF>{});
  // Adding again moves the geom to its new priority instead of adding a second entry.
  table.Add(kWinEventKeyDown, 0, 11, 9, false);
  // Geom 11 went from -3 to 9, behind the two at 5; a leftover entry would show up as a second 11
  // at the front.
  EXPECT_EQ(Hearers(table, kWinEventKeyDown, 127), (std::vector<ZGEOMREF>{13, 10, 12, 11}));
}

TEST(WindowListeners, KeyFilteredListenerHearsOnlyItsKey) {
  ZWindowListeners table;
  table.Add(kWinEventKeyDown | kWinEventKeyUp, 134, 20, 0, true);
  table.Add(kWinEventKeyDown, 0, 21, 1, false);
  // The last case has 134 in its low 32 bits, so it fails if the filter compares a truncated key.
  const struct {
    std::uint32_t kind;
    std::uint64_t key;
    std::vector<ZGEOMREF> expected;
  } kCases[] = {
      {kWinEventKeyDown, 134, {20, 21}},
      {kWinEventKeyUp, 134, {20}},
      {kWinEventKeyDown, 127, {21}},
      {kWinEventKeyUp, 127, {}},
      {kWinEventKeyDown, 134 + (std::uint64_t(1) << 32), {21}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Hearers(table, c.kind, c.key), c.expected) << c.kind << " " << c.key;
}

TEST(WindowListeners, RemoveClearsMaskBitsAndDropsEmptyEntries) {
  ZWindowListeners table;
  table.Add(kWinEventKeyDown | kWinEventKeyUp, 0, 30, 0, false);
  table.Add(kWinEventKeyDown, 127, 31, 0, true);
  // The same geom with another key is a second entry, not a move of the first.
  table.Add(kWinEventKeyDown, 134, 31, 0, true);
  // Only the entry with key 127 of geom 31 matches.
  table.Remove(kWinEventKeyDown, 127, 31);
  EXPECT_EQ(Hearers(table, kWinEventKeyDown, 134), (std::vector<ZGEOMREF>{30, 31}));
  EXPECT_EQ(Hearers(table, kWinEventKeyDown, 127), (std::vector<ZGEOMREF>{30}));
  // An entry without the key filter matches whatever key the removal names.
  table.Remove(kWinEventKeyDown, 999, 30);
  EXPECT_EQ(Hearers(table, kWinEventKeyDown, 127), std::vector<ZGEOMREF>{});
  // Geom 30 lost its key-down bit only, so its entry stays for key-up.
  EXPECT_EQ(Hearers(table, kWinEventKeyUp, 127), (std::vector<ZGEOMREF>{30}));
  table.Remove(kWinEventKeyUp, 0, 30);
  table.Remove(kWinEventKeyDown, 134, 31);
  EXPECT_TRUE(table.IsEmpty());
}

TEST(WindowListeners, OneEventReachesAtMost64) {
  ZWindowListeners table;
  // Priority equals the ref, so 65 to 70 are the ones left out.
  for (ZGEOMREF g = 1; g <= 70; ++g) table.Add(kWinEventClick, 0, g, float(g), false);
  const std::vector<ZGEOMREF> heard = Hearers(table, kWinEventClick, 0);
  ASSERT_EQ(heard.size(), 64u);
  EXPECT_EQ(heard.front(), 1u);
  EXPECT_EQ(heard.back(), 64u);
}

TEST(WindowEvent, FloatSlotsRoundTripAndPointerFits) {
  ZWindowEvent e;
  e.data1 = ZWindowEvent::FromFloat(-12.5f);
  EXPECT_EQ(ZWindowEvent::ToFloat(e.data1), -12.5f);
  static_assert(sizeof(e.data1) >= sizeof(void*));
}

}  // namespace
}  // namespace vq::test
