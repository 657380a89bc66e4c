/*
 * Exercises inline and heap storage in MYSTR, the case-blind and wildcard text helpers, the UTF-8
 * routines and the bounded ZPath. Where storage matters, a CountingHeap is declared before the
 * strings, so it outlives them and can report the blocks still live after a string has changed or
 * gone. The helper tests mostly run tables of cases through one loop and stream the inputs into
 * the failure message. Many cases sit exactly on a size limit, or pass text that aliases its own
 * destination, because those are the places where a change is most likely to alter behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/basic/ZMemory.h"
#include "engine/zstdlib/text/ZString.h"
#include "tests/engine/zstdlib/containers/CountingHeap.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::CountingHeap;

// The heap block is exact: 124 characters plus the terminator give the 125 bytes checked below.
// The inner scope ends before the last check, so that check also covers the destructors.
TEST(MYSTR, InlineUpTo123CharactersHeapBeyondWithExactBlock) {
  CountingHeap heap;
  {
    MYSTR inl(std::string(123, 'a').c_str());
    EXPECT_FALSE(inl.IsOnHeap());
    EXPECT_EQ(inl.Length(), 123);
    EXPECT_EQ(heap.Allocations(), 0);

    MYSTR big(std::string(124, 'b').c_str());
    EXPECT_TRUE(big.IsOnHeap());
    EXPECT_EQ(heap.LastSize(), 125u);
    EXPECT_EQ(heap.Live(), 1);

    // Replacing a heap text with a short one frees the block.
    big = "short";
    EXPECT_FALSE(big.IsOnHeap());
    EXPECT_EQ(heap.Live(), 0);
    // The temporary on the right has gone by the next line, so a count of one means a single block
    // survives, whether it was copied or handed over.
    big = MYSTR(std::string(200, 'c').c_str());
    EXPECT_EQ(heap.Live(), 1);
  }
  EXPECT_EQ(heap.Live(), 0);
}

// Starting from 120 characters, adding two gives 122 and stays inline, while adding three gives
// 123 and moves to the heap in a block of 124 bytes. Assignment still accepts 123 inline, so the
// two limits must not be merged.
TEST(MYSTR, AppendIsOneCharacterStricterThanAssignment) {
  CountingHeap heap;
  std::string base(120, 'x');
  {
    MYSTR s(base.c_str());
    s.Append(MYSTR("yz"));
    EXPECT_FALSE(s.IsOnHeap());
    EXPECT_EQ(s.Length(), 122);
  }
  {
    MYSTR s(base.c_str());
    s.Append(MYSTR("xyz"));
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(heap.LastSize(), 124u);
    EXPECT_EQ(std::string(s.c_str()), base + "xyz");
    // A heap text that grows gets a new exact block; the old one is freed.
    s.Append("!");
    EXPECT_EQ(heap.LastSize(), 125u);
    // A count of two here would mean that the block of 124 bytes was not released when the text
    // grew.
    EXPECT_EQ(heap.Live(), 1);
    // The same 123 characters assigned directly stay inline.
    MYSTR t(std::string(123, 'q').c_str());
    EXPECT_FALSE(t.IsOnHeap());
  }
  EXPECT_EQ(heap.Live(), 0);
}

// Appending a string to itself leaves it unchanged rather than doubling it, and a null operand
// counts as empty text. The later cases assign from a pointer into the string's own storage, so
// the source has to stay readable until the characters have been taken.
TEST(MYSTR, SelfAndAbsentOperandsAndAliasing) {
  CountingHeap heap;
  MYSTR s("abc");
  s.Append(s);
  EXPECT_STREQ(s.c_str(), "abc");
  s.Append(static_cast<const MYSTR*>(nullptr));
  s.Append(static_cast<const char*>(nullptr));
  EXPECT_STREQ(s.c_str(), "abc");
  // The sum follows the same rule as Append: one object on both sides yields its text once, not
  // "abcabc".
  EXPECT_STREQ((s + s).c_str(), "abc");
  EXPECT_STREQ((s + static_cast<const MYSTR*>(nullptr)).c_str(), "abc");
  s = s;
  EXPECT_STREQ(s.c_str(), "abc");

  // Assigning a tail of the string's own text, inline and on the heap.
  s = s.c_str() + 1;
  EXPECT_STREQ(s.c_str(), "bc");
  std::string longText = std::string(130, 'h') + "tail";
  MYSTR h(longText.c_str());
  // Offset 130 is the start of "tail". Four characters fit inline, so the heap block is given up,
  // but only after the tail has been read from it.
  h = h.c_str() + 130;
  EXPECT_STREQ(h.c_str(), "tail");
  MYSTR h2(longText.c_str());
  // Here 132 of the 134 characters remain, which is still too long for inline storage, so old and
  // new text both need the heap during the assignment.
  h2 = h2.c_str() + 2;
  EXPECT_EQ(std::string(h2.c_str()), longText.substr(2));
  EXPECT_EQ(heap.Live(), 1);  // only h2 remains on the heap

  MYSTR n(static_cast<const char*>(nullptr));
  EXPECT_STREQ(n.c_str(), "");
  EXPECT_STREQ((static_cast<const char*>(nullptr) + MYSTR("x")).c_str(), "x");
}

TEST(MYSTR, ConcatenationAndCopies) {
  CountingHeap heap;
  MYSTR a("Hello ");
  MYSTR b("World");
  EXPECT_STREQ((a + b).c_str(), "Hello World");
  EXPECT_STREQ(("Say: " + b).c_str(), "Say: World");
  std::string l1(100, '1'), l2(100, '2');
  // Each operand is inline at 100 characters, but the joined 200 need the heap.
  MYSTR joined = MYSTR(l1.c_str()) + MYSTR(l2.c_str());
  EXPECT_TRUE(joined.IsOnHeap());
  EXPECT_EQ(std::string(joined.c_str()), l1 + l2);
  MYSTR copy(joined);
  // Different addresses show that the copy has storage of its own, so changing or destroying one
  // string cannot disturb the other.
  EXPECT_NE(copy.c_str(), joined.c_str());
  EXPECT_EQ(std::string(copy.c_str()), l1 + l2);
  MYSTR assigned;
  assigned = copy;
  EXPECT_EQ(std::string(assigned.c_str()), l1 + l2);
}

TEST(MYSTR, NumbersAndLowerCase) {
  MYSTR s;
  // Numbers are assigned as text: integers in decimal, floats with the six decimals of "%f". NaN
  // becomes the fixed upper-case text "NAN".
  s = -42;
  EXPECT_STREQ(s.c_str(), "-42");
  s = 1.5f;
  EXPECT_STREQ(s.c_str(), "1.500000");
  s = std::nanf("");
  EXPECT_STREQ(s.c_str(), "NAN");
  // This value prints as 39 digits, a point and six decimals, 46 characters in all, so it stays
  // inline.
  s = 3.0e38f;  // the longest "%f" texts are cut at 127 characters at most
  EXPECT_LE(s.Length(), 127);
  EXPECT_FALSE(s.IsOnHeap());

  // Only ASCII letters are lowered. Byte 0xC9 must not turn into 0xE9, although Latin-1 pairs them
  // as upper and lower case.
  MYSTR t("ABC_Z9\xC9\xE9");
  t.ToLower();
  EXPECT_STREQ(t.c_str(), "abc_z9\xC9\xE9");
}

// A hit is returned as a pointer into the searched text, and an empty search text matches at its
// start. "worlds" fails because the text ends before the final letter can match.
TEST(TextHelpers, FindNoCaseAndEndsWithNoCase) {
  const char* text = "Hello World";
  EXPECT_EQ(FindNoCase(text, "WORLD"), text + 6);
  EXPECT_EQ(FindNoCase(text, ""), text);
  EXPECT_EQ(FindNoCase("ab", "abc"), nullptr);
  EXPECT_EQ(FindNoCase(text, "worlds"), nullptr);

  struct Case {
    const char* text;
    const char* suffix;
    int sign;
  };
  // Zero means the suffix matches. Otherwise the sign orders the tail against the suffix, so
  // ".aaa" against ".zip" is negative, and a text shorter than its suffix gives a positive result.
  const Case cases[] = {
      {"Level.ZIP", ".zip", 0}, {"ab", "abc", 1},        {"anything", "", 0}, {"", "", 0},
      {"file.aaa", ".zip", -1}, {"file.zzz", ".ZIP", 1},
  };
  for (const Case& c : cases) {
    int r = EndsWithNoCase(c.text, c.suffix);
    // The expression reduces the result to -1, 0 or 1, so the table fixes only the sign and not
    // the size of the difference.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.text << " / " << c.suffix;
  }
  EXPECT_EQ(EndsWithNoCase("ab", "abc"), 1);
}

TEST(TextHelpers, WildcardCompare) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // An empty pattern matches any text, and a pattern without stars must cover the whole text. In
  // "xab" against "*ab*b", "ab" is found at index 1 and the search for "b" also starts there, so
  // the same letter serves both segments.
  const Case cases[] = {
      {"anything", "", true},
      {"", "", true},
      {"abc", "**z", true},    // two stars in a row match whatever follows
      {"xab", "*ab*b", true},  // the next segment is searched from the found one
      {"Scene.ZIP", "*.zip", true},
      {"ab", "*abc", false},
      {"dirname", "dir*", true},
      {"di", "dir*", false},
      {"Textures/wall.tex", "*.tex", true},
      {"wall.te", "*.tex", false},
      {"a1b2c3", "a*b*c*", true},
      {"a1b2", "a*b*c*", false},
      {"EXACT", "exact", true},
      {"exact!", "exact", false},
      {"prefix_mid_end", "pre*mid*end", true},
      {"prefix_end", "pre*mid*end", false},
  };
  for (const Case& c : cases) {
    // As with strcmp, zero is the answer for a match.
    EXPECT_EQ(WildcardCompare(c.text, c.pattern) == 0, c.match) << c.text << " ~ " << c.pattern;
  }
  EXPECT_EQ(WildcardCompare("ab", "*abc"), 1);
}

TEST(TextHelpers, StrPtrComparators) {
  // The comparators receive pointers to the table elements, as qsort passes them, hence the
  // addresses of the two local pointers.
  auto noCase = [](const char* a, const char* b) { return StrPtrCompareNoCase(&a, &b); };
  EXPECT_EQ(noCase("abc", "ABD"), -1);
  EXPECT_EQ(noCase("ABD", "abc"), 1);
  EXPECT_EQ(noCase("ab", "AB_"), -1);
  EXPECT_EQ(noCase("AB_", "ab"), 1);
  EXPECT_EQ(noCase("\xE9t\xE9", "a"), -1);  // high bytes sort before ASCII
  EXPECT_EQ(noCase("a", "\xE9t\xE9"), 1);
  EXPECT_EQ(noCase("Same", "sAME"), -1);  // never 0
  EXPECT_EQ(noCase("sAME", "Same"), -1);

  // Sorting a name table with qsort gives case-blind order.
  const char* names[] = {"beta", "Alpha", "alpha2", "\xE9t\xE9", "BETA0"};
  // No two of these names are equal when case is ignored, so the comparator's nonzero answer for
  // equal names cannot affect the order. A name that is a prefix of another comes first, as "beta"
  // does before "BETA0".
  std::qsort(names, 5, sizeof names[0], StrPtrCompareNoCase);
  EXPECT_STREQ(names[0], "\xE9t\xE9");
  EXPECT_STREQ(names[1], "Alpha");
  EXPECT_STREQ(names[2], "alpha2");
  EXPECT_STREQ(names[3], "beta");
  EXPECT_STREQ(names[4], "BETA0");

  // The name has to stay the first member: a pointer to the record is then also a pointer to its
  // name pointer, which is what StrPtrCompare reads.
  struct Named {
    const char* name;
    int value;
  };
  Named x{"abc", 1}, y{"abd", 2}, z{"\xE9", 3};
  EXPECT_EQ(StrPtrCompare(&x, &y), -1);
  EXPECT_EQ(StrPtrCompare(&y, &x), 1);
  EXPECT_EQ(StrPtrCompare(&x, &x), 0);
  // Here 0xE9 counts as 233 and sorts after 'a' at 97, the opposite of the case-blind comparator.
  // A table must be searched with the comparator it was sorted with.
  EXPECT_EQ(StrPtrCompare(&z, &x), 1);  // unsigned bytes
}

TEST(Utf8, EncodeDecodeRoundTrip) {
  char buf[8];
  // The fill is nonzero, so the terminator found at index 2 must have been written by the encoder.
  memset(buf, 0x7F, sizeof buf);
  EXPECT_EQ(Utf8Encode(buf, 0xE9), 2);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xC3);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0xA9);
  EXPECT_EQ(buf[2], '\0');
  const char* cursor = buf;
  EXPECT_EQ(Utf8DecodeNext(&cursor), 0xE9u);
  EXPECT_EQ(cursor, buf + 2);
  // At the terminator the decoder returns 0 and leaves the cursor in place, so a further call
  // cannot step beyond the text.
  EXPECT_EQ(Utf8DecodeNext(&cursor), 0u);
  EXPECT_EQ(cursor, buf + 2);

  // These are the first and last code points around each change of encoded length, up to 0x10FFFF,
  // the highest in Unicode.
  const std::uint32_t points[] = {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
  const int lengths[] = {1, 1, 2, 2, 3, 3, 4, 4};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Utf8Encode(buf, points[i]), lengths[i]);
    const char* c = buf;
    EXPECT_EQ(Utf8DecodeNext(&c), points[i]);
    EXPECT_EQ(c, buf + lengths[i]);
  }
}

TEST(Utf8, MalformedInputNeverReadsPastTheTerminator) {
  // A stray continuation byte is one character of its low six bits.
  const char stray[] = "\x85z";
  const char* c = stray;
  EXPECT_EQ(Utf8DecodeNext(&c), 0x05u);
  EXPECT_EQ(c, stray + 1);

  // 0xFF announces eight bytes; the text ends after two. The cursor stops at the terminator.
  const char cut[] = {'\xFF', '\x81', '\0', 'X', 'X', 'X', 'X', 'X', 'X'};
  c = cut;
  Utf8DecodeNext(&c);
  EXPECT_EQ(c, cut + 2);
  EXPECT_EQ(Utf8DecodeNext(&c), 0u);

  // 0xE2 announces three bytes but only two precede the terminator, so the cursor must stop at
  // index 2.
  const char cut3[] = {'\xE2', '\x82', '\0', 'Y'};
  c = cut3;
  Utf8DecodeNext(&c);
  EXPECT_EQ(c, cut3 + 2);

  char out[16];
  Utf8DecodeString(out, "a\xFE", sizeof out);
  EXPECT_EQ(out[0], 'a');
}

TEST(Utf8, FindLeadByte) {
  const char text[] = "a\xE2\x82\xAC";  // 'a' then a three-byte character
  // A limit of 0 still reaches back the two bytes needed here, whereas a limit of 1 stops on a
  // continuation byte.
  EXPECT_EQ(Utf8FindLeadByte(text + 3, 0), text + 1);
  EXPECT_EQ(Utf8FindLeadByte(text + 2, 5), text + 1);
  EXPECT_EQ(Utf8FindLeadByte(text + 3, 1), text + 2);  // may look back one byte only
  EXPECT_EQ(Utf8FindLeadByte(text, 0), text);
}

TEST(Utf8, StringConversionsStayWithinTheDestination) {
  char out[16];
  memset(out, '#', sizeof out);
  Utf8EncodeString(out, "a", 2);
  EXPECT_STREQ(out, "");  // the last byte is never text

  Utf8EncodeString(out, "\xE9t\xE9", sizeof out);
  EXPECT_STREQ(out, "\xC3\xA9t\xC3\xA9");
  // A two-byte character that would leave no room for the terminator is dropped whole.
  memset(out, '#', sizeof out);
  Utf8EncodeString(out, "a\xE9", 3);
  EXPECT_STREQ(out, "a");
  // The given size was 3, so index 3 lies outside the destination and must keep its fill.
  EXPECT_EQ(out[3], '#');
  Utf8EncodeString(out, "", 1);
  EXPECT_STREQ(out, "");

  Utf8DecodeString(out, "\xC3\xA9t\xE2\x82\xAC!", sizeof out);
  EXPECT_STREQ(out, "\xE9t!");  // the euro sign is above 255 and takes no room
  memset(out, '#', sizeof out);
  Utf8DecodeString(out, "abcdef", 4);
  // Unlike the encoder, the decoder uses the full size: three characters and the terminator fill
  // the four bytes.
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], '#');
}

// Backslashes become slashes, and Append puts exactly one separator between the parts. An empty
// part adds nothing, and an empty path takes the part without its leading slash. Appending a path
// to itself does repeat it, unlike MYSTR.
TEST(ZPath, AssignAppendAndSeparators) {
  ZPath p("a\\b");
  EXPECT_STREQ(p.c_str(), "a/b");
  EXPECT_TRUE(p.Append(ZPath("/c")));
  EXPECT_STREQ(p.c_str(), "a/b/c");
  EXPECT_EQ(p.Length(), 5);
  EXPECT_TRUE(p.Append(ZPath("")));
  EXPECT_EQ(p.Length(), 5);

  ZPath q("dir/");
  q.Append(ZPath("x\\y"));
  EXPECT_STREQ(q.c_str(), "dir/x/y");
  ZPath e;
  e.Append(ZPath("/rooted"));
  EXPECT_STREQ(e.c_str(), "rooted");
  e.Clear();
  EXPECT_EQ(e.Length(), 0);
  EXPECT_STREQ(e.c_str(), "");

  ZPath self("ab");
  self.Append(self);
  EXPECT_STREQ(self.c_str(), "ab/ab");
}

// The longest path is 259 characters, which with the terminator makes 260. A refused Assign on an
// empty path leaves it empty, and a refused Append keeps the old text.
TEST(ZPath, OverLongTextIsRefusedNeverOverflows) {
  test::ScopedLogCapture log;
  std::string longText(300, 'p');
  ZPath p;
  EXPECT_FALSE(p.Assign(longText.c_str()));
  EXPECT_EQ(p.Length(), 0);
  EXPECT_TRUE(p.Assign(std::string(259, 'p').c_str()));
  EXPECT_EQ(p.Length(), 259);

  ZPath base(std::string(200, 'd').c_str());
  ZPath tail(std::string(59, 't').c_str());
  EXPECT_FALSE(base.Append(tail));  // 200 + '/' + 59 = 260 does not fit with the terminator
  EXPECT_EQ(base.Length(), 200);
  // One character less fits exactly: 200 + 1 + 58 = 259.
  ZPath shortTail(std::string(58, 't').c_str());
  EXPECT_TRUE(base.Append(shortTail));
  EXPECT_EQ(base.Length(), 259);
  EXPECT_TRUE(log.Contains("ZPath"));
}

TEST(ZPath, NullTextIsACallerError) {
  // While this guard lives, a failed assertion arrives as an exception the test can catch.
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(ZPath p(nullptr), test::AssertionFailure);
}

TEST(ZPath, FileNameAndExtension) {
  struct Case {
    const char* path;
    bool requireExt;
    const char* name;
  };
  // With requireExt set, a last component without a dot yields an empty name. The dot in "a.b/c"
  // belongs to the directory and does not count.
  const Case names[] = {
      {"dir/menu.xml", false, "menu.xml"},
      {"dir/menu.xml", true, "menu.xml"},
      {"dir/menus", false, "menus"},
      {"dir/menus", true, ""},
      {"", false, ""},
      {"plain.txt", true, "plain.txt"},
      {"a.b/c", true, ""},
      {"trailing/", false, ""},
  };
  for (const Case& c : names) {
    // The output starts with other text, so an empty result must actively replace it.
    ZPath out("junk");
    ZPath(c.path).GetFileName(out, c.requireExt);
    EXPECT_STREQ(out.c_str(), c.name) << c.path;
    EXPECT_EQ(out.Length(), static_cast<int>(std::strlen(c.name)));
  }

  struct Strip {
    const char* path;
    const char* stripped;
  };
  // Only the last dot of the last component is cut, with what follows it. "dir.old/file" stays
  // whole because its dot comes before the slash.
  const Strip strips[] = {
      {"dir.old/file", "dir.old/file"}, {"dir/file.tar.gz", "dir/file.tar"}, {"x.", "x"}, {"", ""}};
  for (const Strip& s : strips) {
    ZPath out;
    ZPath(s.path).StripExtension(out);
    EXPECT_STREQ(out.c_str(), s.stripped) << s.path;
  }
  ZPath inPlace("a/b.c");
  // Source and output are the same object, so the name has to survive being moved to the front of
  // its own buffer.
  inPlace.GetFileName(inPlace, false);
  EXPECT_STREQ(inPlace.c_str(), "b.c");
}

}  // namespace
}  // namespace vq
