// The loading-screen sequence package: an input is a 32-bit length, that many bytes of unpacked
// geom data, and the prim data after them. A package that is taken has its script read as the
// player reads it and every picture of the script looked up in the picture table.
#include <cstring>

#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequencePackage.h"
#include "engine/enginedata/resources/ZLoaderSequence.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t gmsSize = 0;
  std::memcpy(&gmsSize, data, 4);
  if (gmsSize > size - 4) return 0;
  const std::uint8_t* gms = data + 4;
  const std::uint8_t* prm = gms + gmsSize;
  const std::size_t prmSize = size - 4 - gmsSize;
  ZLoaderSequencePackage package;
  std::string error;
  if (!package.Read(gms, gmsSize, prm, prmSize, error)) return 0;
  fuzz::NoteLoaded();
  ZLoaderSequence script;
  std::size_t tiles = 0;
  if (script.LoadFromXml(package.script.c_str(), package.script.size() + 1))
    for (int i = 0; i < script.GetPictureCount(); ++i)
      if (const ZLoaderSequencePackage::Picture* p = package.Find(script.GetPictureName(i))) tiles += p->tiles.size();
  for (const ZLoaderSequencePackage::Picture& p : package.pictures)
    for (const ZLoaderSequencePackage::Tile& t : p.tiles) tiles += std::size_t(t.x != 0) + std::size_t(t.y != 0);
  return tiles == 0xFFFFFFFFu ? 1 : 0;
}
