/*
 * Turns a block of bytes into the crowd's grid, its maps, lighting records and circles, and
 * answers look-ups by cell or grid position. Load walks the block once, in order, through a
 * GridReader whose reads do not check themselves, so a Has test has to come before them. The
 * result is built in a local grid and moved into place only when the whole block has been read.
 * The light and parade look-ups share MapIndex, which scales a grid position to the map's own
 * resolution.
 */
#include "velmor3/background/crowds/ZHFlowGrid.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace {

// Reads the block front to back; every take is checked against the bytes that remain.
class GridReader {
 public:
  GridReader(const std::uint8_t* data, std::uint32_t size) : m_p(data), m_Size(size) {}
  // The subtraction is unsigned and holds only while m_At never passes m_Size, so no read or skip
  // may go ahead without this test. n is 64 bits wide, so large products arrive here uncut.
  bool Has(std::uint64_t n) const { return n <= m_Size - m_At; }
  std::int32_t I32() {
    const std::int32_t v = std::int32_t(LoadLE32(m_p + m_At));
    m_At += 4;
    return v;
  }
  float F32() {
    const float v = LoadLEFloat(m_p + m_At);
    m_At += 4;
    return v;
  }
  void Bytes(std::vector<std::uint8_t>& out, std::size_t n) {
    out.assign(m_p + m_At, m_p + m_At + n);
    m_At += std::uint32_t(n);
  }
  void Skip(std::uint32_t n) { m_At += n; }
  std::uint32_t At() const { return m_At; }

 private:
  const std::uint8_t* m_p;
  std::uint32_t m_Size;
  std::uint32_t m_At = 0;
};

// A map may have a side of 0, in which case it holds no bytes and its look-ups return their
// defaults; the grid itself needs at least 1.
bool SideOk(std::int32_t v, bool zeroAllowed) {
  return v <= ZHFlowGrid::kMaxSide && (zeroAllowed ? v >= 0 : v > 0);
}

// A map header {w, h} and its w * h bytes (bytesPerRow for the visibility bits).
bool ReadMap(GridReader& r, const char* name, std::int32_t& w, std::int32_t& h, std::vector<std::uint8_t>& bytes,
             bool bits, std::string& error) {
  if (!r.Has(8)) {
    error = std::string("the block ends before the ") + name + " map's size";
    return false;
  }
  w = r.I32();
  h = r.I32();
  if (!SideOk(w, true) || !SideOk(h, true)) {
    error = std::string("the ") + name + " map's size " + std::to_string(w) + " x " + std::to_string(h) +
            " is outside 0 .. " + std::to_string(ZHFlowGrid::kMaxSide);
    return false;
  }
  // Visibility rows hold whole bytes only: 20 x 3 bits are read as 2 * 3 = 6 bytes, and the last 4
  // columns have no data.
  const std::uint64_t n = std::uint64_t(bits ? w / 8 : w) * std::uint64_t(h);
  if (!r.Has(n)) {
    error = std::string("the ") + name + " map runs past the end of the block";
    return false;
  }
  r.Bytes(bytes, std::size_t(n));
  return true;
}

}  // namespace

void ZHFlowGrid::Clear() { *this = ZHFlowGrid(); }

