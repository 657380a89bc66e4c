/*
 * Turns the text of a texture description into the bytes of one texture-data block.
 * BuildTexDescription runs a reader over the lines; a texture statement loads its image as
 * canonical pixels, builds a bitmap of the wanted kind and serialises it into an entry held in
 * memory. Cube map sizes are checked after the last line, and only then does WriteTexBlock lay out
 * the tables, lists and entries. The first fault ends the work: its text travels up through an
 * error string, gets file and line in the reader, and no block is produced.
 */
#include "tools/vqtool/render/VqTexDescription.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

namespace {

using BitmapPtr = TexBitmapPtr;

// At the limit an image takes 16384 * 16384 * 4 = 2^30 bytes, which still fits in 32 bits.
constexpr int kMaxSide = 16384;  // larger images are refused before their pixels are allocated

// Nothing is masked, so each argument must already be 0 to 255. Example: red 1, green 2, blue 3,
// alpha 255 give 0xFF030201.
std::uint32_t Canonical(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Takes 64-bit sizes so that a BMP height negated from -2^31 arrives intact and is refused here.
bool SizeOk(std::int64_t w, std::int64_t h, std::string& error) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    error = "image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels (1 to 16384 a side)";
    return false;
  }
  return true;
}

// Case does not matter, so "dxt1" works like "DXT1". The result 0 means an unknown kind, which
// Statement reports.
std::uint32_t ParseTag(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  if (word == "RGBA") return kBitmapTag32;
  if (word == "PALN") return kBitmapTagPal;
  if (word == "PALO") return kBitmapTagPalOpac;
  if (word == "U8V8") return kBitmapTagU8V8;
  if (word == "I8") return kBitmapTagI8;
  if (word == "DXT1") return kBitmapTagDXT1;
  if (word == "DXT3") return kBitmapTagDXT3;
  return 0;
}

// Only `s` is lowered before the comparison, so `suffix` must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

void TexBitmapDeleter::operator()(ZBitmap* bitmap) const { ZDelete(bitmap); }

// `image` is first touched after every check has passed, so a refused file leaves it as it was.
bool ReadTgaImage(const std::vector<std::uint8_t>& bytes, TexImage& image, std::string& error) {
  if (bytes.size() < 18) {
    error = "TGA shorter than its header";
    return false;
  }
  const std::uint8_t* h = bytes.data();
  const int idLength = h[0], colourMapType = h[1], type = h[2], bits = h[16], descriptor = h[17];
  const int w = LoadLE16(h + 12), height = LoadLE16(h + 14);
  if (colourMapType != 0 || (type != 2 && type != 3)) {
    error = "TGA of type " + std::to_string(type) + " (only uncompressed true-colour or grey)";
    return false;
  }
  // True-colour pixels take 3 or 4 bytes and grey ones 1; the pixel loop tells these cases apart
  // by `bpp` alone.
  if ((type == 2 && bits != 24 && bits != 32) || (type == 3 && bits != 8)) {
    error = "TGA of " + std::to_string(bits) + " bits a pixel";
    return false;
  }
  if (!SizeOk(w, height, error)) return false;
  const std::size_t bpp = std::size_t(bits / 8);
  // The pixels follow the 18-byte header and the id field; with no colour map, as checked above,
  // nothing else lies between them.
  const std::size_t start = 18 + std::size_t(idLength);
  // The first test keeps the subtraction from wrapping. The divisions count the whole rows
  // present: 82 pixel bytes at 3 bytes a pixel and width 5 give 27 pixels, so 5 rows.
  if (bytes.size() < start || (bytes.size() - start) / bpp / std::size_t(w) < std::size_t(height)) {
    error = "TGA pixels past the end of the file";
    return false;
  }
  // Bit 5 of the descriptor set means that the top row is stored first; otherwise the bottom row
  // is.
  const bool topDown = (descriptor & 0x20) != 0;
  image.width = w;
  image.height = height;
  image.pixels.assign(std::size_t(w) * height, 0);
  for (int y = 0; y < height; ++y) {
    // Picks the stored row for output row y, so the result runs top to bottom either way. In a
    // bottom-up image of height 4, y = 0 reads stored row 3.
    const std::uint8_t* row = bytes.data() + start + std::size_t(topDown ? y : height - 1 - y) * w * bpp;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + std::size_t(x) * bpp;
      // The file stores blue, green, red, then alpha. Grey is repeated in all three channels, and
      // pixels without alpha become opaque.
      image.pixels[std::size_t(y) * w + x] =
          bpp == 1 ? Canonical(p[0], p[0], p[0], 255) : Canonical(p[2], p[1], p[0], bpp == 4 ? p[3] : 255);
    }
  }
  return true;
}

// The 54 bytes asked for are the 14-byte file header and the 40-byte info header, so the
// fixed-offset loads below stay inside the data.
bool ReadBmpImage(const std::vector<std::uint8_t>& bytes, TexImage& image, std::string& error) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    error = "not a BMP file";
    return false;
  }
  const std::uint8_t* h = bytes.data();
  const std::uint32_t dataOffset = LoadLE32(h + 10);
  const std::uint32_t headerSize = LoadLE32(h + 14);
  const std::int32_t w = std::int32_t(LoadLE32(h + 18));
  // The height is signed: a negative value marks rows stored top to bottom, a positive one bottom
  // to top.
  const std::int32_t rawHeight = std::int32_t(LoadLE32(h + 22));
  const int bits = LoadLE16(h + 28);
  const std::uint32_t compression = LoadLE32(h + 30);
  if (headerSize < 40 || compression != 0 || (bits != 24 && bits != 32)) {
    error = "BMP of " + std::to_string(bits) + " bits, compression " + std::to_string(compression) +
            " (only uncompressed 24 or 32 bits)";
    return false;
  }
  // Widened before it is negated, because the opposite of -2^31 does not fit in 32 bits.
  const std::int64_t height = rawHeight < 0 ? -std::int64_t(rawHeight) : rawHeight;
  if (!SizeOk(w, height, error)) return false;
  const std::size_t bpp = std::size_t(bits / 8);
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15 bytes, stored as 16.
  const std::size_t stride = (std::size_t(w) * bpp + 3) / 4 * 4;
  // Whole strides are counted, so the last row must have its padding too. The offset is compared
  // first, which keeps the subtraction from wrapping.
  if (dataOffset > bytes.size() || (bytes.size() - dataOffset) / stride < std::size_t(height)) {
    error = "BMP pixels past the end of the file";
    return false;
  }
  const bool topDown = rawHeight < 0;
  image.width = w;
  image.height = int(height);
  image.pixels.assign(std::size_t(w) * height, 0);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = bytes.data() + dataOffset + std::size_t(topDown ? y : image.height - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + std::size_t(x) * bpp;
      image.pixels[std::size_t(y) * w + x] = Canonical(p[2], p[1], p[0], bpp == 4 ? p[3] : 255);
    }
  }
  return true;
}

// The caller owns the result. Until the release at the end the bitmap sits in a smart pointer, so
// each early return frees it.
ZBitmap* BuildTexBitmap(std::uint32_t tag, const TexImage& image, int levels, std::string& error) {
  BitmapPtr bitmap(CreateBitmapForTag(tag));
  if (!bitmap) {
    error = "unknown bitmap kind";
    return nullptr;
  }
  const int w = image.width, h = image.height;
  // The pixel count must match the size exactly, since the levels and the opacity plane are built
  // from w * h pixels.
  if (w < 1 || h < 1 || w > 65535 || h > 65535 || image.pixels.size() != std::size_t(w) * h) {
    error = "image without pixels";
    return nullptr;
  }
  // Counts levels until both sides have shrunk to 1. An 8x2 image has 4: 8x2, 4x1, 2x1 and 1x1.
  int chain = 1;
  while ((w >> chain) > 0 || (h >> chain) > 0) ++chain;
  if (levels == 0) levels = chain;
  if (levels < 1 || levels > chain) {
    error = std::to_string(levels) + " levels for a " + std::to_string(w) + "x" + std::to_string(h) + " image (1 to " +
            std::to_string(chain) + ")";
    return nullptr;
  }
  const bool palette = tag == kBitmapTagPal || tag == kBitmapTagPalOpac;
  const bool opacity = tag == kBitmapTagPalOpac;
  std::vector<std::uint32_t> colours;
  std::map<std::uint32_t, std::uint8_t> indexOf;
  // Colours are numbered in the order they first appear in the full-size image. With an opacity
  // plane, alpha is forced to 255 first, so pixels that differ only in alpha share one entry; in
  // the plain palette kind they take separate entries.
  if (palette) {
    for (std::uint32_t p : image.pixels) {
      const std::uint32_t c = opacity ? (p | 0xFF000000u) : p;
      if (indexOf.count(c)) continue;
      // Tested only when a new colour turns up, so exactly 256 colours pass and the highest index,
      // 255, still fits in a byte.
      if (colours.size() == 256) {
        error = "more than 256 colours for a palette";
        return nullptr;
      }
      indexOf[c] = std::uint8_t(colours.size());
      colours.push_back(c);
    }
  }
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  bitmap->SetLevelCount(levels);
  // Holds the level being written; the full-size pixels stay in `image`, where the opacity plane
  // needs them later.
  std::vector<std::uint32_t> pixels = image.pixels;
  int lw = w, lh = h;
  for (int i = 0; i < levels; ++i) {
    if (i > 0) {
      // Sizes come from the full size, and a side stops at 1: 5x2 becomes 2x1, then 1x1.
      const int nw = std::max(1, w >> i), nh = std::max(1, h >> i);
      // Each level is made from the one before, so `pixels`, `lw` and `lh` must move on together.
      pixels = HalveArgbLevel(pixels, lw, lh, nw, nh, palette);
      lw = nw;
      lh = nh;
    }
    if (palette) {
      std::vector<std::uint8_t> indices(pixels.size());
      // The map's operator[] yields 0 for a colour it lacks, so smaller levels must hold only
      // colours of the full-size image. The alpha is forced just as it was when the map was
      // filled, or the keys would differ.
      for (std::size_t k = 0; k < pixels.size(); ++k) indices[k] = indexOf[opacity ? (pixels[k] | 0xFF000000u) : pixels[k]];
      bitmap->SetLevel(indices.data(), std::uint32_t(indices.size()), lw, lh, i, true);
    } else {
      bitmap->SetLevelFromPixels32(i, lw, lh, pixels.data());
    }
  }
  if (palette) {
    // The cast rests on `tag`: only the two palette kinds get here, and only the one with opacity
    // reaches the second cast.
    auto* pal = static_cast<ZBitmapPal*>(bitmap.get());
    pal->SetPalette(colours.data(), int(colours.size()), true);
    if (opacity) {
      // The plane takes the alpha that the palette entries dropped, one byte a pixel, from the
      // full-size image only.
      std::vector<std::uint8_t> plane(image.pixels.size());
      for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = std::uint8_t(image.pixels[k] >> 24);
      static_cast<ZBitmapPalOpac*>(bitmap.get())->SetOpacityPlane(plane.data(), true);
    }
  }
  return bitmap.release();
}

// All offsets count from the start of the block. The three header words are the texture table's
// offset (12), the auxiliary table's offset and the parameter. The texture table fills bytes 12 to
// 8203, and a slot without an entry stays 0.
std::vector<std::uint8_t> WriteTexBlock(const std::vector<TexBlockEntry>& entries,
                                        const std::vector<TexBlockList>& lists, std::uint32_t parameter) {
  constexpr std::size_t kTable = 2048 * 4;
  std::vector<std::uint8_t> out(12 + kTable, 0);
  StoreLE32(out.data(), 12);
  StoreLE32(out.data() + 8, parameter);
  // Pads with zeros to the next multiple of 4: a size of 8205 becomes 8208.
  auto align = [&] { out.resize((out.size() + 3) & ~std::size_t(3), 0); };
  if (!lists.empty()) {
    // Always 8204 here, a multiple of 4. The table and lists consist of 4-byte words, so no
    // padding is needed before the entries begin.
    const std::size_t aux = out.size();
    StoreLE32(out.data() + 4, std::uint32_t(aux));
    out.resize(aux + kTable, 0);
    for (const TexBlockList& list : lists) {
      const std::size_t at = out.size();
      // The test keeps the store inside the table. If two lists share an id, the cell refers to
      // the later one.
      if (list.id < 2048) StoreLE32(out.data() + aux + 4 * list.id, std::uint32_t(at));
      // Growing the vector may move its bytes, so positions are kept as offsets and out.data() is
      // asked for anew at each store.
      out.resize(at + 4 + 4 * list.ids.size(), 0);
      StoreLE32(out.data() + at, std::uint32_t(list.ids.size()));
      for (std::size_t i = 0; i < list.ids.size(); ++i) StoreLE32(out.data() + at + 4 + 4 * i, list.ids[i]);
    }
  }
  for (const TexBlockEntry& e : entries) {
    align();
    const std::size_t at = out.size();
    if (e.slot < 2048) StoreLE32(out.data() + 12 + 4 * e.slot, std::uint32_t(at));
    // The table refers to an 8-byte prefix, not to the blob itself. Its first word stays 0 and its
    // second repeats the blob's first four bytes.
    out.resize(at + 8, 0);
    if (e.blob.size() >= 4) std::memcpy(out.data() + at + 4, e.blob.data(), 4);
    out.insert(out.end(), e.blob.begin(), e.blob.end());
  }
  align();
  return out;
}

