// Checking a prim and everything it reaches before a scene object takes it: every reference
// must name a live block large enough for what is read from it, every count must fit its
// block, every vertex index must name a vertex.
#include <cmath>

#include "engine/drawing/prim/ZPrimControlWintel.h"

namespace vq {

using namespace primdata;

namespace prim_check {

// The outermost prim has depth 0 and each model adds one for its sub-prims, so depth 8 still
// passes and depth 9 fails.
constexpr int kMaxDepth = 8;
// Together with kMaxDepth this ends the walk for direct references too, which One does not mark in
// its seen list.
constexpr int kMaxChain = 4096;

// Walks a prim recursively and stops at the first failure. One picks the check by type, Model
// calls One again for its sub-prims, and Mesh goes down to its sub-meshes. Each level that adds
// context puts it before the inner message, so an error can read "prim 12: sub-prim 3: sub-mesh 0:
// the index block ...". The checker owns neither member: both references must outlive it.
struct Checker {
  const ZPrimControlWintel& prims;
  std::string& error;

  // Returning false lets a test be written as "condition || Fail(...)", which builds the message
  // only when the condition does not hold.
  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  // The block of a reference that must exist with at least `size` bytes.
  bool Need(PrimRef ref, std::uint32_t size, const char* what, ZPrimView& out) {
    out = prims.View(ref);
    if (!out) return Fail(std::string(what) + " (" + std::to_string(ref) + ") is no live block");
    // A size of 0 asks only that the block is live. The callers use that where they know no length
    // for the data.
    if (out.size < size)
      return Fail(std::string(what) + " (" + std::to_string(ref) + ") holds " + std::to_string(out.size) +
                  " bytes, less than " + std::to_string(size));
    return true;
  }
  // As Need, for a reference that may be 0.
  bool Optional(PrimRef ref, std::uint32_t size, const char* what, ZPrimView& out) {
    // Clears the view first, so that after a reference of 0 the caller can test `out` to learn
    // that there is nothing to read.
    out = ZPrimView{};
    return ref == 0 || Need(ref, size, what, out);
  }
  // Checks n consecutive floats starting at byte `at`. Infinities fail as well as NaN. The caller
  // must have made sure that the block holds 4 * n bytes from there.
  bool Finite(const ZPrimView& v, std::uint32_t at, std::uint32_t n, const char* what) {
    for (std::uint32_t i = 0; i < n; ++i)
      if (!std::isfinite(v.F32(at + 4 * i))) return Fail(std::string(what) + " holds a value that is not a number");
    return true;
  }
  // A box given by a minimum and a maximum corner.
  bool Box(const ZPrimView& v, std::uint32_t minAt, std::uint32_t maxAt, const char* what) {
    // The corners must be finite before they are compared: every comparison with NaN is false, so
    // a NaN corner would pass the test below. Equal corners are accepted, so a flat box passes.
    if (!Finite(v, minAt, 3, what) || !Finite(v, maxAt, 3, what)) return false;
    for (std::uint32_t i = 0; i < 3; ++i)
      if (v.F32(maxAt + 4 * i) < v.F32(minAt + 4 * i)) return Fail(std::string(what) + ": its maximum lies below its minimum");
    return true;
  }
  bool Planes(PrimRef ref) {
    ZPrimView p;
    if (!Optional(ref, 4, "the plane list", p)) return false;
    if (!p) return true;
    const std::uint32_t n = p.U32(planes::kCount);
    // Dividing the room left after the count, instead of multiplying n, keeps a huge count from
    // wrapping round to a small size. Optional has already made sure of the 4 bytes subtracted
    // here.
    if (n > (p.size - 4) / planes::kPlaneSize) return Fail("the plane list does not hold its " + std::to_string(n) + " planes");
    // Four floats are read for each plane.
    return Finite(p, planes::kFirst, 4 * n, "the plane list");
  }
  bool Bounds(PrimRef ref, bool required) {
    ZPrimView b;
    if (required ? !Need(ref, bounds::kSize, "the bounds record", b) : !Optional(ref, bounds::kSize, "the bounds record", b))
      return false;
    return !b || Box(b, bounds::kMin, bounds::kMax, "the bounds record");
  }

  // Checks a legacy record in dependency order: the record's own size, the bounds and planes, the
  // vertices of all frames, and then the indices, which are compared with the vertex count. The
  // bone arrays or extra blocks come last, for the types that have them.
  bool Legacy(const ZPrimView& v, std::uint16_t type) {
    const std::uint32_t size = type == kTypeLegacySkinned    ? legacy::kSkinnedRecordSize
                               : type == kTypeLegacyMeshExtra ? legacy::kExtraRecordSize
                                                              : legacy::kRecordSize;
    if (v.size < size) return Fail("a legacy mesh record of " + std::to_string(v.size) + " bytes");
    if (!Bounds(v.U32(legacy::kBounds), true) || !Planes(v.U32(legacy::kPlanes))) return false;
    const std::uint32_t frames = v.U32(legacy::kFrameCount);
    const std::uint32_t count = v.U16(legacy::kVertexCount);
    // The limit on frames also keeps the 64-bit product below from overflowing, since the vertex
    // count is a 16-bit value.
    if (frames == 0 || frames > 4096) return Fail("a legacy mesh with " + std::to_string(frames) + " frames");
    const std::uint32_t stride = type == kTypeLegacySkinned ? legacy::kSkinnedVertexSize : legacy::kVertexSize;
    // Every frame stores the full vertex set. 65535 vertices in 4096 frames are 268,431,360
    // vertices, which at 36 bytes each is more than 32 bits can hold, so the product is formed in
    // 64 bits and compared before it is narrowed.
    const std::uint64_t bytes = std::uint64_t(count) * frames * stride;
    ZPrimView vertices;
    if (bytes > 0xFFFFFFFFu) return Fail("a legacy mesh's vertex data is too large");
    // A mesh without vertices may have a vertex reference of 0, but a reference that is not 0 must
    // still name a live block.
    if (count ? !Need(v.U32(legacy::kVertices), std::uint32_t(bytes), "the vertex data", vertices)
              : !Optional(v.U32(legacy::kVertices), 0, "the vertex data", vertices))
      return false;
    if (stride == legacy::kVertexSize) {
      // Position, normal, then the colour (a packed word, not a float), then u and v.
      for (std::uint64_t at = 0; at + stride <= bytes; at += stride)
        if (!Finite(vertices, std::uint32_t(at), 6, "the vertex data") ||
            !Finite(vertices, std::uint32_t(at) + 28, 2, "the vertex data"))
          return false;
    }
    ZPrimView idx;
    const std::uint32_t words = v.U32(legacy::kIndexCount);
    if (v.U32(legacy::kIndices) == 0) {
      if (words != 0) return Fail("a legacy mesh counts index words but has no index data");
      // Without index data the vertices are taken three at a time as separate triangles, so 9
      // vertices make 3 triangles and 10 are refused.
      if (count % 3 != 0) return Fail("a legacy triangle list whose vertex count is no multiple of 3");
    } else {
      // The count is in 16-bit words; the limit keeps 2 * words from wrapping in 32 bits.
      if (words > 0x7FFFFFFFu || !Need(v.U32(legacy::kIndices), 2 * words, "the index data", idx)) return false;
      if (words == 0) return Fail("the index data has no strip count");
      // Word 0 is the number of strips, and each strip is a length followed by that many vertex
      // indices. The words 2, 3, 0, 1, 2, 4, 2, 1, 3, 4 hold two strips: `at` goes from 1 to 5
      // after the first and to 10 after the second, which matches an index count of 10.
      const std::uint32_t strips = idx.U16(0);
      std::uint32_t at = 1;
      for (std::uint32_t s = 0; s < strips; ++s) {
        if (at >= words) return Fail("strip " + std::to_string(s) + " runs past the index count");
        const std::uint32_t n = idx.U16(2 * at);
        ++at;
        // `at` is at most `words` here, so the subtraction cannot wrap; comparing at + n would
        // mean the same but hides that rule.
        if (n > words - at) return Fail("strip " + std::to_string(s) + " runs past the index count");
        for (std::uint32_t i = 0; i < n; ++i)
          if (idx.U16(2 * (at + i)) >= count) return Fail("strip " + std::to_string(s) + " names a vertex past the mesh's " + std::to_string(count));
        at += n;
      }
      // Words left over after the last strip are refused too: the count must match exactly.
      if (at != words) return Fail("the index count does not match the strips");
    }
    if (type == kTypeLegacySkinned) {
      static constexpr std::uint32_t kArrays[7] = {legacy::kBoneRest,   legacy::kBoneArrayA,      legacy::kBoneDefaultPose,
                                                   legacy::kBoneArrayB, legacy::kBoneDefinitions, legacy::kBoneChannels,
                                                   legacy::kBoneArrayC};
      ZPrimView a;
      // Each array may be absent; one that is named must be a live block, of whatever length.
      for (std::uint32_t at2 : kArrays)
        if (!Optional(v.U32(at2), 0, "a bone array", a)) return false;
    }
    if (type == kTypeLegacyMeshExtra) {
      ZPrimView a;
      if (!Optional(v.U32(legacy::kExtraA), 0, "extra block A", a) || !Optional(v.U32(legacy::kExtraB), 0, "extra block B", a))
        return false;
    }
    return true;
  }

  // A scatter field's grid, pattern table (every pattern's samples inside it) and variant
  // table (a byte a sample).
  bool Scatter(const ZPrimView& v) {
    if (v.size < scatter::kGrid) return Fail("a scatter record of " + std::to_string(v.size) + " bytes");
    if (v.U8(scatter::kFormat) != 1) return Fail("a scatter record of format " + std::to_string(v.U8(scatter::kFormat)));
    // A grid has one more point than cells each way: 4 cells by 3 rows need 5 * 4 = 20 points.
    // Both counts are bytes, so the product is at most 256 * 256 = 65536.
    const std::uint32_t points = (v.U8(scatter::kCells) + 1u) * (v.U8(scatter::kRows) + 1u);
    if (points > (v.size - scatter::kGrid) / scatter::kGridPointSize)
      return Fail("the scatter record does not hold its grid of " + std::to_string(points) + " points");
    ZPrimView patterns, variants;
    if (!Need(v.U32(scatter::kPatterns), scatter::kPatternCount * scatter::kPatternSize, "the scatter pattern table", patterns))
      return false;
    // The samples follow the fixed pattern entries in the same block, so their number comes from
    // the block's size. Need has just made sure that the entries themselves fit.
    const std::uint32_t samples = (patterns.size - scatter::kPatternCount * scatter::kPatternSize) / scatter::kSampleSize;
    for (std::uint32_t i = 0; i < scatter::kPatternCount; ++i) {
      // The three words are signed and are widened to 64 bits, so negative values are caught and
      // the sum below cannot overflow.
      const std::int64_t f = std::int32_t(patterns.U32(i * scatter::kPatternSize));
      const std::int64_t s = std::int32_t(patterns.U32(i * scatter::kPatternSize + 4));
      const std::int64_t first = std::int32_t(patterns.U32(i * scatter::kPatternSize + 8));
      // A pattern covers f + s samples starting at `first`. In a table of 100 samples, first 90
      // with f 6 and s 4 ends at exactly 100 and passes; s 5 would fail.
      if (f < 0 || s < 0 || first < 0 || first + f + s > samples)
        return Fail("scatter pattern " + std::to_string(i) + " names samples outside the " + std::to_string(samples) + " of its table");
    }
    return Need(v.U32(scatter::kVariants), samples, "the scatter variant table", variants);
  }

  // A water grid of at least one cell each way that 16-bit indices reach, placed by numbers.
  bool Water(const ZPrimView& v) {
    if (v.size < water::kRecordSize) return Fail("a water record of " + std::to_string(v.size) + " bytes");
    const std::uint64_t columns = v.U32(water::kCellsX), rows = v.U32(water::kCellsZ);
    if (columns == 0 || rows == 0 || (columns + 1) * (rows + 1) > water::kMaxGridPoints)
      return Fail("a water grid of " + std::to_string(columns) + " x " + std::to_string(rows) + " cells");
    return Finite(v, water::kSize, 5, "the water grid's size and origin") &&
           Finite(v, water::kWaves, 5 * water::kWaveCount + 4, "the water's waves and texture span");
  }