bool ZHFlowGrid::Load(const std::uint8_t* data, std::uint32_t size, std::string& error) {
  // Emptying the grid first means that every failed return below leaves it empty, even if it held
  // a grid before.
  Clear();
  if (!data || size < kHeaderBytes) {
    error = "the block is shorter than the grid's header";
    return false;
  }
  GridReader r(data, size);
  const std::int32_t version = r.I32();
  if (version != kVersion) {
    error = "version " + std::to_string(version) + ", not 1";
    return false;
  }
  r.Skip(12);
  const std::int32_t w = r.I32();
  const std::int32_t h = r.I32();
  if (!SideOk(w, false) || !SideOk(h, false)) {
    error = "the grid's size " + std::to_string(w) + " x " + std::to_string(h) + " is outside 1 .. " +
            std::to_string(kMaxSide);
    return false;
  }
  const std::uint64_t cells = std::uint64_t(w) * std::uint64_t(h);
  // The side limit alone is not enough: 2047 x 2047 is 4190209 cells, about four times kMaxCells.
  if (cells > kMaxCells || !r.Has(cells * 4)) {
    error = "the grid's " + std::to_string(cells) + " cells do not fit the block";
    return false;
  }
  ZHFlowGrid grid;
  grid.m_Cells.resize(std::size_t(cells));
  for (std::uint32_t& c : grid.m_Cells) c = std::uint32_t(r.I32());
  if (!ReadMap(r, "visibility", grid.m_VisW, grid.m_VisH, grid.m_Visibility, true, error)) return false;
  if (!ReadMap(r, "light-index", grid.m_LightW, grid.m_LightH, grid.m_LightMap, false, error)) return false;
  if (!r.Has(kGapBytes)) {
    error = "the block ends inside the table after the light-index map";
    return false;
  }
  r.Skip(kGapBytes);
  if (!ReadMap(r, "parade", grid.m_ParadeW, grid.m_ParadeH, grid.m_ParadeMap, false, error)) return false;
  if (!r.Has(kGapBytes + std::uint64_t(kLightingRecords) * kLightingRecordBytes + 4)) {
    error = "the block ends before the lighting records and the circle count";
    return false;
  }
  r.Skip(kGapBytes);
  r.Bytes(grid.m_Lighting, std::size_t(kLightingRecords) * kLightingRecordBytes);
  const std::int32_t circles = r.I32();
  if (circles < 0 || !r.Has(std::uint64_t(circles) * kCircleBytes)) {
    error = std::to_string(circles) + " static circles do not fit the block";
    return false;
  }
  grid.m_Circles.resize(std::size_t(circles));
  for (ZHFlowCircle& c : grid.m_Circles) {
    // The 36 skipped bytes and the four floats make up the 52 of kCircleBytes; the size test above
    // counts on that sum.
    r.Skip(36);
    c.position.x = r.F32();
    c.position.y = r.F32();
    c.position.z = r.F32();
    c.radius = r.F32();
  }
  grid.m_W = w;
  grid.m_H = h;
  // Bytes after the last circle are accepted and not counted.
  grid.m_nBytes = r.At();
  *this = std::move(grid);
  return true;
}

std::uint32_t ZHFlowGrid::CellAt(float x, float z) const {
  // Compared as floats first: a huge or NaN position never reaches an integer conversion.
  if (!(x >= 0.0f && z >= 0.0f && x < float(m_W) && z < float(m_H))) return 0;
  // Both values are in range and not negative, so the conversion rounds down: 3.9 is cell 3. A
  // position of -0.5 would have become cell 0 without the test above.
  return Cell(int(x), int(z));
}

bool ZHFlowGrid::IsOccluder(int x, int z) const {
  // The width is cut to a multiple of 8 to match the bytes ReadMap took: with a width of 20, x
  // from 16 on reads as false.
  if (x < 0 || z < 0 || x >= (m_VisW & ~7) || z >= m_VisH) return false;
  // Column 10 is bit 2 of byte 1 in its row.
  return (m_Visibility[std::size_t(z) * std::size_t(m_VisW / 8) + std::size_t(x / 8)] >> (x & 7)) & 1;
}

// On a 100 x 100 grid with a 50 x 50 map, position (30, 10) scales to (15, 5) and gives 15 + 5 *
// 50 = 265. Testing m_W also covers m_H, since Load sets both or neither. The range is tested on
// floats, so NaN gives -1 too.
int ZHFlowGrid::MapIndex(int w, int h, float gx, float gz) const {
  if (m_W <= 0 || w <= 0 || h <= 0) return -1;
  const float mx = float(w) * gx / float(m_W);
  const float mz = float(h) * gz / float(m_H);
  if (!(mx >= 0.0f && mz >= 0.0f && mx < float(w) && mz < float(h))) return -1;
  return int(mx) + int(mz) * w;
}

std::uint8_t ZHFlowGrid::LightIndexAt(float gx, float gz) const {
  const int i = MapIndex(m_LightW, m_LightH, gx, gz);
  return i < 0 ? 0 : m_LightMap[std::size_t(i)];
}

std::uint8_t ZHFlowGrid::ParadeAt(float gx, float gz) const {
  const int i = MapIndex(m_ParadeW, m_ParadeH, gx, gz);
  // With a parade map of size 0, the whole grid reads as off the route.
  return i < 0 ? kOffRoute : m_ParadeMap[std::size_t(i)];
}

}  // namespace vq