namespace {

// Serves one description: the collected ids, slots, entries and lists are never cleared, so a
// second Read would add to the first. The error string is held by reference and must outlive the
// reader.
class TexDescriptionReader {
 public:
  TexDescriptionReader(const std::string& fileName, std::string& error) : m_file(fileName), m_error(error) {}

  // The result is false so that a caller can report a fault and leave in one return statement.
  bool Fail(int line, const std::string& what) {
    m_error = m_file + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // `block` is assigned only at the end, so a fault leaves it unchanged.
  bool Read(const std::string& text, std::vector<std::uint8_t>& block) {
    std::size_t start = 0;
    int number = 0;
    // The test admits start == size, which lets an empty text or the part after a final newline
    // pass as one empty line; the break below then ends the loop.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // Accepts files with CR LF line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++number;
      std::vector<DescriptionToken> t;
      std::string what;
      if (!SplitDescriptionLine(line, t, what)) return Fail(number, what);
      // Lines without tokens are skipped but still counted, so reported line numbers match the
      // file.
      if (!t.empty() && !Statement(t, number)) return false;
      if (end == text.size()) break;
      start = end + 1;
    }
    // Faces may be described after their cube map: checked once every texture is known.
    for (const CubeLine& c : m_cubes) {
      // Cannot miss: Statement records a texture's size before it adds the cube line.
      const auto own = m_sizes.at(c.id);
      for (std::size_t k = 0; k < c.faces.size(); ++k) {
        const auto face = m_sizes.find(c.faces[k]);
        // For k = 0 the image is compared with itself, which tests that it is square: 64x32 fails
        // because 32 is not 64. A face this text does not describe passes unchecked, as does face
        // 0, since ids start at 1.
        const auto size = k == 0 || face == m_sizes.end() ? own : face->second;
        if (size.first != own.first || size.second != own.first)
          return Fail(c.line, "cube: " + (k == 0 ? std::string("this image") : "face " + std::to_string(c.faces[k])) +
                                  " is " + std::to_string(size.first) + " x " + std::to_string(size.second) + ", not " +
                                  std::to_string(own.first) + " x " + std::to_string(own.first) +
                                  ": faces must be square and of one size");
      }
    }
    block = WriteTexBlock(m_entries, m_lists, m_parameter);
    return true;
  }

 private:
  // A quoted number is refused, even when its text would parse.
  bool Int(const DescriptionToken& t, std::int64_t low, std::int64_t high, std::int64_t& v) {
    return !t.quoted && ParseDescriptionInt(t.text, low, high, v);
  }

