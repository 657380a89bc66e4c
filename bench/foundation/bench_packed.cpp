// Packed stream write and read of a 10,000-object state against MessagePack carrying the same
// information, memcpy of the same bytes (the limit), and for the compressed variant zlib
// deflate + inflate of the same body.
//
// Two forms, each against its MessagePack counterpart:
//   tagged (flags 1|8, channel 1, as the scene state with type tags): every value tagged, the
//     names in a string table  <->  one MessagePack array per object (MessagePack types every
//     value), the names as ids into a table written after the objects;
//   keyed (flags 1|2|8, channel 1): every field also carries its member-name id, the member
//     names in a key table  <->  one MessagePack map per object whose keys are integer ids
//     into a table of the member names written with the header (the ids taken once per
//     stream, as the packed stream's keys cache theirs), the names again in a table.
// Both sides dedupe the names through a hash table while writing, write header (the tables)
// and body to separate buffers reserved up front and reused (no page faults or growth in the
// timed loop), and read back into one state record, resolving names through the table and
// summing the fields they read.
#include <benchmark/benchmark.h>
#include <zlib.h>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"

namespace {

constexpr int kObjects = 10000;
constexpr std::uint32_t kTagged = 1 | 8;
constexpr std::uint32_t kKeyed = 1 | 2 | 8;

// A byte sink whose buffer keeps its capacity between runs.
class Sink final : public vq::IOutputStream {
 public:
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<std::uint8_t> bytes;
};

class Source final : public vq::IInputStream {
 public:
  explicit Source(const std::vector<std::uint8_t>& b) : bytes(b) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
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

// A geom-like state record: position, orientation, state, flags, timers, references, a name.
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

