/*
 * Turns a packed byte block of control points into Hermite segments and walks a cursor along them
 * by arc length. A load first checks the whole block and notes offsets into it, then copies
 * points, tangents and names into one allocation, so nothing is built from a block that fails
 * partway. Tangents and segments are worked out on request and not cached. A cursor carries its
 * own copy of the segment it stands on, so InitCursor must run before Advance or the position
 * queries, and again after the points change.
 */
#include "engine/geomsbase/splines/ZEditorSpline.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"

namespace vq {

namespace {

constexpr float kSegmentLengthStep = 0.1f;
// The arc-length stepping's smallest step, as a fraction of the segment's parameter.
constexpr float kAdvanceMinStep = 0.01f;
// A remaining distance below this fraction of the segment counts as arrived.
constexpr float kAdvanceArrived = 1.0f / 8192.0f;
// Directions shorter than the small-length tolerance have none.
constexpr float kShortLength = 1.0f / 8192.0f;
// A walk never needs more passes than this; it stops rather than spin on rounding.
constexpr int kAdvanceMaxPasses = 1 << 16;
constexpr std::size_t kHeaderBytes = 12;

// Assembles the value byte by byte, low byte first, so p needs no alignment and the host's byte
// order does not matter.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

float ReadF32(const std::uint8_t* p) { return std::bit_cast<float>(ReadU32(p)); }

ZVec3 ReadVec3(const std::uint8_t* p) { return ZVec3{ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)}; }

bool Finite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The direction of v, or zero for a vector too short to have one.
ZVec3 Direction(const ZVec3& v) {
  const float length = ZVec3::Length(v);
  // Written as a negated >= so that a NaN length also gives the zero vector instead of reaching
  // the division.
  if (!(length >= kShortLength)) return ZVec3{0.0f, 0.0f, 0.0f};
  ZVec3 out;
  ZVec3::ScaleTo(out, v, 1.0f / length);
  return out;
}

// What a point block holds once checked: offsets into the block.
struct PointBlockLayout {
  std::uint32_t count = 0;
  std::uint32_t kind = 0;
  std::size_t namesAt = 0;
  std::size_t nameBytes = 0;
  std::size_t tangentsAt = 0;
  std::uint32_t tangents = 0;
};

// Null when the block is sound, else what is wrong with it.
const char* CheckPointBlock(const std::uint8_t* block, std::size_t size, PointBlockLayout& layout) {
  if (!block || size < kHeaderBytes) return "the point block is cut inside its header";
  if (ReadU32(block) != ZEditorSpline::kPointTag) return "the point block does not start with \"WPT1\"";
  layout.count = ReadU32(block + 4);
  layout.kind = ReadU32(block + 8);
  if (layout.kind > kSplineClosed) return "the point block names an unknown spline kind";
  // Dividing the space left, instead of multiplying the count, keeps a huge count from overflowing
  // the test. A block of 60 bytes leaves 48 after the header, room for 2 points.
  if (layout.count > (size - kHeaderBytes) / ZEditorSpline::kPointBytes)
    return "the point block counts more points than it holds";
  std::size_t at = kHeaderBytes + std::size_t(layout.count) * ZEditorSpline::kPointBytes;
  for (std::uint32_t i = 0; i < layout.count; ++i) {
    if (!Finite(ReadVec3(block + kHeaderBytes + std::size_t(i) * ZEditorSpline::kPointBytes)))
      return "a point's position is not a finite number";
  }
  layout.namesAt = at;
  for (std::uint32_t i = 0; i < layout.count; ++i) {
    // Names sit back to back in point order. The search is bounded by the block, so at never
    // passes size and the subtractions here and below cannot wrap.
    const void* end = at < size ? std::memchr(block + at, 0, size - at) : nullptr;
    if (!end) return "a point name runs past the end of the block";
    const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(end) - (block + at));
    if (length == 0) return "a point has an empty name";
    at += length + 1;
  }
  layout.nameBytes = at - layout.namesAt;
  layout.tangentsAt = at;
  // The count > 0 test matters because count - 1 is unsigned and would wrap. Four points have 3
  // segments, so 6 tangents in 72 bytes.
  if (layout.kind == kSplineExplicitTangents && layout.count > 0) {
    layout.tangents = 2 * (layout.count - 1);
    const std::size_t bytes = std::size_t(layout.count - 1) * ZEditorSpline::kTangentPairBytes;
    if (bytes > size - at) return "the point block's tangents are cut";
    for (std::uint32_t i = 0; i < layout.tangents; ++i)
      if (!Finite(ReadVec3(block + at + std::size_t(i) * 12))) return "a tangent is not a finite number";
    at += bytes;
  }
  // Up to three zero bytes may pad the block to whole words; anything more is not ours.
  if (size - at > 3) return "the point block has data after its end";
  for (std::size_t i = at; i < size; ++i)
    if (block[i] != 0) return "the point block has data after its end";
  return nullptr;
}

}  // namespace

