#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

namespace {

constexpr std::uint16_t kOctantBits = 0x7;
constexpr std::uint16_t kLastChild = 0x8000;
constexpr int kMaxChildren = 8;

struct Node {
  std::uint32_t octant;
  std::uint32_t itemCount;
  bool last;
  std::uint32_t firstChild;
  std::uint32_t firstItem;
};

Node ReadNode(const std::uint8_t* p) {
  const std::uint16_t w0 = LoadLE16(p);
  return {std::uint32_t(w0 & kOctantBits), std::uint32_t((w0 >> 3) & 0xFFF), (w0 & kLastChild) != 0, LoadLE16(p + 2),
          LoadLE16(p + 4)};
}

// A grid coordinate truncated toward zero, kept far inside the int32 range so that the walk's
// arithmetic cannot overflow for a point far off the grid.
std::int64_t GridInt(float g) {
  constexpr float kLimit = 1073741824.0f;
  if (g > kLimit) g = kLimit;
  if (g < -kLimit) g = -kLimit;
  return std::int64_t(g);
}

// Offset of a child's centre from its parent's along one axis: ± a quarter of the parent size.
std::int64_t ChildCentre(std::int64_t parentCentre, std::int64_t childSize, std::uint32_t octant, int axis) {
  return parentCentre + (((octant >> axis) & 1) ? childSize / 2 : -childSize / 2);
}

std::uint8_t ForwardToVisitor(std::int32_t value, ZOctreeQuery* query) {
  (*static_cast<ZSpatialVisitor*>(query->m_pContext))(std::uint32_t(value), query->m_fEntry);
  return 0;
}

}  // namespace

// The state of one walk over an attached tree.
struct ZOctreeCompiled::Walk {
  // A segment's slab test over the walk's boxes: an item's grid box as stored, a cell's loose
  // box from its centre and half size. The same answer and entry fraction as
  // ZSpatialSegment::TouchesBox: with SSE2 the three axes run as lanes (the same products, the
  // same comparisons; the maximum of the entry fractions and the minimum of the exit fractions
  // do not depend on the order they are taken in, and no lane holds -0 or NaN where it counts).
  //
  // Before the slab test, a box is compared with the segment's own box widened by a margin
  // (Reach): a box beyond it on some axis cannot pass the slab test, so it is turned away with a
  // few comparisons. The margin (one grid unit and a part in 10^5 of the coordinates) is far
  // above what rounding can move the slab test's fractions by, so nothing the slab test would
  // take is turned away.
  class SegmentSlabs {
   public:
    SegmentSlabs(const ZSpatialSegment& seg, const ZVec3& delta) : m_seg(seg) {
      const float d[3] = {delta.x, delta.y, delta.z};
      for (int a = 0; a < 3; ++a) {
        const float s = seg.start[a], e = s + d[a];
        const float margin = 1.0f + 1e-5f * (std::fabs(s) + std::fabs(d[a]));
        // Far off the grid (or beyond float) the bounds saturate and turn nothing away there.
        m_reachLo[a] = std::fmin(s, e) - margin;
        m_reachHi[a] = std::fmax(s, e) + margin;
        if (!(m_reachLo[a] > -1.0f)) m_reachLo[a] = -1.0f;
        if (!(m_reachHi[a] < 65536.0f)) m_reachHi[a] = 65536.0f;
        if (m_reachLo[a] > m_reachHi[a]) m_reachLo[a] = m_reachHi[a];
      }
#if defined(__SSE2__)
      // Item words, biased so that signed 16-bit comparisons order them: lanes 2-4 the
      // minima, 5-7 the maxima. An item is away when a minimum lies above the reach's maximum
      // or a maximum below its minimum; the other lanes never compare true.
      const auto bias = [](float v, bool up) {
        const std::int32_t g = up ? std::int32_t(std::ceil(v)) : std::int32_t(std::floor(v));
        return std::int16_t(std::clamp(g, 0, 65535) - 32768);
      };
      m_itemHi = _mm_setr_epi16(32767, 32767, bias(m_reachHi[0], true), bias(m_reachHi[1], true),
                                bias(m_reachHi[2], true), 32767, 32767, 32767);
      m_itemLo = _mm_setr_epi16(-32768, -32768, -32768, -32768, -32768, bias(m_reachLo[0], false),
                                bias(m_reachLo[1], false), bias(m_reachLo[2], false));
      m_cellLo = _mm_setr_ps(m_reachLo[0], m_reachLo[1], m_reachLo[2], 0.0f);
      m_cellHi = _mm_setr_ps(m_reachHi[0], m_reachHi[1], m_reachHi[2], 0.0f);
#endif
#if defined(__SSE2__)
      m_start = _mm_setr_ps(seg.start[0], seg.start[1], seg.start[2], 0.0f);
      m_inv = _mm_setr_ps(seg.inv[0], seg.inv[1], seg.inv[2], 0.0f);
      m_back = _mm_cmplt_ps(m_inv, _mm_setzero_ps());
      // Lane 3 is flat and carries no check.
      m_flat = _mm_castsi128_ps(_mm_setr_epi32(seg.flat[0] ? -1 : 0, seg.flat[1] ? -1 : 0, seg.flat[2] ? -1 : 0, -1));
      m_flatChecks = (seg.flat[0] ? 1 : 0) | (seg.flat[1] ? 2 : 0) | (seg.flat[2] ? 4 : 0);
#endif
    }

