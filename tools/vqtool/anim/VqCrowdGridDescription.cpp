/*
 * Reads the statements of a crowdgrid block and builds the flow grid's binary block from them.
 * CrowdGridLine takes one tokenised line at a time and stores rows as text in a CrowdGridSource,
 * with AddRow checking each against the declared size. WriteCrowdGrid then checks that the row
 * sets are complete, translates their characters into cell, light, parade and visibility maps, and
 * passes these to the engine's writer. The size has to come before any row, because rows are
 * checked as they arrive.
 */
#include "tools/vqtool/anim/VqCrowdGridDescription.h"

#include <cctype>
#include <cstring>

namespace vq::tool {

namespace {

// `rows` takes one more row of W characters drawn from `allowed`.
bool AddRow(const std::vector<DescriptionToken>& t, const CrowdGridSource& source, const char* allowed,
            std::vector<std::string>& rows, std::string& what) {
  // A width of 0 means that no size was given yet; the size statement accepts nothing below 1.
  if (source.width == 0) {
    what = "\"size\" comes before the rows";
    return false;
  }
  if (t.size() != 2 || !t[1].quoted) {
    what = "expected: " + t[0].text + " \"CELLS\"";
    return false;
  }
  const std::string& row = t[1].text;
  // WriteCrowdGrid indexes the rows by x without a check of its own and relies on this exact
  // length.
  if (int(row.size()) != source.width) {
    what = "a row holds " + std::to_string(source.width) + " cells, not " + std::to_string(row.size());
    return false;
  }
  for (char c : row) {
    // Letters are compared in lower case but the row is stored as written, so readers of the rows
    // must accept both cases. The cast keeps characters above 127 from reaching tolower as
    // negative values.
    if (!std::strchr(allowed, std::tolower(static_cast<unsigned char>(c)))) {
      what = std::string("'") + c + "' is not a cell of a " + t[0].text + " row (" + allowed + ")";
      return false;
    }
  }
  if (int(rows.size()) == source.height) {
    what = "more than " + std::to_string(source.height) + " " + t[0].text + " rows";
    return false;
  }
  rows.push_back(row);
  return true;
}

// Gives 0 to 15 for a digit in either case, and -1 for other characters.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool CrowdGridLine(const std::vector<DescriptionToken>& t, CrowdGridSource& source, std::string& what) {
  // A quoted first token is not taken as a keyword and ends in the error at the bottom.
  const std::string& word = t[0].quoted ? std::string() : t[0].text;
  std::int64_t a = 0, b = 0;
  if (word == "size") {
    // A second size is refused because rows already stored were checked against the first.
    if (source.width) {
      what = "a grid has one size";
      return false;
    }
    // The product is tested last, once both sides have parsed, and in 64 bits, so it can't
    // overflow.
    if (t.size() != 3 || !ParseDescriptionInt(t[1].text, 1, ZHFlowGrid::kMaxSide, a) ||
        !ParseDescriptionInt(t[2].text, 1, ZHFlowGrid::kMaxSide, b) || a * b > ZHFlowGrid::kMaxCells) {
      what = "expected: size W H, each 1 to " + std::to_string(ZHFlowGrid::kMaxSide) + ", at most " +
             std::to_string(ZHFlowGrid::kMaxCells) + " cells";
      return false;
    }
    source.width = int(a);
    source.height = int(b);
    return true;
  }
  if (word == "floor") {
    if (t.size() != 2 || !ParseDescriptionInt(t[1].text, 0, 255, a)) {
      what = "expected: floor N (0 to 255)";
      return false;
    }
    source.floor = int(a);
    return true;
  }
  if (word == "row") return AddRow(t, source, ".#", source.rows, what);
  if (word == "parade") return AddRow(t, source, ".<>v^", source.parade, what);
  if (word == "light") return AddRow(t, source, "0123456789abcdef", source.light, what);
  if (word == "occluders") return AddRow(t, source, ".#", source.occluders, what);
  if (word == "lighting") {
    if (t.size() < 2 || !ParseDescriptionInt(t[1].text, 0, 255, a)) {
      what = "expected: lighting N HEX... (N 0 to 255)";
      return false;
    }
    // A repeated record number replaces the earlier bytes. The digits may be spread over several
    // tokens, whose bytes are joined in order.
    std::vector<std::uint8_t>& record = source.lighting[std::size_t(a)];
    record.clear();
    for (std::size_t i = 2; i < t.size(); ++i) {
      const std::string& hex = t[i].text;
      for (std::size_t k = 0; k < hex.size(); k += 2) {
        const int hi = HexDigit(hex[k]);
        // A digit without a partner gets -1 and is refused: "0a1" yields the byte 10 and then
        // fails on the "1".
        const int lo = k + 1 < hex.size() ? HexDigit(hex[k + 1]) : -1;
        if (hi < 0 || lo < 0 || t[i].quoted) {
          what = "\"" + hex + "\" is not pairs of hexadecimal digits";
          return false;
        }
        // The first digit is the high half, so "3f" becomes 3 * 16 + 15 = 63.
        record.push_back(std::uint8_t(hi << 4 | lo));
      }
    }
    if (record.size() > ZHFlowGrid::kLightingRecordBytes) {
      what = "a lighting record holds at most 112 bytes";
      return false;
    }
    return true;
  }
  if (word == "circle") {
    ZHFlowCircle c{};
    // The three floats are written from position.x onwards, which relies on x, y and z lying next
    // to each other.
    if (t.size() != 3 || !ParseDescriptionFloats(t[1].text, &c.position.x, 3) || !ParseDescriptionFloat(t[2].text, c.radius) ||
        c.radius < 0.0f) {
      what = "expected: circle X,Y,Z RADIUS (RADIUS 0 or more)";
      return false;
    }
    source.circles.push_back(c);
    return true;
  }
  what = "\"" + t[0].text + "\" is no statement of a crowd grid";
  return false;
}

bool WriteCrowdGrid(const CrowdGridSource& source, std::vector<std::uint8_t>& out, std::string& what) {
  const int w = source.width, h = source.height;
  if (!w) {
    what = "a crowd grid needs its size";
    return false;
  }
  // Optional row sets may be missing entirely, but once begun they need all `h` rows.
  auto complete = [&](const std::vector<std::string>& rows, const char* name, bool optional) {
    if ((optional && rows.empty()) || int(rows.size()) == h) return true;
    what = "the grid has " + std::to_string(h) + " " + name + " rows, not " + std::to_string(rows.size());
    return false;
  };
  // Must pass before the loops below, which index every row up to `h`.
  if (!complete(source.rows, "row", false) || !complete(source.parade, "parade", true) ||
      !complete(source.light, "light", true) || !complete(source.occluders, "occluders", true))
    return false;
  const std::size_t cells = std::size_t(w) * std::size_t(h);
  // Cells are numbered x + z * w: in a grid 10 wide, x = 3 in row 2 is cell 23.
  std::vector<bool> open(cells);
  for (int z = 0; z < h; ++z)
    for (int x = 0; x < w; ++x) open[std::size_t(x + z * w)] = source.rows[std::size_t(z)][std::size_t(x)] == '.';
  ZHFlowGridDesc grid;
  grid.width = w;
  grid.height = h;
  // Blocked cells are given the floor height too; `open` alone tells them apart.
  grid.cells = MakeHFlowCells(w, h, open, std::vector<std::uint8_t>(cells, std::uint8_t(source.floor)));
  // Visibility takes one bit per cell, so its width is rounded up to whole bytes: 10 cells become
  // 16, or 2 bytes a row.
  grid.visibilityWidth = (w + 7) & ~7;
  grid.visibilityHeight = h;
  grid.visibility.assign(std::size_t(grid.visibilityWidth / 8) * std::size_t(h), 0);
  grid.lightWidth = grid.paradeWidth = w;
  grid.lightHeight = grid.paradeHeight = h;
  grid.lightMap.assign(cells, 0);
  // Cells start off the route, and a '.' in a parade row leaves them so.
  grid.paradeMap.assign(cells, ZHFlowGrid::kOffRoute);
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(x + z * w);
      // AddRow let only hexadecimal digits through, so HexDigit can't return -1 here.
      if (!source.light.empty()) grid.lightMap[i] = std::uint8_t(HexDigit(source.light[std::size_t(z)][std::size_t(x)]));
      // The lowest bit is the smallest x. With 2 bytes a row, x = 10 in row 1 sets bit 2 of byte 1
      // * 2 + 1 = 3.
      if (!source.occluders.empty() && source.occluders[std::size_t(z)][std::size_t(x)] == '#')
        grid.visibility[std::size_t(z) * std::size_t(grid.visibilityWidth / 8) + std::size_t(x / 8)] |=
            std::uint8_t(1u << (x & 7));
      if (!source.parade.empty()) {
        // The lane's heading in steps of 512: 0 along +x, 32 along +z, 64 along -x, 96 along -z.
        switch (source.parade[std::size_t(z)][std::size_t(x)]) {
          case '>': grid.paradeMap[i] = 0; break;
          // Both cases are needed because AddRow accepts a capital V and keeps it.
          case 'v': case 'V': grid.paradeMap[i] = 32; break;
          case '<': grid.paradeMap[i] = 64; break;
          case '^': grid.paradeMap[i] = 96; break;
          default: break;
        }
      }
    }
  }
  // Records lie at fixed steps, and short or undeclared ones keep zeros in the rest of their
  // space. kLightingRecords must cover all 256 entries of source.lighting.
  grid.lighting.assign(std::size_t(ZHFlowGrid::kLightingRecords) * ZHFlowGrid::kLightingRecordBytes, 0);
  for (std::size_t r = 0; r < source.lighting.size(); ++r)
    for (std::size_t k = 0; k < source.lighting[r].size(); ++k)
      grid.lighting[r * ZHFlowGrid::kLightingRecordBytes + k] = source.lighting[r][k];
  grid.circles = source.circles;
  out = WriteHFlowGrid(grid);
  return true;
}

}  // namespace vq::tool
