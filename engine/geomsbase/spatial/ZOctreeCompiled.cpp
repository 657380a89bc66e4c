#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/math/ZReciprocalLanes.h"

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
  // A segment prepared for slab tests of four boxes at once, a box a lane: lane by lane the
  // same answer and entry fraction as
  // ZSpatialSegment::TouchesBox, bit for bit (the same products and comparisons; the maximum
  // of the entry fractions and the minimum of the exit fractions do not depend on the order they
  // are taken in, and an entry tied with the 0 it starts from stays +0).
  class SegmentLanes {
   public:
    explicit SegmentLanes(const ZSpatialSegment& seg) {
#if defined(__SSE2__)
      m_flat = unsigned(seg.flat[0]) | unsigned(seg.flat[1]) << 1 | unsigned(seg.flat[2]) << 2;
      m_moving = !m_flat;
      for (int a = 0; a < 3; ++a) {
        m_back[a] = _mm_castsi128_ps(_mm_set1_epi32(seg.inv[a] < 0.0f ? -1 : 0));
        m_start[a] = _mm_set1_ps(seg.start[a]);
        m_inv[a] = _mm_set1_ps(seg.inv[a]);
      }
#else
      m_seg = seg;
#endif
    }
#if defined(__SSE2__)
    // The same from the segment's start and delta on the grid in lanes 0 to 2 (lane 3 unused),
    // ZSpatialSegment's steps done on all three axes at once.
    SegmentLanes(__m128 start, __m128 delta) {
      const ZReciprocalLanes rec(delta);
      const __m128 inv = rec.inv, back = rec.back;
      m_flat = rec.FlatAxes();
      m_moving = !m_flat;
      m_start[0] = _mm_shuffle_ps(start, start, 0x00), m_inv[0] = _mm_shuffle_ps(inv, inv, 0x00);
      m_start[1] = _mm_shuffle_ps(start, start, 0x55), m_inv[1] = _mm_shuffle_ps(inv, inv, 0x55);
      m_start[2] = _mm_shuffle_ps(start, start, 0xAA), m_inv[2] = _mm_shuffle_ps(inv, inv, 0xAA);
      m_back[0] = _mm_shuffle_ps(back, back, 0x00);
      m_back[1] = _mm_shuffle_ps(back, back, 0x55);
      m_back[2] = _mm_shuffle_ps(back, back, 0xAA);
    }
#endif

    // Four boxes, min[axis][lane] to max[axis][lane]: bit k set when the segment touches box
    // k, whose entry fraction is then t[k].
    [[gnu::always_inline]] int Touch4(const float min[3][4], const float max[3][4], float t[4]) const {
#if defined(__SSE2__)
      const __m128 lo[3] = {_mm_loadu_ps(min[0]), _mm_loadu_ps(min[1]), _mm_loadu_ps(min[2])};
      const __m128 hi[3] = {_mm_loadu_ps(max[0]), _mm_loadu_ps(max[1]), _mm_loadu_ps(max[2])};
      return Lanes(lo, hi, t);
#else
      int mask = 0;
      for (int k = 0; k < 4; ++k) {
        const float lo[3] = {min[0][k], min[1][k], min[2][k]};
        const float hi[3] = {max[0][k], max[1][k], max[2][k]};
        if (m_seg.TouchesBox(lo, hi, &t[k])) mask |= 1 << k;
      }
      return mask;
#endif
    }
    // The same for boxes in whole grid units.
    [[gnu::always_inline]] int Touch4(const std::uint16_t min[3][4], const std::uint16_t max[3][4], float t[4]) const {
      Boxes4 b;
      LoadBoxes(b, min, max);
      return TouchBoxes(b, t);
    }

    // Four boxes made ready for the tests of several segments: each made once, then tested
    // against each segment (TouchBoxes).
    struct Boxes4 {
#if defined(__SSE2__)
      __m128 lo[3], hi[3];
#else
      float lo[3][4], hi[3][4];
#endif
    };
    // Boxes in whole grid units.
    [[gnu::always_inline]] static void LoadBoxes(Boxes4& b, const std::uint16_t min[3][4],
                                                 const std::uint16_t max[3][4]) {
#if defined(__SSE2__)
      // Two rows of four a load, widened and converted in registers (exact: below 2^24).
      const __m128i zero = _mm_setzero_si128();
      const __m128i lo01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(min[0]));
      const __m128i hi01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(max[0]));
      const __m128i lo2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(min[2]));
      const __m128i hi2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(max[2]));
      b.lo[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo01, zero));
      b.lo[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo01, zero));
      b.lo[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo2, zero));
      b.hi[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi01, zero));
      b.hi[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi01, zero));
      b.hi[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi2, zero));
#else
      for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 4; ++k) b.lo[a][k] = float(min[a][k]), b.hi[a][k] = float(max[a][k]);
#endif
    }
    // The loose cells of a node's children g .. g + 3 (those it has), made from its cell:
    // centre ± a quarter of its size by the octant bits, then ± half its size.
    static void LoadCells(Boxes4& b, const WalkNode& n, std::uint32_t g) {
      const float quarter = n.half * 0.5f;
#if defined(__SSE2__)
      const __m128i octants = _mm_set1_epi32(int(n.octants >> (3 * g)));
      const __m128 signBit = _mm_set1_ps(-0.0f);
      const __m128 q = _mm_set1_ps(quarter), h = _mm_set1_ps(n.half);
      for (int a = 0; a < 3; ++a) {
        const __m128i bit = _mm_setr_epi32(1 << a, 1 << (3 + a), 1 << (6 + a), 1 << (9 + a));
        const __m128 up = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(octants, bit), bit));
        // centre + quarter where the bit is set, else centre + (-quarter), which is centre - quarter
        const __m128 m = _mm_add_ps(_mm_set1_ps(n.centre[a]), _mm_xor_ps(q, _mm_andnot_ps(up, signBit)));
        b.lo[a] = _mm_sub_ps(m, h);
        b.hi[a] = _mm_add_ps(m, h);
      }
#else
      for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t octant = n.octants >> (3 * (g + k));
        for (int a = 0; a < 3; ++a) {
          const float m = ((octant >> a) & 1) ? n.centre[a] + quarter : n.centre[a] - quarter;
          b.lo[a][k] = m - n.half;
          b.hi[a][k] = m + n.half;
        }
      }
#endif
    }
    // Touch4 on boxes made ready; t (when not null) as there. In line, as Lanes.
    [[gnu::always_inline]] int TouchBoxes(const Boxes4& b, float* t) const {
#if defined(__SSE2__)
      return Lanes(b.lo, b.hi, t);
#else
      float unused[4];
      return Touch4(b.lo, b.hi, t ? t : unused);
#endif
    }

    // A node's children g .. g + 3 of `present` (their subtree bounds made ready in `bounds`)
    // that the segment reaches, for every segment walk: by their bounds, and where a child's
    // bounds stray out of its loose cell (only hand-made blocks), by that cell too, made into
    // `cells` at the first need (`made`). A child whose bounds lie in its cell needs no cell
    // test: bounds inside a cell are touched only where the cell is, and entered no earlier
    // (the slab fractions are monotonic in the faces). t (when not null): where the segment
    // enters each child reached, the later of the two entries.
    [[gnu::always_inline]] unsigned TouchChildren(const WalkNode& n, std::uint32_t g, unsigned present,
                                                  const Boxes4& bounds, Boxes4& cells, bool& made,
                                                  float* t) const {
      float tb[4];
      unsigned hits = unsigned(TouchBoxes(bounds, t ? t : tb)) & present;
      const unsigned astray = hits & ~(unsigned(n.inside) >> g);
      if (!astray) return hits;
      if (!made) {
        LoadCells(cells, n, g);
        made = true;
      }
      float tc[4];
      const unsigned inCells = unsigned(TouchBoxes(cells, t ? tc : nullptr));
      hits &= inCells | ~astray;
      if (t)
        for (unsigned m = astray & inCells; m; m &= m - 1) {
          const int k = std::countr_zero(m);
          t[k] = std::max(t[k], tc[k]);
        }
      return hits;
    }

    // The directions a segment walk is made for: kAnyWay, or for a segment that moves along
    // all three axes, bit a set where it runs backwards along axis a.
    static constexpr int kAnyWay = -1;
    int Way() const {
#if defined(__SSE2__)
      if (m_moving)
        return (_mm_movemask_ps(m_back[0]) & 1) | (_mm_movemask_ps(m_back[1]) & 1) << 1 |
               (_mm_movemask_ps(m_back[2]) & 1) << 2;
#endif
      return kAnyWay;
    }

    // Four entries' boxes (a line of an entry copy): bit k set when the segment touches box k
    // and enters it (at t[k]) before `fraction` (every lane the same). kWay: Way(), so that a
    // segment that moves along every axis takes each axis' near and far faces as they are,
    // without picking them lane by lane; the same products and comparisons as TouchBoxes.
    template <int kWay>
    [[gnu::always_inline]] unsigned EnteredBefore(const WalkBoxes& line, const float* fraction, float t[4]) const {
#if defined(__SSE2__)
      Boxes4 b;
      LoadBoxes(b, line.min, line.max);
      __m128 enter, touched;
      if constexpr (kWay == kAnyWay) {
        touched = Touched(b.lo, b.hi, enter);
      } else {
        enter = _mm_setzero_ps();
        __m128 leave = _mm_set1_ps(1.0f);
        OrientedSlab<(kWay & 1) != 0>(0, b.lo, b.hi, enter, leave);
        OrientedSlab<(kWay & 2) != 0>(1, b.lo, b.hi, enter, leave);
        OrientedSlab<(kWay & 4) != 0>(2, b.lo, b.hi, enter, leave);
        touched = _mm_cmple_ps(enter, leave);
      }
      _mm_storeu_ps(t, enter);
      return unsigned(_mm_movemask_ps(_mm_and_ps(touched, _mm_cmplt_ps(enter, _mm_load1_ps(fraction)))));
#else
      unsigned hits = unsigned(Touch4(line.min, line.max, t));
      for (int k = 0; k < 4; ++k)
        if (!(t[k] < *fraction)) hits &= ~(1u << k);
      return hits;
#endif
    }

   private:
#if defined(__SSE2__)
    // Lanes' slabs: all bits set in the lanes whose box the segment touches, and each lane's
    // entry fraction.
    [[gnu::always_inline]] __m128 Touched(const __m128 lo[3], const __m128 hi[3], __m128& enter) const {
      enter = _mm_setzero_ps();
      __m128 leave = _mm_set1_ps(1.0f);
      if (m_moving) {
        // Nearly every segment moves along all three axes: the slabs without a test per axis.
        Slab(0, lo, hi, enter, leave);
        Slab(1, lo, hi, enter, leave);
        Slab(2, lo, hi, enter, leave);
        return _mm_cmple_ps(enter, leave);
      }
      __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
      for (int a = 0; a < 3; ++a) {
        if ((m_flat >> a) & 1u) {
          inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(m_start[a], lo[a]), _mm_cmple_ps(m_start[a], hi[a])));
          continue;
        }
        Slab(a, lo, hi, enter, leave);
      }
      return _mm_and_ps(inside, _mm_cmple_ps(enter, leave));
    }

    // t: null when the entry fractions are not wanted. In line: every node and item group of a
    // walk runs it, and a call costs about as much as its slabs.
    [[gnu::always_inline]] int Lanes(const __m128 lo[3], const __m128 hi[3], float* t) const {
      __m128 enter;
      const __m128 touched = Touched(lo, hi, enter);
      if (t) _mm_storeu_ps(t, enter);
      return _mm_movemask_ps(touched);
    }

    // Slab on an axis the segment runs along forwards or (kBackward) backwards: its near face
    // is the minimum or the maximum.
    template <bool kBackward>
    [[gnu::always_inline]] void OrientedSlab(int a, const __m128 lo[3], const __m128 hi[3], __m128& enter,
                                             __m128& leave) const {
      const __m128 t0 = _mm_mul_ps(_mm_sub_ps(kBackward ? hi[a] : lo[a], m_start[a]), m_inv[a]);
      const __m128 t1 = _mm_mul_ps(_mm_sub_ps(kBackward ? lo[a] : hi[a], m_start[a]), m_inv[a]);
      enter = _mm_max_ps(t0, enter);
      leave = _mm_min_ps(t1, leave);
    }

    // One moving axis' slab narrows the entry and exit fractions.
    void Slab(int a, const __m128 lo[3], const __m128 hi[3], __m128& enter, __m128& leave) const {
      // The near and far faces picked without a branch (the axis' direction changes from
      // segment to segment, so a branch here is mispredicted often): lo and hi swapped where
      // the mask is set.
      const __m128 swap = _mm_and_ps(m_back[a], _mm_xor_ps(lo[a], hi[a]));
      const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_xor_ps(lo[a], swap), m_start[a]), m_inv[a]);
      const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_xor_ps(hi[a], swap), m_start[a]), m_inv[a]);
      // On a tie the second operand is kept: the +0 the entry starts from.
      enter = _mm_max_ps(t0, enter);
      leave = _mm_min_ps(t1, leave);
    }
#endif

#if defined(__SSE2__)
    unsigned m_flat = 0;    // bit a: the segment does not move along axis a
    bool m_moving = false;  // no axis is flat
    __m128 m_back[3];  // all bits set where the axis runs backwards: its near faces are the maxima
    __m128 m_start[3], m_inv[3];
#else
    ZSpatialSegment m_seg{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
#endif
  };

  const std::uint8_t* nodes;
  const std::uint8_t* items;
  ZOctreeQuery* query;
  std::int64_t min[3], max[3];  // box query, grid, max exclusive; point query: min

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

  // Deepest a segment walk's pending children can stack: at most seven siblings left at each
  // of kMaxDepth levels and the eight children of the node being visited.
  static constexpr int kMaxPending = kMaxDepth * (kMaxChildren - 1) + kMaxChildren;

  // Items of one node the segment walk orders among its children before it reports them;
  // where the segment touches more of one node's items, the rest are reported in stored order
  // as it meets them.
  static constexpr int kOrderedItems = 16;
  // Deepest the single segment walk's stack can grow: at each of kMaxDepth levels all but one
  // of a node's children and ordered items left, and those of the node being visited.
  static constexpr int kMaxSegmentPending =
      kMaxDepth * (kMaxChildren + kOrderedItems - 1) + kMaxChildren + kOrderedItems;

  // The segment walk from the root, nearest first: at each node its items and its children the
  // segment touches are taken in the order it enters them (an item's box, a child's subtree
  // bounds; a tie puts items first and otherwise keeps their order), each subtree whole before
  // the next. An item or child entered at or beyond the query's fraction, read afresh when it
  // is taken (a callback may have lowered it), is left out: every item below a child is entered
  // where the segment enters its bounds or later (a narrower box never gives an earlier entry).
  // A child whose bounds stray out of its loose cell is reached only through that cell too, and
  // entered at the later of the two entries. Iterative, over the tree's entry copy: a node's
  // entries are pushed on the stack in place, farthest deepest, and the nearest taken next.
  // kWay: lanes.Way().
  template <int kWay>
  std::uint8_t Segment(const ZOctreeCompiled& tree, const SegmentLanes& lanes) const {
    const WalkLine* lines = tree.m_entries.data();
    struct Pending {
      std::uint32_t word;  // the entry's word (kEntry*)
      float t;             // where the segment enters it: the order, the cut
    };
    Pending pending[kMaxSegmentPending];
    int top = 0;
    std::uint8_t result = 0;
    // The query's fraction, read again after every report (only a report changes it).
    float fraction = query->m_fFraction;
    std::uint32_t record = tree.m_rootEntry;
    for (;;) {
      const WalkLine* line = lines + (record & kEntryLineMask);
      const WalkLine* const end = line + ((record >> kEntryLinesShift) & kEntryLinesMask);
      const int base = top;
      int ordered = 0;
      for (; line != end; ++line) {
        float t[4];
        for (unsigned hits = lanes.EnteredBefore<kWay>(line->boxes, &fraction, t); hits; hits &= hits - 1) {
          const int k = std::countr_zero(hits);
          const std::uint32_t word = line->boxes.word[k];
          float at = t[k];
          if (word & kEntryItem) {
            if (ordered == kOrderedItems) {
              query->m_fEntry = at;
              result |= Report(word & ~kEntryItem);
              fraction = query->m_fFraction;
              continue;
            }
            ++ordered;
          } else if ((word & kEntryAstray) && !ThroughCell(tree, lanes, word, fraction, at)) {
            continue;
          }
          // Kept nearest on top; an entry placed later goes below those entered as early.
          int slot = top++;
          for (; slot > base && pending[slot - 1].t <= at; --slot) pending[slot] = pending[slot - 1];
          pending[slot] = {word, at};
          if (!(word & kEntryItem)) {
            // Its record is read soon: fetch its first lines while the walk goes on.
            __builtin_prefetch(lines + (word & kEntryLineMask));
            __builtin_prefetch(lines + (word & kEntryLineMask) + 1);
          }
        }
      }
      VQ_ASSERT(top <= kMaxSegmentPending);
      for (;;) {
        if (top == 0) return result;
        const Pending p = pending[--top];
        if (!(p.t < fraction)) continue;
        if (p.word & kEntryItem) {
          query->m_fEntry = p.t;
          result |= Report(p.word & ~kEntryItem);
          fraction = query->m_fFraction;
          continue;
        }
        record = p.word;
        break;
      }
    }
  }

  // A child entry whose bounds stray out of its loose cell (entered at `at` by its bounds):
  // whether the segment reaches its cell too before `fraction`; `at` becomes the later entry.
  static bool ThroughCell(const ZOctreeCompiled& tree, const SegmentLanes& lanes, std::uint32_t word, float fraction,
                          float& at) {
    const std::uint32_t line = word & kEntryLineMask;
    const auto cell = std::lower_bound(tree.m_astrayCells.begin(), tree.m_astrayCells.end(), line,
                                       [](const AstrayCell& c, std::uint32_t l) { return c.line < l; });
    VQ_ASSERT(cell != tree.m_astrayCells.end() && cell->line == line);
    float min[3][4], max[3][4];
    for (int a = 0; a < 3; ++a)
      for (int k = 0; k < 4; ++k) min[a][k] = cell->min[a], max[a][k] = cell->max[a];
    float t[4];
    if (!(lanes.Touch4(min, max, t) & 1)) return false;
    at = std::max(at, t[0]);
    return at < fraction;
  }

  // The items of node `n` (its item groups start at `items`) that the segments of `rays` touch,
  // each given once to emit(item value, bits of the segments that touch it), in stored order.
  template <class Emit>
  [[gnu::always_inline]] void FanItems(const WalkNode& n, const WalkLine* items,
                                       const SegmentLanes* const* lanes, unsigned rays, Emit&& emit) const {
    SegmentLanes::Boxes4 boxes;
    for (std::uint32_t i = 0; i < n.itemCount; i += 4, ++items) {
      const unsigned lanesLeft = LaneMask(n.itemCount - i);
      SegmentLanes::LoadBoxes(boxes, items->boxes.min, items->boxes.max);
      unsigned found[4] = {}, any = 0;
      for (unsigned r = rays; r; r &= r - 1) {
        const int s = std::countr_zero(r);
        const unsigned hits = unsigned(lanes[s]->TouchBoxes(boxes, nullptr)) & lanesLeft;
        any |= hits;
        for (unsigned h = hits; h; h &= h - 1) found[std::countr_zero(h)] |= 1u << s;
      }
      for (; any; any &= any - 1) {
        const int k = std::countr_zero(any);
        emit(LoadLE32(Item(items->boxes.word[k])), found[k]);
      }
    }
  }

  // Several segments from one start walked together: a node is visited once with the bits of
  // the segments that reach it (every test above it passed for them), and each of those
  // segments meets its items and children with the tests Segment makes. Nothing is pruned by
  // fraction and nothing ordered, so a segment reaches exactly the nodes and items its own
  // unpruned walk reaches. Each item reached is appended once: its value × 256 | its segments.
  void SegmentFan(const ZOctreeCompiled& tree, const SegmentLanes* const* lanes, unsigned rays,
                  std::vector<std::uint64_t>& out) const {
    const WalkLine* lines = tree.m_walk.data();
    struct Pending {
      std::uint32_t line;
      unsigned rays;
    };
    Pending pending[kMaxPending];
    int top = 0;
    std::uint32_t at = 0;
    for (;;) {
      const WalkNode& n = lines[at].node;
      const WalkLine* children = lines + at + 1;
      const WalkLine* items = children + (n.childCount + 3) / 4;
      FanItems(n, items, lanes, rays, [&](std::uint32_t item, unsigned found) {
        out.push_back(std::uint64_t(item) << 8 | found);
      });
      SegmentLanes::Boxes4 boxes;
      for (std::uint32_t g = 0; g < n.childCount; g += 4, ++children) {
        const unsigned present = LaneMask(n.childCount - g) & (unsigned(n.holding) >> g);
        if (!present) continue;
        SegmentLanes::LoadBoxes(boxes, children->boxes.min, children->boxes.max);
        SegmentLanes::Boxes4 cells;
        bool cellsMade = false;
        unsigned found[4] = {}, any = 0;
        for (unsigned r = rays; r; r &= r - 1) {
          const int s = std::countr_zero(r);
          const unsigned hits = lanes[s]->TouchChildren(n, g, present, boxes, cells, cellsMade, nullptr);
          any |= hits;
          for (unsigned h = hits; h; h &= h - 1) found[std::countr_zero(h)] |= 1u << s;
        }
        // Four lanes' bits counted in line (without a popcount instruction the count is a call).
        VQ_ASSERT(top + int((0x4332322132212110ull >> (4 * any)) & 15u) <= kMaxPending);
        for (; any; any &= any - 1) {
          const int k = std::countr_zero(any);
          pending[top++] = {children->boxes.word[k], found[k]};
          __builtin_prefetch(lines + children->boxes.word[k]);
          __builtin_prefetch(lines + children->boxes.word[k] + 1);
        }
      }
      if (top == 0) return;
      const Pending p = pending[--top];
      at = p.line;
      rays = p.rays;
    }
  }

  // SegmentFan's walk, nearest first, reporting as it goes: each node's items are reported
  // (each item once, with its segments) before its children are taken, and the children are
  // stacked so that the one whose bounds the segments enter first is taken next. A child
  // keeps the bits of the segments whose tests (the same as SegmentFan's) it passed; when it
  // is taken, the segments whose reach has come below 1 are tried against its bounds widened
  // by a part of their size and the tree's margin, from the start to their reach, and those
  // that miss are left out of it. The widened box holds every point a triangle test on an item
  // below may take as a hit, so a segment left out has no hit there before its reach.
  void SegmentFanNearest(const ZOctreeCompiled& tree, const SegmentLanes* const* lanes, unsigned rays,
                         const ZSpatialSegment& first, const ZSpatialSegment* const* segments, int count,
                         const float* reach, FanReport report, void* context) const {
    const WalkLine* lines = tree.m_walk.data();
    struct Pending {
      std::uint32_t line;
      unsigned rays;
      std::uint16_t min[3], max[3];  // its subtree's bounds
    };
    Pending pending[kMaxPending];
    int top = 0;
    std::uint32_t at = 0;
#if defined(__SSE2__)
    // The segments as lanes (0 to 3, 4 to 7) for one box against all of them: they share their
    // start. A flat axis (inverse 0) is not narrowed.
    __m128 inv[2][3], flat[2][3];
    for (int g = 0; g < 2; ++g)
      for (int a = 0; a < 3; ++a) {
        float v[4] = {}, f[4] = {};
        for (int k = 0; k < 4; ++k) {
          const int i = 4 * g + k;
          if (i >= count || !segments[i]) continue;
          v[k] = segments[i]->inv[a];
          f[k] = segments[i]->flat[a] ? 1.0f : 0.0f;
        }
        inv[g][a] = _mm_loadu_ps(v);
        flat[g][a] = _mm_cmpneq_ps(_mm_loadu_ps(f), _mm_setzero_ps());
      }
    const int groups = count > 4 ? 2 : 1;
    // Bit i: segment i's widened test against a subtree's bounds, up to its reach.
    const auto reaching = [&](const Pending& p, const float* limit) {
      float extent = 0.0f;
      for (int a = 0; a < 3; ++a) extent = std::max(extent, float(p.max[a]) - float(p.min[a]));
      const float margin = 1e-3f * extent + tree.m_fanMargin;
      const __m128 farOff = _mm_set1_ps(3.0e38f);
      unsigned keep = 0;
      for (int g = 0; g < groups; ++g) {
        __m128 enter = _mm_setzero_ps(), leave = _mm_loadu_ps(limit + 4 * g);
        for (int a = 0; a < 3; ++a) {
          const __m128 t0 = _mm_mul_ps(_mm_set1_ps(float(p.min[a]) - margin - first.start[a]), inv[g][a]);
          const __m128 t1 = _mm_mul_ps(_mm_set1_ps(float(p.max[a]) + margin - first.start[a]), inv[g][a]);
          const __m128 nearT = _mm_andnot_ps(flat[g][a], _mm_min_ps(t0, t1));
          const __m128 farT = _mm_or_ps(_mm_and_ps(flat[g][a], farOff), _mm_andnot_ps(flat[g][a], _mm_max_ps(t0, t1)));
          enter = _mm_max_ps(nearT, enter);
          leave = _mm_min_ps(farT, leave);
        }
        keep |= unsigned(_mm_movemask_ps(_mm_cmple_ps(enter, leave))) << (4 * g);
      }
      return keep;
    };
#else
    (void)first, (void)segments, (void)reach;  // nothing is left out: every segment walks all it crosses
#endif
    for (;;) {
      const WalkNode& n = lines[at].node;
      const WalkLine* children = lines + at + 1;
      const WalkLine* items = children + (n.childCount + 3) / 4;
      FanItems(n, items, lanes, rays,
               [&](std::uint32_t item, unsigned found) { report(item, found, context); });
      SegmentLanes::Boxes4 boxes;
      if (n.childCount) {
        struct Child {
          std::uint32_t k;
          unsigned rays;
          float t;  // the earliest entry of its segments into it (TouchChildren): the order
        };
        Child order[kMaxChildren];
        int stacked = 0;
        for (std::uint32_t g = 0; g < n.childCount; g += 4, ++children) {
          const unsigned present = LaneMask(n.childCount - g) & (unsigned(n.holding) >> g);
          if (!present) continue;
          SegmentLanes::LoadBoxes(boxes, children->boxes.min, children->boxes.max);
          SegmentLanes::Boxes4 cells;
          bool cellsMade = false;
          unsigned found[4] = {}, any = 0;
          float nearest[4] = {2.0f, 2.0f, 2.0f, 2.0f};
          for (unsigned r = rays; r; r &= r - 1) {
            const int s = std::countr_zero(r);
            float t[4];
            const unsigned hits = lanes[s]->TouchChildren(n, g, present, boxes, cells, cellsMade, t);
            any |= hits;
            for (unsigned h = hits; h; h &= h - 1) {
              const int k = std::countr_zero(h);
              found[k] |= 1u << s;
              nearest[k] = std::min(nearest[k], t[k]);
            }
          }
          for (; any; any &= any - 1) {
            const int k = std::countr_zero(any);
            int slot = stacked++;
            for (; slot > 0 && order[slot - 1].t > nearest[k]; --slot) order[slot] = order[slot - 1];
            order[slot] = {g + std::uint32_t(k), found[k], nearest[k]};
          }
        }
        VQ_ASSERT(top + stacked <= kMaxPending);
        const WalkLine* groups4 = lines + at + 1;
        while (stacked > 0) {
          const Child& c = order[--stacked];
          const WalkBoxes& b = groups4[c.k / 4].boxes;
          Pending& p = pending[top++];
          p.line = b.word[c.k % 4];
          p.rays = c.rays;
          for (int a = 0; a < 3; ++a) p.min[a] = b.min[a][c.k % 4], p.max[a] = b.max[a][c.k % 4];
          __builtin_prefetch(lines + p.line);
          __builtin_prefetch(lines + p.line + 1);
        }
      }
      for (;;) {
        if (top == 0) return;
        const Pending& p = pending[--top];
        rays = p.rays;
#if defined(__SSE2__)
        float limit[8] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
        bool limited = false;
        for (int i = 0; i < count; ++i) {
          limit[i] = reach[i];
          limited = limited || ((rays >> i) & 1u && reach[i] < 1.0f);
        }
        if (limited) rays &= reaching(p, limit);
#endif
        if (rays) {
          at = p.line;
          break;
        }
      }
    }
  }

  // Bits for the first `left` of four lanes.
  static unsigned LaneMask(std::uint32_t left) { return left >= 4 ? 15u : (1u << left) - 1u; }

  // The segments of a fan from one start, each prepared as QuerySegment prepares it (its delta
  // the difference of its end and start) and turned away as it is there: not finite, or missing
  // the root's bounds. `walking[i]` is set and bit i of `rays` is set for each segment kept.
  struct Fan {
    std::optional<ZSpatialSegment> segments[kMaxFanSegments];
    std::optional<SegmentLanes> lanes[kMaxFanSegments];
    const SegmentLanes* walking[kMaxFanSegments] = {};
    unsigned rays = 0;

    Fan(const ZOctreeCompiled& tree, const ZVec3& start, const ZVec3* deltas, int count) {
      for (int i = 0; i < count; ++i) {
        ZVec3 to, delta;
        ZVec3::Add(to, start, deltas[i]);
        ZVec3::Sub(delta, to, start);
        if (!FinitePair(start, delta)) continue;
        segments[i].emplace(tree.ToGrid(start),
                            ZVec3{delta.x * tree.m_scale, delta.y * tree.m_scale, delta.z * tree.m_scale});
        lanes[i].emplace(*segments[i]);
        float t[4];
        if (!(lanes[i]->Touch4(tree.m_rootBounds[0], tree.m_rootBounds[1], t) & 1)) continue;
        walking[i] = &*lanes[i];
        rays |= 1u << i;
      }
    }
  };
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
  m_walk.clear();
  m_rootHolds = false;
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
  UpdateFanMargin();
  BuildWalkCopy();
  return true;
}

void ZOctreeCompiled::BuildWalkCopy() {
  const std::uint8_t* nodes = m_data + kHeaderSize;
  const std::uint8_t* items = m_data + m_itemOffset;
  m_walk.clear();
  std::vector<Node> read(m_nodeCount);
  for (std::uint32_t i = 0; i < m_nodeCount; ++i) read[i] = ReadNode(nodes + std::uint64_t(i) * kNodeSize);
  // Records in node order; a record's lines: its cell, its child blocks, its item blocks.
  std::vector<std::uint32_t> startOf(m_nodeCount);
  std::vector<std::uint8_t> childCount(m_nodeCount, 0);
  std::uint32_t lineCount = 0;
  for (std::uint32_t i = 0; i < m_nodeCount; ++i) {
    if (read[i].firstChild)
      for (std::uint32_t c = read[i].firstChild;; ++c) {
        ++childCount[i];
        if (read[c].last) break;
      }
    startOf[i] = lineCount;
    lineCount += 1 + (childCount[i] + 3u) / 4u + (read[i].itemCount + 3u) / 4u;
  }
  m_walk.assign(lineCount, WalkLine{});

  // Cells from the root down (children come after their parent, Check): a child's centre is
  // its parent's ± a quarter of the parent's size, all whole or half grid units, exact in float.
  std::vector<float> centres(3 * std::size_t(m_nodeCount)), sizes(m_nodeCount);
  for (int a = 0; a < 3; ++a) centres[a] = 32768.0f;
  sizes[0] = 65536.0f;
  // Subtree bounds need every child's before its parent's: they are made from the last node
  // back; min above max for a subtree without items.
  std::vector<float> bounds(6 * std::size_t(m_nodeCount));
  for (std::uint32_t i = 0; i < m_nodeCount; ++i) {
    WalkNode& w = m_walk[startOf[i]].node;
    w = WalkNode{};
    for (int a = 0; a < 3; ++a) w.centre[a] = centres[3 * i + a];
    w.half = sizes[i] * 0.5f;
    w.childCount = childCount[i];
    w.itemCount = std::uint16_t(read[i].itemCount);
    for (std::uint32_t k = 0; k < childCount[i]; ++k) {
      const std::uint32_t c = read[i].firstChild + k;
      w.octants |= read[c].octant << (3 * k);
      sizes[c] = w.half;
      for (int a = 0; a < 3; ++a)
        centres[3 * c + a] = ((read[c].octant >> a) & 1) ? w.centre[a] + w.half * 0.5f : w.centre[a] - w.half * 0.5f;
    }
    WalkLine* itemLines = &m_walk[startOf[i] + 1 + (childCount[i] + 3u) / 4u];
    for (std::uint32_t k = 0; k < read[i].itemCount; ++k) {
      WalkBoxes& block = itemLines[k / 4].boxes;
      const std::uint8_t* item = items + std::uint64_t(read[i].firstItem + k) * kItemSize;
      block.word[k % 4] = read[i].firstItem + k;
      for (int a = 0; a < 3; ++a) {
        block.min[a][k % 4] = LoadLE16(item + 4 + 2 * a);
        block.max[a][k % 4] = LoadLE16(item + 10 + 2 * a);
      }
    }
  }
  for (std::uint32_t i = m_nodeCount; i-- > 0;) {
    WalkNode& w = m_walk[startOf[i]].node;
    float* b = &bounds[6 * std::size_t(i)];
    for (int a = 0; a < 3; ++a) {
      b[a] = 65536.0f;
      b[3 + a] = -1.0f;
    }
    const WalkLine* itemLines = &m_walk[startOf[i] + 1 + (childCount[i] + 3u) / 4u];
    for (std::uint32_t k = 0; k < w.itemCount; ++k)
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min(b[a], float(itemLines[k / 4].boxes.min[a][k % 4]));
        b[3 + a] = std::max(b[3 + a], float(itemLines[k / 4].boxes.max[a][k % 4]));
      }
    for (std::uint32_t k = 0; k < w.childCount; ++k) {
      const std::uint32_t c = read[i].firstChild + k;
      const float* cb = &bounds[6 * std::size_t(c)];
      WalkBoxes& block = m_walk[startOf[i] + 1 + k / 4].boxes;
      block.word[k % 4] = startOf[c];
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min(b[a], cb[a]);
        b[3 + a] = std::max(b[3 + a], cb[3 + a]);
      }
      if (cb[0] > cb[3]) continue;
      w.holding |= std::uint8_t(1u << k);
      // Its loose cell as the walk makes it (SegmentLanes::LoadCells): its centre ± its size.
      bool inside = true;
      for (int a = 0; a < 3; ++a) {
        const float m = ((read[c].octant >> a) & 1) ? w.centre[a] + w.half * 0.5f : w.centre[a] + -(w.half * 0.5f);
        inside = inside && m - w.half <= cb[a] && cb[3 + a] <= m + w.half;
      }
      if (inside) w.inside |= std::uint8_t(1u << k);
      // A subtree's bounds are grid boxes' coordinates, whole numbers from 0 to 65535.
      for (int a = 0; a < 3; ++a) {
        block.min[a][k % 4] = std::uint16_t(cb[a]);
        block.max[a][k % 4] = std::uint16_t(cb[3 + a]);
      }
    }
  }
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 4; ++k) {
      m_rootBounds[0][a][k] = bounds[a];
      m_rootBounds[1][a][k] = bounds[3 + a];
    }
  m_rootHolds = !(bounds[0] > bounds[3]);
  BuildEntryCopy(startOf);
}

void ZOctreeCompiled::BuildEntryCopy(const std::vector<std::uint32_t>& walkStart) {
  m_entries.clear();
  m_astrayCells.clear();
  // A record's lines: its items and its children that hold items, four entries a line.
  std::vector<std::uint32_t> start(m_nodeCount), lines(m_nodeCount);
  std::uint32_t lineCount = 0;
  for (std::uint32_t i = 0; i < m_nodeCount; ++i) {
    const WalkNode& w = m_walk[walkStart[i]].node;
    const std::uint32_t entries = w.itemCount + std::uint32_t(std::popcount(unsigned(w.holding)));
    start[i] = lineCount;
    lines[i] = (entries + 3u) / 4u;
    lineCount += lines[i];
  }
  // At most 65536 nodes of at most 4095 items and 8 children each, and as many entries as
  // nodes and items together: both counts fit their fields.
  VQ_ASSERT(lineCount <= kEntryLineMask + 1u);
  const auto childWord = [&](std::uint32_t node) {
    VQ_ASSERT(lines[node] <= kEntryLinesMask);
    return start[node] | lines[node] << kEntryLinesShift;
  };
  WalkLine empty{};
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 4; ++k) {
      empty.boxes.min[a][k] = 0xFFFF;
      empty.boxes.max[a][k] = 0;
    }
  m_entries.assign(lineCount, empty);

  const std::uint8_t* nodes = m_data + kHeaderSize;
  for (std::uint32_t i = 0; i < m_nodeCount; ++i) {
    const WalkNode& w = m_walk[walkStart[i]].node;
    const WalkLine* childLines = &m_walk[walkStart[i] + 1];
    const WalkLine* itemLines = childLines + (w.childCount + 3u) / 4u;
    std::uint32_t at = 0;
    const auto put = [&](const WalkBoxes& from, std::uint32_t lane, std::uint32_t word) {
      WalkBoxes& to = m_entries[start[i] + at / 4].boxes;
      for (int a = 0; a < 3; ++a) {
        to.min[a][at % 4] = from.min[a][lane];
        to.max[a][at % 4] = from.max[a][lane];
      }
      to.word[at % 4] = word;
      ++at;
    };
    for (std::uint32_t k = 0; k < w.itemCount; ++k) {
      const WalkBoxes& b = itemLines[k / 4].boxes;
      put(b, k % 4, kEntryItem | b.word[k % 4]);
    }
    const std::uint32_t firstChild = LoadLE16(nodes + std::uint64_t(i) * kNodeSize + 2);
    for (std::uint32_t k = 0; k < w.childCount; ++k) {
      if (!((w.holding >> k) & 1u)) continue;
      const std::uint32_t c = firstChild + k;
      const bool astray = !((w.inside >> k) & 1u);
      put(childLines[k / 4].boxes, k % 4, childWord(c) | (astray ? kEntryAstray : 0u));
      if (!astray) continue;
      // Its loose cell as the fan walks make it (SegmentLanes::LoadCells).
      AstrayCell cell{start[c], {}, {}};
      const std::uint32_t octant = (w.octants >> (3 * k)) & 7u;
      const float quarter = w.half * 0.5f;
      for (int a = 0; a < 3; ++a) {
        const float m = ((octant >> a) & 1u) ? w.centre[a] + quarter : w.centre[a] + -quarter;
        cell.min[a] = m - w.half;
        cell.max[a] = m + w.half;
      }
      m_astrayCells.push_back(cell);
    }
  }
  std::sort(m_astrayCells.begin(), m_astrayCells.end(),
            [](const AstrayCell& a, const AstrayCell& b) { return a.line < b.line; });
  m_rootEntry = childWord(0);
}

void ZOctreeCompiled::SetScale(float scale) {
  VQ_ASSERT_MSG(std::isfinite(scale) && scale > 0.0f, "octree scale not finite and above 0");
  m_scale = scale;
  UpdateFanMargin();
}

void ZOctreeCompiled::SetOrigin(const ZVec3& origin) {
  VQ_ASSERT(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
  m_origin = origin;
  UpdateFanMargin();
}

void ZOctreeCompiled::UpdateFanMargin() {
  // World coordinates as large as the tree's reach round by about 1e-7 of their size in the
  // triangle tests (1e-5 kept), and the grid itself by a unit.
  const float reach = std::max({std::fabs(m_origin.x), std::fabs(m_origin.y), std::fabs(m_origin.z)}) * m_scale;
  m_fanMargin = 1e-5f * (reach + 65536.0f) + 1.0f;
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
#if defined(__SSE2__)
  // FinitePair, ToGrid and the grid delta as below, on the three axes at once (lane 3 stays 1).
  const __m128 f = _mm_setr_ps(from.x, from.y, from.z, 1.0f);
  const __m128 d = _mm_sub_ps(_mm_setr_ps(to.x, to.y, to.z, 2.0f), f);
  const __m128 sign = _mm_set1_ps(-0.0f), infinity = _mm_set1_ps(INFINITY);
  if (_mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, f), infinity),
                                 _mm_cmplt_ps(_mm_andnot_ps(sign, d), infinity))) != 15)
    return 0;
  const __m128 scale = _mm_setr_ps(m_scale, m_scale, m_scale, 1.0f);
  const __m128 gridStart = _mm_add_ps(
      _mm_mul_ps(_mm_sub_ps(f, _mm_setr_ps(m_origin.x, m_origin.y, m_origin.z, 0.0f)), scale), _mm_set1_ps(32768.0f));
  const Walk::SegmentLanes lanes(gridStart, _mm_mul_ps(d, scale));
#else
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  if (!FinitePair(from, delta)) return 0;
  const ZSpatialSegment seg(ToGrid(from), {delta.x * m_scale, delta.y * m_scale, delta.z * m_scale});
  const Walk::SegmentLanes lanes(seg);
#endif
  // The root's entries are tested at once, without its bounds first: a caller nearly always
  // walks a tree whose bounds it knows the segment reaches (a layer's mesh, a room's layer).
  if (!m_rootHolds) return 0;
  const Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query, {}, {}};
  switch (lanes.Way()) {
    case 0: return w.Segment<0>(*this, lanes);
    case 1: return w.Segment<1>(*this, lanes);
    case 2: return w.Segment<2>(*this, lanes);
    case 3: return w.Segment<3>(*this, lanes);
    case 4: return w.Segment<4>(*this, lanes);
    case 5: return w.Segment<5>(*this, lanes);
    case 6: return w.Segment<6>(*this, lanes);
    case 7: return w.Segment<7>(*this, lanes);
    default: return w.Segment<Walk::SegmentLanes::kAnyWay>(*this, lanes);
  }
}

void ZOctreeCompiled::QuerySegmentFan(const ZVec3& start, const ZVec3* deltas, int count,
                                      std::vector<std::uint64_t>& out) const {
  VQ_ASSERT_MSG(m_data, "octree not attached");
  VQ_ASSERT(count >= 0 && count <= kMaxFanSegments);
  if (!m_rootHolds) return;
  const Walk::Fan fan(*this, start, deltas, count);
  if (!fan.rays) return;
  const Walk w{m_data + kHeaderSize, m_data + m_itemOffset, nullptr, {}, {}};
  w.SegmentFan(*this, fan.walking, fan.rays, out);
}

void ZOctreeCompiled::QuerySegmentFanNearest(const ZVec3& start, const ZVec3* deltas, int count, const float* reach,
                                             FanReport report, void* context) const {
  VQ_ASSERT_MSG(m_data && report, "octree not attached or fan walk without report");
  VQ_ASSERT(count >= 0 && count <= kMaxFanSegments);
  if (!m_rootHolds) return;
  // Segments prepared and turned away as QuerySegmentFan does.
  const Walk::Fan fan(*this, start, deltas, count);
  if (!fan.rays) return;
  const ZSpatialSegment* prepared[kMaxFanSegments] = {};
  for (int i = 0; i < count; ++i)
    if (fan.walking[i]) prepared[i] = &*fan.segments[i];
  const Walk w{m_data + kHeaderSize, m_data + m_itemOffset, nullptr, {}, {}};
  w.SegmentFanNearest(*this, fan.walking, fan.rays, *prepared[std::countr_zero(fan.rays)], prepared, count, reach,
                      report, context);
}

void ZOctreeCompiled::QueryBox(ZOctreeQuery& query, const ZVec3& min, const ZVec3& max) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  if (!FinitePair(min, max)) return;
  VQ_ASSERT_MSG(min.x <= max.x && min.y <= max.y && min.z <= max.z, "octree query box not ordered");
  const ZVec3 lo = ToGrid(min), hi = ToGrid(max);
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query,
         {GridInt(lo.x), GridInt(lo.y), GridInt(lo.z)},
         {GridInt(hi.x) + 1, GridInt(hi.y) + 1, GridInt(hi.z) + 1}};
  const std::int64_t centre[3] = {32768, 32768, 32768};
  w.Box(w.At(0), 0, centre);
}

void ZOctreeCompiled::QueryPoint(ZOctreeQuery& query, const ZVec3& point) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  if (!FinitePair(point, point)) return;
  const ZVec3 g = ToGrid(point);
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query, {GridInt(g.x), GridInt(g.y), GridInt(g.z)}, {}};
  const std::int64_t centre[3] = {32768, 32768, 32768};
  w.Point(w.At(0), 0, centre);
}

void ZOctreeCompiled::ReportAllItems(ZOctreeQuery& query) const {
  VQ_ASSERT_MSG(m_data && query.m_pfnCallback, "octree not attached or query without callback");
  Walk w{m_data + kHeaderSize, m_data + m_itemOffset, &query, {}, {}};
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