    // An item record (i32 value, u16 min x, y, z, u16 max x, y, z).
    bool TouchesItem(const std::uint8_t* item, float* t) const {
#if defined(__SSE2__)
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(item));
      const __m128i biased = _mm_xor_si128(words, _mm_set1_epi16(-32768));
      const __m128i away = _mm_or_si128(_mm_cmpgt_epi16(biased, m_itemHi), _mm_cmplt_epi16(biased, m_itemLo));
      if (_mm_movemask_epi8(away)) return false;
      const __m128i zero = _mm_setzero_si128();
      const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(words, 4), zero));
      const __m128 hi = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(words, 10), zero));
      return Touches(lo, hi, t);
#else
      const std::uint8_t* box = item + 4;
      const float lo[3] = {float(LoadLE16(box)), float(LoadLE16(box + 2)), float(LoadLE16(box + 4))};
      const float hi[3] = {float(LoadLE16(box + 6)), float(LoadLE16(box + 8)), float(LoadLE16(box + 10))};
      if (Away(lo, hi)) return false;
      return m_seg.TouchesBox(lo, hi, t);
#endif
    }

    // The box centre ± half on every axis.
    bool TouchesCell(const float centre[3], float half, float* t) const {
#if defined(__SSE2__)
      const __m128 m = _mm_setr_ps(centre[0], centre[1], centre[2], 0.0f);
      const __m128 h = _mm_set1_ps(half);
      const __m128 lo = _mm_sub_ps(m, h), hi = _mm_add_ps(m, h);
      if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(lo, m_cellHi), _mm_cmplt_ps(hi, m_cellLo)))) return false;
      return Touches(lo, hi, t);
#else
      const float lo[3] = {centre[0] - half, centre[1] - half, centre[2] - half};
      const float hi[3] = {centre[0] + half, centre[1] + half, centre[2] + half};
      if (Away(lo, hi)) return false;
      return m_seg.TouchesBox(lo, hi, t);
#endif
    }

    // A subtree's bounds (see m_bounds): the slab test alone, which passes for the bounds
    // whenever it passes for a box inside them.
    bool TouchesBounds(const float* bounds) const {
      if (bounds[0] > bounds[4]) return false;
      float t;
#if defined(__SSE2__)
      return Touches(_mm_loadu_ps(bounds), _mm_loadu_ps(bounds + 4), &t);
#else
      return m_seg.TouchesBox(bounds, bounds + 4, &t);
#endif
    }

   private:
    // The box lies beyond the segment's reach on some axis.
    bool Away(const float lo[3], const float hi[3]) const {
      for (int a = 0; a < 3; ++a)
        if (lo[a] > m_reachHi[a] || hi[a] < m_reachLo[a]) return true;
      return false;
    }

