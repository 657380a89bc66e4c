// One behavioural table run against both stores.
#include "engine/zstdlib/containers/CSharedCom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Owns a fresh CCom and hands it out as the base type, so the typed tests can reach only the
// interface both stores share.
struct LocalStore {
  std::unique_ptr<CCom> store = std::make_unique<CCom>();
  CSharedCom& Get() { return *store; }
};

// The buffer is declared before the store because members are initialised in declaration order and
// the store is given the buffer's address; destruction runs in reverse, so the buffer also
// outlives the store. Using a private buffer keeps the tests away from the state of
// CGlobalCom::Global().
struct GlobalStore {
  std::unique_ptr<std::uint8_t[]> buffer = std::make_unique<std::uint8_t[]>(CGlobalCom::kGlobalCapacity);
  CGlobalCom store{buffer.get(), CGlobalCom::kGlobalCapacity};
  CSharedCom& Get() { return store; }
};

// The fixture is built anew for each test, so every test starts with an empty store. The holder
// must precede the reference that is bound to what it owns. Tests reach the reference through
// this->com, since a member of a dependent base is not found by its bare name.
template <class S>
class CSharedComTest : public ::testing::Test {
 protected:
  S holder;
  CSharedCom& com = holder.Get();
};

using Stores = ::testing::Types<LocalStore, GlobalStore>;
TYPED_TEST_SUITE(CSharedComTest, Stores);

// A name's type comes from the longest tag it begins with: "fileName" is "file" although "f" fits
// too, and "fcmpersecond" falls back to "f". Tags are matched with their case, unlike value names
// in a store, so "lState" has a type and "LState" has none.
TEST(ComTypeTableTest, LongestTagPrefixTypesAName) {
  struct Case { const char* name; const char* tag; };
  const Case cases[] = {
      {"fv3Pos", "fv3"}, {"fcmpersecond", "f"}, {"fileName", "file"}, {"lState", "l"},
      {"fm33Rot", "fm33"}, {"m33Rot", "m33"}, {"v3Dir", "v3"}, {"strText", "str"},
      {"blkData", "blk"}, {"dataX", "data"}, {"grefA", "gref"}, {"grftList", "grft"},
      {"zmsgId", "zmsg"}, {"srefX", "sref"}, {"rItem", "r"}, {"pObj", "p"}, {"bFlag", "b"},
      {"cKey", "c"}, {"Window", nullptr}, {"LState", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    const ZComType* t = ComTypeOfName(c.name);
    if (!c.tag) {
      EXPECT_EQ(t, nullptr) << c.name;
    } else {
      ASSERT_NE(t, nullptr) << c.name;
      EXPECT_STREQ(t->tag, c.tag) << c.name;
    }
  }
  std::uint32_t count = 0;
  ComTypeTable(&count);
  // The cases above use 18 different tags, so each type in the table is reached by at least one
  // name. The ids have gaps, 8 and 11 among them, so an id cannot be used as a position in the
  // table.
  EXPECT_EQ(count, 18u);
  EXPECT_EQ(ComTypeById(8), nullptr);
  EXPECT_EQ(ComTypeById(11), nullptr);
  EXPECT_EQ(ComTypeById(5)->size, sizeof(void*));
}

TYPED_TEST(CSharedComTest, CaseBlindNamesAndKindChecks) {
  // Turns a failed engine assertion into an exception, which lets the test observe each misuse and
  // carry on.
  test::ScopedAssertThrow guard;
  CSharedCom& com = this->com;
  EXPECT_TRUE(com.SetInt("lState", 7));
  std::int32_t v = 0;
  EXPECT_EQ(com.GetIntKind("LSTATE", &v), 4u);
  EXPECT_EQ(v, 7);
  float f = 0;
  EXPECT_THROW(com.GetFloatKind("lState", &f), test::AssertionFailure);
  EXPECT_THROW(com.SetInt("Window", 1), test::AssertionFailure);      // no type
  EXPECT_THROW(com.SetFloat("lCount", 1.0f), test::AssertionFailure); // l does not take floats
  EXPECT_THROW(com.SetIntTyped("x", 1, 8), test::AssertionFailure);   // unused type id
  EXPECT_THROW(com.SetCharBytesTyped("x", "ab", 0, 13), test::AssertionFailure);  // blk needs a size
  // Absent values leave the destination alone.
  v = 99;
  EXPECT_EQ(com.GetIntKind("lMissing", &v), 0u);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(com.GetString("strMissing"), nullptr);
  EXPECT_FALSE(com.Remove("lMissing", 0));
  // A value reference to an absent name reads as 0, whereas the getter above leaves its
  // destination untouched and returns 0 bytes.
  EXPECT_EQ(com.MakeValueRef("LSTATE").Get(), 7);
  EXPECT_EQ(com.MakeValueRef("lMissing").Get(), 0);
}

TYPED_TEST(CSharedComTest, SizesFollowTheType) {
  CSharedCom& com = this->com;
  const float dir[3] = {1, 2, 3};
  com.SetFloatData("fv3Dir", dir);
  EXPECT_EQ(com.GetSize("fv3Dir"), 12u);
  float back[3] = {};
  EXPECT_EQ(com.GetFloatKind("fv3dir", back, sizeof(back)), 12u);
  EXPECT_EQ(back[2], 3.0f);
  com.SetCharDataTyped("Level", "hello", 12);
  EXPECT_EQ(com.GetSize("Level"), 6u);
  EXPECT_STREQ(com.GetString("LEVEL"), "hello");
  const std::uint32_t refs[3] = {10, 20, 30};
  com.SetRefListTyped("grftList", refs, 3, 17);
  // A reference list is stored behind a size word that counts itself: (1 + 3) * 4 = 16 bytes, with
  // 16 in word 0 and the references from word 1 on. The five references of the table below give 24
  // in the same way.
  EXPECT_EQ(com.GetSize("grftList"), 16u);
  std::uint32_t table[4] = {};
  EXPECT_EQ(com.GetIntKind("grftList", table, sizeof(table)), 16u);
  EXPECT_EQ(table[0], 16u);
  EXPECT_EQ(table[3], 30u);
  REFTAB refTable(4, 0);
  for (RefWord r : {RefWord(7), RefWord(8), RefWord(9), RefWord(10), RefWord(11)}) refTable.Add(r);
  com.SetRefListTyped("grftTable", refTable, 17);
  std::uint32_t fromTable[6] = {};
  EXPECT_EQ(com.GetIntKind("grftTable", fromTable, sizeof(fromTable)), 24u);
  EXPECT_EQ(fromTable[0], 24u);
  EXPECT_EQ(fromTable[1], 7u);
  EXPECT_EQ(fromTable[5], 11u);
  // The first word of a "data" value states its whole size in bytes, itself included; here 12
  // covers the three words, and the setter takes the size from it.
  const std::int32_t counted[3] = {12, 5, 6};
  com.SetIntData("dataBlock", counted);
  EXPECT_EQ(com.GetSize("dataBlock"), 12u);
  std::uint16_t msg = 0x1234;
  com.SetIntDataTyped("zmsgHit", &msg, 18);
  EXPECT_EQ(com.GetSize("zmsgHit"), 2u);
  const std::int32_t ints[5] = {1, 2, 3, 4, 5};
  // The count sets the size, 5 * 4 = 20 bytes, although a plain "l" value is 4 bytes.
  com.SetIntArray("lItems", ints, 5);
  EXPECT_EQ(com.GetSize("lItems"), 20u);
  com.SetCharBytes("blkRaw", "xyz", 3);
  EXPECT_EQ(com.GetSize("blkRaw"), 3u);
}

TYPED_TEST(CSharedComTest, AppendingToAReferenceListKeepsItsOrderAndRefusesOtherValues) {
  CSharedCom& com = this->com;
  // Returns the stored words, size word included; the 8-word array bounds the lists that can be
  // read this way.
  auto list = [&](const char* name) {
    std::uint32_t words[8] = {};
    const std::uint32_t size = com.GetIntKind(name, words, sizeof(words));
    return std::vector<std::uint32_t>(words, words + size / 4);
  };
  EXPECT_TRUE(com.AppendRefTyped("Running", 7, 17)) << "absent: made with the one reference";
  EXPECT_TRUE(com.AppendRefTyped("RUNNING", 9, 17));
  EXPECT_EQ(list("Running"), (std::vector<std::uint32_t>{12, 7, 9}));
  const std::uint32_t none = 0;
  // An empty list still holds its size word, so the append below turns it into 8 bytes: the new
  // size, then the reference.
  com.SetRefListTyped("Empty", &none, 0, 17);
  EXPECT_TRUE(com.AppendRefTyped("Empty", 4, 17));
  EXPECT_EQ(list("Empty"), (std::vector<std::uint32_t>{8, 4}));

  // Values that are no list of that type stay as they are.
  com.SetIntTyped("Single", 5, 16);
  const std::uint32_t lying[3] = {40, 1, 2};  // a size word that is not the list's size
  com.SetIntArrayTyped("Lying", lying, 3, 17);
  com.SetCharDataTyped("Text", "abc", 12);
  for (const char* name : {"Single", "Lying", "Text"}) {
    // A refused append must not change the value, neither its size nor, as checked for "Lying"
    // afterwards, its words.
    const std::uint32_t size = com.GetSize(name);
    EXPECT_FALSE(com.AppendRefTyped(name, 1, 17)) << name;
    EXPECT_EQ(com.GetSize(name), size) << name;
  }
  EXPECT_EQ(list("Lying"), (std::vector<std::uint32_t>{40, 1, 2}));
}

TYPED_TEST(CSharedComTest, PointerValuesKeepAllBits) {
  CSharedCom& com = this->com;
  // Has bits set above the low 32, so a store that passed pointers through a 32-bit value would
  // return a different one. The address is only compared, never dereferenced.
  void* p = reinterpret_cast<void*>(std::uintptr_t(0x7f12345678abcdefull));
  com.SetPointer("pOwner", p);
  EXPECT_EQ(com.GetSize("pOwner"), sizeof(void*));
  EXPECT_EQ(com.GetPointer("POWNER"), p);
}

// A value setter reads only its own 32-bit value, whatever size the name's type has; a data
// setter on a `p` name stores the pointer it was given.
TYPED_TEST(CSharedComTest, ValueSettersFillTheTypeFromTheirValueAlone) {
  CSharedCom& com = this->com;
  struct Case { const char* name; std::uint32_t size; };
  const Case floats[] = {{"fv3Dir", 12}, {"v3Up", 12}, {"m33Rot", 36}, {"fm33Rot", 36}};
  for (const Case& c : floats) {
    EXPECT_TRUE(com.SetFloat(c.name, 2.5f)) << c.name;
    ASSERT_EQ(com.GetSize(c.name), c.size) << c.name;
    float back[9];
    // A non-zero fill, so that the zeros expected behind the first float must have been written by
    // the getter and not left over.
    std::memset(back, 0x55, sizeof(back));
    EXPECT_EQ(com.GetFloatKind(c.name, back, sizeof(back)), c.size) << c.name;
    EXPECT_EQ(back[0], 2.5f) << c.name;
    for (std::uint32_t i = 1; i < c.size / 4; ++i) EXPECT_EQ(back[i], 0.0f) << c.name;
  }
  EXPECT_TRUE(com.SetInt("zmsgHit", 0x12345));
  EXPECT_EQ(com.GetSize("zmsgHit"), 2u);
  std::uint16_t msg = 0;
  EXPECT_EQ(com.GetIntKind("zmsgHit", &msg), 2u);
  EXPECT_EQ(msg, 0x2345);
  // Variable-size types take the 4 bytes (a text also its terminator), not a size from them.
  EXPECT_TRUE(com.SetInt("dataCount", 1000));
  EXPECT_EQ(com.GetSize("dataCount"), 4u);
  EXPECT_TRUE(com.SetIntTyped("List", 64, 17));
  EXPECT_EQ(com.GetSize("List"), 4u);
  // In little-endian order the bytes are 'a', 'b', 'c', 0, so the text ends inside the value; the
  // size is still 5, the 4 value bytes plus the added terminator.
  EXPECT_TRUE(com.SetCharValue("strKey", 0x00636261));
  EXPECT_STREQ(com.GetString("strKey"), "abc");
  EXPECT_EQ(com.GetSize("strKey"), 5u);
  // `p`: by value sign-extended to a pointer; by data the pointer itself.
  EXPECT_TRUE(com.SetInt("pIndex", -2));
  EXPECT_EQ(com.GetSize("pIndex"), sizeof(void*));
  EXPECT_EQ(com.GetPointer("pIndex"), reinterpret_cast<void*>(std::intptr_t(-2)));
  static const char target[] = "pointed-to text, longer than a pointer";
  EXPECT_TRUE(com.SetCharData("pText", target));
  EXPECT_EQ(com.GetSize("pText"), sizeof(void*));
  EXPECT_EQ(com.GetPointer("pText"), static_cast<const void*>(target));
  // For the pointer type the count of 9 is ignored and the address itself is stored, not bytes
  // from the text.
  EXPECT_TRUE(com.SetIntArrayTyped("Handle", target, 9, 5));
  EXPECT_EQ(com.GetPointer("Handle"), static_cast<const void*>(target));
}

TYPED_TEST(CSharedComTest, NameLengthIsPartOfTheKey) {
  CSharedCom& com = this->com;
  // Stores 8 bytes without a terminator, under a key with length 8. The same name with length 0 is
  // another key, which is why GetString finds nothing. The zeroed buffer below supplies the
  // terminator for the text comparison.
  com.SetBlock("SavePath", 8, "C:/saves", 8);
  EXPECT_EQ(com.GetString("SavePath"), nullptr);
  char buffer[128] = {};
  EXPECT_EQ(com.CopyValue(buffer, sizeof(buffer), "savepath", 8), 8u);
  EXPECT_STREQ(buffer, "C:/saves");
  EXPECT_TRUE(com.Contains("SAVEPATH", 8));
  EXPECT_FALSE(com.Contains("SavePath", 0));
}

// Getters never copy more than the destination holds.
TYPED_TEST(CSharedComTest, CopiesAreBoundedByTheDestination) {
  test::ScopedLogCapture log;
  CSharedCom& com = this->com;
  std::string longText(300, 'x');
  com.SetCharDataTyped("SavePath", longText.c_str(), 12);
  char small[16];
  std::memset(small, '#', sizeof(small));
  char guard[16];
  std::memset(guard, '#', sizeof(guard));
  // The text takes 301 bytes with its terminator, the destination is declared as 8. Nothing is
  // copied, not even a part, and 0 is returned; the array is really 16 bytes, so a write past the
  // 8 would show as well.
  EXPECT_EQ(com.CopyValue(small, 8, "SavePath", 0), 0u);
  EXPECT_EQ(com.GetCharKind("SavePath", small, 8), 0u);
  for (char c : small) EXPECT_EQ(c, '#');
  EXPECT_TRUE(log.Contains("does not fit"));
  float one = 0;
  const float three[3] = {1, 2, 3};
  com.SetFloatData("fv3Pos", three);
  // Without a size argument the destination counts as one float, so the 12-byte vector is refused
  // and the float keeps its 0.
  EXPECT_EQ(com.GetFloatKind("fv3Pos", &one), 0u);
  EXPECT_EQ(one, 0.0f);
}

TYPED_TEST(CSharedComTest, BoolsNormalise) {
  CSharedCom& com = this->com;
  // Tried with both starting values, because an absent bool must leave the caller's default alone;
  // one value alone could not tell that from a fixed result.
  bool b = true;
  com.GetBool("bMissing", &b);
  EXPECT_TRUE(b);
  b = false;
  com.GetBool("bMissing", &b);
  EXPECT_FALSE(b);
  com.SetBool("bWideScreen", true);
  com.GetBool("bwidescreen", &b);
  EXPECT_TRUE(b);
  // Starts with all bits set, so reading exactly 1 shows that all four bytes were written.
  std::int32_t raw = -1;
  EXPECT_EQ(com.GetBoolKind("bWideScreen", &raw), 4u);
  EXPECT_EQ(raw, 1);
}

TYPED_TEST(CSharedComTest, ReplaceRemoveAndSelfCopy) {
  CSharedCom& com = this->com;
  com.SetCharDataTyped("Name", "first", 12);
  com.SetCharDataTyped("name", "second value", 12);
  EXPECT_STREQ(com.GetString("NAME"), "second value");
  // A value set from another value of the same store.
  com.SetCharDataTyped("Other", com.GetString("Name"), 12);
  EXPECT_STREQ(com.GetString("Other"), "second value");
  // The source lies inside the very value being replaced: skipping "second " leaves "value". The
  // setter has to take the text before it reuses or moves the old bytes.
  com.SetCharDataTyped("Name", com.GetString("Name") + 7, 12);
  EXPECT_STREQ(com.GetString("Name"), "value");
  EXPECT_TRUE(com.Remove("NAME", 0));
  EXPECT_FALSE(com.Contains("Name", 0));
  EXPECT_STREQ(com.GetString("Other"), "second value");
  com.Clear();
  EXPECT_EQ(com.GetString("Other"), nullptr);
}

// Filling the store: the new value is refused, the older value stays, the log says so.
TYPED_TEST(CSharedComTest, FullStoreKeepsTheOlderValue) {
  test::ScopedLogCapture log;
  CSharedCom& com = this->com;
  com.SetCharDataTyped("Keep", "old", 12);
  std::string big(1000, 'b');
  // Doubles as the range for the final check. The fillers have equal texts and names that never
  // get shorter, so once one is refused the later ones are too, and those stored are exactly
  // numbers 0 to stored - 1.
  int stored = 0;
  for (int i = 0; i < 100; ++i) {
    if (com.SetCharDataTyped(("Fill" + std::to_string(i)).c_str(), big.c_str(), 12)) ++stored;
  }
  EXPECT_GT(stored, 10);
  EXPECT_LT(stored, 100);
  std::string huge(40000, 'h');
  // Replacing must establish that the new text fits before it gives up the old one; otherwise
  // "Keep" would be lost together with the refused value.
  EXPECT_FALSE(com.SetCharDataTyped("Keep", huge.c_str(), 12));
  EXPECT_STREQ(com.GetString("Keep"), "old");
  EXPECT_TRUE(log.Contains("older value is kept"));
  // Every stored filler is intact.
  for (int i = 0; i < stored; ++i) {
    const char* s = com.GetString(("fill" + std::to_string(i)).c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), big);
  }
}

}  // namespace
}  // namespace vq
