/*
 * Reads and writes a skeleton's bone data in two layouts, one block with an offset table and a set
 * of separate arrays, and composes its default pose. Both readers split their input into the same
 * nine sections and pass them in order to ReadSection, which checks sizes, indices and value
 * ranges; both writers start from WriteSections. A reader clears its output at the start and again
 * on failure, so the caller gets either a complete skeleton or an empty one with an error text.
 * The default records are composed last, when the parents have been checked.
 */
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace skeleton_prim {

// The values index kSectionNames and the block's offset table, and they set the reading order.
// Definitions must stay ahead of parents, because the parent table is compared with them.
enum Section { kDefinitions, kRest, kDefaultPose, kChannels, kParents, kOrientations, kConstraints, kFacial, kRemap };
constexpr const char* kSectionNames[ZSkeletonPrim::kSections] = {
    "bone definitions", "rest transforms", "default pose", "channel table",   "parent table",
    "orientation matrices", "constraint list", "facial set", "bone remap"};
// How far a default-pose rotation's length may be from 1.
constexpr float kSkeletonUnitTolerance = 1e-3f;
// The largest magnitude of any value a skeleton holds (positions, offsets, box sizes in units;
// rotations, weights and angles are far smaller). A model is far smaller than this, and poses
// composed from such values through every bone stay finite.
constexpr float kSkeletonValueLimit = 1e6f;
constexpr const char* kOutOfRange = "holds a value that is not finite or lies beyond 1e6";

// Bounded little-endian reads over one section; the first read past the end sets `bad`.
struct Reader {
  const std::uint8_t* p;
  std::size_t size;
  std::size_t at = 0;
  bool bad = false;
  bool outOfRange = false;  // a value not finite or beyond kSkeletonValueLimit

  // Compares the bytes left with n instead of adding n to the offset, so a huge n cannot overflow
  // the test.
  bool Has(std::size_t n) const { return !bad && size - at >= n && at <= size; }
  std::uint8_t U8() {
    // The comma expression sets the flag and returns 0. Since Has fails from then on, a caller may
    // read a whole record and test the flag once afterwards.
    if (!Has(1)) return bad = true, 0;
    return p[at++];
  }
  std::uint32_t U32() {
    if (!Has(4)) return bad = true, 0;
    const std::uint32_t v = LoadLE32(p + at);
    at += 4;
    return v;
  }
  std::int16_t I16() {
    if (!Has(2)) return bad = true, 0;
    const auto v = static_cast<std::int16_t>(LoadLE16(p + at));
    at += 2;
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // A NaN compares false with the limit, so the negated test catches it together with
    // infinities. The value is still returned, and the section is refused later through the flag.
    if (!(std::fabs(v) <= kSkeletonValueLimit)) outOfRange = true;
    return v;
  }
  ZVec3 Vec3() {
    ZVec3 v;
    v.x = F32();
    v.y = F32();
    v.z = F32();
    return v;
  }
  ZMat3 Mat3() {
    ZMat3 m;
    m.row0 = Vec3();
    m.row1 = Vec3();
    m.row2 = Vec3();
    return m;
  }
  void Skip(std::size_t n) {
    if (!Has(n)) bad = true;
    else at += n;
  }
  // True only when no read failed and no byte is left over, so data that is too long is refused as
  // well as data that is too short.
  bool Done() const { return !bad && at == size; }
};

// The counterpart of Reader: appends values in little-endian order to a growing buffer, with
// floats stored as their bit patterns.
struct Writer {
  std::vector<std::uint8_t> bytes;
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U32(std::uint32_t v) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    StoreLE32(bytes.data() + at, v);
  }
  void I16(std::int16_t v) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 2);
    StoreLE16(bytes.data() + at, static_cast<std::uint16_t>(v));
  }
  void F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Vec3(const ZVec3& v) { F32(v.x), F32(v.y), F32(v.z); }
  void Mat3(const ZMat3& m) { Vec3(m.row0), Vec3(m.row1), Vec3(m.row2); }
  void Pad4() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
};

// Accepts 0, 3 and 6, the starts of the three rows when a 3x3 matrix is counted in floats.
bool IsRowSelector(std::uint8_t v) { return v == 0 || v == 3 || v == 6; }

// Fills one definition per bone and checks each before the next is read. A failed read only breaks
// the loop; the caller's check that the section was fully consumed then reports it.
bool ReadDefinitions(Reader& r, int n, ZSkeletonPrim& out, std::string& why) {
  out.definitions.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    ZBoneDefinition& d = out.definitions[std::size_t(i)];
    d.boxOffset = r.Vec3();
    d.parent = r.I32();
    d.boxSize = r.Vec3();
    for (char& c : d.name) c = static_cast<char>(r.U8());
    d.channel = r.U8();
    d.hitZone = r.U8();
    if (r.bad) break;
    // The name is a fixed run of bytes, and without a zero inside it a later use as a C string
    // would run past the array.
    if (!std::memchr(d.name, 0, sizeof d.name)) return why = "bone " + std::to_string(i) + " has no name end", false;
    const bool rootParent = i == 0 && d.parent == -1;
    // Bone 0 must be the root with parent -1, and any other bone must name an earlier one: bone 3
    // may have parent 0, 1 or 2. This also rules out cycles and lets poses be composed in a single
    // forward pass.
    if (!rootParent && (i == 0 || d.parent < 0 || d.parent >= i))
      return why = "bone " + std::to_string(i) + " names parent " + std::to_string(d.parent), false;
    if (d.channel != 255 && d.channel >= ZSkeletonPrim::kStandardIds)
      return why = "bone " + std::to_string(i) + " has channel " + std::to_string(d.channel), false;
    if (d.hitZone > ZSkeletonPrim::kMaxHitZone)
      return why = "bone " + std::to_string(i) + " has hit zone " + std::to_string(d.hitZone), false;
  }
  return true;
}

// Reads a count and then records that carry their own size. It checks its own end of data and
// value range, because ReadSection returns its result directly.
bool ReadConstraints(Reader& r, int n, ZSkeletonPrim& out, std::string& why) {
  const std::int32_t count = r.I32();
  // Bounds the count by the records that could fit at their smallest size. A count that passes but
  // still doesn't fit is caught by the Has test for each record.
  if (count < 0 || std::size_t(count) > r.size / ZSkeletonPrim::kConstraintBytes)
    return why = "count " + std::to_string(count) + " does not fit", false;
  for (std::int32_t k = 0; k < count && !r.bad; ++k) {
    const std::string at = "record " + std::to_string(k) + " ";
    if (!r.Has(ZSkeletonPrim::kConstraintBytes)) return why = at + "runs past the list", false;
    const std::size_t start = r.at;
    // Each record gets its own reader, so reading its fields doesn't move r. Its flags are
    // separate too, which is why rec.outOfRange has to be tested here.
    Reader rec{r.p + start, r.size - start};
    const std::uint8_t type = rec.U8();
    const std::uint8_t size = rec.U8();
    if (type != 0) return why = at + "has type " + std::to_string(type), false;
    // A record may be longer than the fields known here, but not shorter and not past the list.
    // The step to start + size at the end of the loop passes over the extra bytes.
    if (size < ZSkeletonPrim::kConstraintBytes || size > r.size - start)
      return why = at + "has size " + std::to_string(size), false;
    ZBoneConstraint c;
    c.bone = rec.U8();
    rec.Skip(1);
    c.sourceCount = rec.U8();
    c.firstRow = rec.U8();
    c.secondRow = rec.U8();
    c.flipFirst = rec.U8() != 0;
    c.flipSecond = rec.U8() != 0;
    c.useOffset = rec.U8() != 0;
    rec.Skip(1);
    c.aimBone = rec.U8();
    const std::uint8_t s0 = rec.U8(), s1 = rec.U8();
    rec.Skip(2);
    c.sources[0] = s0;
    c.sources[1] = s1;
    c.weights[0] = rec.F32();
    c.weights[1] = rec.F32();
    c.offsets[0] = rec.Vec3();
    c.offsets[1] = rec.Vec3();
    c.aimOffset = rec.Vec3();
    if (rec.outOfRange) return why = at + kOutOfRange, false;
    if (c.sourceCount < 1 || c.sourceCount > 2) return why = at + "has " + std::to_string(c.sourceCount) + " sources", false;
    if (!IsRowSelector(c.firstRow) || !IsRowSelector(c.secondRow) || c.firstRow == c.secondRow)
      return why = at + "has row selectors " + std::to_string(c.firstRow) + ", " + std::to_string(c.secondRow), false;
    bool bonesOk = c.bone < n && c.aimBone < n;
    float weightSum = 0.0f;
    // Only the sources in use are checked and summed. Weights 0.5 and -0.5 sum to 0 and are
    // refused.
    for (int s = 0; s < c.sourceCount; ++s) {
      bonesOk = bonesOk && c.sources[s] < n;
      weightSum += c.weights[s];
    }
    if (!bonesOk) return why = at + "names a bone past the skeleton", false;
    // The sources' weighted centre divides by the weight sum.
    if (!(weightSum > 0.0f)) return why = at + "has no positive source weight", false;
    // The unused source slot is cleared, since its index was not checked against the skeleton.
    for (int s = c.sourceCount; s < 2; ++s) {
      c.sources[s] = 0;
      c.weights[s] = 0.0f;
    }
    out.constraints.push_back(c);
    r.at = start + size;
  }
  if (!r.Done()) return why = "leaves bytes after its records", false;
  return true;
}

