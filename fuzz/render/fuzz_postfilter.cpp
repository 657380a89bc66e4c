// The post filters' resources: the palette bank, the box table and the animations' key arrays.
// The first byte picks the reader (its value mod 3), the rest is the resource:
//   0  a palette bank: every row (up to 1,024) unpacked directly and through the cache
//   1  a box table: decoded, then decoded again from the same bytes
//   2  an animation: 32 bytes of eight key-array ids, then the key arrays, the remaining bytes
//      cut in eight equal pieces registered as resources 100..107; every key of every
//      channel read and applied to a parameter set
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"
#include "engine/system/modules/ZRenderResourceTable.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

class FuzzResources final : public ZRenderResourceTable {
 public:
  std::map<std::uint32_t, std::vector<std::uint8_t>> resources;
  bool GetTextureAnimFrameCount(std::uint32_t, std::int32_t&) override { return false; }
  void SetTextureAnimFrame(std::uint32_t, float) override {}
  bool GetVertexAnimInfo(std::uint32_t, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
  void SetVertexAnimFrame(std::uint32_t, float) override {}
  const std::uint8_t* GetResource(std::uint32_t id, std::size_t& size) override {
    auto found = resources.find(id);
    if (found == resources.end()) {
      size = 0;
      return nullptr;
    }
    size = found->second.size();
    return found->second.data();
  }
};

unsigned FuzzBank(const std::uint8_t* data, std::size_t size) {
  // The bank is copied so that a read past its end is a read past the allocation.
  const std::vector<std::uint8_t> bank(data, data + size);
  ZPostFilterPaletteCache cache;
  cache.SetBank(bank.empty() ? nullptr : bank.data(), bank.size());
  if (cache.RowCount() > 0) fuzz::NoteLoaded();
  unsigned sink = 0;
  std::uint8_t out[256];
  const std::uint32_t rows = std::min<std::uint32_t>(cache.RowCount(), 1024);
  for (std::uint32_t row = 0; row < rows; ++row) {
    if (cache.UnpackPalette(row, out)) sink += out[255];
  }
  for (std::uint32_t i = 0; i < 2 * rows + 2; ++i) {
    const int slot = cache.GetPalette(std::uint16_t(i % (rows + 1)));
    sink += cache.Palette(slot)[i & 255];
  }
  sink += std::uint32_t(cache.GetPalette(0xFFFF));
  return sink;
}

unsigned FuzzBoxes(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  ZPostFilterBoxTable table;
  unsigned sink = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (!table.Load(bytes.empty() ? nullptr : bytes.data(), bytes.size())) break;
    fuzz::NoteLoaded();
    for (const ZPostFilterBox& box : table.Boxes()) sink += unsigned(box.setId) + (box.active ? 1u : 0u);
  }
  table.Clear();
  return sink;
}

unsigned FuzzKeys(const std::uint8_t* data, std::size_t size) {
  FuzzResources resources;
  const std::size_t head = std::min<std::size_t>(size, 32);
  resources.resources[1].assign(data, data + head);
  const std::size_t piece = (size - head) / kPostFilterChannels;
  for (int c = 0; c < kPostFilterChannels; ++c) {
    const std::uint8_t* at = data + head + std::size_t(c) * piece;
    resources.resources[100u + std::uint32_t(c)].assign(at, at + piece);
  }
  ZRenderResourceTable* previous = SetRenderResourceTable(&resources);
  unsigned sink = 0;
  std::array<ZPostFilterKeyTrack, kPostFilterChannels> tracks{};
  if (ResolvePostFilterAnimation(1, tracks)) {
    fuzz::NoteLoaded();
    ZPostFilterParameterSet set;
    for (int c = 0; c < kPostFilterChannels; ++c) {
      const ZPostFilterKeyTrack& track = tracks[std::size_t(c)];
      for (std::uint32_t k = 0; k <= track.count && k < 4096; ++k) {
        sink += track.Time(k);
        if (k < track.count) ApplyPostFilterKey(c, track.data + k * track.keyBytes, set);
      }
    }
    sink += set.PaletteRows[0] + set.MaskPaletteRow;
  }
  SetRenderResourceTable(previous);
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::QuietLog();
  if (size < 1) return 0;
  unsigned sink = 0;
  switch (data[0] % 3) {
    case 0: sink = FuzzBank(data + 1, size - 1); break;
    case 1: sink = FuzzBoxes(data + 1, size - 1); break;
    default: sink = FuzzKeys(data + 1, size - 1); break;
  }
  volatile unsigned keep = sink;
  (void)keep;
  return 0;
}
