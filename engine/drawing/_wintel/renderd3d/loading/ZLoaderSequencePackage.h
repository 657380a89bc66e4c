// The loading-screen sequence package "Loader_Sequence.ZIP": three entries found by the ends of
// their names, "Loader_Sequence.GMS" (geom data, packed as scene files are), "Loader_Sequence.PRM"
// (the sequence's prim data) and "Loader_Sequence.TEX" (texture data). Outside input: every
// offset, count and size is checked against the bytes it lies in before it is used, and a
// package that does not hold together is refused whole with a message.
//
// Unpacked geom data (little-endian words): word 0 the byte offset of a table {u32 count; count
// × {u32 a, u32 b}}; a's low 24 bits are the word index of a geom record, whose word 3 is a byte
// offset into the prim data and word 5 the class id. The first record of class 0x20011B (the
// sequence's settings object) gives the offset of the script text in the prim data.
//
// The prim data is a scene's prim data block (header, blocks, handle table; ZPrimData.h). At
// the script's byte offset: the script (XML, zero-terminated), padded to 4 bytes; then the
// picture table: u32 count; per picture its name (zero-terminated, padded to 4), s32 the byte
// offset of its placement block in the prim data (−1: none), u32 the number of placement
// records, and that many prim references, one per record. A placement record is 40 bytes, ten
// floats: the centre (x, y) first, the size (w, h) eighth and ninth. A record whose prim is a
// sprite gives a tile of the sprite's texture at (x − w / 2, −y − h / 2) in script units; one
// whose reference is 0, dead or names another kind of prim gives none. A reference outside the
// handle table, or whose block lies outside the data, refuses the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

struct ZLoaderSequencePackage {
  static constexpr std::uint32_t kSetupClassId = 0x20011B;
  static constexpr std::uint32_t kPlacementBytes = 40;
  static constexpr std::uint32_t kMaxPictures = 256;
  static constexpr std::uint32_t kMaxTiles = 4096;  // over all pictures
  // The texture data must fit the player's buffer.
  static constexpr std::size_t kMaxTextureBytes = 15000000;

  struct Tile {
    std::uint32_t texture = 0;  // id in the texture data
    std::int32_t x = 0, y = 0;  // offset within the picture, script units
  };
  struct Picture {
    std::string name;
    std::vector<Tile> tiles;
  };

  std::string script;  // without its terminating zero
  std::vector<Picture> pictures;

  // Reads unpacked geom data and prim data. False with `error` (the package then holds nothing).
  bool Read(const std::uint8_t* gms, std::size_t gmsSize, const std::uint8_t* prm, std::size_t prmSize,
            std::string& error);
  // The picture of that name, or null.
  const Picture* Find(const char* name) const;
};

// Reads the package at `path`: the three entries, the geom data unpacked, the texture data into
// `textures`. False with `error` when the archive is missing or any part is refused.
bool ReadLoaderSequenceArchive(const char* path, ZLoaderSequencePackage& out, std::vector<std::uint8_t>& textures,
                               std::string& error);

}  // namespace vq