// Reads two counts, the remap table and then one list of bone offsets per channel. Both counts are
// limited before anything is allocated from them.
bool ReadFacial(Reader& r, int n, ZSkeletonPrim& out, std::string& why) {
  (void)n;
  const std::uint32_t channels = r.U32();
  const std::uint32_t remapCount = r.U32();
  if (r.bad || channels > std::uint32_t(ZSkeletonPrim::kMaxFacialChannels) ||
      remapCount > std::uint32_t(ZSkeletonPrim::kMaxFacialRemap))
    return why = "counts " + std::to_string(channels) + ", " + std::to_string(remapCount) + " are too large", false;
  out.facial.remap.resize(remapCount);
  for (std::int16_t& e : out.facial.remap) {
    e = r.I16();
    // The test of r.bad keeps the 0 from a failed read from being reported as a wrong channel; the
    // failure itself shows up further down.
    if (!r.bad && e != ZSkeletonPrim::kFacialNone && (e < 0 || std::uint32_t(e) >= channels))
      return why = "remap entry " + std::to_string(e) + " names no channel", false;
  }
  // Remap entries have 2 bytes, so an odd count is followed by 2 bytes of padding that bring the
  // channel lists back to a multiple of 4.
  if (remapCount % 2) r.Skip(2);
  out.facial.channels.resize(channels);
  for (std::uint32_t c = 0; c < channels && !r.bad; ++c) {
    const std::uint32_t k = r.U32();
    // Checks the length against the bytes left before the list is allocated. It uses the struct's
    // size in memory, so ZFacialBoneOffset must stay as large as its stored form of eight 4-byte
    // values.
    if (r.bad || k > (r.size - r.at) / sizeof(ZFacialBoneOffset))
      return why = "channel " + std::to_string(c) + " runs past the set", false;
    auto& offsets = out.facial.channels[c];
    offsets.resize(k);
    for (ZFacialBoneOffset& o : offsets) {
      o.axis = r.Vec3();
      o.angle = r.F32();
      o.offset = r.Vec3();
      o.bone = r.I32();
      if (o.bone < 0) return why = "channel " + std::to_string(c) + " names bone " + std::to_string(o.bone), false;
    }
  }
  if (r.outOfRange) return why = kOutOfRange, false;
  if (!r.Done()) return why = "does not fill its bytes exactly", false;
  out.hasFacialSet = true;
  return true;
}

