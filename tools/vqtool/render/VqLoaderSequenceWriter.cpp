/*
 * Builds the three data blocks of a loading-screen package in memory and writes them into one zip
 * archive. Prim data is laid out first, because the picture table needs the placement blocks' byte
 * offsets and the settings record in the geom data needs the script's. Those offsets come from a
 * counter kept beside the prim writer, so the order in which blocks are added decides them.
 */
#include "tools/vqtool/render/VqLoaderSequenceWriter.h"

#include <cstring>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/enginedata/package/ZScenePackedFile.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "tools/vqtool/render/VqTexDescription.h"

namespace vq::tool {

namespace {

void Put(std::vector<std::uint8_t>& out, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(w >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  Put(out, w);
}
// The padding counts from the start of the buffer, so what follows lands on a multiple of 4: in an
// empty buffer "abc" takes 4 bytes with its terminator and "abcd" takes 8.
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

LoaderSequenceParts WriteLoaderSequence(const std::string& script, const std::vector<LoaderSequencePicture>& pictures,
                                        const std::vector<LoaderSequenceTexture>& textures) {
  LoaderSequenceParts parts;
  // Prim data, its blocks stored in handle order behind the header: a sprite prim per tile,
  // the placement blocks, then the script with the picture table, which names the sprites and
  // gives the placement blocks' byte offsets.
  ZPrimDataWriter prims;
  // Each block given to the prim writer must advance this counter by its own size, or the offsets
  // in the picture table and the settings record miss their targets.
  std::uint32_t at = primdata::kHeaderSize;  // where the next block is stored
  const auto add = [&](std::vector<std::uint8_t> bytes) {
    at += std::uint32_t(bytes.size());
    return prims.Add(std::move(bytes));
  };
  std::vector<std::vector<PrimRef>> sprites(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i)
    for (const LoaderSequenceTile& t : pictures[i].tiles) {
      sprites[i].push_back(prims.AddSprite(std::uint16_t(t.texture), 1, 0));
      at += primdata::sprite::kRecordSize;
    }
  std::vector<std::uint32_t> blocks;
  for (const LoaderSequencePicture& p : pictures) {
    // A picture without tiles adds no block, so its table entry holds 0xFFFFFFFF instead of an
    // offset.
    blocks.push_back(p.tiles.empty() ? 0xFFFFFFFFu : at);
    std::vector<std::uint8_t> placements;
    for (const LoaderSequenceTile& t : p.tiles) {
      // Ten floats make 40 bytes a tile, so a picture of two tiles has an 80-byte block, in the
      // order of its sprites.
      const float floats[10] = {t.centreX, t.centreY, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, t.width, t.height, 0.0f};
      for (float f : floats) PutFloat(placements, f);
    }
    if (!placements.empty()) add(std::move(placements));
  }
  // Taken before the script is added, since add moves the counter past it.
  const std::uint32_t scriptAt = at;
  std::vector<std::uint8_t> text;
  PutText(text, script);
  Put(text, std::uint32_t(pictures.size()));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    PutText(text, pictures[i].name);
    Put(text, blocks[i]);
    Put(text, std::uint32_t(sprites[i].size()));
    for (PrimRef sprite : sprites[i]) Put(text, sprite);
  }
  add(std::move(text));
  parts.prm = prims.Write();
  // Geom data: word 0 the table, one unrelated record and the settings record, then the table.
  Put(parts.gms, 0);
  // Records are named by word index but the table by byte offset: this record starts at word 1,
  // the settings record at word 7 and the table at byte 52.
  const std::uint32_t other = std::uint32_t(parts.gms.size() / 4);
  for (std::uint32_t w : {0u, 0u, 0u, 0u, 0u, 0x200010u}) Put(parts.gms, w);
  const std::uint32_t setup = std::uint32_t(parts.gms.size() / 4);
  for (std::uint32_t w : {0u, 0u, 0u, scriptAt, 0u, 0x20011Bu}) Put(parts.gms, w);
  const std::uint32_t table = std::uint32_t(parts.gms.size());
  Put(parts.gms, 2);
  Put(parts.gms, other);
  Put(parts.gms, 0);
  Put(parts.gms, setup);
  Put(parts.gms, 0);
  std::memcpy(parts.gms.data(), &table, 4);
  // Texture data.
  std::vector<TexBlockEntry> entries;
  for (const LoaderSequenceTexture& t : textures) {
    TexImage image;
    image.width = t.width;
    image.height = t.height;
    image.pixels.assign(std::size_t(t.width) * std::size_t(t.height), t.rgba);
    std::string error;
    TexBitmapPtr bitmap(BuildTexBitmap(kBitmapTag32, image, 1, error));
    // A texture whose bitmap cannot be built or serialized is left out; the others still go in.
    if (!bitmap) continue;
    bitmap->SetTextureIndex(int(t.slot));
    TexBlockEntry entry;
    entry.slot = t.slot;
    entry.blob.resize(bitmap->GetSerializedSize());
    if (bitmap->Serialize(entry.blob.data(), entry.blob.size())) entries.push_back(std::move(entry));
  }
  parts.tex = WriteTexBlock(entries, {});
  return parts;
}

bool WriteLoaderSequenceArchive(const std::string& path, const LoaderSequenceParts& parts) {
  FsZip_t zip;
  if (!zip.Open(path.c_str(), 1)) return false;
  const std::vector<std::uint8_t> packed = PackSceneFile(parts.gms.data(), parts.gms.size(), true);
  // AddFile gives 0 on success. A failure skips the later files, but the archive is still closed.
  bool ok = zip.AddFile("Loader_Sequence.GMS", nullptr, packed.data(), std::uint32_t(packed.size())) == 0;
  ok = ok && zip.AddFile("Loader_Sequence.PRM", nullptr, parts.prm.data(), std::uint32_t(parts.prm.size())) == 0;
  ok = ok && zip.AddFile("Loader_Sequence.TEX", nullptr, parts.tex.data(), std::uint32_t(parts.tex.size())) == 0;
  zip.Close();
  return ok;
}

}  // namespace vq::tool
