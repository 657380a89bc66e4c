// Bitmap blobs of every kind read in place, then every level widened to canonical pixels,
// converted to a 16-bit surface, and (for the DXT kinds) decoded block by block; and the raw
// DXT block decoders over any bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/images/ZDxt.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

struct Deleter {
  void operator()(ZBitmap* b) const { ZDelete(b); }
};

constexpr std::uint32_t kTags[] = {kBitmapTagPal, kBitmapTagPalOpac, kBitmapTag32, kBitmapTagU8V8,
                                   kBitmapTagI8,  kBitmapTagDXT1,    kBitmapTagDXT3};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The blob is read in place and may be reordered in place, so it gets its own copy.
  std::vector<std::uint8_t> blob(data + 1, data + size);
  if (data[0] == 0xFF) {
    std::uint32_t out[16 * 4];
    if (blob.size() >= 16) fuzz::NoteLoaded();
    for (std::size_t at = 0; at + 16 <= blob.size(); at += 16) {
      DXTDecodeColourBlock(out, blob.data() + at, 4, (at & 16) != 0);
      DXTDecodeDXT3Block(out, blob.data() + at, 8);
    }
    return 0;
  }
  std::uint32_t tag = kTags[data[0] % 7];
  if (blob.size() >= 4) std::memcpy(&tag, blob.data(), 4);
  std::unique_ptr<ZBitmap, Deleter> bitmap(CreateBitmapForTag(tag));
  if (!bitmap) return 0;
  if (!bitmap->Deserialize(blob.data(), blob.size())) return 0;
  fuzz::NoteLoaded();
  bitmap->GetName();
  for (int level = 0; level < bitmap->GetLevelCount(); ++level) {
    const ZBitmapLevel& l = bitmap->GetLevel(level);
    const int w = l.width, h = l.height;
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > (1 << 22)) continue;
    const int pitchPixels = (w + 3) & ~3;
    std::vector<std::uint32_t> pixels(std::size_t(pitchPixels) * std::size_t((h + 3) & ~3));
    bitmap->GetPixels32(pixels.data(), 0, 0, w, h, pitchPixels * 4, level);
    bitmap->GetPixels32(pixels.data(), w / 2, h / 2, w - w / 2, h - h / 2, pitchPixels * 4, level);
    if (tag == kBitmapTagDXT1 || tag == kBitmapTagDXT3)
      static_cast<ZBitmapDXT*>(bitmap.get())->DecodeLevel(pixels.data(), level);
    std::vector<std::uint16_t> surface(std::size_t(w) * std::size_t(h));
    ZBitmapConvertRequest r;
    r.width = w;
    r.height = h;
    r.pitch = w * 2;
    r.redMask = 0xF800;
    r.greenMask = 0x07E0;
    r.blueMask = 0x001F;
    r.pixelBits = 16;
    r.dest = surface.data();
    bitmap->ConvertRect(r, level);
  }
  if (data[0] & 0x80) bitmap->Swizzle();
  return 0;
}
