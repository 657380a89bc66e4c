// vqtool font: fonts for the window system's text.
//
//   vqtool font build FONT.ttf SIZE OUT [--texture ID] [--codes LIST]
//       rasterises the font with FreeType at SIZE pixels (VqFontBuild.h) and writes OUT, the
//       font data block a font prim carries, and OUT.tex, the texture data holding its glyph
//       pages (texture ids ID, ID + 1, ...; default 1). LIST names the code points, as ranges
//       and single values ("32-126,0xA0-0xFF,0x20AC"; default: ASCII, Latin-1 and a few signs).
//       Prints the glyph, kerning pair and page counts and the code points the face lacks.
//   vqtool font dump FILE
//       reads a font data block as the font geoms read it and prints it as JSON: exit 0, or 1
//       with the reason when the block is refused.
//   vqtool font --help
//       prints this usage.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/zwindows/font/ZFontData.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqTool.h"
#include "tools/vqtool/font/VqFontBuild.h"
#include "tools/vqtool/text/VqJson.h"

namespace vq::tool {
namespace {

constexpr std::uint64_t kMaxFontFileBytes = 64u << 20;

int FontUsage(std::FILE* to = stderr, int status = 2) {
  std::fprintf(to,
               "usage: vqtool font build FONT.ttf SIZE OUT [--texture ID] [--codes LIST]\n"
               "       vqtool font dump FILE\n"
               "  build: rasterises FONT at SIZE pixels (%d to %d) into OUT, the font data block,\n"
               "         and OUT.tex, the texture data of its 128x128 glyph pages (ids ID, ID+1, ...;\n"
               "         default 1); LIST: code points and ranges, e.g. 32-126,0xA0-0xFF,0x20AC\n"
               "  dump:  prints a font data block as JSON (exit 1 when it is refused)\n",
               kMinPixelSize, kMaxPixelSize);
  return status;
}

bool ReadFontInput(const std::string& path, std::vector<std::uint8_t>& bytes) {
  os::FileInfo info;
  if (!os::FileExists(path.c_str()) || !os::GetFileInfo(path.c_str(), info) || info.size > kMaxFontFileBytes ||
      !os::ReadWholeFile(path.c_str(), bytes)) {
    std::fprintf(stderr, "vqtool font: cannot read '%s' (or it is larger than %llu MB)\n", path.c_str(),
                 static_cast<unsigned long long>(kMaxFontFileBytes >> 20));
    return false;
  }
  return true;
}

bool WriteFontOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !os::CreateDirectories(path.substr(0, slash).c_str())) {
    std::fprintf(stderr, "vqtool font: the folder of '%s' cannot be made\n", path.c_str());
    return false;
  }
  if (!os::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size())) {
    std::fprintf(stderr, "vqtool font: cannot write '%s'\n", path.c_str());
    return false;
  }
  return true;
}

bool ParseFontInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoi(s);
  return out >= lo && out <= hi;
}

int FontBuild(int argc, char** argv) {
  if (argc < 3) return FontUsage();
  VqFontBuildOptions options;
  if (!ParseFontInt(argv[1], 1, 100000, options.pixelSize)) {
    std::fprintf(stderr, "vqtool font: the size '%s' is no whole number of pixels\n", argv[1]);
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return FontUsage();
    const std::string value = argv[++i];
    int id = 0;
    std::string error;
    if (option == "--texture" && ParseFontInt(value, 1, 2047, id)) {
      options.firstTexture = std::uint32_t(id);
    } else if (option == "--codes") {
      if (!ParseFontCodePoints(value, options.codePoints, error)) {
        std::fprintf(stderr, "vqtool font: %s\n", error.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "vqtool font: unknown option or bad value '%s %s'\n", option.c_str(), value.c_str());
      return FontUsage();
    }
  }
  std::vector<std::uint8_t> file;
  if (!ReadFontInput(argv[0], file)) return 1;
  VqFontBuildResult result;
  std::string error;
  if (!BuildFont(file, options, result, error)) {
    std::fprintf(stderr, "vqtool font: '%s': %s\n", argv[0], error.c_str());
    return 1;
  }
  const std::string out = argv[2];
  if (!WriteFontOutput(out, result.fontData) || !WriteFontOutput(out + ".tex", result.textures)) return 1;
  ZFontData check;
  std::printf("%u glyphs, %u kerning pairs, %zu pages (textures %u to %zu)\n",
              check.Bind(result.fontData.data(), std::uint32_t(result.fontData.size()), error) ? check.GlyphCount() : 0,
              result.kerningPairs, result.pages.size(), options.firstTexture,
              options.firstTexture + result.pages.size() - 1);
  if (!result.missing.empty()) {
    std::printf("no glyph for");
    for (std::uint32_t c : result.missing) std::printf(" 0x%X", c);
    std::printf("\n");
  }
  return 0;
}

int FontDump(int argc, char** argv) {
  if (argc != 1) return FontUsage();
  std::vector<std::uint8_t> bytes;
  if (!ReadFontInput(argv[0], bytes)) return 1;
  ZFontData font;
  std::string error;
  if (bytes.size() > 0xFFFFFFFFu || !font.Bind(bytes.data(), std::uint32_t(bytes.size()), error)) {
    std::fprintf(stderr, "vqtool font: '%s': %s\n", argv[0], error.c_str());
    return 1;
  }
  JsonWriter j;
  j.BeginObject();
  j.Key("headerWords").BeginArray().UInt(font.HeaderWord0()).UInt(font.HeaderWord1()).EndArray();
  j.Key("fontHeight").UInt(font.FontHeight());
  j.Key("fontMetric").UInt(font.FontMetric());
  j.Key("glyphs").BeginArray();
  for (const ZFontGlyph& g : font.Glyphs()) {
    j.BeginObject();
    j.Key("codePoint").UInt(g.codePoint).Key("texture").UInt(g.texture);
    j.Key("uLeft").Int(g.uLeft).Key("vBottom").Int(g.vBottom).Key("uRight").Int(g.uRight).Key("vTop").Int(g.vTop);
    j.Key("width").UInt(g.width).Key("height").UInt(g.height);
    j.Key("xOffset").Int(g.xOffset).Key("yOffset").Int(g.yOffset).Key("advance").Int(g.advance);
    j.Key("lineBase").Int(g.lineBase).Key("icon").UInt(g.icon).Key("reserved").UInt(g.reserved);
    j.EndObject();
  }
  j.EndArray();
  j.Key("kerning").BeginArray();
  for (std::size_t i = 0; i < font.KerningKeys().size(); ++i)
    j.BeginObject().Key("key").UInt(font.KerningKeys()[i]).Key("amount").Int(font.KerningAmounts()[i]).EndObject();
  j.EndArray();
  j.EndObject();
  std::printf("%s\n", j.Text().c_str());
  return 0;
}

int FontMain(int argc, char** argv) {
  if (argc == 1 && (std::string(argv[0]) == "--help" || std::string(argv[0]) == "help")) return FontUsage(stdout, 0);
  if (argc >= 1 && std::string(argv[0]) == "build") return FontBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::string(argv[0]) == "dump") return FontDump(argc - 1, argv + 1);
  return FontUsage();
}

Command s_font("font", "build FONT.ttf SIZE OUT [--texture ID] [--codes LIST] | dump FILE", &FontMain);

}  // namespace
}  // namespace vq::tool