#if defined(__SSE2__)
    static __m128 Select(__m128 mask, __m128 a, __m128 b) {
      return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    bool Touches(__m128 lo, __m128 hi, float* t) const {
      if (m_flatChecks) {
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(m_start, lo), _mm_cmple_ps(m_start, hi));
        if ((_mm_movemask_ps(inside) & m_flatChecks) != m_flatChecks) return false;
      }
      // Near and far faces picked before the products, as TouchesBox does; flat lanes span
      // everything.
      __m128 t0 = _mm_mul_ps(_mm_sub_ps(Select(m_back, hi, lo), m_start), m_inv);
      __m128 t1 = _mm_mul_ps(_mm_sub_ps(Select(m_back, lo, hi), m_start), m_inv);
      t0 = Select(m_flat, _mm_set1_ps(-INFINITY), t0);
      t1 = Select(m_flat, _mm_set1_ps(INFINITY), t1);
      // Entry: max(t0, 0) per lane (a tie keeps +0), then across lanes; exit: min(t1, 1).
      __m128 enter = _mm_max_ps(t0, _mm_setzero_ps());
      enter = _mm_max_ps(enter, _mm_shuffle_ps(enter, enter, _MM_SHUFFLE(2, 3, 0, 1)));
      enter = _mm_max_ps(enter, _mm_shuffle_ps(enter, enter, _MM_SHUFFLE(1, 0, 3, 2)));
      __m128 leave = _mm_min_ps(t1, _mm_set1_ps(1.0f));
      leave = _mm_min_ps(leave, _mm_shuffle_ps(leave, leave, _MM_SHUFFLE(2, 3, 0, 1)));
      leave = _mm_min_ps(leave, _mm_shuffle_ps(leave, leave, _MM_SHUFFLE(1, 0, 3, 2)));
      if (!_mm_comile_ss(enter, leave)) return false;
      *t = _mm_cvtss_f32(enter);
      return true;
    }

    __m128 m_start, m_inv, m_back, m_flat;
    int m_flatChecks = 0;
    __m128i m_itemLo, m_itemHi;
    __m128 m_cellLo, m_cellHi;
