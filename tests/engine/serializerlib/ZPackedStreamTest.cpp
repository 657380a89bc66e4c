/*
 * Checks the packed format from both sides: exact bytes for small streams, and round trips of
 * AllFields through memory, framed and compressed streams, and files. The flag bits choose what
 * accompanies the values: 1 adds item tags and an end marker, 2 keys with a dictionary, 8 a string
 * table. A writer is filled, then finished, and only then are its sink's bytes compared or read,
 * because tables and the object count stand ahead of the items. Readers repeat the writer's calls
 * in the same order, and Finish tells whether the whole pass succeeded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializerVisitor.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"
#include "engine/zstdlib/streams/ZFileStreamWintel.h"
#include "tests/engine/serializerlib/SerializerTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::AllFields;
using test::VectorSink;
using test::VectorSource;

// Lets expected bytes be written as plain ints; a vector of bytes would reject non-constant ints
// in its braces.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// Builds the expected 23-byte header independently of the writer. The byte order applies to the
// two words only: flags 15 become 0 0 0 15 when swapped and 15 0 0 0 otherwise, while the magic
// and the order byte stay as they are.
std::vector<std::uint8_t> Header(int swap, std::uint32_t flags, std::int32_t channel) {
  std::vector<std::uint8_t> h(ZPackedStream::kMagic, ZPackedStream::kMagic + 14);
  h.push_back(static_cast<std::uint8_t>(swap));
  for (std::uint32_t v : {flags, static_cast<std::uint32_t>(channel)})
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (swap ? 8 * (3 - i) : 8 * i)));
  return h;
}

// The defaults are the test data: 7, 1.5 and true give bytes that are easy to recognise. The keys
// are looked up by name at each call, with no static key objects.
struct IntAndFloat final : ZSerializable {
  std::int32_t i = 7;
  float f = 1.5f;
  bool b = true;
  void Serialize(ISerializerStream* s) override {
    s->BeginField(s->GetKeyId("i"), kFieldInt);
    s->SerializeInt(i);
    s->EndField(kFieldInt);
    s->BeginField(s->GetKeyId("f"), kFieldFloat);
    s->SerializeFloat(f);
    s->EndField(kFieldFloat);
    s->BeginField(s->GetKeyId("b"), kFieldBool);
    s->SerializeBool(b);
    s->EndField(kFieldBool);
  }
};

TEST(ZPackedOutput, FlagsZeroHoldsOnlyTheValues) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 0, 2, 0);
  IntAndFloat o;
  out.BeginField(out.GetKeyId("o"), kFieldObject);
  out.SerializeObject(o);
  out.EndField(kFieldObject);
  ASSERT_TRUE(out.Finish());
  auto expected = Header(0, 0, 2);
  // The object count 1, then 7 as a word, 1.5f as 0x3FC00000 and the bool in one byte. With flags
  // 0 there is no tag, key or end marker, so a reader depends entirely on the order of its calls.
  const auto tail = Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 1});
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(sink.bytes, expected);
}

TEST(ZPackedOutput, KeyedTaggedFloatField) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 3, 0, 0);
  // The writer numbers new names in the order they are asked for, so k0 to k4 take ids 0 to 4 and
  // k5 gets 5. Asking is enough; no field has to use the key.
  for (const char* k : {"k0", "k1", "k2", "k3", "k4"}) out.GetKeyId(k);
  const std::int32_t key = out.GetKeyId("k5");
  ASSERT_EQ(key, 5);
  float v = 1.0f;
  out.BeginField(key, kFieldFloat);
  out.SerializeFloat(v);
  out.EndField(kFieldFloat);
  ASSERT_TRUE(out.Finish());
  // 138 is the float tag 10 plus 128, which says that a key id follows. Then come key 5 as a word
  // and 1.0f as 0x3F800000. The object count is 0 because a lone field is not an object.
  const auto expectedTail = Bytes({0, 0, 0, 0, 138, 5, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 127});
  ASSERT_GT(sink.bytes.size(), expectedTail.size());
  EXPECT_EQ(std::vector<std::uint8_t>(sink.bytes.end() - expectedTail.size(), sink.bytes.end()), expectedTail)
      << "object count 0, then the keyed float and the end marker";
  // The key dictionary follows the header: 1 root + k + 6 digits = 8 nodes.
  EXPECT_EQ(test::LeWord(sink.bytes, 23), 8u);
}

TEST(ZPackedOutput, SwappedHeaderAndEmptyStringDictionary) {
  VectorSink swapped;
  {
    ZPackedOutput out(&swapped, nullptr, 15, 1, 1);
    ASSERT_TRUE(out.Finish());
  }
  EXPECT_EQ(std::vector<std::uint8_t>(swapped.bytes.begin(), swapped.bytes.begin() + 23), Header(1, 15, 1));
  // Spells out the flags word by hand, so a mistake in the byte order of the Header helper cannot
  // hide one in the writer.
  EXPECT_EQ(std::vector<std::uint8_t>(swapped.bytes.begin() + 15, swapped.bytes.begin() + 19), Bytes({0, 0, 0, 15}));

  VectorSink plain;
  {
    ZPackedOutput out(&plain, nullptr, 8, 0, 0);
    ASSERT_TRUE(out.Finish());
  }
  auto expected = Header(0, 8, 0);
  // An empty string table has highest id -1 and text size 0, and the object count 0 follows. There
  // is no closing 127, as flag 1 is not set.
  const auto rest = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(plain.bytes, expected);
}

// Every item's tag, with and without a key, in a tagged keyed stream.
TEST(ZPackedOutput, EveryItemTag) {
  // Indexed by field type. Tags 7, 8 and 9 occur twice, so those pairs of types look the same in a
  // stream and a tag alone does not give the exact field type back.
  const int kTags[17] = {13, 5, 6, 7, 7, 8, 8, 9, 9, 10, 11, 12, 14, 15, 2, 3, 4};
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 3, 0, 0);
  std::vector<std::uint8_t> expected = Header(0, 3, 0);
  auto push = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) expected.push_back(static_cast<std::uint8_t>(b));
  };
  // No values are written, so the stream shows tags and keys alone. The ids type + 1 are handed in
  // directly without GetKeyId, which is why the dictionary below holds just its root.
  for (int type = 0; type <= 16; ++type) {
    out.BeginField(type + 1, type);
    out.BeginField(kNoKey, type);
  }
  out.BeginArray(9, 2);
  out.EndArray();
  out.BeginArray(kNoKey, 0);
  out.EndArray();
  out.Mark();
  out.EndField(kFieldObject);
  out.EndField(kFieldInt);  // nothing: only objects are closed
  ASSERT_TRUE(out.Finish());
  push({1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // key trie: the root alone
  push({0, 0, 0, 0});                                                                // object count
  for (int type = 0; type <= 16; ++type) {
    push({kTags[type] + 128, type + 1, 0, 0, 0});
    push({kTags[type]});
  }
  // The keyed array gives 129, key 9, count 2 and the closing 124; the one without a key gives 1,
  // count 0 and 124. After them come 125 for the mark, 126 for the object end and 127 for the end
  // of the stream. The declared count 2 is written even though no elements follow.
  push({129, 9, 0, 0, 0, 2, 0, 0, 0, 124, 1, 0, 0, 0, 0, 124, 125, 126, 127});
  EXPECT_EQ(sink.bytes, expected);
}

TEST(ZPackedOutput, GetKeyIdWithoutKeysWritesKeylessFields) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1, 0, 0);
  // Without flag 2 the writer hands out -1, and BeginField takes that as "no key". Calling code
  // can therefore ask for keys whatever the flags are.
  const std::int32_t key = out.GetKeyId("m_fDrag");
  EXPECT_EQ(key, -1);
  std::int32_t v = 9;
  out.BeginField(key, kFieldInt);
  out.SerializeInt(v);
  out.EndField(kFieldInt);
  ASSERT_TRUE(out.Finish());
  // After the object count, the first 9 is the int tag without the 128 bit and the second is the
  // value.
  const auto tail = Bytes({0, 0, 0, 0, 9, 9, 0, 0, 0, 127});
  EXPECT_EQ(std::vector<std::uint8_t>(sink.bytes.begin() + 23, sink.bytes.end()), tail);
}

// Counts what a walk over an unknown stream reports.
struct TraceVisitor final : ZSerializerVisitor_Skip {
  void OnString(std::int32_t k, const char* t) override { Add("s", k, t); }
  // Doubles and floats are recorded without their values, so the trace does not depend on how they
  // would be printed.
  void OnDouble(std::int32_t k, double) override { Add("d", k); }
  void OnFloat(std::int32_t k, float) override { Add("f", k); }
  void OnInt32(std::int32_t k, std::int32_t v) override { Add("i", k, std::to_string(v)); }
  void OnInt16(std::int32_t k, std::int16_t v) override { Add("h", k, std::to_string(v)); }
  void OnInt8(std::int32_t k, std::int8_t v) override { Add("c", k, std::to_string(v)); }
  void OnBool(std::int32_t k, bool v) override { Add("b", k, v ? "1" : "0"); }
  void OnBlob(std::int32_t k, const void*, std::uint32_t n) override { Add("blob", k, std::to_string(n)); }
  void OnNames(std::int32_t k, const char* const names[32]) override {
    std::string all;
    // The names are taken from the front up to the first null, or all 32 when there is none.
    for (int i = 0; i < 32 && names[i]; ++i) all += std::string(names[i]) + "|";
    Add("names", k, all);
  }
  void OnCount(std::int32_t k, std::int32_t v) override { Add("n", k, std::to_string(v)); }
  void OnObjectBegin(std::int32_t k) override { Add("{", k); }
  void OnObjectEnd() override { Add("}", -1); }
  void OnArrayBegin(std::int32_t k, std::int32_t n) override { Add("[", k, std::to_string(n)); }
  void OnArrayEnd() override { Add("]", -1); }
  void OnMark() override { Add("mark", -1); }
  void OnEndOfStream() override { Add("end", -1); }
  // Builds entries such as "i#9=-123456789". A negative key leaves out the "#" part and an empty
  // value the "=" part, so an empty string is recorded just like an item with no value.
  void Add(const char* kind, std::int32_t key, const std::string& v = "") {
    trace.push_back(std::string(kind) + (key >= 0 ? "#" + std::to_string(key) : "") + (v.empty() ? "" : "=" + v));
  }
  std::vector<std::string> trace;
};

// Owns both sinks so that the bytes outlive the writer. `body` stays empty unless `separateBody`
// is set before Write is called.
struct Written {
  VectorSink header;
  VectorSink body;
  bool separateBody = false;
};

// Writes one keyed root object. `obj` is not const because Serialize is the same routine that
// reads into an object.
void Write(AllFields& obj, std::uint32_t flags, std::int32_t channel, std::uint8_t swap, Written& w) {
  ZPackedOutput out(&w.header, w.separateBody ? &w.body : nullptr, flags, channel, swap);
  out.BeginField(out.GetKeyId("root"), kFieldObject);
  out.SerializeObject(obj);
  out.EndField(kFieldObject);
  EXPECT_EQ(out.ObjectCount(), 2) << "the object and its embedded child";
  EXPECT_TRUE(out.Finish());
}

// Every field type, every flag combination, both byte orders, with and without a separate
// body stream, channel 0 (fast string dictionary) and 1 (sorted string dictionary).
TEST(ZPackedStream, RoundTripOfEveryFieldType) {
  for (std::uint32_t flags = 0; flags < 16; ++flags) {
    for (std::uint8_t swap : {0, 1}) {
      for (std::int32_t channel : {0, 1}) {
        SCOPED_TRACE("flags " + std::to_string(flags) + " swap " + std::to_string(swap) + " channel " +
                     std::to_string(channel));
        AllFields a;
        a.Fill(flags * 4 + swap);
        Written w;
        // Flags and channel together pick the layout, so each flag combination is tried once with
        // a separate body and once without: flags 4 uses one sink for channel 0 and two for
        // channel 1.
        w.separateBody = (flags + channel) % 2 == 1;
        Write(a, flags, channel, swap, w);
        EXPECT_EQ(w.header.bytes[14], swap);

        VectorSource header(w.header.bytes, 777);
        VectorSource body(w.body.bytes, 555);
        AllFields b;
        {
          ZPackedInput in(&header, w.separateBody ? &body : nullptr);
          EXPECT_EQ(in.Flags(), flags);
          EXPECT_EQ(in.Channel(), channel);
          EXPECT_EQ(in.ObjectCount(), 2);
          EXPECT_TRUE(in.BeginField(in.GetKeyId("root"), kFieldObject));
          in.SerializeObject(b);
          in.EndField(kFieldObject);
          EXPECT_TRUE(in.Finish());
          EXPECT_FALSE(in.HasError());
          EXPECT_TRUE(b.allKeysMatched);
          // The string id is compared only with flag 8, as the field is not in the stream
          // otherwise and `b.sid` is still null.
          EXPECT_TRUE(a.Same(b, (flags & 8) != 0));
        }
      }
    }
  }
}

// Reference lists carry signed 32-bit ids: each comes back as it was held, and a wider value
// makes the save fail instead of coming back as another one.
TEST(ZPackedStream, RefListsCarrySigned32BitIds) {
  test::ScopedLogCapture quiet;
  struct Case {
    // Whether Finish is expected to succeed. The wide values need a 64-bit `intptr_t`.
    std::intptr_t value;
    bool saved;
  };
  const Case cases[] = {
      {0, true},
      {-1, true},
      {INT32_MIN, true},
      {INT32_MAX, true},
      {std::intptr_t{0xFFFFFFFF}, false},  // -1 held zero-extended would read back as -1
      {std::intptr_t{1} << 32, false},
      {std::intptr_t{INT32_MIN} - 1, false},
  };
  for (std::uint32_t flags : {0u, 15u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " value " << c.value);
      REFTAB32 list;
      list.Add(static_cast<RefWord>(c.value));
      // A second, ordinary id shows that the first one took exactly its own space in the stream.
      list.Add(RefWord{7});
      VectorSink sink;
      {
        ZPackedOutput out(&sink, nullptr, flags, 1, 0);
        out.SerializeRefList(out.GetKeyId("refs"), list);
        // SerializeRefList gives no result of its own, so the refused value has to surface in
        // Finish.
        EXPECT_EQ(out.Finish(), c.saved);
      }
      if (!c.saved) continue;
      VectorSource source(sink.bytes, 64);
      ZPackedInput in(&source, nullptr);
      REFTAB32 back;
      in.SerializeRefList(in.GetKeyId("refs"), back);
      EXPECT_TRUE(in.Finish());
      ASSERT_EQ(back.GetCount(), 2);
      // Compares full words, so -1 must come back sign-extended and not as 0xFFFFFFFF.
      EXPECT_EQ(back.GetAt(0), static_cast<RefWord>(c.value));
      EXPECT_EQ(back.GetAt(1), RefWord{7});
    }
  }
}

TEST(ZPackedStream, VisitNextWalksAnUnknownStream) {
  // One trace per byte order, indexed by `swap`, so that the two can be compared whole.
  std::vector<std::string> traces[2];
  for (std::uint8_t swap : {0, 1}) {
    AllFields a;
    a.Fill(1);
    Written w;
    // Flags 15 include tags and keys: the walker has no object to tell it what comes next and
    // relies on what the stream says about itself.
    Write(a, 15, 0, swap, w);
    VectorSource header(w.header.bytes);
    ZPackedInput in(&header, nullptr);
    TraceVisitor v;
    int items = 0;
    while (in.VisitNext(v)) ASSERT_LT(++items, 1000);
    EXPECT_FALSE(in.HasError());
    EXPECT_TRUE(in.Finish());
    traces[swap] = v.trace;
  }
  EXPECT_EQ(traces[0], traces[1]) << "byte order does not change what is read";
  const auto& t = traces[0];
  ASSERT_FALSE(t.empty());
  // "root" was the first key asked for and so has id 0. The numbers below follow from the order in
  // AllFields::Serialize and change if a field is inserted there.
  EXPECT_EQ(t.front(), "{#0");
  EXPECT_EQ(t.back(), "end");
  auto has = [&](const std::string& item) { return std::find(t.begin(), t.end(), item) != t.end(); };
  EXPECT_TRUE(has("blob#1=37"));
  EXPECT_TRUE(has("i#9=-123456789"));
  EXPECT_TRUE(has("h#7=-1234"));
  EXPECT_TRUE(has("b#3=1"));
  EXPECT_TRUE(has("mark"));
  EXPECT_TRUE(has("s#12=hello"));
  EXPECT_TRUE(has("s#14=Blue")) << "enums as names";
  // Fill sets bits 0, 3 and 31. Bit 1 is clear, so B is missing between A and D.
  EXPECT_TRUE(has("names#17=A|D|Top|")) << "flag sets as names from bit 0 up";
  EXPECT_TRUE(has("n#21=3"));
  EXPECT_TRUE(has("n#23=4")) << "reference list count";
  // The elements carry no key of their own; only the list's count has one. The value is the
  // 0x7FFFFFFF that Fill added.
  EXPECT_TRUE(has("i=2147483647")) << "key-less reference ids";
  EXPECT_TRUE(has("i=-1"));
  EXPECT_TRUE(has("[#24=3"));
  EXPECT_TRUE(has("]"));
  // One end for the root and one for its embedded child.
  EXPECT_EQ(std::count(t.begin(), t.end(), "}"), 2);
}

TEST(ZPackedInput, KeysAreCheckedAndAnyKeyAcceptsAll) {
  VectorSink sink;
  {
    ZPackedOutput out(&sink, nullptr, 3, 0, 0);
    std::int32_t a = 1, b = 2;
    out.BeginField(out.GetKeyId("a"), kFieldInt);
    out.SerializeInt(a);
    out.EndField(kFieldInt);
    out.BeginField(out.GetKeyId("b"), kFieldInt);
    out.SerializeInt(b);
    out.EndField(kFieldInt);
    ASSERT_TRUE(out.Finish());
  }
  VectorSource src(sink.bytes);
  ZPackedInput in(&src, nullptr);
  std::int32_t v = 0;
  // The mismatch still consumes the tag and key, so the next read gets a's value 1 and the stream
  // is then at b. A caller that skipped the value here would be out of step.
  EXPECT_FALSE(in.BeginField(in.GetKeyId("b"), kFieldInt)) << "stored key is a";
  in.SerializeInt(v);
  EXPECT_EQ(v, 1);
  // A reader looks names up in the stored dictionary and does not add them as a writer does. An
  // unknown name and a null name give different negative answers.
  EXPECT_EQ(in.GetKeyId("nope"), -2);
  EXPECT_EQ(in.GetKeyId(nullptr), -3);
  EXPECT_TRUE(in.BeginField(kAnyKey, kFieldInt));
  in.SerializeInt(v);
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(in.Finish());
}

// A reader asking for a member the writer did not have, whose name only prefixes a stored
// key, gets "absent" and a false BeginField, tagged or not, never a misread value.
TEST(ZPackedInput, NamesThatOnlyPrefixStoredKeysAreAbsent) {
  // All three values include flag 2, so a key dictionary is present; they differ in tags and
  // string table.
  for (std::uint32_t flags : {2u, 3u, 15u}) {
    SCOPED_TRACE(flags);
    VectorSink sink;
    {
      ZPackedOutput out(&sink, nullptr, flags, 0, 0);
      // Four different bytes, so a read that starts at the wrong place or in the wrong order
      // cannot give the same number.
      std::int32_t v = 0x01020304;
      out.BeginField(out.GetKeyId("m_fDrag"), kFieldInt);
      out.SerializeInt(v);
      out.EndField(kFieldInt);
      ASSERT_TRUE(out.Finish());
    }
    VectorSource src(sink.bytes);
    ZPackedInput in(&src, nullptr);
    // "m_f" is a path inside the trie on the way to "m_fDrag", and "" is the root itself. Reaching
    // a node is not enough; the name has to end there.
    EXPECT_EQ(in.GetKeyId("m_f"), kKeyAbsent);
    EXPECT_EQ(in.GetKeyId(""), kKeyAbsent);
    EXPECT_EQ(in.GetKeyId("m_fDrag"), 0);
    EXPECT_FALSE(in.BeginField(in.GetKeyId("m_f"), kFieldInt)) << "the stored key is read and differs";
    std::int32_t v = 0;
    in.SerializeInt(v);
    EXPECT_EQ(v, 0x01020304) << "the value still follows its key";
    EXPECT_TRUE(in.Finish());
  }
}

// Strings through the string table come back with every bit, on both string dictionaries,
// also when two texts differ only in the 8th bit.
TEST(ZPackedStream, StringTableKeepsEightBitTexts) {
  for (std::int32_t channel : {0, 1}) {
    SCOPED_TRACE(channel);
    // 0xE9 is 'i' with the top bit set and 0xC1 is 'A' with it, so a dictionary that drops the 8th
    // bit would merge these pairs.
    const std::vector<std::string> texts = {"cafi", "caf\xE9", "cafi", "\xC1", "A"};
    VectorSink sink;
    {
      ZPackedOutput out(&sink, nullptr, 9, channel, 0);
      // A copy per text, because SerializeString takes a string it may also write to.
      for (std::string t : texts) {
        out.BeginField(kNoKey, kFieldString);
        out.SerializeString(t);
        out.EndField(kFieldString);
      }
      ASSERT_TRUE(out.Finish());
    }
    VectorSource src(sink.bytes);
    ZPackedInput in(&src, nullptr);
    // Five texts, but "cafi" occurs twice and is stored once, which leaves ids 0 to 3.
    EXPECT_EQ(in.Strings().HighestId(), 3);
    for (const std::string& t : texts) {
      std::string back;
      in.BeginField(kNoKey, kFieldString);
      in.SerializeString(back);
      in.EndField(kFieldString);
      EXPECT_EQ(back, t);
    }
    EXPECT_TRUE(in.Finish());
  }
}

// A string id read from a stream whose header has no string table (the flags are the data's):
// the read fails and names no text, for a stream with or without keys; it never stops the
// program.
TEST(ZPackedInput, AStringIdWithoutTheStringTableFailsTheRead) {
  // None of these contains flag 8, so the writer puts "Gate" into the stream as text and there is
  // no table to look an id up in.
  for (std::uint32_t flags : {0u, 1u, 1u | 2u}) {
    SCOPED_TRACE(flags);
    VectorSink sink;
    {
      ZPackedOutput out(&sink, nullptr, flags, 1, 0);
      out.BeginField(out.GetKeyId("Name"), kFieldString);
      std::string text = "Gate";
      out.SerializeString(text);
      out.EndField(kFieldString);
      ASSERT_TRUE(out.Finish());
    }
    test::ScopedAssertThrow asserts;
    test::ScopedLogCapture log;
    VectorSource src(sink.bytes);
    ZPackedInput in(&src, nullptr);
    ASSERT_FALSE(in.HasError());
    // A non-null start value proves that the failed read assigns null itself and does not just
    // leave the variable alone.
    const char* text = "unchanged";
    in.BeginField(in.GetKeyId("Name"), kFieldString);
    in.SerializeStringId(text);
    in.EndField(kFieldString);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(in.HasError());
    EXPECT_TRUE(log.Contains("without the string table"));
    EXPECT_FALSE(in.Finish());
  }
}

// The scene state's stacking: header framed over one sink, body compressed over framed over
// another, read back the same way.
TEST(ZPackedStream, CompressedFramedBody) {
  test::ScopedLogCapture quiet;
  AllFields a;
  a.Fill(5);
  // The sinks are declared outside the block, so their bytes remain after the streams writing to
  // them are gone.
  VectorSink headerSink, bodySink;
  {
    ZCRCOutputStream headerFramed(&headerSink);
    ZCRCOutputStream bodyFramed(&bodySink);
    ZCompressedOutputStream bodyZ(&bodyFramed);
    {
      // Flag 8 alone: no tags or keys, so the reader depends on the same call order, while strings
      // go through the table. The channel is 1.
      ZPackedOutput out(&headerFramed, &bodyZ, 8, 1, 0);
      for (int i = 0; i < 200; ++i) out.SerializeObject(a);
      EXPECT_TRUE(out.Finish());
    }
    // The compressor is closed before the framing below it, since closing may still push its last
    // data down. The packed writer is finished before either of them.
    bodyZ.Close();
    bodyFramed.Close();
    headerFramed.Close();
    EXPECT_FALSE(bodyZ.HasError() || headerFramed.HasError());
  }
  VectorSource hs(headerSink.bytes), bs(bodySink.bytes);
  ZCRCInputStream headerFramed(&hs);
  ZCRCInputStream bodyFramed(&bs);
  ZCompressedInputStream bodyZ(&bodyFramed);
  ZPackedInput in(&headerFramed, &bodyZ);
  // 200 objects with one embedded child each.
  EXPECT_EQ(in.ObjectCount(), 400);
  for (int i = 0; i < 200; ++i) {
    AllFields b;
    in.SerializeObject(b);
    ASSERT_TRUE(a.Same(b, true)) << i;
  }
  EXPECT_TRUE(in.Finish());

  // A damaged compressed body is a failed load, not a short one.
  auto damaged = bodySink.bytes;
  // Changes bytes 40 to 199, so the compressed body has to be at least 200 bytes long. XOR with a
  // nonzero value guarantees that each of them differs.
  for (std::size_t i = 40; i < 200; ++i) damaged[i] ^= 0xA5;
  VectorSource hs2(headerSink.bytes), bs2(damaged);
  ZCRCInputStream hf2(&hs2), bf2(&bs2);
  ZCompressedInputStream bz2(&bf2);
  ZPackedInput in2(&hf2, &bz2);
  for (int i = 0; i < 200; ++i) {
    AllFields b;
    in2.SerializeObject(b);
  }
  // The reads above report nothing themselves. A loader must look at Finish before it uses the
  // objects.
  EXPECT_FALSE(in2.Finish());
}

// Two files as the scene state keeps them: the framed header and the compressed, framed body.
TEST(ZPackedStream, SceneStateFilesRoundTrip) {
  // Declared first and so destroyed last, after the streams that have files in it.
  test::TempDir dir;
  const std::string headerPath = dir.File("state.hdr"), bodyPath = dir.File("state.body");
  test::AllFields a;
  a.Fill(11);
  {
    // The blocks are nested so that the packed writer goes first, then the compression and
    // framing, and the files last; no stream outlives the one it writes to.
    ZFileOutputStreamWintel headerFile(headerPath.c_str()), bodyFile(bodyPath.c_str());
    {
      ZCRCOutputStream headerFramed(&headerFile), bodyFramed(&bodyFile);
      ZCompressedOutputStream bodyZ(&bodyFramed);
      {
        ZPackedOutput out(&headerFramed, &bodyZ, 8, 1, 0);
        for (int i = 0; i < 300; ++i) out.SerializeObject(a);
        ASSERT_TRUE(out.Finish());
      }
      bodyZ.Close();
      bodyFramed.Close();
      headerFramed.Close();
      ASSERT_FALSE(bodyZ.HasError() || headerFramed.HasError());
    }
    // The file's own Close result is checked too, as an error can appear when the last data is
    // written out, after Finish has already succeeded.
    ASSERT_TRUE(headerFile.Close());
    ASSERT_TRUE(bodyFile.Close());
  }
  // Opened only after both output files are closed, so the reader sees the complete contents.
  ZFileInputStreamWintel headerFile(headerPath.c_str()), bodyFile(bodyPath.c_str());
  ZCRCInputStream headerFramed(&headerFile), bodyFramed(&bodyFile);
  ZCompressedInputStream bodyZ(&bodyFramed);
  ZPackedInput in(&headerFramed, &bodyZ);
  for (int i = 0; i < 300; ++i) {
    test::AllFields b;
    in.SerializeObject(b);
    ASSERT_TRUE(a.Same(b, true)) << i;
  }
  EXPECT_TRUE(in.Finish());
}

TEST(ZPackedOutput, FailedOutputIsNeverReportedAsSaved) {
  test::ScopedLogCapture quiet;
  test::TempDir dir;
  AllFields a;
  a.Fill(2);
  {
    // The folder does not exist, so the file cannot be opened. The constructor gives no result and
    // the writes go on; Finish has to report the failure.
    ZFileOutputStreamWintel file(dir.File("no/such/folder/state.bin").c_str());
    ZPackedOutput out(&file, nullptr, 15, 1, 0);
    out.SerializeObject(a);
    EXPECT_FALSE(out.Finish());
  }
  {
    VectorSink sink;
    // The failure comes at the very bottom, two layers below the packed writer, which writes its
    // body through the compressor.
    sink.failAfter = 50;
    VectorSink header;
    ZCRCOutputStream framed(&sink);
    ZCompressedOutputStream z(&framed);
    {
      ZPackedOutput out(&header, &z, 8, 1, 0);
      for (int i = 0; i < 100; ++i) out.SerializeObject(a);
      // The result is not checked at this point: the compressor may still be holding data that has
      // not reached the sink. The verdict is taken from `z` after Close.
      out.Finish();
    }
    z.Close();
    framed.Close();
    EXPECT_TRUE(z.HasError()) << "the sink's failure reaches the top of the stack";
  }
  {
    // The counterpart that must succeed, with the same object and flags as the first case, so the
    // failures above come from the output and not from the data.
    ZFileOutputStreamWintel file(dir.File("ok.bin").c_str());
    ZPackedOutput out(&file, nullptr, 15, 1, 0);
    out.SerializeObject(a);
    EXPECT_TRUE(out.Finish());
    EXPECT_TRUE(file.Close());
  }
}

}  // namespace
}  // namespace vq
