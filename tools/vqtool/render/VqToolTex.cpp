// vqtool tex: a scene's texture data.
//
//   vqtool tex build DESCRIPTION OUT.tex   writes the block a description gives
//                                          (TextureDescription.txt)
//   vqtool tex dump FILE.tex               reads it through the texture manager on the null
//                                          device and prints JSON: exit 0 clean, 2 when entries
//                                          were left out (named in "errors"), 1 when the file
//                                          is refused
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/zstdlib/core/ZMD5.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/render/VqTexDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// TexDump refuses a file above 2 GiB before it reads any of it; a file of exactly 1 << 31 bytes
// still passes, as the test there is a plain "greater than". The cast comes before the shift
// because 1 << 31 does not fit a 32-bit signed int.
constexpr std::int64_t kMaxTexBytes = std::int64_t(1) << 31;

// Works byte by byte, so the output is plain ASCII whatever the name holds: a byte from 0x7F up
// gets an escape of its own, and the UTF-8 pair C3 A9 comes out as two escapes, 00c3 and 00a9. The
// text ends at the first zero byte.
std::string JsonText(const char* s) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += char(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      // An escape takes six characters and the terminator a seventh, so eight bytes are enough.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", *p);
      out += buf;
    } else {
      out += char(*p);
    }
  }
  return out + "\"";
}
std::string JsonText(const std::string& s) { return JsonText(s.c_str()); }

// JSON has no literal for NaN or the infinities, so those become quoted strings. Other values get
// the shortest digits that read back to the same float, without regard to the locale: 0.1f prints
// as 0.1.
std::string JsonFloat(float v) {
  if (std::isnan(v)) return "\"NaN\"";
  if (std::isinf(v)) return v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminator; r.ptr marks where the digits end.
  return std::string(buf, r.ptr);
}

// Two lower-case digits a byte, the high half first: 0x3F becomes "3f". With n at 0 the data
// pointer is not read.
std::string TexHex(const std::uint8_t* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    s[2 * i] = digits[data[i] >> 4];
    s[2 * i + 1] = digits[data[i] & 15];
  }
  return s;
}

// Takes the bytes from the highest down, so 0x41424344 gives "ABCD". Unprintable bytes stay as
// they are here and are escaped when EntryJson passes the result through JsonText.
std::string TexTagText(std::uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char(tag >> shift & 0xFF);
  return s;
}

// The MD5 of a locked level's rows, without the padding a pitch may add.
std::string LevelMd5(const d3d9::LockedRect& locked, d3d9::Format format, std::uint32_t w, std::uint32_t h) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  // The row length and the row count come from the format, while the step between rows is the
  // pitch. With 48 bytes a row and a pitch of 64, the hash takes bytes 0..47, then 64..111, so the
  // sum does not depend on how the surface was laid out.
  const std::uint32_t row = d3d9::RowPitch(format, w), rows = d3d9::RowCount(format, h);
  for (std::uint32_t y = 0; y < rows; ++y)
    MD5Update(&ctx, static_cast<const std::uint8_t*>(locked.bits) + std::size_t(y) * std::size_t(locked.pitch), row);
  std::uint8_t digest[16];
  MD5Final(&ctx, digest);
  return TexHex(digest, 16);
}

// "format" and "texture_levels" of a record's texture.
std::string CreatedJson(const ZTextureRecord& record) {
  // Both keys are written even without a texture, so a reader of the JSON finds the same shape for
  // every entry.
  if (!record.texture) return "\"format\": null, \"texture_levels\": []";
  std::string levels;
  d3d9::SurfaceDesc desc;
  d3d9::Format format = d3d9::Format::Unknown;
  // Has to run between LockRect and UnlockRect, since it hashes the locked bits. A null face
  // leaves the "face" key out, as for plain textures.
  auto add = [&](const char* face, std::uint32_t level, const d3d9::SurfaceDesc& d, const d3d9::LockedRect& locked) {
    if (!levels.empty()) levels += ", ";
    levels += "{";
    if (face) levels += std::string("\"face\": \"") + face + "\", ";
    levels += "\"level\": " + std::to_string(level) + ", \"width\": " + std::to_string(d.width) +
              ", \"height\": " + std::to_string(d.height) + ", \"md5\": \"" + LevelMd5(locked, d.format, d.width, d.height) +
              "\"}";
  };
  if (record.texture->GetType() == d3d9::ResourceType::CubeTexture) {
    auto* cube = static_cast<d3d9::CubeTexture*>(record.texture);
    // kFaces and kNames are matched by index, so a change of order in one needs the same change in
    // the other.
    static const d3d9::CubeFace kFaces[6] = {d3d9::CubeFace::NegativeZ, d3d9::CubeFace::PositiveZ,
                                            d3d9::CubeFace::NegativeX, d3d9::CubeFace::PositiveX,
                                            d3d9::CubeFace::PositiveY, d3d9::CubeFace::NegativeY};
    static const char* kNames[6] = {"-Z", "+Z", "-X", "+X", "+Y", "-Y"};
    for (int k = 0; k < 6; ++k)
      for (std::uint32_t i = 0; i < cube->GetLevelCount(); ++i) {
        d3d9::LockedRect locked;
        // A level whose description or lock fails is passed over without an unlock; the gap shows
        // in the "level" numbers that are printed.
        if (d3d9::Failed(cube->GetLevelDesc(i, &desc)) ||
            d3d9::Failed(cube->LockRect(kFaces[k], i, &locked, nullptr, d3d9::lock::kReadOnly)))
          continue;
        format = desc.format;
        add(kNames[k], i, desc, locked);
        cube->UnlockRect(kFaces[k], i);
      }
  } else {
    auto* texture = static_cast<d3d9::Texture*>(record.texture);
    for (std::uint32_t i = 0; i < texture->GetLevelCount(); ++i) {
      d3d9::LockedRect locked;
      if (d3d9::Failed(texture->GetLevelDesc(i, &desc)) ||
          d3d9::Failed(texture->LockRect(i, &locked, nullptr, d3d9::lock::kReadOnly)))
        continue;
      format = desc.format;
      add(nullptr, i, desc, locked);
      texture->UnlockRect(i);
    }
  }
  // The format is that of the last level that could be read; with no readable level it is still
  // Unknown.
  return std::string("\"format\": \"") + d3d9::GetFormatInfo(format).name + "\", \"texture_levels\": [" + levels + "]";
}

// Joins two views of one entry: what the file holds, taken from the bitmap, and what the manager
// created from it, looked up by the bitmap's texture index and added at the end by CreatedJson.
std::string EntryJson(const ZTextureData::Entry& e, ZTextureManagerD3D& manager) {
  const ZBitmap& b = *e.bitmap;
  std::string s = "{\"slot\": " + std::to_string(e.slot) + ", \"tag\": " + JsonText(TexTagText(b.GetFormatTag())) +
                  ", \"id\": " + std::to_string(b.GetTextureIndex()) + ", \"width\": " + std::to_string(b.GetWidth()) +
                  ", \"height\": " + std::to_string(b.GetHeight()) + ", \"level_count\": " +
                  std::to_string(b.GetLevelCount()) + ", \"flags\": " + std::to_string(b.GetFlags()) +
                  ", \"param\": " + JsonFloat(b.GetFloatParam()) + ", \"user\": " + std::to_string(b.GetUserWord()) +
                  ", \"name\": " + JsonText(b.GetName() ? b.GetName() : "") + ", \"levels\": [";
  for (int i = 0; i < b.GetLevelCount(); ++i) {
    const ZBitmapLevel& l = b.GetLevel(i);
    if (i) s += ", ";
    s += "{\"width\": " + std::to_string(l.width) + ", \"height\": " + std::to_string(l.height) +
         ", \"size\": " + std::to_string(l.size) + ", \"hex\": \"" + TexHex(l.data, l.size) + "\"}";
  }
  s += "]";
  // The tag alone decides which bitmap class the static_casts assume. Both palette tags print the
  // palette, and the opacity plane follows for kBitmapTagPalOpac.
  const std::uint32_t tag = b.GetFormatTag();
  if (tag == kBitmapTagPal || tag == kBitmapTagPalOpac) {
    const auto& pal = static_cast<const ZBitmapPal&>(b);
    s += ", \"palette\": [";
    for (int i = 0; i < pal.GetPaletteSize(); ++i) s += (i ? ", " : "") + std::to_string(pal.PaletteEntry(i));
    s += "]";
    if (tag == kBitmapTagPalOpac) {
      const std::uint8_t* plane = static_cast<const ZBitmapPalOpac&>(b).GetOpacityPlane();
      // One opacity byte a pixel of the full size: 16 x 8 gives 128 bytes, or 256 digits. Widening
      // before the product keeps it out of int arithmetic.
      s += ", \"opacity\": \"" + TexHex(plane, std::size_t(b.GetWidth()) * b.GetHeight()) + "\"";
    }
  }
  s += ", " + CreatedJson(*manager.GetTexture(std::uint32_t(b.GetTextureIndex()), ~0u)) + "}";
  return s;
}

// Returns 2 for a wrong call and 1 for a failure. The block is built whole in memory before the
// output is opened, so a bad description leaves an existing OUT.tex as it was.
int TexBuild(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vqtool tex build DESCRIPTION OUT.tex\n");
    return 2;
  }
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool tex build: cannot read '%s'\n", argv[0]);
    return 1;
  }
  std::vector<std::uint8_t> block;
  std::string error;
  if (!BuildTexDescription(std::string(text.begin(), text.end()), argv[0], block, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(argv[1], block.data(), block.size())) {
    std::fprintf(stderr, "vqtool tex build: cannot write '%s'\n", argv[1]);
    return 1;
  }
  return 0;
}

