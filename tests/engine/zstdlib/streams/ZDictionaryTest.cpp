/*
 * Checks the two dictionaries that number names by first use, the packed trie they turn into, and
 * the string table that maps ids back to text. Names go in through GetId, Pack or BuildTable makes
 * the compact form, and that form is written to a byte vector and read back. Lookups after this
 * trip must give the ids handed out at the start. Exact byte layouts are pinned down too, and
 * damaged or random bytes must be refused or stay usable without a crash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/zstdlib/streams/ZDictionary.h"
#include "engine/zstdlib/streams/ZFastDictionary.h"
#include "engine/zstdlib/text/ZInternString.h"
#include "engine/zstdlib/streams/ZPackedDictionary.h"
#include "engine/zstdlib/streams/ZStream.h"
#include "engine/zstdlib/text/ZStringTable.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::VectorSink;
using test::VectorSource;

std::vector<std::uint8_t> WritePacked(const ZPackedDictionary& d, std::uint8_t swap) {
  VectorSink sink;
  {
    // The stream ends with this scope, before the sink's bytes are returned, so anything it still
    // holds has to be delivered by then.
    ZOutputStream out(&sink);
    out.m_swap = swap;
    d.Write(out);
  }
  return sink.bytes;
}

bool ReadPacked(const std::vector<std::uint8_t>& bytes, std::uint8_t swap, ZPackedDictionary& d) {
  // The source keeps its own copy of the bytes, so the caller's vector stays unchanged and can be
  // read again.
  VectorSource src(bytes);
  ZInputStream in(&src);
  in.m_swap = swap;
  return d.Read(in);
}

// Names have 0 to 11 characters from a small alphabet, so shared prefixes, repeats and empty names
// are likely. The same seed gives the same list, which lets a failure be repeated.
std::vector<std::string> RandomNames(std::uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string s(rng() % 12, ' ');
    for (char& c : s) c = "abcAB_m01"[rng() % 9];
    names.push_back(s);
  }
  return names;
}

TEST(ZFastDictionary, IdsInOrderOfFirstUse) {
  ZFastDictionary d;
  EXPECT_EQ(d.LastId(), -1);
  EXPECT_EQ(d.GetId("m_fDrag"), 0);
  EXPECT_EQ(d.GetId("m_vC1"), 1);
  EXPECT_EQ(d.GetId("m_fDrag"), 0);
  EXPECT_EQ(d.GetId("A"), 2);
  // 0xC1 without its top bit is 0x41, the letter A, so this finds id 2 instead of making a new
  // one.
  EXPECT_EQ(d.GetId("\xC1"), 2) << "the 8th bit is ignored";
  EXPECT_EQ(d.GetId(nullptr), 3);
  EXPECT_EQ(d.GetId(""), 3) << "null and empty address the root";
}

TEST(ZFastDictionary, ExactIdsKeepEveryBitOfStringValues) {
  ZFastDictionary d;
  EXPECT_EQ(d.GetExactId("cafi"), 0);
  // 0xE9 without its top bit is 0x69, the letter i, so both names end at the same trie node and
  // need separate ids there.
  EXPECT_EQ(d.GetExactId("caf\xE9"), 1) << "differs from cafi only in the 8th bit";
  EXPECT_EQ(d.GetExactId("cafi"), 0);
  EXPECT_EQ(d.GetExactId("caf\xE9"), 1);
  EXPECT_EQ(d.GetId("caf\xE9"), 0) << "the trie itself still ignores the 8th bit";
  EXPECT_EQ(d.GetExactId("x"), 2);
  ZStringTable table;
  d.BuildTable(table);
  ASSERT_EQ(table.HighestId(), 2);
  EXPECT_STREQ(table.Text(0), "cafi");
  EXPECT_STREQ(table.Text(1), "caf\xE9");
  EXPECT_STREQ(table.Text(2), "x");
}

TEST(ZDictionary, SortedTableNumbersByFirstUse) {
  ZDictionary d;
  EXPECT_EQ(d.GetId("b"), 0);
  EXPECT_EQ(d.GetId("a"), 1);
  EXPECT_EQ(d.GetId("b"), 0);
  EXPECT_EQ(d.GetId("B"), 2) << "case-sensitive";
  {
    ZInternString probe("b");
    // One reference is the probe's and one the dictionary's. Asking for b twice above must not
    // have added another.
    EXPECT_EQ(probe.Entry()->RefCount(), 2u) << "the dictionary holds one reference per name";
  }
  ZStringTable table;
  d.BuildTable(table);
  EXPECT_EQ(table.HighestId(), 2);
  EXPECT_STREQ(table.Text(0), "b");
  EXPECT_STREQ(table.Text(1), "a");
  EXPECT_EQ(table.Text(3), nullptr);
  EXPECT_EQ(table.Text(-1), nullptr);
}

// Many names (within the interned-string heap), asked in a shuffled order and again, against
// a map: ids stay those of first use through every growth of the table.
TEST(ZDictionary, IdsSurviveGrowth) {
  std::vector<std::string> names;
  // The suffix depends on i % 3, and 900 is a multiple of 3, so a number has the same suffix each
  // time it returns. That makes 900 distinct names, each present two or three times.
  for (int i = 0; i < 2400; ++i) names.push_back("g" + std::to_string(i % 900) + (i % 3 ? "" : "x"));
  std::shuffle(names.begin(), names.end(), std::mt19937(11));
  ZDictionary d;
  std::map<std::string, std::int32_t> expected;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& n : names) {
      // The size is taken before the insertion, so a new name gets the next free id, while emplace
      // leaves a known name's id alone.
      const auto [it, added] = expected.emplace(n, std::int32_t(expected.size()));
      ASSERT_EQ(d.GetId(n.c_str()), it->second) << n << (added ? " (new)" : "");
    }
  }
  EXPECT_EQ(d.Count(), std::int32_t(expected.size()));
}

TEST(ZPackedDictionary, GoldenLayouts) {
  ZFastDictionary empty;
  ZPackedDictionary p;
  empty.Pack(p);
  // Even an empty dictionary packs to one node, the root. Its child range [1, 1) is empty and its
  // id of -1 means that no name ends there.
  ASSERT_EQ(p.NodeCount(), 1);
  EXPECT_EQ(p.m_first[0], 1);
  EXPECT_EQ(p.m_end[0], 1);
  EXPECT_EQ(p.m_ids[0], -1);
  EXPECT_EQ(p.GetId("x"), -2);

  ZPackedDictionary none;
  // A dictionary that was never filled has no root to search and answers -1, unlike the -2 above
  // for a name missing from a packed one.
  EXPECT_EQ(none.GetId("anything"), -1);

  ZFastDictionary d;
  d.GetId("A");
  d.GetId("AB");
  d.Pack(p);
  ASSERT_EQ(p.NodeCount(), 3);
  EXPECT_EQ(p.m_chars, (std::vector<std::uint8_t>{0, 'A', 'B'}));
  // Node i has its children in the half-open range from m_first[i] to m_end[i]. The root's is [1,
  // 2), node A's is [2, 3) and node B's is [3, 3), which is empty.
  EXPECT_EQ(p.m_first, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(p.m_end, (std::vector<std::int32_t>{2, 3, 3}));
  EXPECT_EQ(p.m_ids, (std::vector<std::int32_t>{-1, 0, 1}));

  const std::vector<std::uint8_t> expected = {
      3, 0, 0, 0,  0, 'A', 'B',                     // N, characters
      1, 0, 0, 0,  2, 0, 0, 0,  3, 0, 0, 0,         // first
      2, 0, 0, 0,  3, 0, 0, 0,  3, 0, 0, 0,         // end
      0xFF, 0xFF, 0xFF, 0xFF,  0, 0, 0, 0,  1, 0, 0, 0};  // ids
  EXPECT_EQ(WritePacked(p, 0), expected);
  const auto swapped = WritePacked(p, 1);
  // Swapping reverses the bytes within each word, so the count 3 has its low byte last.
  EXPECT_EQ(std::vector<std::uint8_t>(swapped.begin(), swapped.begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 3}));
}

// Children are laid out one block per node, depth-first: "ab", "b", "aa" gives
// root(a, b), a(a, b) — the block of a's children comes before b's (empty) block.
TEST(ZPackedDictionary, DepthFirstBlocks) {
  ZFastDictionary d;
  d.GetId("ab");
  d.GetId("b");
  d.GetId("aa");
  ZPackedDictionary p;
  d.Pack(p);
  EXPECT_EQ(p.m_chars, (std::vector<std::uint8_t>{0, 'a', 'b', 'a', 'b'}));
  // The ids are ab 0, b 1 and aa 2. The root's children fill nodes 1 and 2, and those of a fill
  // nodes 3 and 4 in character order, so aa comes before ab although it was added later.
  EXPECT_EQ(p.m_first, (std::vector<std::int32_t>{1, 3, 5, 5, 5}));
  EXPECT_EQ(p.m_end, (std::vector<std::int32_t>{3, 5, 5, 5, 5}));
  EXPECT_EQ(p.m_ids, (std::vector<std::int32_t>{-1, -1, 1, 2, 0}));
}

TEST(ZPackedDictionary, PackThenLookUpEqualsLiveIds) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    const auto names = RandomNames(seed, 300);
    ZFastDictionary fast;
    ZDictionary sorted;
    std::vector<std::int32_t> fastIds, sortedIds;
    for (const auto& n : names) {
      fastIds.push_back(fast.GetId(n.c_str()));
      sortedIds.push_back(sorted.GetId(n.c_str()));
    }
    ZPackedDictionary pf, ps;
    fast.Pack(pf);
    sorted.Pack(ps);
    EXPECT_EQ(static_cast<std::size_t>(pf.NodeCount()), fast.NodeCount());
    // The reader has to use the same swap setting as the writer, so both byte orders make the full
    // trip.
    for (std::uint8_t swap : {0, 1}) {
      ZPackedDictionary rf, rs;
      ASSERT_TRUE(ReadPacked(WritePacked(pf, swap), swap, rf));
      ASSERT_TRUE(ReadPacked(WritePacked(ps, swap), swap, rs));
      for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rf.GetId(names[i].c_str()), fastIds[i]) << names[i];
        EXPECT_EQ(rs.GetId(names[i].c_str()), sortedIds[i]) << names[i];
      }
      // No generated name contains a z, so this one is missing for certain. The fast dictionary's
      // form is only held to a negative answer, the sorted one's to exactly -2.
      EXPECT_LT(rf.GetId("zzz-not-there"), 0);
      EXPECT_EQ(rs.GetId("zzz-not-there"), -2);
    }
    // The sorted form has one node per distinct prefix.
    std::set<std::string> prefixes;
    for (const auto& n : names)
      for (std::size_t l = 1; l <= n.size(); ++l) prefixes.insert(n.substr(0, l));
    // The extra node is the root, which stands for the empty prefix.
    EXPECT_EQ(static_cast<std::size_t>(ps.NodeCount()), prefixes.size() + 1);
  }
}

// The tries compare characters by their low 7 bits: the sorted dictionary's 8-bit names pack
// to sorted siblings, and names that differ only in the 8th bit share the first one's id.
TEST(ZPackedDictionary, EightBitNamesFromTheSortedDictionary) {
  ZDictionary d;
  // By full byte value the order is A, B, 0x80, 0x81, 0xC1, but by the low 7 bits it is 0x80,
  // 0x81, A, B, with 0xC1 merged into A. Packing therefore cannot simply keep the order by full
  // bytes.
  for (const char* n : {"B", "\xC1", "\x81x", "A", "\x80"}) d.GetId(n);  // ids 0 to 4
  ZPackedDictionary p;
  d.Pack(p);
  // Each child is compared with the one before it, starting from the second. Strict order also
  // rules out two siblings with the same character.
  for (std::int32_t node = 0; node < p.NodeCount(); ++node)
    for (std::int32_t c = p.m_first[node] + 1; c < p.m_end[node]; ++c) EXPECT_LT(p.m_chars[c - 1], p.m_chars[c]);
  EXPECT_EQ(p.GetId("B"), 0);
  EXPECT_EQ(p.GetId("\xC1"), 1);
  // A was given id 3, but 0xC1 reached the shared node first with id 1, and that one stays.
  EXPECT_EQ(p.GetId("A"), 1);
  EXPECT_EQ(p.GetId("\x81x"), 2);
  EXPECT_EQ(p.GetId("\x80"), 4);
  EXPECT_EQ(p.GetId("\x81"), -2);
}

TEST(ZStringTable, WrittenFormAndRoundTrip) {
  ZStringTable empty;
  VectorSink sink;
  {
    ZOutputStream out(&sink);
    empty.Write(out);
  }
  // The first word is the highest id, -1 when there are no texts, and the second is the size of
  // the text block.
  EXPECT_EQ(sink.bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

  ZFastDictionary fast;
  fast.GetId("caf\xE9");
  fast.GetId("x");
  ZStringTable table;
  fast.BuildTable(table);
  VectorSink sink2;
  {
    ZOutputStream out(&sink2);
    table.Write(out);
  }
  // The highest id is 1, and the block takes 7 bytes: four characters and a terminator, then one
  // character and a terminator.
  const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 7, 0, 0, 0, 'c', 'a', 'f', 0xE9, 0, 'x', 0};
  EXPECT_EQ(sink2.bytes, expected) << "texts keep all 8 bits";
  VectorSource src(sink2.bytes);
  ZInputStream in(&src);
  ZStringTable back;
  ASSERT_TRUE(back.Read(in));
  EXPECT_STREQ(back.Text(0), "caf\xE9");
  EXPECT_STREQ(back.Text(1), "x");
}

// Builds damaged input by hand: each word goes out low byte first, and the tail follows as plain
// bytes.
std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> words, std::vector<std::uint8_t> tail = {}) {
  std::vector<std::uint8_t> v;
  for (std::int32_t w : words)
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i)));
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST(ZStringTable, DamagedTablesAreRefused) {
  test::ScopedLogCapture log;
  const std::vector<std::vector<std::uint8_t>> bad = {
      Words({5, 4}, {'a', 0, 'b', 0}),        // five texts announced, two present
      Words({1, 4}, {'a', 'b', 'c', 'd'}),    // no terminators
      Words({0, 100}, {'a', 0}),              // block cut short
      Words({0x7FFFFFFF, 0x7FFFFFFF}),        // huge, nothing behind it
      Words({-5, 0}),
      Words({0, -1}),
      Words({0}),
  };
  for (const auto& b : bad) {
    VectorSource src(b);
    ZInputStream in(&src);
    ZStringTable t;
    EXPECT_FALSE(t.Read(in));
    // A refused table has to look empty, with no part of the failed read left behind.
    EXPECT_EQ(t.HighestId(), -1);
    EXPECT_EQ(t.Text(0), nullptr);
  }
}

TEST(ZPackedDictionary, DamagedDictionariesAreRefused) {
  test::ScopedLogCapture log;
  ZFastDictionary d;
  d.GetId("A");
  d.GetId("AB");
  ZPackedDictionary p;
  d.Pack(p);
  const auto good = WritePacked(p, 0);

  auto rangeOut = good;
  // The offset skips the count (4 bytes), the characters (3), the whole first array (12) and one
  // entry of the end array, which leads to the end of node 1.
  rangeOut[4 + 3 + 4 * 3 + 4] = 9;  // end of node 1 beyond N
  auto negative = good;
  // Setting the lowest and highest bytes turns the stored 2 into 0xFF0000FF, which is negative as
  // a signed word.
  negative[4 + 3 + 4] = 0xFF;       // first of node 1 negative
  negative[4 + 3 + 7] = 0xFF;
  auto backwards = good;
  backwards[4 + 3] = 2;             // root children [2, 1)
  // Byte 19 is where the end array starts, so the root's range now ends before it begins.
  backwards[4 + 3 + 12] = 1;
  auto truncated = good;
  truncated.resize(good.size() - 3);
  // The count promises over two billion nodes with three bytes behind it, so it has to be refused.
  auto huge = Words({0x7FFFFFFF}, {1, 2, 3});
  auto negativeCount = Words({-1});

  for (const auto* b : {&rangeOut, &negative, &backwards, &truncated, &huge, &negativeCount}) {
    ZPackedDictionary r;
    EXPECT_FALSE(ReadPacked(*b, 0, r));
    EXPECT_EQ(r.NodeCount(), 0);
    // After a refusal the dictionary answers like one that was never filled.
    EXPECT_EQ(r.GetId("AB"), -1);
  }
  EXPECT_TRUE(log.Contains("node 1 has children [2, 9) outside 3 nodes"));
}

// Random and truncated dictionary bytes: reading never crashes or over-allocates, and a
// dictionary that passes the checks can be searched with any name.
TEST(ZDictionaryFuzz, RandomAndTruncatedInput) {
  test::ScopedLogCapture log;
  std::mt19937 rng(77);
  ZFastDictionary d;
  for (const auto& n : RandomNames(9, 50)) d.GetId(n.c_str());
  ZPackedDictionary p;
  d.Pack(p);
  const auto good = WritePacked(p, 0);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes;
    if (round % 3 == 0) {
      bytes = test::RandomBytes(rng() % 200, static_cast<std::uint32_t>(round));
      if (bytes.size() >= 4 && round % 2) bytes[3] = 0;  // plausible small counts
    } else {
      bytes = good;
      // The new length runs from nothing to the full size, so some copies stay whole and only get
      // up to three overwritten bytes.
      bytes.resize(rng() % (good.size() + 1));
      for (int flips = rng() % 4; flips > 0 && !bytes.empty(); --flips) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    }
    ZPackedDictionary r;
    if (ReadPacked(bytes, round % 2 ? 1 : 0, r)) {
      for (const auto& n : RandomNames(static_cast<std::uint32_t>(round), 5)) r.GetId(n.c_str());
    }
    // The same bytes also go through the string table reader, although they were never written as
    // one.
    VectorSource src(bytes);
    ZInputStream in(&src);
    ZStringTable t;
    if (t.Read(in)) {
      // The loop goes one id past each end to cover the range checks. Measuring each text reads up
      // to its terminator, so a missing one would lead beyond the block.
      for (std::int32_t i = -1; i <= t.HighestId() + 1; ++i) {
        const char* s = t.Text(i);
        if (s) (void)std::strlen(s);
      }
    }
  }
}

}  // namespace
}  // namespace vq