  void Serialize(vq::ISerializerStream* s) override {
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
    s->BeginField(key.Id(s), type);
    f();
    s->EndField(type);
  }
  // What a reader consumes: a sum over every field read.
  std::uint64_t Sum() const {
    return static_cast<std::uint64_t>(pos[0] + pos[1] + pos[2] + rot[3]) + static_cast<std::uint64_t>(state) + flags +
           timer + static_cast<std::uint64_t>(parent + target) + visible + name.size();
  }
};

std::vector<GeomState>& State() {
  static std::vector<GeomState> objects = [] {
    std::vector<GeomState> v(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      v[i].pos[0] = static_cast<float>(i);
      v[i].name = "geom_" + std::to_string(i % 500);
      v[i].parent = i / 10;
    }
    return v;
  }();
  return objects;
}

std::uint64_t StateSum() {
  std::uint64_t sum = 0;
  for (const GeomState& g : State()) sum += g.Sum();
  return sum;
}

// ---- the packed stream ----

void WritePacked(std::uint32_t flags, vq::IOutputStream* header, vq::IOutputStream* body) {
  vq::ZPackedOutput out(header, body, flags, 1, 0);
  for (GeomState& g : State()) out.SerializeObject(g);
  out.Finish();
}

std::uint64_t ReadPacked(vq::IInputStream* header, vq::IInputStream* body) {
  vq::ZPackedInput in(header, body);
  GeomState g;
  std::uint64_t sum = 0;
  for (int i = 0; i < kObjects; ++i) {
    in.SerializeObject(g);
    sum += g.Sum();
  }
  in.Finish();
  return sum;
}

struct PackedBytes {
  Sink header, body;
};

const PackedBytes& Packed(std::uint32_t flags) {
  static PackedBytes tagged, keyed;
  PackedBytes& p = flags == kTagged ? tagged : keyed;
  if (p.body.bytes.empty()) WritePacked(flags, &p.header, &p.body);
  return p;
}

void BM_PackedWrite(benchmark::State& state, std::uint32_t flags) {
  const PackedBytes& reference = Packed(flags);
  Sink header, body;
  header.bytes.reserve(2 * reference.header.bytes.size());
  body.bytes.reserve(2 * reference.body.bytes.size());
  for (auto _ : state) {
    header.bytes.clear();
    body.bytes.clear();
    WritePacked(flags, &header, &body);
    benchmark::DoNotOptimize(body.bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(header.bytes.size() + body.bytes.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kObjects);
}

void BM_PackedRead(benchmark::State& state, std::uint32_t flags) {
  const PackedBytes& p = Packed(flags);
  if (Source hs(p.header.bytes), bs(p.body.bytes); ReadPacked(&hs, &bs) != StateSum()) {
    state.SkipWithError("packed read-back differs");
  }
  for (auto _ : state) {
    Source hs(p.header.bytes), bs(p.body.bytes);
    benchmark::DoNotOptimize(ReadPacked(&hs, &bs));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kObjects);
}

// ---- MessagePack ----

const char* const kMemberNames[] = {"m_vPos",    "m_qRot",    "m_eState",   "m_nFlags", "m_nTimer",
                                    "m_rParent", "m_rTarget", "m_bVisible", "m_sName"};

using Packer = msgpack::packer<msgpack::sbuffer>;

constexpr int kMembers = sizeof(kMemberNames) / sizeof(kMemberNames[0]);

void PackString(Packer& pk, std::string_view n) {
  pk.pack_str(static_cast<std::uint32_t>(n.size()));
  pk.pack_str_body(n.data(), static_cast<std::uint32_t>(n.size()));
}

// Objects into body, then the key table and the name table into header.
void WriteMsgpack(bool keyed, msgpack::sbuffer& header, msgpack::sbuffer& body,
                  std::unordered_map<std::string_view, std::uint32_t>& names, std::vector<std::string_view>& table) {
  names.clear();
  table.clear();
  // The member-name ids, each entered once through a hash table of its own (the packed
  // stream's key dictionary is separate from its string table too).
  std::unordered_map<std::string_view, std::uint32_t> keys;
  std::vector<std::string_view> keyTable;
  std::uint32_t ids[kMembers] = {};
  if (keyed) {
    for (int m = 0; m < kMembers; ++m) {
      const auto [it, added] = keys.emplace(kMemberNames[m], static_cast<std::uint32_t>(keyTable.size()));
      if (added) keyTable.push_back(kMemberNames[m]);
      ids[m] = it->second;
    }
  }
  Packer pk(&body);
  const auto PackKey = [&](Packer& p, bool k, int member) {
    if (k) p.pack_uint32(ids[member]);
  };
  for (const GeomState& g : State()) {
    if (keyed) {
      pk.pack_map(9);
    } else {
      pk.pack_array(9);
    }
    PackKey(pk, keyed, 0);
    pk.pack_array(3);
    for (float f : g.pos) pk.pack_float(f);
    PackKey(pk, keyed, 1);
    pk.pack_array(4);
    for (float f : g.rot) pk.pack_float(f);
    PackKey(pk, keyed, 2);
    pk.pack_int32(g.state);
    PackKey(pk, keyed, 3);
    pk.pack_uint32(g.flags);
    PackKey(pk, keyed, 4);
    pk.pack_uint32(g.timer);
    PackKey(pk, keyed, 5);
    pk.pack_int32(g.parent);
    PackKey(pk, keyed, 6);
    pk.pack_int32(g.target);
    PackKey(pk, keyed, 7);
    if (g.visible) {
      pk.pack_true();
    } else {
      pk.pack_false();
    }
    PackKey(pk, keyed, 8);
    const auto [it, added] = names.emplace(g.name, static_cast<std::uint32_t>(table.size()));
    if (added) table.push_back(g.name);
    pk.pack_uint32(it->second);
  }
  Packer hp(&header);
  if (keyed) {
    hp.pack_array(static_cast<std::uint32_t>(keyTable.size()));
    for (std::string_view n : keyTable) PackString(hp, n);
  }
  hp.pack_array(static_cast<std::uint32_t>(table.size()));
  for (std::string_view n : table) PackString(hp, n);
}

// The member of a keyed object's map by its key id: first where it was written, else a scan of
// the (small) map. The packed reader likewise checks each stored key against the expected one.
const msgpack::object& Member(const msgpack::object& o, bool keyed, int member, const std::uint64_t* ids) {
  if (!keyed) return o.via.array.ptr[member];
  const std::uint64_t want = ids[member];
  const auto keyIs = [&](std::uint32_t i) {
    const msgpack::object& k = o.via.map.ptr[i].key;
    return k.type == msgpack::type::POSITIVE_INTEGER && k.via.u64 == want;
  };
  if (static_cast<std::uint32_t>(member) < o.via.map.size && keyIs(member)) return o.via.map.ptr[member].val;
  for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
    if (keyIs(i)) return o.via.map.ptr[i].val;
  }
  throw msgpack::type_error();
}

std::uint64_t ReadMsgpack(bool keyed, const msgpack::sbuffer& header, const msgpack::sbuffer& body) {
  std::size_t headerAt = 0;
  // The ids of the member names, looked up once per stream in the key table.
  std::uint64_t ids[kMembers] = {};
  msgpack::object_handle keysHandle;
  if (keyed) {
    keysHandle = msgpack::unpack(header.data(), header.size(), headerAt);
    const msgpack::object& keys = keysHandle.get();
    for (int m = 0; m < kMembers; ++m) {
      std::uint32_t i = 0;
      while (i < keys.via.array.size && std::string_view(keys.via.array.ptr[i].via.str.ptr,
                                                         keys.via.array.ptr[i].via.str.size) != kMemberNames[m])
        ++i;
      if (i == keys.via.array.size) throw msgpack::type_error();
      ids[m] = i;
    }
  }
  msgpack::object_handle tableHandle = msgpack::unpack(header.data(), header.size(), headerAt);
  const msgpack::object& table = tableHandle.get();
  msgpack::zone zone;
  GeomState g;
  std::uint64_t sum = 0;
  std::size_t offset = 0;
  for (int i = 0; i < kObjects; ++i) {
    const msgpack::object o = msgpack::unpack(zone, body.data(), body.size(), offset);
    const msgpack::object& pos = Member(o, keyed, 0, ids);
    for (int k = 0; k < 3; ++k) g.pos[k] = pos.via.array.ptr[k].as<float>();
    const msgpack::object& rot = Member(o, keyed, 1, ids);
    for (int k = 0; k < 4; ++k) g.rot[k] = rot.via.array.ptr[k].as<float>();
    g.state = Member(o, keyed, 2, ids).as<std::int32_t>();
    g.flags = Member(o, keyed, 3, ids).as<std::uint32_t>();
    g.timer = Member(o, keyed, 4, ids).as<std::uint32_t>();
    g.parent = Member(o, keyed, 5, ids).as<std::int32_t>();
    g.target = Member(o, keyed, 6, ids).as<std::int32_t>();
    g.visible = Member(o, keyed, 7, ids).as<bool>();
    const std::uint32_t id = Member(o, keyed, 8, ids).as<std::uint32_t>();
    if (id >= table.via.array.size) throw msgpack::type_error();
    const msgpack::object& text = table.via.array.ptr[id];
    g.name.assign(text.via.str.ptr, text.via.str.size);
    sum += g.Sum();
    zone.clear();
  }
  return sum;
}

void BM_MsgpackWrite(benchmark::State& state, bool keyed) {
  msgpack::sbuffer header(1 << 16), body(4 << 20);  // reserved beyond the output
  std::unordered_map<std::string_view, std::uint32_t> names;
  std::vector<std::string_view> table;
  names.reserve(1024);
  table.reserve(1024);
  for (auto _ : state) {
    header.clear();
    body.clear();
    WriteMsgpack(keyed, header, body, names, table);
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["bytes"] = static_cast<double>(header.size() + body.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kObjects);
}

void BM_MsgpackRead(benchmark::State& state, bool keyed) {
  msgpack::sbuffer header, body;
  std::unordered_map<std::string_view, std::uint32_t> names;
  std::vector<std::string_view> table;
  WriteMsgpack(keyed, header, body, names, table);
  if (ReadMsgpack(keyed, header, body) != StateSum()) state.SkipWithError("MessagePack read-back differs");
  for (auto _ : state) benchmark::DoNotOptimize(ReadMsgpack(keyed, header, body));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kObjects);
}

// ---- limits and the compressed variant ----

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::size_t size = Packed(kTagged).body.bytes.size();
  const std::vector<std::uint8_t> src(size, 0x5A);
  std::vector<std::uint8_t> mid(size), dst(size);
  for (auto _ : state) {
    std::memcpy(mid.data(), src.data(), size);  // write
    std::memcpy(dst.data(), mid.data(), size);  // read
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_PackedCompressedWriteRead(benchmark::State& state) {
  const std::size_t size = Packed(kTagged).body.bytes.size();
  Sink header, body;
  header.bytes.reserve(1 << 16);
  body.bytes.reserve(size);
  for (auto _ : state) {
    header.bytes.clear();
    body.bytes.clear();
    {
      vq::ZCRCOutputStream framed(&body);
      vq::ZCompressedOutputStream z(&framed);
      WritePacked(kTagged, &header, &z);
    }
    Source hs(header.bytes), bs(body.bytes);
    vq::ZCRCInputStream framed(&bs);
    vq::ZCompressedInputStream z(&framed);
    benchmark::DoNotOptimize(ReadPacked(&hs, &z));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ZlibDeflateInflateAlone(benchmark::State& state) {
  const std::vector<std::uint8_t>& plain = Packed(kTagged).body.bytes;
  std::vector<std::uint8_t> packed(compressBound(plain.size()));
  std::vector<std::uint8_t> back(plain.size());
  for (auto _ : state) {
    z_stream d{};
    deflateInit2(&d, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    d.next_in = const_cast<Bytef*>(plain.data());
    d.avail_in = static_cast<uInt>(plain.size());
    d.next_out = packed.data();
    d.avail_out = static_cast<uInt>(packed.size());
    deflate(&d, Z_FINISH);
    const std::size_t packedSize = packed.size() - d.avail_out;
    deflateEnd(&d);
    uLongf backSize = back.size();
    uncompress(back.data(), &backSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

BENCHMARK_CAPTURE(BM_PackedWrite, tagged, kTagged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MsgpackWrite, array, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackedRead, tagged, kTagged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MsgpackRead, array, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackedWrite, keyed, kKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MsgpackWrite, map, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackedRead, keyed, kKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MsgpackRead, map, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedCompressedWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateInflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace
