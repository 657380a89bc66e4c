/*
 * Lays out the primitive, geometry and texture data of a loader sequence as byte vectors, then
 * stores them as three members of a zip archive. The blocks refer to one another by position, so
 * the order of writing matters: tile placements come before the picture table that holds their
 * offsets, and the primitive block is finished before the geometry block that holds the script's
 * offset in it. The vectors stay in memory between the two public functions, so a caller can
 * inspect or change them before they are archived.
 */
#include "tools/vqtool/VqLoaderSequenceWriter.h"

#include <cstring>

#include "engine/enginedata/package/ZScenePackedFile.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "tools/vqtool/VqTexDescription.h"

namespace vq::tool {

namespace {

// Shifting writes the low byte first on any host: 0x20011B becomes 1B 01 20 00.
void Put(std::vector<std::uint8_t>& out, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(w >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  Put(out, w);
}
// One zero always ends the text, then zeros fill the whole buffer to a multiple of four so that
// the next word stays aligned. From an aligned start "abc" takes 4 bytes and "abcd" takes 8.
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

LoaderSequenceParts WriteLoaderSequence(const std::string& script, const std::vector<LoaderSequencePicture>& pictures,
                                        const std::vector<LoaderSequenceTexture>& textures) {
  LoaderSequenceParts parts;
  // Prim data: the placement blocks first, then the script and the picture table.
  std::vector<std::uint32_t> blocks;
  Put(parts.prm, 0);  // the script never lies at offset 0 here
  for (const LoaderSequencePicture& p : pictures) {
    // A picture without tiles gets 0xFFFFFFFF instead of an offset. Each tile takes ten floats, 40
    // bytes, so if the first picture has two tiles it starts at 4, after the zero word, and the
    // next block starts at 84.
    blocks.push_back(p.tiles.empty() ? 0xFFFFFFFFu : std::uint32_t(parts.prm.size()));
    for (const LoaderSequenceTile& t : p.tiles) {
      const float floats[10] = {t.centreX, t.centreY, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, t.width, t.height, 0.0f};
      for (float f : floats) PutFloat(parts.prm, f);
    }
  }
  const std::uint32_t scriptAt = std::uint32_t(parts.prm.size());
  PutText(parts.prm, script);
  Put(parts.prm, std::uint32_t(pictures.size()));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    PutText(parts.prm, pictures[i].name);
    Put(parts.prm, blocks[i]);
    Put(parts.prm, std::uint32_t(pictures[i].tiles.size()));
    for (const LoaderSequenceTile& t : pictures[i].tiles) Put(parts.prm, t.texture);
  }
  // Geom data: word 0 the table, one unrelated record and the settings record, then the table.
  Put(parts.gms, 0);
  const std::uint32_t other = std::uint32_t(parts.gms.size() / 4);
  for (std::uint32_t w : {0u, 0u, 0u, 0u, 0u, 0x200010u}) Put(parts.gms, w);
  const std::uint32_t setup = std::uint32_t(parts.gms.size() / 4);
  // Records are named by word index but the script by byte offset: the first record starts at word
  // 1, this one at word 7, and the table follows at byte 52.
  for (std::uint32_t w : {0u, 0u, 0u, scriptAt, 0u, 0x20011Bu}) Put(parts.gms, w);
  const std::uint32_t table = std::uint32_t(parts.gms.size());
  Put(parts.gms, 2);
  Put(parts.gms, other);
  Put(parts.gms, 0);
  Put(parts.gms, setup);
  Put(parts.gms, 0);
  // The table's offset is known only once both records are written, so word 0 is held open with a
  // zero and filled in here.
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
    // A texture that gives no bitmap is left out. The others are unaffected, as each entry carries
    // its own slot and does not take it from its place in the list.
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
  // Only the geometry member goes through PackSceneFile. AddFile reports success as 0; after a
  // failure the remaining members are not tried, but the archive is still closed.
  bool ok = zip.AddFile("Loader_Sequence.GMS", nullptr, packed.data(), std::uint32_t(packed.size())) == 0;
  ok = ok && zip.AddFile("Loader_Sequence.PRM", nullptr, parts.prm.data(), std::uint32_t(parts.prm.size())) == 0;
  ok = ok && zip.AddFile("Loader_Sequence.TEX", nullptr, parts.tex.data(), std::uint32_t(parts.tex.size())) == 0;
  zip.Close();
  return ok;
}

}  // namespace vq::tool