ZGeomClassEntry& ZEditorSpline::StaticClassEntry() { return geomclass::ZEditorSpline; }

ZEditorSpline::~ZEditorSpline() { Clear(); }

void ZEditorSpline::Clear() {
  // One free is enough, since points, tangents and names all lie inside this block. Pointers
  // handed out by GetPoint die with it.
  if (m_pBlock) SysFree(m_pBlock);
  m_pBlock = nullptr;
  m_pPoints = nullptr;
  m_pTangents = nullptr;
  m_lPointCount = 0;
  m_lKind = kSplineEmpty;
  m_nNameBytes = 0;
}

// Points come first, then tangents, then names: the points need the strictest alignment, the names
// none. Clear resets the kind, so callers set m_lKind afterwards and fill the parts themselves.
// With nothing to store, no block is made and the count stays 0.
void ZEditorSpline::Allocate(std::int32_t count, std::int32_t tangents, std::size_t nameBytes) {
  Clear();
  const std::size_t pointBytes = sizeof(ZEditorSplinePoint) * std::size_t(count);
  const std::size_t tangentBytes = sizeof(ZVec3) * std::size_t(tangents);
  const std::size_t total = pointBytes + tangentBytes + nameBytes;
  if (total == 0) return;
  auto* bytes = static_cast<std::uint8_t*>(DebugNew(total, __FILE__, __LINE__));
  m_pBlock = bytes;
  m_pPoints = count ? reinterpret_cast<ZEditorSplinePoint*>(bytes) : nullptr;
  m_pTangents = tangents ? reinterpret_cast<ZVec3*>(bytes + pointBytes) : nullptr;
  m_lPointCount = count;
  m_nNameBytes = nameBytes;
}

bool ZEditorSpline::LoadPoints(const std::uint8_t* block, std::size_t size, const char** why) {
  Clear();
  if (why) *why = nullptr;
  if (size == 0) return true;
  PointBlockLayout layout;
  if (const char* problem = CheckPointBlock(block, size, layout)) {
    Log("Scene: editor spline \"%s\": %s; the spline is left empty", GetName(), problem);
    if (why) *why = problem;
    return false;
  }
  Allocate(std::int32_t(layout.count), std::int32_t(layout.tangents), layout.nameBytes);
  m_lKind = std::int32_t(layout.kind);
  // This offset must match the order and sizes in Allocate. It uses sizeof(ZEditorSplinePoint),
  // not kPointBytes, because the stored point holds a pointer where the scene's block has a word.
  char* names = m_nNameBytes
                    ? reinterpret_cast<char*>(m_pBlock) +
                          (sizeof(ZEditorSplinePoint) * layout.count + sizeof(ZVec3) * layout.tangents)
                    : nullptr;
  if (names) std::memcpy(names, block + layout.namesAt, layout.nameBytes);
  const char* name = names;
  for (std::uint32_t i = 0; i < layout.count; ++i) {
    const std::uint8_t* p = block + kHeaderBytes + std::size_t(i) * kPointBytes;
    ZEditorSplinePoint& point = m_pPoints[i];
    point.position = ReadVec3(p);
    point.words[0] = ReadU32(p + 12);
    point.words[1] = ReadU32(p + 16);
    // The sixth word stands for the name in the block; the name itself follows the points.
    point.name = name;
    name += std::strlen(name) + 1;
  }
  for (std::uint32_t i = 0; i < layout.tangents; ++i)
    m_pTangents[i] = ReadVec3(block + layout.tangentsAt + i * 12);
  if (layout.count < 2)
    Log("Scene: editor spline \"%s\" has %u point%s and so no segment; nothing moves along it", GetName(),
        unsigned(layout.count), layout.count == 1 ? "" : "s");
  return true;
}