// Reads and checks one section into its part of out. Cases that break out of the switch share the
// range and end checks at the bottom, while the constraint and facial readers do these themselves.
// An empty constraint or facial section means that the skeleton has none.
bool ReadSection(int section, Reader& r, int n, ZSkeletonPrim& out, std::string& why) {
  const std::size_t un = std::size_t(n);
  auto wantSize = [&](std::size_t bytes) {
    if (r.size == bytes) return true;
    why = "holds " + std::to_string(r.size) + " bytes, not " + std::to_string(bytes);
    return false;
  };
  switch (section) {
    case kDefinitions:
      if (!wantSize(ZSkeletonPrim::kDefinitionBytes * un) || !ReadDefinitions(r, n, out, why)) return false;
      break;
    case kRest:
      if (!wantSize(ZSkeletonPrim::kRestBytes * un)) return false;
      out.restTransforms.resize(un);
      for (ZMatPos& t : out.restTransforms) {
        t.rot = r.Mat3();
        t.pos = r.Vec3();
      }
      break;
    case kDefaultPose:
      if (!wantSize(ZSkeletonPrim::kPoseBytes * un)) return false;
      out.defaultPose.resize(un);
      for (int i = 0; i < n; ++i) {
        ZBonePose& p = out.defaultPose[std::size_t(i)];
        p.rotation.x = r.F32(), p.rotation.y = r.F32(), p.rotation.z = r.F32(), p.rotation.w = r.F32();
        p.position = r.Vec3();
        // The pose is blended by spherical interpolation, which needs unit rotations; a
        // rounding error's worth off is fine.
        const ZQuat& q = p.rotation;
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A length that isn't finite is let through here, so that the range check at the end
        // reports the real cause. With the tolerance of 0.001 a length of 1.0005 passes and 1.002
        // does not.
        if (std::isfinite(length) && std::fabs(length - 1.0f) > kSkeletonUnitTolerance)
          return why = "gives bone " + std::to_string(i) + " a rotation of length " + std::to_string(length) +
                       ", not a unit one",
                 false;
      }
      break;
    case kChannels:
      if (!wantSize(ZSkeletonPrim::kStandardIds)) return false;
      for (std::uint8_t& b : out.channelTable) {
        b = r.U8();
        // 255 marks a standard id without a bone; any other entry is used as a bone index and must
        // lie below n.
        if (b != 255 && b >= n) return why = "maps a standard id to bone " + std::to_string(b), false;
      }
      break;
    case kParents:
      if (!wantSize(un)) return false;
      out.parents.resize(un);
      for (int i = 0; i < n; ++i) {
        const std::uint8_t p = r.U8();
        const std::int32_t defined = out.definitions[std::size_t(i)].parent;
        // The root is written as 255 here but as -1 in its definition, so it is checked on its
        // own. For the other bones both sources must agree.
        if ((i == 0 && p != 255) || (i > 0 && p != defined))
          return why = "gives bone " + std::to_string(i) + " parent " + std::to_string(p) + ", its definition " +
                       std::to_string(defined),
                 false;
        out.parents[std::size_t(i)] = p;
      }
      break;
    case kOrientations:
      if (!wantSize(ZSkeletonPrim::kOrientationBytes * un)) return false;
      out.orientations.resize(un);
      for (ZMat3& m : out.orientations) m = r.Mat3();
      break;
    case kConstraints:
      if (r.size == 0) return true;
      return ReadConstraints(r, n, out, why);
    case kFacial:
      if (r.size == 0) return true;
      return ReadFacial(r, n, out, why);
    case kRemap:
      if (r.size % 2 || r.size / 2 > std::size_t(ZSkeletonPrim::kMaxBones))
        return why = "holds " + std::to_string(r.size) + " bytes", false;
      out.boneRemap.resize(r.size / 2);
      for (std::int16_t& e : out.boneRemap) {
        e = r.I16();
        // Entries are float offsets into bone records of 12 floats, or -1 for none: 36 stands for
        // bone 3, and 37 is refused because it points inside a record.
        if (e != -1 && (e < 0 || e % 12 != 0 || e / 12 >= n))
          return why = "entry " + std::to_string(e) + " is no bone record", false;
      }
      break;
  }
  if (r.outOfRange) return why = kOutOfRange, false;
  if (!r.Done()) return why = "is cut short", false;
  return true;
}

}  // namespace skeleton_prim

using namespace skeleton_prim;

namespace skeleton_prim {

// The index is the channel and the value its standard id, so the order of entries matters: channel
// 21 holds id 26. Free channels need an explicit -1, because entries left off the end would become
// 0, which is a valid id.
constexpr std::int8_t kChannelStandardIds[kStandardChannels] = {
    -1, 56, 0,  1,  2,  3,  4,  5,  -1,  // none, ground, pelvis, spine, neck, head, ponytail
    6,  7,  8,  9,                       // left leg
    10, 11, 12, 13,                      // right leg
    14, 15, 16, 17, 26,                  // left arm, its first finger
    20, 21, 22, 23, 41,                  // right arm, its first finger
    -1, -1, -1, -1,                      // further right fingers
    59, 58, -1};                         // right and left hand attachers (the prop bones), free

}  // namespace skeleton_prim

int StandardIdOfChannel(int channel) {
  return channel < 0 || channel >= kStandardChannels ? -1 : skeleton_prim::kChannelStandardIds[channel];
}