#endif
    float m_reachLo[3], m_reachHi[3];  // the segment's box and margin, grid units
    const ZSpatialSegment& m_seg;
  };

  const std::uint8_t* nodes;
  const std::uint8_t* items;
  ZOctreeQuery* query;
  std::int64_t min[3], max[3];  // box query, grid, max exclusive; point query: min
  const SegmentSlabs* seg;
  const float* bounds = nullptr;  // segment query: the subtrees' bounds, 8 floats a node

  Node At(std::uint32_t i) const { return ReadNode(nodes + std::uint64_t(i) * kNodeSize); }
  const std::uint8_t* Item(std::uint32_t i) const { return items + std::uint64_t(i) * kItemSize; }

  std::uint8_t Report(std::uint32_t i) const {
    return query->m_pfnCallback(std::int32_t(LoadLE32(Item(i))), query);
  }

  // Calls f(child index, child node) for each child of n.
  template <class F>
  void Children(const Node& n, F&& f) const {
    if (!n.firstChild) return;
    for (std::uint32_t c = n.firstChild;; ++c) {
      const Node child = At(c);
      f(c, child);
      if (child.last) return;
    }
  }

  void ReportSubtree(const Node& n) const {
    for (std::uint32_t i = n.firstItem; i < n.firstItem + n.itemCount; ++i) Report(i);
    Children(n, [&](std::uint32_t, const Node& child) { ReportSubtree(child); });
  }

  void Box(const Node& n, int depth, const std::int64_t centre[3]) const {
    for (std::uint32_t i = n.firstItem; i < n.firstItem + n.itemCount; ++i) {
      const std::uint8_t* it = Item(i) + 4;
      bool overlap = true;
      for (int a = 0; a < 3 && overlap; ++a)
        overlap = min[a] < LoadLE16(it + 6 + 2 * a) && LoadLE16(it + 2 * a) < max[a];
      if (overlap) Report(i);
    }
    const std::int64_t c = std::int64_t(65536) >> (depth + 1);
    Children(n, [&](std::uint32_t, const Node& child) {
      std::int64_t m[3];
      bool skip = false, covered = true;
      for (int a = 0; a < 3; ++a) {
        m[a] = ChildCentre(centre[a], c, child.octant, a);
        if (min[a] >= m[a] + c || max[a] < m[a] - c) skip = true;
        if (!(min[a] <= m[a] - c && max[a] >= m[a] + c)) covered = false;
      }
      if (skip) return;
      if (covered) {
        ReportSubtree(child);
      } else {
        Box(child, depth + 1, m);
      }
    });
  }

  void Point(const Node& n, int depth, const std::int64_t centre[3]) const {
    for (std::uint32_t i = n.firstItem; i < n.firstItem + n.itemCount; ++i) {
      const std::uint8_t* it = Item(i) + 4;
      bool inside = true;
      for (int a = 0; a < 3 && inside; ++a)
        inside = LoadLE16(it + 2 * a) <= min[a] && min[a] <= LoadLE16(it + 6 + 2 * a);
      if (inside) Report(i);
    }
    const std::int64_t c = std::int64_t(65536) >> (depth + 1);
    Children(n, [&](std::uint32_t, const Node& child) {
      std::int64_t m[3];
      for (int a = 0; a < 3; ++a) {
        m[a] = ChildCentre(centre[a], c, child.octant, a);
        if (!(m[a] - c <= min[a] && min[a] < m[a] + c)) return;
      }
      Point(child, depth + 1, m);
    });
  }

  // The node `index` of cell size `size` around `centre`: its items, then its children nearest
  // first. Grid positions and sizes are whole numbers below 2^24 (sizes powers of two down to
  // 2), so they are held as floats, exactly, and the boxes need no conversion.
  std::uint8_t Segment(std::uint32_t index, float size, const float centre[3]) const {
    const std::uint8_t* node = nodes + std::uint64_t(index) * kNodeSize;
    const std::uint16_t w0 = LoadLE16(node);
    const std::uint32_t firstChild = LoadLE16(node + 2), firstItem = LoadLE16(node + 4);
    const std::uint32_t itemCount = (w0 >> 3) & 0xFFFu;
    std::uint8_t result = 0;
    for (std::uint32_t i = firstItem; i < firstItem + itemCount; ++i) {
      float t;
      if (seg->TouchesItem(Item(i), &t) && t < query->m_fFraction) {
        query->m_fEntry = t;
        result |= Report(i);
      }
    }
    if (!firstChild) return result;
    // Children by entry fraction, nearest first: at most eight, kept sorted by insertion.
    struct Entry {
      float t;
      std::uint32_t index;
      float m[3];
    };
    Entry heap[kMaxChildren];
    int count = 0;
    const float c = size * 0.5f, quarter = size * 0.25f;
    for (std::uint32_t k = firstChild; count < kMaxChildren; ++k) {
      const std::uint16_t word = LoadLE16(nodes + std::uint64_t(k) * kNodeSize);
      Entry e;
      e.index = k;
      for (int a = 0; a < 3; ++a) e.m[a] = ((word >> a) & 1) ? centre[a] + quarter : centre[a] - quarter;
      if (seg->TouchesCell(e.m, c, &e.t) && seg->TouchesBounds(bounds + 8 * std::uint64_t(k))) {
        int at = count++;
        for (; at > 0 && heap[at - 1].t > e.t; --at) heap[at] = heap[at - 1];
        heap[at] = e;
      }
      if (word & kLastChild) break;
    }
    for (int k = 0; k < count; ++k) {
      // The fraction is read afresh: a callback may have lowered it.
      if (!(heap[k].t < query->m_fFraction)) break;
      result |= Segment(heap[k].index, c, heap[k].m);
    }
    return result;
  }
};

