/*
 * Builds the byte images of the post-filter resources in memory: palette bank, box table, key
 * arrays, animation and id list. The writers are independent of each other and share no state,
 * only the small append helpers, which store values little-endian. The bank writer passes each
 * palette through PackPostFilterPalette, whose output is the exact inverse of
 * ZPostFilterPaletteCache::UnpackPalette, so a change to the row coding has to be made on both
 * sides.
 */
#include "engine/eventsbase/postfilter/ZPostFilterResourceWriter.h"

#include <algorithm>
#include <bit>

#include "common/basic/ZByteOrder.h"
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"

namespace vq {

namespace post_filter_writer {

void StoreLEFloat(std::uint8_t* p, float v) { StoreLE32(p, std::bit_cast<std::uint32_t>(v)); }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Kept as an offset because the resize may move the buffer.
  const std::size_t at = out.size();
  out.resize(at + 4);
  StoreLE32(out.data() + at, v);
}

void PutFloats(std::vector<std::uint8_t>& out, const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    PutU32(out, std::bit_cast<std::uint32_t>(v[i]));
  }
}

void PutRows(std::vector<std::uint8_t>& out, const std::uint16_t* rows, int n) {
  for (int i = 0; i < n; ++i) {
    out.push_back(std::uint8_t(rows[i]));
    out.push_back(std::uint8_t(rows[i] >> 8));
  }
}

// Repeats shorter than this go into literal runs.
constexpr std::size_t kShortestRepeat = 3;

}  // namespace post_filter_writer

// Codes the differences between neighbouring levels, so a straight ramp turns into one repeated
// byte. The identity ramp has differences 0, 1, 1, ... and packs into 8 bytes: a literal run of
// two (02 00 01), two repeats of 127 (81 01, twice) and the terminator 00.
std::vector<std::uint8_t> PackPostFilterPalette(const ZPostFilterPalette& palette) {
  std::uint8_t deltas[256];
  // A falling level wraps modulo 256, and the reader's byte sums wrap back: 20 followed by 10
  // stores 246, and 20 + 246 gives 10 again.
  for (int k = 0; k < 256; ++k) deltas[k] = std::uint8_t(palette[std::size_t(k)] - (k ? palette[std::size_t(k - 1)] : 0));
  std::vector<std::uint8_t> row;
  std::size_t literalStart = 0;
  auto flushLiterals = [&](std::size_t end) {
    while (literalStart < end) {
      // 127 is the largest count a positive signed byte holds; 256 literals without a repeat are
      // split into 127, 127 and 2.
      const std::size_t n = std::min<std::size_t>(127, end - literalStart);
      row.push_back(std::uint8_t(n));
      row.insert(row.end(), deltas + literalStart, deltas + literalStart + n);
      literalStart += n;
    }
  };
  std::size_t at = 0;
  while (at < 256) {
    // A run of the byte before `at` is copied from one byte back.
    std::size_t run = 0;
    if (at > 0) {
      while (at + run < 256 && run < 127 && deltas[at + run] == deltas[at - 1]) ++run;
    }
    // A repeat costs two bytes, so a run of two saves nothing and could split a literal run,
    // adding another control byte.
    if (run >= post_filter_writer::kShortestRepeat) {
      // The waiting literals have to go out first, since the repeat reads the byte written just
      // before it.
      flushLiterals(at);
      // The count is stored negated, so a run of 5 becomes FB. It lies between 3 and 127, so it
      // fits and can never be mistaken for the terminator.
      row.push_back(std::uint8_t(-std::int8_t(run)));
      row.push_back(1);
      at += run;
      // Skips the bytes the repeat already covers, or the next flush would write them again.
      literalStart = at;
    } else {
      ++at;
    }
  }
  flushLiterals(256);
  row.push_back(0);
  return row;
}

bool WritePostFilterPaletteBank(const std::vector<ZPostFilterPalette>& palettes, std::vector<std::uint8_t>& out,
                                std::string& why) {
  if (palettes.empty()) {
    why = "a palette bank holds at least one palette";
    return false;
  }
  if (palettes.size() > ZPostFilterPaletteCache::kMaxRows) {
    why = "a palette bank holds at most 32768 palettes";
    return false;
  }
  // The table is reserved at full size before any row is added, which makes the first offset twice
  // the palette count. The reader gets its row count from that: three palettes start at offset 6.
  out.assign(palettes.size() * 2, 0);
  for (std::size_t r = 0; r < palettes.size(); ++r) {
    const std::size_t offset = out.size();
    // Only a row's start has to fit in 16 bits; the last row's data may run on past that. On
    // failure `out` is left partly filled, so use it only when the result is true.
    if (offset > 0xFFFF) {
      why = "palette " + std::to_string(r) + " would start past the bank's 16-bit row offsets";
      return false;
    }
    out[2 * r] = std::uint8_t(offset);
    out[2 * r + 1] = std::uint8_t(offset >> 8);
    const std::vector<std::uint8_t> row = PackPostFilterPalette(palettes[r]);
    out.insert(out.end(), row.begin(), row.end());
  }
  return true;
}