  // GetMeshRecordLayout decides how the record is read. Scatter and water records have their own
  // checks and return at once; only the remaining layout goes on to the sub-mesh table.
  bool Mesh(const ZPrimView& v) {
    if (v.size < mesh::kRecordSize) return Fail("a mesh record of " + std::to_string(v.size) + " bytes");
    switch (prims.GetMeshRecordLayout(v)) {
      case ZMeshRecordLayout::kScatter: return Scatter(v);
      case ZMeshRecordLayout::kWater: return Water(v);
      case ZMeshRecordLayout::kSubMeshes: break;
    }
    ZPrimView table, sub;
    if (!Need(v.U32(mesh::kSubMeshTable), 4, "the sub-mesh table", table)) return false;
    // An animation count of 0 still means one set of vertices.
    const std::uint32_t frames = std::max<std::uint32_t>(1, v.U32(mesh::kAnimCount));
    const bool strips = prims.DrawsIndexStrips(v);
    // The table has no count of its own: its block size gives the number of entries, and each one
    // must name a live sub-mesh record, so an entry of 0 fails.
    for (std::uint32_t i = 0; i < table.size / 4; ++i) {
      if (!Need(table.U32(4 * i), mesh::kSubMeshSize, "a sub-mesh record", sub)) return false;
      if (!SubMesh(sub, frames, strips)) return Fail("sub-mesh " + std::to_string(i) + ": " + error);
    }
    return true;
  }

  // A sub-mesh's vertices (the count per frame, every frame) and its index blocks: a list
  // block holds whole triangles, a strip block any count from 3 (or none); an index reference
  // of 0 is a sub-mesh without indices, which draws nothing.
  bool SubMesh(const ZPrimView& sub, std::uint32_t frames, bool strips) {
    ZPrimView vertices, idx;
    const std::uint32_t count = sub.U32(mesh::kSubVertexCount);
    // 12 bytes are the three floats of a position, the least that a vertex can hold. The true
    // stride is derived from the block size below.
    const std::uint64_t least = std::uint64_t(count) * frames * 12;
    if (least > 0xFFFFFFFFu) return Fail("the sub-mesh counts too many vertices");
    if (!Need(sub.U32(mesh::kSubVertices), std::uint32_t(least), "the vertex data", vertices)) return false;
    if (count && vertices.size % (std::uint64_t(count) * frames) != 0)
      return Fail("the vertex data is no whole number of its " + std::to_string(count) + " vertices");
    if (count) {
      // Every vertex begins with its position, whatever the layout.
      const std::uint64_t n = std::uint64_t(count) * frames;
      // The block is divided evenly among all vertices of all frames. With 4 vertices, 2 frames
      // and a block of 256 bytes, n is 8 and the stride is 32.
      const std::uint32_t stride = std::uint32_t(vertices.size / n);
      for (std::uint64_t k = 0; k < n; ++k)
        if (!Finite(vertices, std::uint32_t(k * stride), 3, "a vertex position")) return false;
    }
    if (!Optional(sub.U32(mesh::kSubIndices), 2, "the index block", idx)) return false;
    if (!idx) return true;
    // The data starts with the number of blocks, and each block is a 16-bit count followed by its
    // indices. `at` is a byte offset here, not a word position as in Legacy. One block of 6
    // indices ends at 2 + 2 + 12 = 16.
    const std::uint32_t blocks = idx.U16(0);
    std::uint32_t at = 2;
    for (std::uint32_t b = 0; b < blocks; ++b) {
      if (!idx.Has(at, 2)) return Fail("index block " + std::to_string(b) + " runs past its data");
      const std::uint32_t n = idx.U16(at);
      at += 2;
      if (!idx.Has(at, 2 * n)) return Fail("index block " + std::to_string(b) + " runs past its data");
      // A strip needs three indices for its first triangle, and an empty strip is allowed. A list
      // needs a multiple of 3, which 0 also meets.
      if (strips ? (n != 0 && n < 3) : n % 3 != 0)
        return Fail("index block " + std::to_string(b) + (strips ? " holds no whole strip" : " holds no whole number of triangles"));
      for (std::uint32_t i = 0; i < n; ++i)
        if (idx.U16(at + 2 * i) >= count) return Fail("index block " + std::to_string(b) + " names a vertex past the mesh's " + std::to_string(count));
      at += 2 * n;
    }
    return true;
  }