const char* ZOctreeCompiled::Check(const std::uint8_t* data, std::uint32_t size, std::uint32_t& itemCount) {
  itemCount = 0;
  if (!data) return "no data";
  if (size < kHeaderSize + kNodeSize) return "shorter than its header and root node";
  const std::uint32_t itemOffset = LoadLE32(data);
  if (itemOffset < kHeaderSize + kNodeSize || itemOffset > size) return "item offset outside the block";
  if ((itemOffset - kHeaderSize) % kNodeSize != 0) return "item offset not on a node boundary";
  const std::uint32_t nodeCount = (itemOffset - kHeaderSize) / kNodeSize;
  if (nodeCount > kMaxNodes) return "more nodes than 16-bit indices reach";
  const float scale = LoadLEFloat(data + 16);
  if (!(std::isfinite(scale) && scale > 0.0f)) return "scale not finite and above 0";
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(LoadLEFloat(data + 4 + 4 * i))) return "origin not finite";
  const std::uint32_t itemSpace = (size - itemOffset) / kItemSize;

  // Depth first from the root: every node reached once, children after their parent, ranges
  // inside the arrays, depth within the limit.
  const std::uint8_t* nodes = data + kHeaderSize;
  std::vector<std::uint8_t> reached(nodeCount, 0);
  struct Pending {
    std::uint32_t index;
    int depth;
  };
  std::vector<Pending> stack;
  stack.push_back({0, 0});
  reached[0] = 1;
  std::uint32_t used = 0;
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    const Node n = ReadNode(nodes + std::uint64_t(p.index) * kNodeSize);
    if (std::uint64_t(n.firstItem) + n.itemCount > itemSpace) return "node item range outside the item array";
    used = std::max(used, n.firstItem + n.itemCount);
    if (!n.firstChild) continue;
    if (n.firstChild <= p.index) return "child nodes before their parent";
    if (p.depth + 1 > kMaxDepth) return "deeper than 15 levels";
    for (std::uint32_t c = n.firstChild, k = 0;; ++c, ++k) {
      if (c >= nodeCount) return "child range runs past the node array";
      if (k == kMaxChildren) return "more than 8 children";
      if (reached[c]) return "node reached twice";
      reached[c] = 1;
      stack.push_back({c, p.depth + 1});
      if (ReadNode(nodes + std::uint64_t(c) * kNodeSize).last) break;
    }
  }
  itemCount = used;
  return nullptr;
}

bool ZOctreeCompiled::Attach(const std::uint8_t* data, std::uint32_t size, const char* name) {
  m_bounds.clear();
  m_data = nullptr;
  m_size = m_nodeCount = m_itemCount = m_itemOffset = 0;
  std::uint32_t itemCount = 0;
  if (const char* problem = Check(data, size, itemCount)) {
    Log("Scene \"%s\": compiled octree refused: %s", name ? name : "<unnamed>", problem);
    return false;
  }
  m_data = data;
  m_size = size;
  m_itemOffset = LoadLE32(data);
  m_nodeCount = (m_itemOffset - kHeaderSize) / kNodeSize;
  m_itemCount = itemCount;
  m_origin = {LoadLEFloat(data + 4), LoadLEFloat(data + 8), LoadLEFloat(data + 12)};
  m_scale = LoadLEFloat(data + 16);
  // Children come after their parent (Check), so a walk from the last node back to the root
  // has every child's bounds before its parent's.
  const std::uint8_t* nodes = data + kHeaderSize;
  m_bounds.assign(8 * std::size_t(m_nodeCount), 0.0f);
  for (std::uint32_t i = m_nodeCount; i-- > 0;) {
    const Node n = ReadNode(nodes + std::uint64_t(i) * kNodeSize);
    float* b = &m_bounds[8 * std::size_t(i)];
    for (int a = 0; a < 3; ++a) {
      b[a] = 65536.0f;
      b[4 + a] = -1.0f;
    }
    for (std::uint32_t k = n.firstItem; k < n.firstItem + n.itemCount; ++k) {
      const std::uint8_t* box = data + m_itemOffset + std::uint64_t(k) * kItemSize + 4;
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min(b[a], float(LoadLE16(box + 2 * a)));
        b[4 + a] = std::max(b[4 + a], float(LoadLE16(box + 6 + 2 * a)));
      }
    }
    if (!n.firstChild) continue;
    for (std::uint32_t c = n.firstChild;; ++c) {
      const float* cb = &m_bounds[8 * std::size_t(c)];
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min(b[a], cb[a]);
        b[4 + a] = std::max(b[4 + a], cb[4 + a]);
      }
      if (ReadNode(nodes + std::uint64_t(c) * kNodeSize).last) break;
    }
  }
  return true;
}

void ZOctreeCompiled::SetScale(float scale) {
  VQ_ASSERT_MSG(std::isfinite(scale) && scale > 0.0f, "octree scale not finite and above 0");
  m_scale = scale;
}