std::vector<std::uint8_t> WritePostFilterBoxTable(const std::vector<ZPostFilterBoxDesc>& boxes) {
  using post_filter_writer::StoreLEFloat;
  // Zero-filled so that the fields not written below, such as the pointer slot at 52 and the
  // active and outside bytes, start as 0.
  std::vector<std::uint8_t> out(boxes.size() * kPostFilterBoxBytes, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::uint8_t* r = out.data() + i * kPostFilterBoxBytes;
    // Camera, reference, box geom, size and core (0..35) are the box event's to fill.
    StoreLEFloat(r + 36, boxes[i].band.x);
    StoreLEFloat(r + 40, boxes[i].band.y);
    StoreLEFloat(r + 44, boxes[i].band.z);
    StoreLE32(r + 48, std::uint32_t(boxes[i].setId));
    r[56] = std::uint8_t(boxes[i].priority);
    // The reader stops at this flag, so exactly one record carries it. An empty list gives no
    // bytes and therefore no end mark.
    r[57] = i + 1 == boxes.size() ? 1 : 0;
  }
  return out;
}

std::vector<std::uint8_t> WritePostFilterKeys(int channel, const std::vector<ZPostFilterKeyDesc>& keys) {
  using namespace post_filter_writer;
  // `channel` indexes this table unchecked, so it must be a valid channel number; the switch's
  // default does not make other values valid.
  const std::size_t keyBytes = kPostFilterKeyBytes[channel];
  std::vector<std::uint8_t> out;
  for (const ZPostFilterKeyDesc& key : keys) {
    const std::size_t start = out.size();
    PutU32(out, key.time);
    const ZPostFilterParameterSet& s = key.set;
    switch (channel) {
      // Channels 0 to 3 each take nine consecutive palette rows, starting at 0, 9, 18 and 27.
      case 0: PutRows(out, s.PaletteRows, 9); break;
      case 1: PutRows(out, s.PaletteRows + 9, 9); break;
      case 2:
        PutFloats(out, s.LevelsA, 3);
        PutFloats(out, s.Colour, 4);
        PutRows(out, s.PaletteRows + 18, 9);
        break;
      case 3:
        PutFloats(out, s.LevelsB, 3);
        PutRows(out, s.PaletteRows + 27, 9);
        break;
      case 4:
        PutFloats(out, &s.MaskLevel, 1);
        PutRows(out, &s.MaskPaletteRow, 1);
        break;
      case 5: PutFloats(out, s.Values5, 6); break;
      case 6:
        PutFloats(out, s.Values6, 3);
        PutFloats(out, s.Vector6, 3);
        break;
      default: PutFloats(out, s.LevelsC, 2); break;
    }
    // Every key of a channel has the same stride, so short fields are padded with zeros. Channel 4
    // writes 4 + 4 + 2 = 10 bytes before this.
    out.resize(start + keyBytes, 0);
  }
  const std::size_t end = out.size();
  // The end mark is a whole key of the same stride, with the end value where the time would be and
  // zeros after it.
  out.resize(end + keyBytes, 0);
  StoreLE32(out.data() + end, kPostFilterKeyEnd);
  return out;
}

// No count is stored: the result is always eight ids in array order, 32 bytes.
std::vector<std::uint8_t> WritePostFilterAnimation(const std::array<std::uint32_t, 8>& keyArrays) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t id : keyArrays) post_filter_writer::PutU32(out, id);
  return out;
}

std::vector<std::uint8_t> WritePostFilterList(const std::vector<std::int32_t>& ids) {
  std::vector<std::uint8_t> out;
  // The count comes first, so ids 7 and 9 give the words 2, 7, 9, and an empty list still gives
  // four bytes.
  post_filter_writer::PutU32(out, std::uint32_t(ids.size()));
  for (std::int32_t id : ids) post_filter_writer::PutU32(out, std::uint32_t(id));
  return out;
}

}  // namespace vq