static constexpr ZSceneValue kZEditorSplineValueRows[] = {
    {ZEditorSpline::kPointsProperty, ZSceneValueType::kBlob},
};
const ZSceneValues ZEditorSpline::s_SceneValues{kZEditorSplineValueRows, std::size(kZEditorSplineValueRows)};

// The result says whether the key was recognised, not whether the data was good: a damaged block
// is logged by LoadPoints and still answers true.
bool ZEditorSpline::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.key < 0 || value.key != stream.GetKeyId(kPointsProperty)) return false;
  if (value.kind != ZPackedItem::kBlob) {
    Clear();
    Log("Scene: editor spline \"%s\": \"%s\" is not a block of bytes; the spline is left empty", GetName(),
        kPointsProperty);
    return true;
  }
  LoadPoints(reinterpret_cast<const std::uint8_t*>(value.text.data()), value.text.size());
  return true;
}

void ZEditorSpline::DescribeSelf(std::string& out) const {
  float length = 0.0f;
  for (int i = 0; i < GetSegmentCount(); ++i) {
    ParametricCurve segment;
    BuildSegment(segment, i);
    length += segment.m_fLen;
  }
  char text[96];
  std::snprintf(text, sizeof(text), "points=%d kind=%d segments=%d length=%g", int(m_lPointCount),
                int(m_lKind), GetSegmentCount(), double(length));
  out += text;
}

void ZEditorSpline::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  VQ_ASSERT_MSG(other && other->IsKindOf<ZEditorSpline>(), "an editor spline copied from another class");
  const auto* source = static_cast<const ZEditorSpline*>(other);
  // Allocate frees this spline's block, which in a self-copy would be the source's data.
  if (source == this) return;
  const std::int32_t tangents = source->m_lKind == kSplineExplicitTangents && source->m_lPointCount > 0
                                    ? 2 * (source->m_lPointCount - 1)
                                    : 0;
  Allocate(source->m_lPointCount, tangents, source->m_nNameBytes);
  m_lKind = source->m_lKind;
  if (!m_pBlock) return;
  char* names = reinterpret_cast<char*>(m_pBlock) + (sizeof(ZEditorSplinePoint) * std::size_t(m_lPointCount) +
                                                     sizeof(ZVec3) * std::size_t(tangents));
  const char* sourceNames = source->m_lPointCount ? source->m_pPoints[0].name : nullptr;
  if (m_nNameBytes) std::memcpy(names, sourceNames, m_nNameBytes);
  for (std::int32_t i = 0; i < m_lPointCount; ++i) {
    m_pPoints[i] = source->m_pPoints[i];
    // The struct copy brought a pointer into the source's block; keeping its offset moves it into
    // this one. A name 2 bytes into the source's names lands 2 bytes into ours.
    m_pPoints[i].name = names + (source->m_pPoints[i].name - sourceNames);
  }
  for (std::int32_t i = 0; i < tangents; ++i) m_pTangents[i] = source->m_pTangents[i];
}

// --- points and tangents -----------------------------------------------------------------

int ZEditorSpline::GetPointCount() const {
  return m_lKind == kSplineClosed && m_lPointCount > 0 ? m_lPointCount + 1 : m_lPointCount;
}

const ZEditorSplinePoint* ZEditorSpline::GetPoint(int index) const {
  if (index >= 0 && index < m_lPointCount) return &m_pPoints[index];
  if (index == m_lPointCount && m_lKind == kSplineClosed && m_lPointCount > 0) return &m_pPoints[0];
  return nullptr;
}

int ZEditorSpline::GetSegmentCount() const {
  if (m_lPointCount < 2) return 0;
  return m_lKind == kSplineClosed ? m_lPointCount : m_lPointCount - 1;
}

