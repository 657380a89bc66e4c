// Picture data of window pictures (the ready-made sprites a prim's data block carries): read,
// then every sprite of every block is touched through the block's pointer, and a copy is made
// and walked the same way, so a block reaching past the sprites shows under the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/zwindows/windows/ZPictureData.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

std::uint32_t Walk(const ZPictureData& picture) {
  std::uint32_t sum = 0;
  for (std::size_t b = 0; b < picture.BlockCount(); ++b) {
    const auto& block = picture.Blocks()[b];
    const auto* records = static_cast<const primsprite::ZSprite2DRecord*>(block.records);
    for (std::uint32_t i = 0; i < block.count; ++i) sum += records[i].colour;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZPictureData picture;
  std::string error;
  if (!picture.Read(data, size, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  fuzz::NoteLoaded();
  const ZPictureData copy = picture.Clone();
  if (Walk(copy) != Walk(picture)) std::abort();
  return 0;
}