// The reverse look-up, by linear search. Negative ids are turned away first, since -1 would
// otherwise match channel 0, which has no id.
int ChannelOfStandardId(int standardId) {
  if (standardId < 0) return -1;
  for (int channel = 0; channel < kStandardChannels; ++channel)
    if (skeleton_prim::kChannelStandardIds[channel] == standardId) return channel;
  return -1;
}

int ZSkeletonPrim::ChannelBone(int standardId) const {
  if (standardId < 0 || standardId >= kStandardIds) return -1;
  const int bone = channelTable[std::size_t(standardId)];
  return bone == 255 ? -1 : bone;
}

// Turns the parent-relative default pose into skeleton-space records of 12 floats: nine for the
// rotation, three for the position. The caller provides room for 12 floats per bone.
void ZSkeletonPrim::ComposeDefaultPose(float* records) const {
  constexpr int kFloats = 12;
  for (int bone = 0; bone < BoneCount(); ++bone) {
    const ZBonePose& pose = defaultPose[std::size_t(bone)];
    ZMat3 m;
    ZMat3::FromQuat(m, pose.rotation);
    ZVec3 p = pose.position;
    const int parent = parents[std::size_t(bone)];
    // The parent's record is already complete, because parents come before their children. A
    // parent at (0, 10, 0) without rotation and a child at (0, 5, 0) give (0, 15, 0). The root has
    // parent 255 and keeps its own pose.
    if (bone > 0 && parent < bone) {
      ZMat3 pm;
      std::memcpy(&pm, records + kFloats * parent, sizeof pm);
      const float* pp = records + kFloats * parent + 9;
      ZMat3::RotateRowsByMat3(m, pm);
      ZMat3::RotateVec(p, p, pm);
      ZVec3::AddTo(p, ZVec3{pp[0], pp[1], pp[2]});
    }
    float* r = records + kFloats * bone;
    std::memset(r, 0, sizeof(float) * kFloats);
    std::memcpy(r, &m, sizeof m);
    std::memcpy(r + 9, &p, sizeof p);
  }
}

void ZSkeletonPrim::ComposeDefaultRecords() {
  defaultRecords.assign(std::size_t(12) * definitions.size(), 0.0f);
  if (!definitions.empty()) ComposeDefaultPose(defaultRecords.data());
}

// Checks the head first, then reads each section from its offset and length, measured from the
// start of the block. On failure out is empty and error names the section at fault.
bool ReadSkeletonBlock(const std::uint8_t* data, std::size_t size, ZSkeletonPrim& out, std::string& error) {
  out = ZSkeletonPrim();
  auto fail = [&](const std::string& why) {
    out = ZSkeletonPrim();
    error = "skeleton block: " + why;
    return false;
  };
  if (!data || size < std::size_t(ZSkeletonPrim::kHeaderBytes))
    return fail("holds " + std::to_string(size) + " bytes, less than its head");
  if (LoadLE32(data) != ZSkeletonPrim::kMagic) return fail("has no SKEL mark");
  // The block states its own size, which may be smaller than the data handed in. From here on
  // sections are held to that size, and bytes after it are ignored.
  const std::uint32_t blockSize = LoadLE32(data + 4);
  if (blockSize < std::uint32_t(ZSkeletonPrim::kHeaderBytes) || blockSize > size)
    return fail("claims " + std::to_string(blockSize) + " bytes of " + std::to_string(size));
  const std::uint32_t bones = LoadLE32(data + 8);
  if (bones < 1 || bones > std::uint32_t(ZSkeletonPrim::kMaxBones))
    return fail("has " + std::to_string(bones) + " bones");
  const int n = int(bones);
  for (int s = 0; s < ZSkeletonPrim::kSections; ++s) {
    // The offset and length pairs start at byte 12 and take 8 bytes each, so section 2 has its
    // pair at 28 and 32.
    const std::uint32_t offset = LoadLE32(data + 12 + 8 * s);
    const std::uint32_t length = LoadLE32(data + 16 + 8 * s);
    const std::string name = kSectionNames[s];
    // The length is compared with blockSize - offset, which cannot wrap because the offset was
    // tested just before. An empty section may have any offset.
    if (length != 0 && (offset < std::uint32_t(ZSkeletonPrim::kHeaderBytes) || offset > blockSize ||
                        length > blockSize - offset))
      return fail(name + " at " + std::to_string(offset) + " (" + std::to_string(length) +
                  " bytes) lie outside the block");
    Reader r{data + (length ? offset : 0), length};
    std::string why;
    if (!ReadSection(s, r, n, out, why)) return fail(name + " " + why);
  }
  out.ComposeDefaultRecords();
  return true;
}