int ZEditorSpline::GetPointIndex(const ZEditorSplinePoint* point) const {
  if (!point || !m_pPoints || point < m_pPoints || point >= m_pPoints + m_lPointCount) return -1;
  return int(point - m_pPoints);
}

void ZEditorSpline::GetTangent(ZVec3& out, int index, int side) const {
  out = ZVec3{0.0f, 0.0f, 0.0f};
  const ZEditorSplinePoint* point = GetPoint(index);
  if (!point) return;
  if (m_lKind == kSplineExplicitTangents) {
    // Segment i keeps its out tangent at 2i and the in tangent of point i + 1 at 2i + 1, so point
    // 1 finds 1 on side 0 and 2 on side 1. The first point's in tangent gives -1 and, with 3
    // points, the last one's out tangent gives 4; both miss the range and stay zero.
    const int stored = side + 2 * index - 1;
    if (stored >= 0 && stored < 2 * (m_lPointCount - 1)) out = m_pTangents[stored];
    return;
  }
  if (m_lKind != kSplineThroughPoints && m_lKind != kSplineClosed) return;
  const bool closed = m_lKind == kSplineClosed;
  const int last = closed ? m_lPointCount : m_lPointCount - 1;
  // On a closed spline the neighbours wrap: point 0 looks back to N - 1, and index N, which is
  // point 0 again, looks ahead to point 1. An open end has a null neighbour.
  const ZEditorSplinePoint* previous = index > 0 ? GetPoint(index - 1)
                                       : closed  ? GetPoint(m_lPointCount - 1)
                                                 : nullptr;
  const ZEditorSplinePoint* next = index < last ? GetPoint(index + 1) : closed ? GetPoint(1) : nullptr;
  ZVec3 u{0.0f, 0.0f, 0.0f}, w{0.0f, 0.0f, 0.0f};
  if (previous) ZVec3::Sub(u, previous->position, point->position);
  if (next) ZVec3::Sub(w, next->position, point->position);
  if (previous && next) {
    // The shared direction runs from the previous point's side to the next one's; neighbours
    // on the same side (or on the point) leave no direction and the tangents are zero.
    ZVec3 difference;
    // With neighbours at x = -1 and x = 3 around a point at 0, the unit directions are -1 and 1
    // and their difference is -2, so d is -1. The in tangent becomes -1 and the out tangent 3: one
    // shared line, each side scaled by its own chord.
    ZVec3::Sub(difference, Direction(u), Direction(w));
    const ZVec3 d = Direction(difference);
    if (side == 0) {
      ZVec3::ScaleTo(out, d, ZVec3::Length(u));
    } else {
      ZVec3::ScaleTo(out, d, -ZVec3::Length(w));
    }
    return;
  }
  if (side == 0 && previous) out = u;
  if (side == 1 && next) out = w;
}

void ZEditorSpline::BuildSegment(ParametricCurve& curve, int index) const {
  const ZEditorSplinePoint* from = GetPoint(index);
  const ZEditorSplinePoint* to = GetPoint(index + 1);
  VQ_ASSERT_MSG(from && to, "a segment outside the editor spline");
  ZVec3 out, in;
  GetTangent(out, index, 1);
  GetTangent(in, index + 1, 0);
  // Side 0 points back toward the previous point, while the Hermite form wants both tangents along
  // the direction of travel.
  ZVec3::Negate(in);
  curve.SetFromHermite(from->position, to->position, out, in, kSegmentLengthStep);
}

// --- cursors -----------------------------------------------------------------------------

void ZEditorSpline::InitCursor(ZSplineCursor& cursor, int segment) const {
  cursor.t = 0.0f;
  cursor.fDone = 0.0f;
  cursor.fLen = 0.0f;
  cursor.iCurve = segment;
  if (segment >= 0 && segment < GetSegmentCount()) {
    BuildSegment(cursor.m_Curve, segment);
    return;
  }
  // Outside the segments the cursor rests on the point nearest to where it was asked for.
  const ZEditorSplinePoint* rest = segment < 0 ? GetPoint(0) : GetPoint(GetPointCount() - 1);
  // iCurve keeps the out-of-range value asked for, and that is what makes Advance refuse this
  // cursor. Past the end of a closed spline the last point is point N, so the cursor rests on
  // point 0.
  cursor.m_Curve = ParametricCurve();
  if (rest) cursor.m_Curve.m_vD = rest->position;
  cursor.m_Curve.m_fLen = 0.0f;
}