int TexDump(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: vqtool tex dump FILE.tex\n");
    return 2;
  }
  os::FileInfo info;
  std::vector<std::uint8_t> bytes;
  // The size is checked before the read, so an oversized file is not pulled into memory. Refusals
  // go to stdout as JSON, where a caller already looks for the result.
  if (!os::GetFileInfo(argv[0], info) || info.size > kMaxTexBytes || !os::ReadWholeFile(argv[0], bytes)) {
    std::printf("{\"kind\": \"tex\", \"refused\": %s}\n", JsonText(std::string("cannot read ") + argv[0]).c_str());
    return 1;
  }
  d3d9::Direct3D* d3d = d3d9::CreateNullDirect3D();
  d3d9::PresentParameters pp;
  pp.backBufferWidth = pp.backBufferHeight = 16;
  d3d9::Device* device = nullptr;
  if (d3d9::Failed(d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, 0, &pp, &device))) {
    d3d->Release();
    std::printf("{\"kind\": \"tex\", \"refused\": \"the null device cannot be made\"}\n");
    return 1;
  }
  // The wrapper deletes itself on its last Release (plain new, as it expects).
  auto* wrapper = new ZDirect3DDevice(device);
  wrapper->AddRef();
  int rc = 0;
  {
    // The manager lives in an inner scope so that its destructor runs while the wrapper, the
    // device and the Direct3D object still exist; they are released after the closing brace.
    ZTextureManagerD3D manager(wrapper, d3d);
    manager.DetectFormats(d3d9::Format::X8R8G8B8);
    const ZTextureLoadReport report = manager.LoadTextures(bytes.data(), bytes.size());
    // A non-empty "refused" concerns the whole file and ends with exit code 1; report.errors names
    // single entries that were left out and leads to 2.
    if (!report.refused.empty()) {
      std::printf("{\"kind\": \"tex\", \"refused\": %s}\n", JsonText(report.refused).c_str());
      rc = 1;
    } else {
      ZTextureLoadReport again;
      ZTextureData data;
      // Reads the bytes a second time to get at the entries themselves. The errors printed below
      // come from the manager's own report, not from this one.
      data.Read(bytes.data(), bytes.size(), again);
      std::string out = "{\"kind\": \"tex\",\n \"entries\": [";
      bool first = true;
      for (const ZTextureData::Entry& e : data.Entries()) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += EntryJson(e, manager);
      }
      out += "],\n \"aux\": [";
      first = true;
      // The auxiliary table is indexed by texture id: its lists in id order, whatever the slots.
      std::vector<const ZTextureData::Entry*> aux;
      for (const ZTextureData::Entry& e : data.Entries())
        if (e.bitmap->GetFlags() & (kTextureFlagCube | kTextureFlagAnimated)) aux.push_back(&e);
      // Entries with equal ids keep the order in which Entries() gives them.
      std::stable_sort(aux.begin(), aux.end(), [](const ZTextureData::Entry* a, const ZTextureData::Entry* b) {
        return a->bitmap->GetTextureIndex() < b->bitmap->GetTextureIndex();
      });
      for (const ZTextureData::Entry* entry : aux) {
        const ZTextureData::Entry& e = *entry;
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"id\": " + std::to_string(e.bitmap->GetTextureIndex()) + ", \"count\": " +
               std::to_string(e.list.size()) + ", \"ids\": [";
        for (std::size_t i = 0; i < e.list.size(); ++i) out += (i ? ", " : "") + std::to_string(e.list[i]);
        out += "]}";
      }
      out += "],\n \"errors\": [";
      for (std::size_t i = 0; i < report.errors.size(); ++i)
        out += (i ? ",\n  " : "\n  ") + std::string("{\"slot\": ") + std::to_string(report.errors[i].slot) +
               ", \"error\": " + JsonText(report.errors[i].error) + "}";
      out += "]}\n";
      std::fwrite(out.data(), 1, out.size(), stdout);
      rc = report.errors.empty() ? 0 : 2;
    }
  }
  // Undoes the AddRef above, then lets go of the objects in the reverse order of their creation.
  wrapper->Release();
  device->Release();
  d3d->Release();
  return rc;
}

// The first argument picks the action and is stripped, so both handlers see their own arguments
// from argv[0] on.
int TexMain(int argc, char** argv) {
  if (argc >= 1 && std::string(argv[0]) == "build") return TexBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::string(argv[0]) == "dump") return TexDump(argc - 1, argv + 1);
  std::fprintf(stderr, "usage: vqtool tex build DESCRIPTION OUT.tex | dump FILE.tex\n");
  return 2;
}

Command s_tex("tex", "build DESCRIPTION OUT.tex | dump FILE.tex", &TexMain);

}  // namespace
}  // namespace vq::tool