namespace skeleton_prim {

// The sections of a skeleton, in section order.
std::vector<std::vector<std::uint8_t>> WriteSections(const ZSkeletonPrim& s) {
  std::vector<std::vector<std::uint8_t>> sections(ZSkeletonPrim::kSections);
  {
    Writer w;
    for (const ZBoneDefinition& d : s.definitions) {
      w.Vec3(d.boxOffset);
      w.U32(std::uint32_t(d.parent));
      w.Vec3(d.boxSize);
      for (char c : d.name) w.U8(std::uint8_t(c));
      w.U8(d.channel);
      w.U8(d.hitZone);
    }
    sections[kDefinitions] = std::move(w.bytes);
  }
  {
    Writer w;
    for (const ZMatPos& t : s.restTransforms) w.Mat3(t.rot), w.Vec3(t.pos);
    sections[kRest] = std::move(w.bytes);
  }
  {
    Writer w;
    for (const ZBonePose& p : s.defaultPose) {
      w.F32(p.rotation.x), w.F32(p.rotation.y), w.F32(p.rotation.z), w.F32(p.rotation.w);
      w.Vec3(p.position);
    }
    sections[kDefaultPose] = std::move(w.bytes);
  }
  sections[kChannels].assign(s.channelTable.begin(), s.channelTable.end());
  sections[kParents] = s.parents;
  {
    Writer w;
    for (const ZMat3& m : s.orientations) w.Mat3(m);
    sections[kOrientations] = std::move(w.bytes);
  }
  if (!s.constraints.empty()) {
    Writer w;
    w.U32(std::uint32_t(s.constraints.size()));
    for (const ZBoneConstraint& c : s.constraints) {
      // Writes 16 single bytes, with 0 where the reader skips, followed by 11 floats. Extra bytes
      // of a longer record that was read are not kept.
      w.U8(0), w.U8(ZSkeletonPrim::kConstraintBytes), w.U8(c.bone), w.U8(0), w.U8(c.sourceCount);
      w.U8(c.firstRow), w.U8(c.secondRow), w.U8(c.flipFirst), w.U8(c.flipSecond), w.U8(c.useOffset);
      w.U8(0), w.U8(c.aimBone), w.U8(c.sources[0]), w.U8(c.sources[1]), w.U8(0), w.U8(0);
      w.F32(c.weights[0]), w.F32(c.weights[1]);
      w.Vec3(c.offsets[0]), w.Vec3(c.offsets[1]);
      w.Vec3(c.aimOffset);
    }
    sections[kConstraints] = std::move(w.bytes);
  }
  // The flag tells a facial set without channels from no set at all: the first is written as two
  // zero counts, the second as an empty section.
  if (s.hasFacialSet) {
    Writer w;
    w.U32(std::uint32_t(s.facial.channels.size()));
    w.U32(std::uint32_t(s.facial.remap.size()));
    for (std::int16_t e : s.facial.remap) w.I16(e);
    // Matches the 2 bytes ReadFacial skips after an odd number of remap entries.
    w.Pad4();
    for (const auto& channel : s.facial.channels) {
      w.U32(std::uint32_t(channel.size()));
      for (const ZFacialBoneOffset& o : channel) {
        w.Vec3(o.axis), w.F32(o.angle), w.Vec3(o.offset);
        w.U32(std::uint32_t(o.bone));
      }
    }
    sections[kFacial] = std::move(w.bytes);
  }
  {
    Writer w;
    for (std::int16_t e : s.boneRemap) w.I16(e);
    sections[kRemap] = std::move(w.bytes);
  }
  return sections;
}

}  // namespace skeleton_prim