  // Handles one line. A repeated parameter line replaces the earlier value, while a repeated
  // texture id is a fault.
  bool Statement(const std::vector<DescriptionToken>& t, int line) {
    if (t[0].quoted) return Fail(line, "expected a keyword");
    if (t[0].text == "parameter") {
      std::int64_t v = 0;
      if (t.size() != 2 || !Int(t[1], 0, 0xFFFFFFFFll, v)) return Fail(line, "expected: parameter N");
      m_parameter = std::uint32_t(v);
      return true;
    }
    if (t[0].text != "texture") return Fail(line, "unknown keyword \"" + t[0].text + "\"");
    // Guarantees that t[1] to t[4] exist; options start at t[5].
    if (t.size() < 5) return Fail(line, "expected: texture ID \"NAME\" TAG \"IMAGE\" [options]");
    std::int64_t id = 0;
    if (!Int(t[1], 1, 2047, id)) return Fail(line, "the texture id must be 1 to 2047");
    if (!m_ids.insert(std::uint32_t(id)).second) return Fail(line, "texture id " + std::to_string(id) + " given twice");
    const std::string& name = t[2].text;
    const std::uint32_t tag = ParseTag(t[3].text);
    if (!tag) return Fail(line, "unknown kind \"" + t[3].text + "\" (RGBA, PALN, PALO, U8V8, I8, DXT1, DXT3)");
    if (!t[4].quoted || t[4].text.empty()) return Fail(line, "the image must be a quoted path");
    // Values for options left out: one level, and the slot equal to the id. A raw size of 0 tells
    // ReadImage to go by the file's extension.
    std::int64_t levels = 1, flags = 0, user = 0, slot = id, rawW = 0, rawH = 0;
    float param = 1.0f;
    std::vector<std::uint32_t> cube, frames;
    for (std::size_t i = 5; i < t.size(); ++i) {
      const std::string& o = t[i].text;
      // True when n more tokens follow the option. A keyword short of values matches no branch and
      // ends in the "unknown or incomplete" fault.
      auto need = [&](std::size_t n) { return i + n < t.size(); };
      if (o == "levels" && need(1)) {
        // 0 asks BuildTexBitmap for the whole chain. It also refuses a number the image cannot
        // give: 64x64 allows at most 7.
        if (t[i + 1].text == "all") levels = 0;
        else if (!Int(t[i + 1], 1, 17, levels)) return Fail(line, "levels: 1 to 17 or \"all\"");
        ++i;
      } else if (o == "flags" && need(1)) {
        if (!Int(t[++i], 0, 0xFFFFFFFFll, flags)) return Fail(line, "flags: a 32-bit number");
      } else if (o == "param" && need(1)) {
        if (t[i + 1].quoted || !ParseDescriptionFloat(t[i + 1].text, param)) return Fail(line, "param: a float");
        ++i;
      } else if (o == "user" && need(1)) {
        if (!Int(t[++i], 0, 0xFFFFFFFFll, user)) return Fail(line, "user: a 32-bit number");
      } else if (o == "slot" && need(1)) {
        if (!Int(t[++i], 0, 2047, slot)) return Fail(line, "slot: 0 to 2047");
      } else if (o == "size" && need(2)) {
        if (!Int(t[i + 1], 1, kMaxSide, rawW) || !Int(t[i + 2], 1, kMaxSide, rawH))
          return Fail(line, "size: width and height of the raw image, 1 to 16384");
        i += 2;
      } else if (o == "cube" && need(5)) {
        // A face id may be 0, unlike a frame id. The texture's own id is not among the five; it is
        // put in front further down.
        for (int k = 1; k <= 5; ++k) {
          std::int64_t face = 0;
          if (!Int(t[i + std::size_t(k)], 0, 2047, face)) return Fail(line, "cube: five face ids, 0 to 2047");
          cube.push_back(std::uint32_t(face));
        }
        i += 5;
      } else if (o == "frames" && need(1)) {
        // Takes every remaining token, so frames must be the last option. The outer loop ends with
        // it.
        for (++i; i < t.size(); ++i) {
          std::int64_t frame = 0;
          if (!Int(t[i], 1, 2047, frame)) return Fail(line, "frames: texture ids 1 to 2047, to the end of the line");
          frames.push_back(std::uint32_t(frame));
        }
      } else {
        return Fail(line, "unknown or incomplete option \"" + o + "\"");
      }
    }
    // Both would need the auxiliary-table cell of this id, and the list written later would
    // displace the other.
    if (!cube.empty() && !frames.empty()) return Fail(line, "a texture is a cube map or animated, not both");
    // Checked after the options because slot may change it: texture 5 given slot 7 clashes with a
    // texture 7 that keeps its default.
    if (!m_slots.insert(std::uint32_t(slot)).second)
      return Fail(line, "texture-table slot " + std::to_string(slot) + " used twice");

    TexImage image;
    std::string what;
    if (!ReadImage(t[4].text, int(rawW), int(rawH), image, what)) return Fail(line, what);
    BitmapPtr bitmap(BuildTexBitmap(tag, image, int(levels), what));
    if (!bitmap) return Fail(line, what);
    bitmap->SetName(name.c_str());
    bitmap->SetTextureIndex(int(id));
    // The cube and frames bits are added to the given flags: flags 1 on a cube map become 0x401.
    std::uint32_t allFlags = std::uint32_t(flags);
    if (!cube.empty()) allFlags |= 0x400;
    if (!frames.empty()) allFlags |= 0x100;
    bitmap->SetFlags(allFlags);
    bitmap->SetFloatParam(param);
    bitmap->SetUserWord(std::uint32_t(user));
    TexBlockEntry entry;
    entry.slot = std::uint32_t(slot);
    // Name, index, flags and the other values must be set before this point, or the serialised
    // bytes would lack them.
    entry.blob.resize(bitmap->GetSerializedSize());
    if (!bitmap->Serialize(entry.blob.data(), entry.blob.size())) return Fail(line, "the bitmap cannot be written");
    m_entries.push_back(std::move(entry));
    m_sizes[std::uint32_t(id)] = {bitmap->GetWidth(), bitmap->GetHeight()};
    if (!cube.empty()) {
      // The list starts with the texture itself: id 10 with faces 11 to 15 gives 10, 11, 12, 13,
      // 14, 15. A frames list holds just the ids given.
      cube.insert(cube.begin(), std::uint32_t(id));
      m_lists.push_back({std::uint32_t(id), cube});
      m_cubes.push_back({line, std::uint32_t(id), cube});
    }
    if (!frames.empty()) m_lists.push_back({std::uint32_t(id), frames});
    return true;
  }

