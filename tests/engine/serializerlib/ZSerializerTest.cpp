/*
 * Checks the packed serializer by writing to memory and reading the same bytes back. Most tests
 * fill a VectorSink through ZPackedOutput, finish the stream, then load from a VectorSource and
 * compare values or logged calls. Tracked supplies the call log; saving and loading append to the
 * same one, so tests that look only at the load clear it in between. Described is driven by
 * property tables instead of a Serialize of its own, and its static descriptors must be filled
 * before an object of it is serialized.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/serializerlib/RTPProperties.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/text/ZInternString.h"
#include "tests/engine/serializerlib/SerializerTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::VectorSink;
using test::VectorSource;

// Records its lifecycle calls; resolves in the pass given.
struct Tracked final : ZSerializable {
  // The sign of resolvePass decides how a load ends. Below 0, PostLoad answers true and the object
  // is done; otherwise it answers false and ResolveLoad keeps answering false until the pass
  // number reaches resolvePass. With 1, pass 0 fails and pass 1 succeeds. The log is borrowed and
  // must outlive the object.
  explicit Tracked(std::vector<std::string>* log, std::string name, int resolvePass = -1)
      : log(log), name(std::move(name)), resolvePass(resolvePass) {}
  void PreSave(ISerializerStream*) override { log->push_back(name + ".PreSave"); }
  void PostSave(ISerializerStream*) override { log->push_back(name + ".PostSave"); }
  void PreLoad(ISerializerStream*) override { log->push_back(name + ".PreLoad"); }
  bool PostLoad(ISerializerStream*) override {
    log->push_back(name + ".PostLoad");
    return resolvePass < 0;
  }
  bool ResolveLoad(std::uint32_t mask, int pass) override {
    log->push_back(name + ".Resolve" + std::to_string(pass) + "/" + std::to_string(mask));
    return pass >= resolvePass;
  }
  void Exchange(ISerializerStream*, bool writing) override { log->push_back(name + (writing ? ".ExchangeW" : ".ExchangeR")); }
  // SerializeInt works on the member itself, so this one body both saves and loads; IsWriting only
  // picks the name for the log.
  void Serialize(ISerializerStream* s) override {
    log->push_back(name + (s->IsWriting() ? ".Save" : ".Load"));
    s->BeginField(s->GetKeyId("value"), kFieldInt);
    s->SerializeInt(value);
    s->EndField(kFieldInt);
  }
  std::vector<std::string>* log;
  std::string name;
  int resolvePass;
  std::int32_t value = 0;
};

// The sink is declared before the stream that points to it, and its bytes are taken only once
// Finish has completed the save. The objects are borrowed for the call.
std::vector<std::uint8_t> WriteObjects(std::vector<ZSerializable*> objects, std::int32_t channel, std::uint32_t flags = 15) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, flags, channel, 0);
  for (ZSerializable* o : objects) out.SerializeObject(*o);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

TEST(ZSerializable, LifecycleAndDeferredResolutionPasses) {
  std::vector<std::string> log;
  Tracked a(&log, "a"), b(&log, "b"), c(&log, "c");
  const auto bytes = WriteObjects({&a, &b, &c}, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a.PreSave", "a.Save", "a.PostSave", "a.ExchangeW", "b.PreSave", "b.Save",
                                           "b.PostSave", "b.ExchangeW", "c.PreSave", "c.Save", "c.PostSave",
                                           "c.ExchangeW"}));
  log.clear();
  Tracked ra(&log, "a", 1), rb(&log, "b"), rc(&log, "c", 0);
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  for (Tracked* t : {&ra, &rb, &rc}) in.SerializeObject(*t);
  EXPECT_TRUE(in.Finish());
  // Only a and c answer false from PostLoad. Pass 0 asks both in load order: c is done, a is not,
  // so pass 1 asks a alone, and b is not asked at all. The 2 after the slash is the mask for
  // channel 1, 1 << 1.
  EXPECT_EQ(log, (std::vector<std::string>{"a.PreLoad", "a.Load", "a.PostLoad", "a.ExchangeR", "b.PreLoad", "b.Load",
                                           "b.PostLoad", "b.ExchangeR", "c.PreLoad", "c.Load", "c.PostLoad",
                                           "c.ExchangeR", "a.Resolve0/2", "c.Resolve0/2", "a.Resolve1/2"}));
}

TEST(ZSerializable, ExchangeOnlyOnChannelOne) {
  std::vector<std::string> log;
  Tracked a(&log, "a");
  WriteObjects({&a}, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a.PreSave", "a.Save", "a.PostSave"}));
}

TEST(ZPackedInput, ResolutionStopsAfterItsBoundOnADamagedSave) {
  test::ScopedLogCapture capture;
  std::vector<std::string> log;
  Tracked a(&log, "a");
  const auto bytes = WriteObjects({&a}, 1);
  log.clear();
  // A million lies far beyond the bound, so ResolveLoad answers false on each pass. Passes 0 to 41
  // leave 42 entries in the log, and Finish then reports failure instead of looping on.
  Tracked never(&log, "n", 1000000);
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  in.SerializeObject(never);
  EXPECT_FALSE(in.Finish());
  // The prefix test leaves the PreLoad, Load, PostLoad and Exchange entries out of the count.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("n.Resolve", 0) == 0; }),
            ZPackedStream::kMaxResolvePasses);
  EXPECT_TRUE(capture.Contains("1 objects still unresolved after 42 passes"));
}

TEST(ZPackedInput, MoreDeferredObjectsThanAnnouncedIsDamage) {
  test::ScopedLogCapture capture;
  std::vector<std::string> log;
  Tracked a(&log, "a"), b(&log, "b");
  auto bytes = WriteObjects({&a, &b}, 0, 1);  // tagged only: the object count follows the header
  ASSERT_EQ(test::LeWord(bytes, 23), 2u);
  // Lowers the announced count from 2 to 1. The word is little-endian, so changing its low byte is
  // enough. The assert above stops the test if the count has moved, before a wrong byte is
  // overwritten.
  bytes[23] = 1;
  // Both objects ask for deferral. The first fills the single announced place; the second is one
  // too many and sets the error at once, before Finish.
  Tracked r1(&log, "r1", 0), r2(&log, "r2", 0);
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  in.SerializeObject(r1);
  EXPECT_FALSE(in.HasError());
  in.SerializeObject(r2);
  EXPECT_TRUE(in.HasError());
  EXPECT_FALSE(in.Finish());
}

TEST(ZSerializerKey, ReResolvedWhenUsedWithAnotherStream) {
  ZSerializerKey key("m_fDrag");
  VectorSink s1, s2;
  auto first = std::make_unique<ZPackedOutput>(&s1, nullptr, 3, 0, 0);
  ZPackedOutput second(&s2, nullptr, 3, 0, 0);
  // Taking id 0 with another name gives m_fDrag id 1 here but 0 in the second stream. A key that
  // kept its earlier number would therefore answer wrongly after a switch.
  first->GetKeyId("m_vScaledGrav");
  EXPECT_EQ(key.Id(first.get()), 1);
  EXPECT_EQ(key.Id(&second), 0);
  EXPECT_EQ(key.Id(first.get()), 1);
  EXPECT_EQ(key.Id(first.get()), 1);
  first->Finish();
  first.reset();  // the key is detached from the dead stream
  EXPECT_EQ(key.Id(&second), 0);
  second.Finish();

  VectorSink s3;
  // Flags 1 lack the bit 2 that the streams above had in their 3; without it no key ids are given
  // out and the answer is -1.
  ZPackedOutput noKeys(&s3, nullptr, 1, 0, 0);
  EXPECT_EQ(key.Id(&noKeys), -1);
  noKeys.Finish();
}

TEST(ZPackedInput, MarkAndSkipItem) {
  VectorSink sink;
  {
    ZPackedOutput out(&sink, nullptr, 3, 0, 0);
    std::int32_t a = 1, z = 26;
    out.BeginField(out.GetKeyId("a"), kFieldInt);
    out.SerializeInt(a);
    out.EndField(kFieldInt);
    out.Mark();
    // A nested object stands between the mark and "z", so a skip that stopped at an inner end or
    // an inner mark would land inside it and the read of "z" would fail.
    test::AllFields big;
    big.Fill(3);
    out.BeginField(out.GetKeyId("obj"), kFieldObject);
    out.SerializeObject(big);
    out.EndField(kFieldObject);
    out.BeginField(out.GetKeyId("z"), kFieldInt);
    out.SerializeInt(z);
    out.EndField(kFieldInt);
    ASSERT_TRUE(out.Finish());
  }
  VectorSource src(sink.bytes);
  ZPackedInput in(&src, nullptr);
  in.Mark();  // skips "a" and the mark
  in.SkipItem();  // the whole object, with its nested child and its own mark
  std::int32_t z = 0;
  EXPECT_TRUE(in.BeginField(in.GetKeyId("z"), kFieldInt));
  in.SerializeInt(z);
  in.EndField(kFieldInt);
  EXPECT_EQ(z, 26);
  EXPECT_TRUE(in.Finish());
}

// Property-described classes: base properties first, channel masks respected.
enum Mode : std::uint8_t { kIdle = 0, kRun = 3 };
// Value and position differ on purpose: kRun is 3 but stands at index 1, so mixing up the two
// would not bring kRun back.
const ZEnumEntry kModeEntries[] = {{0, "Idle"}, {3, "Run"}};
const ZEnumDescriptor kModeDesc{kModeEntries, 2, 1};

// One function serves as both handlers of a property, since the stream decides the direction. The
// type passed to Member must match the real member, because only an offset leads to it.
void IntHandler(const RTP::cProperty& p, ISerializerStream* s, ZSerializableBase* o) {
  s->BeginField(s->GetKeyId(p.name), kFieldInt);
  s->SerializeInt(*p.Member<std::int32_t>(o));
  s->EndField(kFieldInt);
}
void FloatHandler(const RTP::cProperty& p, ISerializerStream* s, ZSerializableBase* o) {
  s->BeginField(s->GetKeyId(p.name), kFieldFloat);
  s->SerializeFloat(*p.Member<float>(o));
  s->EndField(kFieldFloat);
}

struct Described : RTP::cBase {
  std::int32_t a = 0;
  Mode mode = kIdle;
  float b = 0;
  std::int32_t secret = 0;  // channel 0 only
  static RTP::cDescriptor s_base, s_derived;
  const RTP::cDescriptor* GetPropertyDescriptor() const override { return &s_derived; }
};

// The handlers receive a ZSerializableBase pointer, so offsets are measured from that subobject
// and not from the start of Described.
template <class M>
std::uint32_t OffsetIn(Described& d, M* member) {
  return static_cast<std::uint32_t>(reinterpret_cast<char*>(member) - reinterpret_cast<char*>(static_cast<ZSerializableBase*>(&d)));
}

// The tables stay empty until the test fills them, because the offsets need an existing object to
// measure.
RTP::cDescriptor Described::s_base{nullptr, nullptr, 0};
RTP::cDescriptor Described::s_derived{&Described::s_base, nullptr, 0};

TEST(RTPProperties, BaseFirstAndChannelMasks) {
  Described sample;
  // The arrays are static because the static descriptors refer to them after this scope has ended.
  static const RTP::cProperty baseProps[] = {
      {"a", 0x3, OffsetIn(sample, &sample.a), IntHandler, IntHandler},
      {"mode", 0x3, OffsetIn(sample, &sample.mode), RTP::EnumPropertyHandler, RTP::EnumPropertyHandler, &kModeDesc},
  };
  // Bit n of the mask admits a property on channel n: 0x3 covers channels 0 and 1, while 0x1 & (1
  // << 1) is 0, so "secret" is left out on channel 1.
  static const RTP::cProperty derivedProps[] = {
      {"b", 0x3, OffsetIn(sample, &sample.b), FloatHandler, FloatHandler},
      {"secret", 0x1, OffsetIn(sample, &sample.secret), IntHandler, IntHandler},
  };
  Described::s_base = {nullptr, baseProps, 2};
  Described::s_derived = {&Described::s_base, derivedProps, 2};

  for (std::int32_t channel : {0, 1}) {
    SCOPED_TRACE(channel);
    Described out;
    out.a = 11;
    out.mode = kRun;
    out.b = 2.5f;
    out.secret = 99;
    VectorSink sink;
    {
      ZPackedOutput s(&sink, nullptr, 7, channel, 0);
      s.SerializeObject(out);
      ASSERT_TRUE(s.Finish());
    }
    Described in;
    // A value the writer does not use: 99 replaces it on channel 0, and on channel 1 it must
    // survive the load.
    in.secret = -1;
    VectorSource src(sink.bytes);
    ZPackedInput s(&src, nullptr);
    // Ids follow the order in which names were first used in writing, so they reveal the property
    // order. A name the save does not hold answers -2.
    EXPECT_EQ(s.GetKeyId("a"), 0) << "the base's property was written first";
    EXPECT_EQ(s.GetKeyId("mode"), 1);
    EXPECT_EQ(s.GetKeyId("b"), 2);
    EXPECT_EQ(s.GetKeyId("secret"), channel == 0 ? 3 : -2);
    s.SerializeObject(in);
    EXPECT_TRUE(s.Finish());
    EXPECT_EQ(in.a, 11);
    EXPECT_EQ(in.mode, kRun);
    EXPECT_EQ(in.b, 2.5f);
    EXPECT_EQ(in.secret, channel == 0 ? 99 : -1);
  }
}

TEST(SerializeHelpers, TimeSecsAndInternedText) {
  VectorSink sink;
  std::uint32_t secs = 123456;
  ZInternString name("Interned-Text-For-Save");
  ZInternString none;
  {
    ZPackedOutput out(&sink, nullptr, 15, 1, 0);
    SerializeTimeSecs(secs, &out);
    name.SaveText(&out, out.GetKeyId("name"));
    ASSERT_TRUE(out.Finish());
  }
  VectorSource src(sink.bytes);
  ZPackedInput in(&src, nullptr);
  EXPECT_EQ(in.GetKeyId("secs"), 0);
  std::uint32_t back = 0;
  // Fields are read in the order they were written: the seconds first, then the text.
  SerializeTimeSecs(back, &in);
  EXPECT_EQ(back, secs);
  ZInternString loaded;
  loaded.LoadText(&in, in.GetKeyId("name"));
  EXPECT_EQ(loaded, name) << "the same interned entry";
  EXPECT_TRUE(in.Finish());
}

}  // namespace
}  // namespace vq