void ZEditorSpline::GetCursorPosition(const ZSplineCursor& cursor, ZVec3& out) const {
  cursor.m_Curve.PointAt(out, cursor.t);
}

void ZEditorSpline::GetCursorTangent(const ZSplineCursor& cursor, ZVec3& out) const {
  cursor.m_Curve.TangentAt(out, cursor.t);
}

// s is the signed distance still to go, fDone the share of the segment's length aimed for so far,
// fLen the length reached at t. Each pass aims for the rest within the current segment, subtracts
// what was really covered, then crosses any segment borders passed, so a later pass can make up
// the difference.
float ZEditorSpline::Advance(ZSplineCursor& cursor, float distance) const {
  const int segments = GetSegmentCount();
  if (distance == 0.0f || !std::isfinite(distance) || cursor.iCurve < 0 || cursor.iCurve >= segments)
    return 0.0f;
  const float sigma = distance < 0.0f ? -1.0f : 1.0f;
  float s = distance;
  ParametricCurve& curve = cursor.m_Curve;
  for (int pass = 0; pass < kAdvanceMaxPasses; ++pass) {
    const float length = curve.m_fLen;
    if (length > 0.0f) {
      // Multiplying by sigma makes the remainder positive in both directions, so an overshoot
      // turns negative and stops the walk, as NaN does. On a segment 8 long, about 0.001 or less
      // counts as arrived.
      if (!((s / length) * sigma > kAdvanceArrived)) break;
      const float before = cursor.fLen;
      const float share = s / length;
      cursor.t = curve.ParamAtLength(cursor.fDone + share, cursor.t, cursor.fLen, kAdvanceMinStep);
      s -= cursor.fLen - before;
      cursor.fDone += share;
    } else {
      // A segment without length (two points on one spot) is crossed at once.
      cursor.t = sigma > 0.0f ? 1.0f : 0.0f;
    }
    bool ended = false;
    if (sigma > 0.0f) {
      while (cursor.t >= 1.0f) {
        // A closed spline ends here too and does not wrap to segment 0. The curve stays the last
        // segment, so position queries still work at t = 1, but iCurve is now out of range and the
        // cursor needs InitCursor to move again.
        if (++cursor.iCurve >= segments) {
          cursor.t = 1.0f;
          ended = true;
          break;
        }
        // The excess parameter is turned into length and carried over. At t = 1.25 on a length of
        // 4 the overshoot is 1, so a next segment of length 5 starts at t = 0.2. If t is still 1
        // or more, the loop crosses that segment too.
        const float overshoot = (cursor.t - 1.0f) * curve.m_fLen;
        BuildSegment(curve, cursor.iCurve);
        cursor.fLen = overshoot;
        cursor.t = cursor.fDone = curve.m_fLen > 0.0f ? overshoot / curve.m_fLen : 1.0f;
      }
    } else {
      while (cursor.t <= 0.0f) {
        if (--cursor.iCurve < 0) {
          cursor.t = 0.0f;
          ended = true;
          break;
        }
        // The mirror case, with carried zero or negative. At t = -0.25 on a length of 4 it is -1,
        // so a previous segment of length 5 is entered at t = 0.8 with fLen = 4.
        const float carried = cursor.t * curve.m_fLen;
        BuildSegment(curve, cursor.iCurve);
        cursor.t = curve.m_fLen > 0.0f ? 1.0f + carried / curve.m_fLen : 0.0f;
        cursor.fLen = cursor.t * curve.m_fLen;
        cursor.fDone = cursor.t;
      }
    }
    if (ended) break;
  }
  // Asked for -10 with -3 left to go, this gives (-10 + 3) * -1 = 7.
  return (distance - s) * sigma;
}

}  // namespace vq