void ZOctreeCompiled::SetOrigin(const ZVec3& origin) {
  VQ_ASSERT(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
  m_origin = origin;
}

std::uint32_t ZOctreeCompiled::ItemValue(std::uint32_t i) const {
  VQ_ASSERT(i < m_itemCount);
  return LoadLE32(m_data + m_itemOffset + std::uint64_t(i) * kItemSize);
}

void ZOctreeCompiled::ItemGridBox(std::uint32_t i, ZVec3& min, ZVec3& max) const {
  VQ_ASSERT(i < m_itemCount);
  const std::uint8_t* p = m_data + m_itemOffset + std::uint64_t(i) * kItemSize + 4;
  min = {float(LoadLE16(p)), float(LoadLE16(p + 2)), float(LoadLE16(p + 4))};
  max = {float(LoadLE16(p + 6)), float(LoadLE16(p + 8)), float(LoadLE16(p + 10))};
}

std::uint8_t ZOctreeCompiled::QuerySegment(ZOctreeQuery& query, const ZVec3& from, const ZVec3& to) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  if (!FinitePair(from, delta)) return 0;
  const ZVec3 g = ToGrid(from);
  const ZSpatialSegment seg(g, {delta.x * m_scale, delta.y * m_scale, delta.z * m_scale});
  const Walk::SegmentSlabs slabs(seg, {delta.x * m_scale, delta.y * m_scale, delta.z * m_scale});
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query, {}, {}, &slabs, m_bounds.data()};
  if (!slabs.TouchesBounds(m_bounds.data())) return 0;
  const float centre[3] = {32768.0f, 32768.0f, 32768.0f};
  return w.Segment(0, 65536.0f, centre);
}

void ZOctreeCompiled::QueryBox(ZOctreeQuery& query, const ZVec3& min, const ZVec3& max) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  if (!FinitePair(min, max)) return;
  VQ_ASSERT_MSG(min.x <= max.x && min.y <= max.y && min.z <= max.z, "octree query box not ordered");
  const ZVec3 lo = ToGrid(min), hi = ToGrid(max);
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query,
         {GridInt(lo.x), GridInt(lo.y), GridInt(lo.z)},
         {GridInt(hi.x) + 1, GridInt(hi.y) + 1, GridInt(hi.z) + 1},
         nullptr};
  const std::int64_t centre[3] = {32768, 32768, 32768};
  w.Box(w.At(0), 0, centre);
}

void ZOctreeCompiled::QueryPoint(ZOctreeQuery& query, const ZVec3& point) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  if (!FinitePair(point, point)) return;
  const ZVec3 g = ToGrid(point);
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query, {GridInt(g.x), GridInt(g.y), GridInt(g.z)}, {},
         nullptr};
  const std::int64_t centre[3] = {32768, 32768, 32768};
  w.Point(w.At(0), 0, centre);
}

void ZOctreeCompiled::ReportAllItems(ZOctreeQuery& query) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query, {}, {}, nullptr};
  w.ReportSubtree(w.At(0));
}

void ZOctreeCompiled::ForEachItem(ZSpatialVisitor visit) const {
  ZOctreeQuery q;
  q.m_pfnCallback = &ForwardToVisitor;
  q.m_pContext = &visit;
  ReportAllItems(q);
}

void ZOctreeCompiled::QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const {
  ZOctreeQuery q;
  q.m_pfnCallback = &ForwardToVisitor;
  q.m_pContext = &visit;
  QueryBox(q, min, max);
}

void ZOctreeCompiled::QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const {
  ZOctreeQuery q;
  q.m_pfnCallback = &ForwardToVisitor;
  q.m_pContext = &visit;
  q.m_fFraction = 2.0f;  // above every fraction a segment reports: nothing is pruned
  ZVec3 to;
  ZVec3::Add(to, start, delta);
  QuerySegment(q, start, to);
}

void ZOctreeCompiled::QueryPoint(const ZVec3& point, ZSpatialVisitor visit) const {
  ZOctreeQuery q;
  q.m_pfnCallback = &ForwardToVisitor;
  q.m_pContext = &visit;
  QueryPoint(q, point);
}

}  // namespace vq
