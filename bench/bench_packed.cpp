// Packed stream write + read of a 10,000-object state, against memcpy of the same bytes (the
// limit), and for the compressed variant against zlib deflate + inflate of the same body.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"

namespace {

// State builds this many records and ReadState reads this many back, so both sides have to use the
// same count.
constexpr int kObjects = 10000;

class Sink final : public vq::IOutputStream {
 public:
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<std::uint8_t> bytes;
};

// Keeps a reference to the vector instead of a copy, so the bytes must outlive the Source and must
// not grow while it is being read.
class Source final : public vq::IInputStream {
 public:
  explicit Source(const std::vector<std::uint8_t>& b) : bytes(b) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    // Clamps the request to what is left: with 10 bytes and pos at 8, a request for 4 copies 2 and
    // returns 2, and the next call returns 0.
    const std::size_t n = std::min(size, bytes.size() - pos);
    std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    return static_cast<std::int64_t>(n);
  }
  const std::vector<std::uint8_t>& bytes;
  std::size_t pos = 0;
};

const vq::ZEnumEntry kStateEntries[] = {{0, "Idle"}, {1, "Active"}, {2, "Dead"}};
const vq::ZEnumDescriptor kState{kStateEntries, 3, 4};

// A geom-like state record: position, orientation, flags, timers, a name and references.
struct GeomState final : vq::ZSerializable {
  float pos[3] = {1, 2, 3};
  float rot[4] = {0, 0, 0, 1};
  std::int32_t state = 1;
  std::uint32_t flags = 0x15;
  std::uint32_t timer = 1234;
  std::int32_t parent = 77;
  std::int32_t target = 91;
  bool visible = true;
  std::string name;

  // The one body serves both writing and reading, which keeps the field order identical on the two
  // sides. Members are passed so that the reading stream can overwrite them.
  void Serialize(vq::ISerializerStream* s) override {
    // The keys are static, so they are built once and shared by all objects; the id is asked for
    // again with the current stream at each use.
    static vq::ZSerializerKey kPos("m_vPos"), kRot("m_qRot"), kStateKey("m_eState"), kFlags("m_nFlags"),
        kTimer("m_nTimer"), kParent("m_rParent"), kTarget("m_rTarget"), kVisible("m_bVisible"), kName("m_sName");
    s->SerializeFloatArray(kPos.Id(s), pos, 3);
    s->SerializeFloatArray(kRot.Id(s), rot, 4);
    s->SerializeEnumArray(kStateKey.Id(s), &state, 1, kState);
    Field(s, kFlags, vq::kFieldUInt, [&] { s->SerializeUInt(flags); });
    Field(s, kTimer, vq::kFieldUInt, [&] { s->SerializeUInt(timer); });
    Field(s, kParent, vq::kFieldInt, [&] { s->SerializeInt(parent); });
    Field(s, kTarget, vq::kFieldInt, [&] { s->SerializeInt(target); });
    Field(s, kVisible, vq::kFieldBool, [&] { s->SerializeBool(visible); });
    Field(s, kName, vq::kFieldString, [&] { s->SerializeString(name); });
  }
  template <class F>
  static void Field(vq::ISerializerStream* s, vq::ZSerializerKey& key, int type, F f) {
    // Begin and End must receive the same type, and f must make the one Serialize call that
    // matches it.
    s->BeginField(key.Id(s), type);
    f();
    s->EndField(type);
  }
};

// Built on the first call and then shared by every benchmark, so they all write the same records.
// Returned non-const because Serialize is not a const method.
std::vector<GeomState>& State() {
  static std::vector<GeomState> objects = [] {
    std::vector<GeomState> v(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      v[i].pos[0] = static_cast<float>(i);
      // Names repeat every 500 objects while parents change every 10: object 1234 becomes
      // "geom_234" with parent 123.
      v[i].name = "geom_" + std::to_string(i % 500);
      v[i].parent = i / 10;
    }
    return v;
  }();
  return objects;
}

// Writes the state as the scene state does (flags 8 + tags, channel 1); returns header and body.
void WriteState(vq::IOutputStream* header, vq::IOutputStream* body) {
  vq::ZPackedOutput out(header, body, 9, 1, 0);
  for (GeomState& g : State()) out.SerializeObject(g);
  out.Finish();
}

void ReadState(vq::IInputStream* header, vq::IInputStream* body) {
  vq::ZPackedInput in(header, body);
  // One record is reused for the whole loop, each object overwriting the last; nothing read is
  // kept.
  GeomState g;
  for (int i = 0; i < kObjects; ++i) in.SerializeObject(g);
  in.Finish();
}

// Size of the uncompressed body without the header, found by one trial write and then cached.
std::size_t PlainBodySize() {
  static std::size_t size = [] {
    Sink header, body;
    WriteState(&header, &body);
    return body.bytes.size();
  }();
  return size;
}

void BM_PackedWriteRead(benchmark::State& state) {
  for (auto _ : state) {
    Sink header, body;
    WriteState(&header, &body);
    Source hs(header.bytes), bs(body.bytes);
    ReadState(&hs, &bs);
    benchmark::DoNotOptimize(body.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainBodySize()));
}

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> src(PlainBodySize(), 0x5A);
  // Both buffers are allocated before the loop, so only the two copies are timed.
  std::vector<std::uint8_t> mid(src.size()), dst(src.size());
  for (auto _ : state) {
    std::memcpy(mid.data(), src.data(), src.size());  // write
    std::memcpy(dst.data(), mid.data(), mid.size());  // read
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainBodySize()));
}

void BM_PackedCompressedWriteRead(benchmark::State& state) {
  for (auto _ : state) {
    Sink header, body;
    {
      // Body bytes pass through z, then framed, then into body, while the header goes straight to
      // its own sink. Locals are destroyed in reverse order, so z ends while framed still exists,
      // and both are gone before body is read below.
      vq::ZCRCOutputStream framed(&body);
      vq::ZCompressedOutputStream z(&framed);
      WriteState(&header, &z);
    }
    Source hs(header.bytes), bs(body.bytes);
    vq::ZCRCInputStream framed(&bs);
    vq::ZCompressedInputStream z(&framed);
    ReadState(&hs, &z);
  }
  // Counts plain bytes, not compressed ones, so the rate compares directly with the other
  // benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainBodySize()));
}

void BM_ZlibDeflateInflateAlone(benchmark::State& state) {
  Sink header, body;
  WriteState(&header, &body);
  const std::vector<std::uint8_t>& plain = body.bytes;
  std::vector<std::uint8_t> packed(compressBound(plain.size()));
  std::vector<std::uint8_t> back(plain.size());
  for (auto _ : state) {
    z_stream d{};
    // Window bits of 15 produce the zlib wrapper that uncompress expects; a negative value would
    // give raw deflate, which it rejects.
    deflateInit2(&d, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    d.next_in = const_cast<Bytef*>(plain.data());
    d.avail_in = static_cast<uInt>(plain.size());
    d.next_out = packed.data();
    d.avail_out = static_cast<uInt>(packed.size());
    deflate(&d, Z_FINISH);
    // avail_out counts down as output is written: 100,000 bytes of room with 60,000 left means
    // 40,000 were produced.
    const std::size_t packedSize = packed.size() - d.avail_out;
    deflateEnd(&d);
    // Holds the capacity on entry and the real size on return, so it is set again on each pass.
    uLongf backSize = back.size();
    uncompress(back.data(), &backSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

BENCHMARK(BM_PackedWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedCompressedWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateInflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace
