/*
 * Turns the block's bytes into extension entries and back. Read checks the header, then walks the
 * entries with one Cursor; the Cursor's reads do not test for the end, so each run of reads
 * follows a Has for the bytes it takes. Totals kept across the entries hold what the block may
 * reserve to its budgets. Write appends the same fields in the same order through a Writer, so a
 * change to the layout has to be made on both sides.
 */
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"

#include <bit>
#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace {

// Sizes in the block, not of the structs. The reads below must add up to them: the description
// header is 12 + 2 + 2 + 4 + 4 × 2 + 4 = 32. A field added to a read without raising its size
// would run past the checked bytes.
constexpr std::size_t kDescriptionBytes = 32;
constexpr std::size_t kParticleBytes = 24;
constexpr std::size_t kGroupBytes = 16;
constexpr std::size_t kConstraintBytes = 8;
constexpr std::size_t kBodyBytes = 48;

class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(size) {}
  std::size_t Remaining() const { return m_nSize - m_nAt; }
  // Compares with what is left rather than adding to the position, and takes 64 bits so that a
  // count times a record size arrives whole.
  bool Has(std::uint64_t bytes) const { return bytes <= Remaining(); }
  std::uint8_t U8() { return m_pData[m_nAt++]; }
  std::uint16_t U16() {
    const std::uint16_t v = LoadLE16(m_pData + m_nAt);
    m_nAt += 2;
    return v;
  }
  std::uint32_t U32() {
    const std::uint32_t v = LoadLE32(m_pData + m_nAt);
    m_nAt += 4;
    return v;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  // One statement a component: as arguments of a single call the three reads would have no fixed
  // order.
  ZVec3 Vec() {
    ZVec3 v;
    v.x = F32();
    v.y = F32();
    v.z = F32();
    return v;
  }
  std::size_t At() const { return m_nAt; }

 private:
  const std::uint8_t* m_pData;
  std::size_t m_nSize;
  std::size_t m_nAt = 0;
};

class Writer {
 public:
  void U8(std::uint8_t v) { m_Bytes.push_back(v); }
  void U16(std::uint16_t v) {
    std::uint8_t b[2];
    StoreLE16(b, v);
    m_Bytes.insert(m_Bytes.end(), b, b + 2);
  }
  void U32(std::uint32_t v) {
    std::uint8_t b[4];
    StoreLE32(b, v);
    m_Bytes.insert(m_Bytes.end(), b, b + 4);
  }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Vec(const ZVec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  std::vector<std::uint8_t>& Bytes() { return m_Bytes; }

 private:
  std::vector<std::uint8_t> m_Bytes;
};

// Returns false so that a caller can report and leave in one statement. The byte is where the
// cursor stands, which for a budget is past the entry's description.
bool Fail(std::string& error, std::size_t entry, std::size_t at, const std::string& what) {
  error = "entry " + std::to_string(entry) + " at byte " + std::to_string(at) + ": " + what;
  return false;
}

bool ReadBoneMappers(Cursor& in, std::uint16_t count, std::vector<SBoneMapper>& out, std::size_t entry,
                     std::string& error) {
  // Every mapper takes at least 8 bytes: the count is checked before the table is made.
  if (!in.Has(std::uint64_t(count) * 8)) return Fail(error, entry, in.At(), "the mappers run past the block");
  out.resize(count);
  std::uint64_t children = 0;
  for (SBoneMapper& m : out) {
    // The check before the loop counted 8 bytes a mapper and no children; those read since have
    // used some of these bytes, so each mapper is checked again.
    if (!in.Has(8)) return Fail(error, entry, in.At(), "a mapper runs past the block");
    m.bone = in.U16();
    m.particle = in.U16();
    m.parent = in.U16();
    const std::uint16_t childCount = in.U16();
    if (!in.Has(std::uint64_t(childCount) * 2))
      return Fail(error, entry, in.At(), "a mapper's children run past the block");
    m.children.resize(childCount);
    for (std::uint16_t& c : m.children) c = in.U16();
    children += childCount;
  }
  // Children take two bytes each, so an odd total would leave the next field off a four-byte
  // boundary: three children make 6 bytes and the filler brings them to 8.
  if (children & 1) {
    if (!in.Has(2)) return Fail(error, entry, in.At(), "the mappers' filler runs past the block");
    in.U16();
  }
  return true;
}

bool ReadDescription(Cursor& in, ZConstraintDesc& d, std::size_t entry, std::string& error) {
  if (!in.Has(kDescriptionBytes))
    return Fail(error, entry, in.At(), "the description header runs past the block");
  d.gravity = in.Vec();
  d.slotFactor = in.U16();
  d.iterations = in.U16();
  d.velocityRetention = in.F32();
  d.particleCount = in.U16();
  d.groupCount = in.U16();
  d.constraintCount = in.U16();
  d.bodyCount = in.U16();
  d.extraParticlesPerBody = in.U32();
  // One sum covers all four tables, so the loops below read without further checks. Ten particles,
  // one group, nine constraints and two bodies need 240 + 16 + 72 + 96 = 424 bytes. The extra
  // particles have no bytes here; Read budgets them.
  const std::uint64_t bytes =
      std::uint64_t(d.particleCount) * kParticleBytes + std::uint64_t(d.groupCount) * kGroupBytes +
      std::uint64_t(d.constraintCount) * kConstraintBytes + std::uint64_t(d.bodyCount) * kBodyBytes;
  if (!in.Has(bytes)) return Fail(error, entry, in.At(), "the description's records run past the block");
  d.particles.resize(d.particleCount);
  for (auto& p : d.particles) {
    p.position = in.Vec();
    p.mass = in.F32();
    p.radius = in.F32();
    p.pinned = std::int32_t(in.U32());
  }
  d.groups.resize(d.groupCount);
  for (auto& g : d.groups) {
    g.kind = in.U16();
    g.enabled = in.U16();
    g.stiffness = in.F32();
    g.compressionSlack = in.F32();
    g.stretchTolerance = in.F32();
  }
  d.constraints.resize(d.constraintCount);
  for (auto& c : d.constraints) {
    // A group index beyond 31 bits reads as negative and is refused with the others.
    c.group = std::int32_t(in.U32());
    c.a = in.U16();
    c.b = in.U16();
  }
  d.bodies.resize(d.bodyCount);
  for (auto& b : d.bodies) {
    b.position = in.Vec();
    b.right = in.Vec();
    b.up = in.Vec();
    b.forward = in.Vec();
  }
  return true;
}

}  // namespace

bool ZDynamicsExtendBlock::Read(const std::uint8_t* data, std::size_t size, ZDynamicsExtendBlock& out,
                                std::string& error) {
  out = ZDynamicsExtendBlock();
  if (!data || size < kHeaderBytes) {
    error = "the block is shorter than its 16-byte header";
    return false;
  }
  if (std::memcmp(data, "FDX", 3) != 0) {
    error = "the block does not start with \"FDX\"";
    return false;
  }
  if (data[3] != kVersion) {
    error = "version " + std::to_string(data[3]) + " is not 4";
    return false;
  }
  Cursor in(data, size);
  // Steps over the tag and version tested above, to the counts.
  for (int i = 0; i < 4; ++i) in.U8();
  out.boneCount = in.U16();
  out.vertexCount = in.U16();
  in.U32();
  in.U32();

  const std::size_t total = std::size_t(out.boneCount) + out.vertexCount;
  // An entry takes at least 4 + 8 + 32 bytes.
  if (!in.Has(std::uint64_t(total) * (4 + 8 + kDescriptionBytes))) {
    error = std::to_string(total) + " entries do not fit the block's " + std::to_string(size) + " bytes";
    return false;
  }
  // The check above bounds this allocation: 440 bytes after the header allow ten entries at most.
  out.entries.resize(total);
  std::uint32_t bones = 0, vertices = 0;
  std::uint64_t particles = 0, pairCopies = 0, emptyMappers = 0;
  for (std::size_t e = 0; e < total; ++e) {
    ZDynamicsExtendEntry& entry = out.entries[e];
    if (!in.Has(4)) return Fail(error, e, in.At(), "the entry runs past the block");
    entry.kind = in.U8();
    entry.reserved = in.U8();
    const std::uint16_t mapperCount = in.U16();
    if (entry.kind == 0) {
      if (++bones > out.boneCount)
        return Fail(error, e, in.At(), "more bone extensions than the header counts");
      if (!ReadBoneMappers(in, mapperCount, entry.mappers.boneMappers, e, error)) return false;
    } else {
      if (++vertices > out.vertexCount)
        return Fail(error, e, in.At(), "more vertex extensions than the header counts");
      // Vertex mappers have no bytes behind their count, so the count is summed over the block: of
      // two entries asking for 40000 each, the second is refused.
      emptyMappers += mapperCount;
      if (emptyMappers > kMaxEmptyMappers)
        return Fail(error, e, in.At(), "the vertex extensions ask for more than 65535 mappers");
      entry.mappers.vertexMapperCount = mapperCount;
    }
    if (!in.Has(8)) return Fail(error, e, in.At(), "the entry runs past the block");
    entry.reservedWord = in.U32();
    entry.sleepEnergy = in.F32();
    if (!ReadDescription(in, entry.desc, e, error)) return false;
    const ZConstraintDesc& d = entry.desc;
    // Widened before the sum and product, as the extra count alone may fill 32 bits. Four bodies
    // of 20 particles with 12 extra reserve 4 × 32 = 128.
    const std::uint64_t entryParticles =
        std::uint64_t(d.bodyCount) * (std::uint64_t(d.particleCount) + d.extraParticlesPerBody);
    particles += entryParticles;
    if (particles > kMaxParticles)
      return Fail(error, e, in.At(),
                  "the extensions reserve more than " + std::to_string(kMaxParticles) + " particles");
    // With 65535 constraints 16 rounds still pass (1048560 of 1048576) and 17 do not.
    if (std::uint64_t(d.iterations) * d.constraintCount > kMaxProjectionsPerStep)
      return Fail(error, e, in.At(),
                  std::to_string(d.iterations) + " rounds of " + std::to_string(d.constraintCount) +
                      " constraints exceed the work of a step");
    if (d.extraParticlesPerBody != 0) {
      // The slot factor is not yet held to 1..3 here, so the product is taken in 64 bits. Eight
      // bodies with factor 3 and 100 constraints count 2400 slots.
      pairCopies += std::uint64_t(d.bodyCount) * d.slotFactor * d.constraintCount;
      if (pairCopies > kMaxPairCopies)
        return Fail(error, e, in.At(),
                    "the bodies' own constraint pairs exceed " + std::to_string(kMaxPairCopies) + " slots");
    }
  }
  // There were bone count plus vertex count entries and neither kind passed its own count, so both
  // are met exactly; LoadDynamicsExtensions relies on this when it indexes the pools.
  return true;
}

// Counts come from the lists, not from the description's count fields, so an entry built by hand
// needs its lists alone. They are written as 16 bits: a list must not hold more than 65535
// elements.
std::vector<std::uint8_t> ZDynamicsExtendBlock::Write(const std::vector<ZDynamicsExtendEntry>& entries) {
  Writer w;
  std::uint16_t bones = 0, vertices = 0;
  for (const ZDynamicsExtendEntry& e : entries) ++(e.kind == 0 ? bones : vertices);
  w.U8('F');
  w.U8('D');
  w.U8('X');
  w.U8(kVersion);
  w.U16(bones);
  w.U16(vertices);
  // The header's reserved bytes are written as zero, while each entry's own reserved values are
  // carried through.
  w.U32(0);
  w.U32(0);
  for (const ZDynamicsExtendEntry& e : entries) {
    w.U8(e.kind);
    w.U8(e.reserved);
    if (e.kind == 0) {
      w.U16(std::uint16_t(e.mappers.boneMappers.size()));
      std::uint32_t children = 0;
      for (const SBoneMapper& m : e.mappers.boneMappers) {
        w.U16(m.bone);
        w.U16(m.particle);
        w.U16(m.parent);
        w.U16(std::uint16_t(m.children.size()));
        for (std::uint16_t c : m.children) w.U16(c);
        children += std::uint32_t(m.children.size());
      }
      if (children & 1) w.U16(0);
    } else {
      // The vertex mappers' particle lists have no place in the block, so they do not survive a
      // round trip.
      w.U16(e.mappers.vertexMapperCount);
    }
    w.U32(e.reservedWord);
    w.F32(e.sleepEnergy);
    const ZConstraintDesc& d = e.desc;
    w.Vec(d.gravity);
    w.U16(d.slotFactor);
    w.U16(d.iterations);
    w.F32(d.velocityRetention);
    w.U16(std::uint16_t(d.particles.size()));
    w.U16(std::uint16_t(d.groups.size()));
    w.U16(std::uint16_t(d.constraints.size()));
    w.U16(std::uint16_t(d.bodies.size()));
    w.U32(d.extraParticlesPerBody);
    for (const auto& p : d.particles) {
      w.Vec(p.position);
      w.F32(p.mass);
      w.F32(p.radius);
      w.U32(std::uint32_t(p.pinned));
    }
    for (const auto& g : d.groups) {
      w.U16(g.kind);
      w.U16(g.enabled);
      w.F32(g.stiffness);
      w.F32(g.compressionSlack);
      w.F32(g.stretchTolerance);
    }
    for (const auto& c : d.constraints) {
      w.U32(std::uint32_t(c.group));
      w.U16(c.a);
      w.U16(c.b);
    }
    for (const auto& b : d.bodies) {
      w.Vec(b.position);
      w.Vec(b.right);
      w.Vec(b.up);
      w.Vec(b.forward);
    }
  }
  // Bytes returns a reference, so without the move the whole block would be copied.
  return std::move(w.Bytes());
}

}  // namespace vq