  bool BoneRecord(PrimRef ref) {
    ZPrimView r, a;
    if (!Need(ref, bones::kRecordSize, "the bone record", r)) return false;
    if (r.U32(bones::kCount) > 256) return Fail("the bone record counts " + std::to_string(r.U32(bones::kCount)) + " bones");
    // The seven array references lie one after another from kDefinitions, 4 bytes apart, and any
    // of them may be 0.
    for (std::uint32_t i = 0; i < 7; ++i)
      if (!Optional(r.U32(bones::kDefinitions + 4 * i), 0, "a bone array", a)) return false;
    return true;
  }

  // Checks the model's own record and the blocks it names, then runs One on each sub-prim one
  // level deeper. `seen` is passed on unchanged, so it covers the whole tree and not just one
  // branch.
  bool Model(PrimRef h, const ZPrimView& v, int depth, std::vector<bool>& seen) {
    if (v.size < model::kRecordSize) return Fail("a model record of " + std::to_string(v.size) + " bytes");
    if (!Box(v, model::kMin, model::kMax, "the model's box")) return false;
    const std::uint32_t flags = v.U32(model::kFlags);
    ZPrimView link, extra;
    if (flags & (model::kFlagBones | model::kFlagReflector)) {
      // Bones and reflector settings share one link block, which must be the larger size when the
      // reflector flag is set, because the reflector reference is read from it. The bone record is
      // required if its flag is set, while the reflector settings may be 0.
      const std::uint32_t linkSize = (flags & model::kFlagReflector) ? model::kLinkSizeWithReflector : model::kLinkSize;
      if (!Need(v.U32(model::kBoneLink), linkSize, "the bone link", link)) return false;
      if ((flags & model::kFlagBones) && !BoneRecord(link.U32(model::kLinkBoneRecord))) return false;
      if ((flags & model::kFlagReflector) &&
          !Optional(link.U32(model::kLinkReflector), model::kReflectorSize, "the reflector settings", extra))
        return false;
    }
    if (!Optional(v.U32(model::kCullingPlanes), model::kCullingPlanesSize, "the culling planes", extra)) return false;
    const std::uint32_t n = v.U32(model::kSubPrimCount);
    ZPrimView array;
    if (n > 0xFFFFu) return Fail("a model of " + std::to_string(n) + " sub-prims");
    if (n && !Need(v.U32(model::kSubPrims), 4 * n, "the sub-prim array", array)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
      const PrimRef sub = array.U32(4 * i);
      // Caught here for a clearer message than the one the seen list would give. A sub-prim of 0
      // passes, as One has nothing to walk.
      if (sub == h) return Fail("a model lists itself as its sub-prim");
      if (!One(sub, depth + 1, seen)) return Fail("sub-prim " + std::to_string(i) + ": " + error);
    }
    return true;
  }

  bool Light(const ZPrimView& v) {
    const std::uint8_t kind = v.U8(light::kKind);
    // A size of 0 marks a kind that SizeOfKind does not know; otherwise the record must be as long
    // as its own kind needs.
    const std::uint32_t size = light::SizeOfKind(kind);
    if (!size) return Fail("a light of kind " + std::to_string(kind));
    if (v.size < size) return Fail("a light record of " + std::to_string(v.size) + " bytes for kind " + std::to_string(kind));
    if (!Finite(v, light::kNear, 2, "the light's near distance and range")) return false;
    // The range's bits are compared as an integer, so only +0.0 counts as zero. kKindUnbounded
    // must have a zero range and kinds above it a non-zero one; lower kinds are not held to this
    // rule.
    if (kind >= light::kKindUnbounded && (kind == light::kKindUnbounded) != (v.U32(light::kRange) == 0))
      return Fail("an unbounded light whose kind does not match its range");
    return true;
  }

  // One prim and the chain that follows it.
  bool One(PrimRef h, int depth, std::vector<bool>& seen) {
    if (depth > kMaxDepth) return Fail("prims nest too deep");
    int steps = 0;
    for (PrimRef at = h; at; ++steps) {
      if (steps >= kMaxChain) return Fail("a prim chain does not end");
      if (!primdata::IsDirectRef(at) && at < seen.size()) {
        // Handles are marked across the whole walk, so a prim shared by two models or two chains
        // is refused in the same way as a true loop.
        if (seen[at]) return Fail("prim " + std::to_string(at) + " is reached twice (a loop)");
        seen[at] = true;
      }
      ZPrimView v;
      // The header must be there before the type and the next link are read from it.
      if (!Need(at, kCommonHeaderSize, "a prim", v)) return false;
      const std::uint16_t type = v.Type();
      ZPrimView x;
      bool ok = true;
      switch (type) {
        case kTypeLegacyMesh:
        case kTypeLegacySkinned:
        case kTypeLegacyMeshExtra: ok = Legacy(v, type); break;
        // The cases test the record size first, and && and || stop at the first failure, so later
        // fields are looked at only once the record is long enough.
        case kTypeSprite: ok = v.size >= sprite::kRecordSize || Fail("a sprite prim of " + std::to_string(v.size) + " bytes"); break;
        case kTypePlaneVolume:
          ok = (v.size >= legacy::kPlaneVolumeRecordSize || Fail("a plane volume record of " + std::to_string(v.size) + " bytes")) &&
               Bounds(v.U32(legacy::kBounds), true) && Planes(v.U32(legacy::kPlanes));
          break;
        case kTypeModel: ok = Model(at, v, depth, seen); break;
        case kTypeMesh: ok = Mesh(v); break;
        case kTypeSpline: {
          const std::uint32_t n = v.U32(spline::kKnotCount);
          ok = (v.size >= spline::kRecordSize || Fail("a spline record of " + std::to_string(v.size) + " bytes")) &&
               (n != 0 || Fail("a spline without knots")) && n <= 0x100000 &&
               Need(v.U32(spline::kKnots), n * spline::kKnotSize, "the knots", x) && Finite(x, 0, 9 * n, "the knots");
          break;
        }
        case kTypeBox:
          ok = (v.size >= box::kRecordSize || Fail("a box record of " + std::to_string(v.size) + " bytes")) &&
               Finite(v, box::kCentre, 6, "the box") &&
               (v.U8(kFlagByte1) != 1 || v.U32(box::kTrailingSize) <= v.size - box::kRecordSize ||
                Fail("the box's trailing data runs past its block"));
          break;
        case kTypeFlatArea:
          ok = (v.size >= flatarea::kRecordSize || Fail("a flat area record of " + std::to_string(v.size) + " bytes")) &&
               Need(v.U32(flatarea::kArea), flatarea::kAreaSize, "the flat area", x);
          break;
        case kTypeLight: ok = Light(v); break;
        default: ok = Fail("prim " + std::to_string(at) + " has the unknown type " + std::to_string(type));
      }
      if (!ok) return false;
      // The link is followed only after the prim has passed, so the error names the first bad prim
      // in chain order.
      at = v.U32(kNext);
    }
    return true;
  }
};

}  // namespace prim_check

// Prim 0 counts as valid, and a passing check leaves `error` untouched. Each call starts with an
// empty seen list with room for every handle in the table, so separate checks do not affect one
// another.
bool ZPrimControlWintel::CheckPrim(std::uint32_t prim, std::string& error) {
  if (prim == 0) return true;
  std::vector<bool> seen(kHandleTableSize, false);
  prim_check::Checker c{*this, error};
  if (c.One(prim, 0, seen)) return true;
  error = "prim " + std::to_string(prim) + ": " + error;
  return false;
}

// Runs the same walk with the caller's depth and seen list. Calls that share one list refuse a
// prim which an earlier call has reached, and the error does not get the leading prim number that
// CheckPrim adds.
bool ZPrimControlWintel::CheckOne(PrimRef h, int depth, std::vector<bool>& seen, std::string& error) const {
  prim_check::Checker c{*this, error};
  return c.One(h, depth, seen);
}

}  // namespace vq