// Lays out the head first, from section sizes rounded up to 4, and then appends the sections with
// the same padding. The rounding must be the same in all three places, or the offsets would miss
// their data.
std::vector<std::uint8_t> WriteSkeletonBlock(const ZSkeletonPrim& s) {
  const int n = s.BoneCount();
  const std::vector<std::vector<std::uint8_t>> sections = WriteSections(s);
  Writer head;
  head.U32(ZSkeletonPrim::kMagic);
  std::size_t total = ZSkeletonPrim::kHeaderBytes;
  for (const auto& sec : sections) total += (sec.size() + 3) & ~std::size_t(3);
  head.U32(std::uint32_t(total));
  head.U32(std::uint32_t(n));
  std::size_t at = ZSkeletonPrim::kHeaderBytes;
  for (const auto& sec : sections) {
    // The offset is that of the padded layout but the length is the true one: a section of 10
    // bytes is recorded as 10 and moves the next one by 12.
    head.U32(sec.empty() ? 0 : std::uint32_t(at));
    head.U32(std::uint32_t(sec.size()));
    at += (sec.size() + 3) & ~std::size_t(3);
  }
  for (const auto& sec : sections) {
    head.bytes.insert(head.bytes.end(), sec.begin(), sec.end());
    head.Pad4();
  }
  // The buffer is a member of a local object, which a plain return would copy, so it is moved out
  // explicitly.
  return std::move(head.bytes);
}

namespace skeleton_prim {

// The section each bone-record array holds (the first six); array C holds the last three.
constexpr int kSectionOfArray[6] = {kDefinitions, kDefaultPose, kRest, kOrientations, kChannels, kParents};
constexpr int kArrayC = 6;

}  // namespace skeleton_prim

// Sorts the arrays into section order before reading, since arrays and sections are numbered
// differently: array 1 is the default pose, which is section 2. A first-six array without data
// leaves its section empty and fails the size check.
bool ReadSkeletonArrays(std::uint32_t count, const ZSkeletonArray (&arrays)[kSkeletonArrays], ZSkeletonPrim& out,
                        std::string& error) {
  out = ZSkeletonPrim();
  auto fail = [&](const std::string& why) {
    out = ZSkeletonPrim();
    error = "bone record: " + why;
    return false;
  };
  if (count < 1 || count > std::uint32_t(ZSkeletonPrim::kMaxBones)) return fail("has " + std::to_string(count) + " bones");
  // Where each section lies: the first six arrays whole, then the sized parts of array C,
  // each inside the array.
  ZSkeletonArray sections[ZSkeletonPrim::kSections] = {};
  for (int a = 0; a < kArrayC; ++a)
    if (arrays[a].data) sections[kSectionOfArray[a]] = arrays[a];
  const ZSkeletonArray c = arrays[kArrayC];
  std::uint32_t at = 0;
  // Array C holds its three parts in a row, each with a 4-byte size before it and no padding.
  // Without array C the three sections stay empty, which ReadSection accepts.
  for (int s = kConstraints; s <= kRemap && c.data; ++s) {
    if (c.size - at < 4) return fail("array C ends inside its part sizes");
    const std::uint32_t n = LoadLE32(c.data + at);
    at += 4;
    // Compares with what remains of the array, so a huge part size cannot wrap, and the offset
    // stays within the array for the next round.
    if (n > c.size - at) return fail("array C: a part of " + std::to_string(n) + " bytes runs past the array");
    sections[s] = {c.data + at, n};
    at += n;
  }
  for (int s = 0; s < ZSkeletonPrim::kSections; ++s) {
    Reader r{sections[s].size ? sections[s].data : nullptr, sections[s].size};
    std::string why;
    if (!ReadSection(s, r, int(count), out, why)) return fail(std::string(kSectionNames[s]) + " " + why);
  }
  out.ComposeDefaultRecords();
  return true;
}

// The inverse of ReadSkeletonArrays. The first six sections are moved into their arrays whole, and
// the last three are joined in array C, where an empty part still gets its size of 0 so that the
// reader finds all three.
std::array<std::vector<std::uint8_t>, kSkeletonArrays> WriteSkeletonArrays(const ZSkeletonPrim& skeleton) {
  std::vector<std::vector<std::uint8_t>> sections = WriteSections(skeleton);
  std::array<std::vector<std::uint8_t>, kSkeletonArrays> arrays;
  for (int a = 0; a < kArrayC; ++a) arrays[std::size_t(a)] = std::move(sections[std::size_t(kSectionOfArray[a])]);
  std::vector<std::uint8_t>& c = arrays[kArrayC];
  for (int s = kConstraints; s <= kRemap; ++s) {
    const std::vector<std::uint8_t>& part = sections[std::size_t(s)];
    const std::size_t at = c.size();
    c.resize(at + 4);
    StoreLE32(c.data() + at, std::uint32_t(part.size()));
    c.insert(c.end(), part.begin(), part.end());
  }
  return arrays;
}

}  // namespace vq