  // Backslashes become slashes, and a path without a leading slash is taken from the description's
  // folder: "img\a.tga" in "x/y/d.txt" gives "x/y/img/a.tga". The path must not be empty, which
  // Statement has checked.
  bool ReadImage(std::string path, int rawW, int rawH, TexImage& image, std::string& what) {
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = m_file.find_last_of('/');
    if (path[0] != '/' && slash != std::string::npos) path = m_file.substr(0, slash + 1) + path;
    os::FileInfo info;
    if (!os::FileExists(path.c_str()) || !os::GetFileInfo(path.c_str(), info)) {
      what = "no image \"" + path + "\"";
      return false;
    }
    // Checked before the file is loaded, so a huge one costs no memory. The limit is 2^30 bytes of
    // pixels plus 4096 for headers.
    if (info.size > (std::int64_t(kMaxSide) * kMaxSide * 4 + 4096)) {
      what = "the image \"" + path + "\" is larger than any image this tool reads";
      return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!os::ReadWholeFile(path.c_str(), bytes)) {
      what = "the image \"" + path + "\" cannot be read";
      return false;
    }
    // Width and height are set together by the size option, so testing one is enough. Raw data has
    // no header, hence the exact length: 4x2 pixels must be 32 bytes.
    if (rawW > 0) {
      if (bytes.size() != std::size_t(rawW) * rawH * 4) {
        what = "the raw image \"" + path + "\" holds " + std::to_string(bytes.size()) + " bytes, " +
               std::to_string(std::size_t(rawW) * rawH * 4) + " expected";
        return false;
      }
      image.width = rawW;
      image.height = rawH;
      image.pixels.resize(std::size_t(rawW) * rawH);
      // A little-endian load puts the first byte, red, in bits 0-7 on any host.
      for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = LoadLE32(bytes.data() + 4 * i);
      return true;
    }
    bool ok = false;
    if (EndsWithNoCase(path, ".tga"))
      ok = ReadTgaImage(bytes, image, what);
    else if (EndsWithNoCase(path, ".bmp"))
      ok = ReadBmpImage(bytes, image, what);
    else
      what = "\"" + path + "\": a .tga or .bmp image, or raw RGBA with \"size W H\"";
    // Adds the path to messages that lack it, such as those of the TGA and BMP readers, which see
    // only bytes.
    if (!ok && what.find(path) == std::string::npos) what = "\"" + path + "\": " + what;
    return ok;
  }

  std::string m_file;
  std::string& m_error;
  std::vector<TexBlockEntry> m_entries;
  std::vector<TexBlockList> m_lists;
  // Ids and slots are separate sets, since a texture may sit in a slot that differs from its id.
  std::set<std::uint32_t> m_ids, m_slots;
  std::map<std::uint32_t, std::pair<int, int>> m_sizes;  // width and height by texture id
  struct CubeLine {
    // Kept so that a size fault found after the last line is still reported at the cube map's own
    // line.
    int line;
    std::uint32_t id;
    std::vector<std::uint32_t> faces;  // the cube's own id first (the -Z face)
  };
  std::vector<CubeLine> m_cubes;
  std::uint32_t m_parameter = 0;
};

}  // namespace

bool BuildTexDescription(const std::string& text, const std::string& fileName, std::vector<std::uint8_t>& block,
                         std::string& error) {
  TexDescriptionReader reader(fileName, error);
  return reader.Read(text, block);
}

}  // namespace vq::tool
