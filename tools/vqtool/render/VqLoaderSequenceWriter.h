// Writes loading-screen sequence packages (the layout ZLoaderSequencePackage.h reads): the geom
// data with one settings record, the prim data (a sprite prim per tile, the placement blocks,
// the script and the picture table) and texture data of flat-coloured RGBA pictures. The tests
// and the fuzz seed writer build their packages with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq::tool {

struct LoaderSequenceTile {
  std::uint32_t texture = 0;  // the texture id its sprite prim names
  float centreX = 0.0f, centreY = 0.0f, width = 0.0f, height = 0.0f;
};
struct LoaderSequencePicture {
  std::string name;
  std::vector<LoaderSequenceTile> tiles;
};
struct LoaderSequenceTexture {
  std::uint32_t slot = 0;  // the texture id (1..2047) and table slot
  int width = 1, height = 1;
  std::uint32_t rgba = 0xFFFFFFFFu;  // canonical: red in the low byte
};

struct LoaderSequenceParts {
  std::vector<std::uint8_t> gms;  // unpacked
  std::vector<std::uint8_t> prm;
  std::vector<std::uint8_t> tex;
};

LoaderSequenceParts WriteLoaderSequence(const std::string& script, const std::vector<LoaderSequencePicture>& pictures,
                                        const std::vector<LoaderSequenceTexture>& textures);
// The archive "Loader_Sequence.ZIP" of the parts (the geom data packed as scene files are) at
// `path`; false when it cannot be written.
bool WriteLoaderSequenceArchive(const std::string& path, const LoaderSequenceParts& parts);

}  // namespace vq::tool
