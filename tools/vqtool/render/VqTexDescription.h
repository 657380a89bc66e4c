// The texture description: a small text format from which `vqtool tex build` writes a scene's
// texture data (TextureDescription.txt beside this file describes it), the image readers it
// uses (uncompressed TGA and BMP, raw canonical RGBA) and the writer of the texture-data block,
// shared with the tests and the fuzz seed writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vq {
class ZBitmap;
}

namespace vq::tool {

// An image as canonical pixels (red in bits 0-7, green 8-15, blue 16-23, alpha 24-31), rows
// top to bottom.
struct TexImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// Uncompressed true-colour or grey TGA (8, 24 or 32 bits, either row order) or BMP (24 or 32
// bits, uncompressed, either row order). False with `error` for anything else.
bool ReadTgaImage(const std::vector<std::uint8_t>& bytes, TexImage& image, std::string& error);
bool ReadBmpImage(const std::vector<std::uint8_t>& bytes, TexImage& image, std::string& error);

// A bitmap of the kind `tag` names (its four characters, "I8  " included) from an image, with
// `levels` levels (0: the whole chain down to 1x1), each half the previous size, at least 1;
// the palette kinds take the image's colours (at most 256) and keep them on every level.
// Null with `error` when the kind cannot hold the image.
ZBitmap* BuildTexBitmap(std::uint32_t tag, const TexImage& image, int levels, std::string& error);
// Owns a bitmap BuildTexBitmap made (freed through the engine's allocator, as it was taken).
struct TexBitmapDeleter {
  void operator()(ZBitmap* bitmap) const;
};
using TexBitmapPtr = std::unique_ptr<ZBitmap, TexBitmapDeleter>;

// One texture of a texture-data block: its table slot and its bitmap blob (ZBitmap.h).
struct TexBlockEntry {
  std::uint32_t slot = 0;
  std::vector<std::uint8_t> blob;
};
// An auxiliary list: the texture id it belongs to and its ids (a cube map's own id and five
// faces, or an animation's frames).
struct TexBlockList {
  std::uint32_t id = 0;
  std::vector<std::uint32_t> ids;
};

// The block: header, texture table, auxiliary table (only with lists; else its offset is 0),
// the lists, then the entries, each 4-byte aligned.
std::vector<std::uint8_t> WriteTexBlock(const std::vector<TexBlockEntry>& entries,
                                        const std::vector<TexBlockList>& lists, std::uint32_t parameter = 0);

// Parses a description and builds its block (images are read relative to the description's
// folder). False with `error` as "FILE:LINE: what is wrong" at the first fault.
bool BuildTexDescription(const std::string& text, const std::string& fileName, std::vector<std::uint8_t>& block,
                         std::string& error);

}  // namespace vq::tool
