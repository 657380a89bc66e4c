// vqtool image: bitmap blobs, DXT encoding and image files from the command line, so the
// codec and the writers can be checked with outside tools.
//
//   vqtool image info BLOB
//   vqtool image write BLOB OUT [LEVEL]          a blob's level as .tga, .bmp or (else) JPEG
//   vqtool image raw RGBA W H OUT                raw canonical RGBA bytes as an image file
//   vqtool image encode KIND RGBA W H OUT [--mips]   KIND: dxt1, dxt3, rgba, i8, u8v8
//   vqtool image decode BLOB OUT [LEVEL]         a blob's level as raw RGBA bytes
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/images/ZImageWriters.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Bitmaps come from CreateBitmapForTag and must go back through ZDelete, not plain delete.
struct BitmapDeleter {
  void operator()(ZBitmap* b) const { ZDelete(b); }
};
using BitmapPtr = std::unique_ptr<ZBitmap, BitmapDeleter>;

// Returns 1 so that a command can report and end in one statement; the value becomes its result.
// An empty detail also drops the colon before it.
int Fail(const char* what, const char* detail = "") {
  std::fprintf(stderr, "vqtool image: %s%s%s\n", what, detail[0] ? ": " : "", detail);
  return 1;
}

// Base 0 accepts decimal, hexadecimal and octal: "16", "0x10" and "020" all give 16. Trailing
// characters, negative numbers and values above 65535 are refused, and `out` then keeps its old
// value.
bool ParseInt(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 0);
  if (!end || *end || v < 0 || v > 65535) return false;
  out = static_cast<int>(v);
  return true;
}

// Reads the first blob of a file; the bytes must outlive the bitmap.
BitmapPtr LoadBlob(const char* path, std::vector<std::uint8_t>& bytes) {
  // Four bytes are the least that can hold the tag read next.
  if (!os::ReadWholeFile(path, bytes) || bytes.size() < 4) return nullptr;
  std::uint32_t tag = LoadLE32(bytes.data());
  BitmapPtr b(CreateBitmapForTag(tag));
  // The tag has only chosen the class; Deserialize gets the bytes from the start, tag included.
  if (!b || !b->Deserialize(bytes.data(), bytes.size())) return nullptr;
  return b;
}

// Writes the highest byte first: 0x41424344 gives "ABCD".
std::string TagText(std::uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(tag >> shift & 0xFF);
  return s;
}

// A level converted to the given channel masks as 32-bit words.
bool LevelPixels(const ZBitmap& b, int level, std::uint32_t r, std::uint32_t g, std::uint32_t bl, std::uint32_t a,
                 std::vector<std::uint32_t>& out, int& w, int& h) {
  // Keeps GetLevel below from being asked for a level the bitmap does not have.
  if (level < 0 || level >= b.GetLevelCount()) return false;
  w = b.GetLevel(level).width;
  h = b.GetLevel(level).height;
  // Must be sized before its address goes into the request, because a later resize could move the
  // storage.
  out.assign(static_cast<std::size_t>(w) * h, 0);
  ZBitmapConvertRequest req;
  req.width = w;
  req.height = h;
  // The pitch counts bytes, not pixels: rows of 32-bit words without padding.
  req.pitch = w * 4;
  req.redMask = r;
  req.greenMask = g;
  req.blueMask = bl;
  req.alphaMask = a;
  req.pixelBits = 32;
  req.dest = out.data();
  return b.ConvertRect(req, level);
}

// True when `s` is longer than `suffix` and ends with it, compared without regard to case.
bool EndsWith(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  if (s.size() < n + 1) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

// `bgrx`: pixels in memory order blue, green, red, fourth byte. The writer follows the
// name's last four characters: ".tga", ".bmp", anything else JPEG at quality 95.
bool WriteImage(const std::string& path, const std::vector<std::uint32_t>& bgrx, int w, int h) {
  // These two writers take the words as they are; only the JPEG path has to rearrange them.
  if (EndsWith(path, ".tga")) return WriteCroppedTGA(path.c_str(), bgrx.data(), w, h);
  if (EndsWith(path, ".bmp")) return WriteBMP(path.c_str(), bgrx.data(), w, h);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < bgrx.size(); ++i) {
    // JPEG input is three bytes a pixel in the order red, green, blue: the word 0x00112233 becomes
    // 11 22 33, and the fourth byte is dropped.
    rgb[3 * i] = static_cast<std::uint8_t>(bgrx[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(bgrx[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(bgrx[i]);
  }
  // The extra 1024 bytes leave room for JPEG headers, which outweigh the pixels of a tiny image:
  // 1x1 gets 3 + 1024 bytes.
  std::vector<std::uint8_t> out(rgb.size() + 1024);
  std::size_t n = WriteJPEGToMemoryRGB(w, h, rgb.data(), 95, out.data(), out.size());
  // A length of 0 counts as failure, and no file is then written.
  return n > 0 && os::WriteFileAtomically(path.c_str(), out.data(), n);
}

bool ReadRaw(const char* path, int w, int h, std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> bytes;
  // The cast comes first so that the product is formed in std::size_t; 40000 * 40000 * 4 would
  // overflow an int.
  std::size_t need = static_cast<std::size_t>(w) * h * 4;
  // The length must match exactly, as a raw file has no header that could reveal a wrong width or
  // height.
  if (!os::ReadWholeFile(path, bytes) || bytes.size() != need) return false;
  pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = LoadLE32(bytes.data() + 4 * i);
  return true;
}

// As in the other commands, argv starts after the command's own name, so argv[0] is the blob's
// path.
int Info(int argc, char** argv) {
  if (argc != 1) return Fail("usage: info BLOB");
  // Declared before the bitmap and so destroyed after it, as LoadBlob requires.
  std::vector<std::uint8_t> bytes;
  BitmapPtr b = LoadBlob(argv[0], bytes);
  if (!b) return Fail("not a bitmap blob", argv[0]);
  std::printf("%s %dx%d levels %d name \"%s\" flags 0x%X texture %d user 0x%X float %g\n",
              TagText(b->GetFormatTag()).c_str(), b->GetWidth(), b->GetHeight(), b->GetLevelCount(), b->GetName(),
              b->GetFlags(), b->GetTextureIndex(), b->GetUserWord(), b->GetFloatParam());
  for (int i = 0; i < b->GetLevelCount(); ++i)
    std::printf("  level %d: %dx%d, %u bytes\n", i, b->GetLevel(i).width, b->GetLevel(i).height,
                b->GetLevel(i).size);
  return 0;
}

int WriteBlobLevel(int argc, char** argv) {
  // Stays 0, the full-size level, when no level is given.
  int level = 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !ParseInt(argv[2], level))) return Fail("usage: write BLOB OUT [LEVEL]");
  std::vector<std::uint8_t> bytes;
  BitmapPtr b = LoadBlob(argv[0], bytes);
  if (!b) return Fail("not a bitmap blob", argv[0]);
  std::vector<std::uint32_t> bgrx;
  int w = 0, h = 0;
  // These masks put red in bits 16-23 and blue in bits 0-7, the order WriteImage expects. Decode
  // asks for the opposite.
  if (!LevelPixels(*b, level, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, bgrx, w, h)) return Fail("level has no pixels");
  return WriteImage(argv[1], bgrx, w, h) ? 0 : Fail("cannot write", argv[1]);
}

int WriteRaw(int argc, char** argv) {
  int w = 0, h = 0;
  // ParseInt lets 0 through because it is a valid level; as a width or height it is refused here.
  if (argc != 4 || !ParseInt(argv[1], w) || !ParseInt(argv[2], h) || w == 0 || h == 0)
    return Fail("usage: raw RGBA W H OUT");
  std::vector<std::uint32_t> px;
  if (!ReadRaw(argv[0], w, h, px)) return Fail("raw file is not W*H*4 bytes", argv[0]);
  // Both tables list red, green, blue, alpha. Going from one to the other swaps red and blue:
  // 0xFF030201 becomes 0xFF010203.
  const std::uint32_t canonical[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  const std::uint32_t argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  for (auto& p : px) p = ConvertPixelChannels(p, canonical, argb, false);
  return WriteImage(argv[3], px, w, h) ? 0 : Fail("cannot write", argv[3]);
}

int Encode(int argc, char** argv) {
  // Stays false for any other sixth argument, which the test below then answers with the usage
  // text.
  bool mips = argc == 6 && std::strcmp(argv[5], "--mips") == 0;
  int w = 0, h = 0;
  if ((argc != 5 && !mips) || !ParseInt(argv[2], w) || !ParseInt(argv[3], h) || w == 0 || h == 0)
    return Fail("usage: encode dxt1|dxt3|rgba|i8|u8v8 RGBA W H OUT [--mips]");
  // Kinds are matched in lower case only, and 0 marks one that is not listed. The palette kinds
  // are not offered here.
  std::uint32_t tag = 0;
  std::string kind = argv[0];
  if (kind == "dxt1") tag = kBitmapTagDXT1;
  if (kind == "dxt3") tag = kBitmapTagDXT3;
  if (kind == "rgba") tag = kBitmapTag32;
  if (kind == "i8") tag = kBitmapTagI8;
  if (kind == "u8v8") tag = kBitmapTagU8V8;
  if (!tag) return Fail("unknown kind", argv[0]);
  std::vector<std::uint32_t> px;
  if (!ReadRaw(argv[1], w, h, px)) return Fail("raw file is not W*H*4 bytes", argv[1]);
  BitmapPtr b(CreateBitmapForTag(tag));
  // The size and the choice of mips are set before BuildLevels is handed the full-size pixels.
  b->SetSize(w, h, mips);
  b->BuildLevels(0, w, h, px.data());
  // Asked for after the levels are built, since the blob has to hold them.
  std::vector<std::uint8_t> blob(b->GetSerializedSize());
  if (!b->Serialize(blob.data(), blob.size())) return Fail("cannot serialise");
  return os::WriteFileAtomically(argv[4], blob.data(), blob.size()) ? 0 : Fail("cannot write", argv[4]);
}

int Decode(int argc, char** argv) {
  int level = 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !ParseInt(argv[2], level))) return Fail("usage: decode BLOB OUT [LEVEL]");
  std::vector<std::uint8_t> bytes;
  BitmapPtr b = LoadBlob(argv[0], bytes);
  if (!b) return Fail("not a bitmap blob", argv[0]);
  std::vector<std::uint32_t> rgba;
  int w = 0, h = 0;
  // Canonical masks: red in bits 0-7, so the bytes written below can be read back by the raw and
  // encode commands.
  if (!LevelPixels(*b, level, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, rgba, w, h)) return Fail("level has no pixels");
  std::vector<std::uint8_t> out(rgba.size() * 4);
  // Splits each word lowest byte first, whatever the host's byte order: 0xFF030201 is written as
  // 01 02 03 FF.
  for (std::size_t i = 0; i < rgba.size(); ++i)
    for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<std::uint8_t>(rgba[i] >> (8 * c));
  // The raw file does not record its size, so it is printed for use as W and H in a later raw or
  // encode call.
  std::printf("%dx%d\n", w, h);
  return os::WriteFileAtomically(argv[1], out.data(), out.size()) ? 0 : Fail("cannot write", argv[1]);
}

// Strips the command's name before passing the rest on. A missing or unknown name ends in the
// usage text and the result 1.
int ImageMain(int argc, char** argv) {
  if (argc >= 1) {
    std::string sub = argv[0];
    if (sub == "info") return Info(argc - 1, argv + 1);
    if (sub == "write") return WriteBlobLevel(argc - 1, argv + 1);
    if (sub == "raw") return WriteRaw(argc - 1, argv + 1);
    if (sub == "encode") return Encode(argc - 1, argv + 1);
    if (sub == "decode") return Decode(argc - 1, argv + 1);
  }
  return Fail("usage: image info|write|raw|encode|decode ...");
}

// An object at namespace scope, so its constructor receives the name, help text and entry function
// without a call from this code. The help text has to be kept in step with the commands in
// ImageMain by hand.
Command s_image("image",
                "info BLOB | write BLOB OUT.tga|.bmp|.jpg [LEVEL] | raw RGBA W H OUT | "
                "encode dxt1|dxt3|rgba|i8|u8v8 RGBA W H OUT [--mips] | decode BLOB OUT.rgba [LEVEL]",
                &ImageMain);

}  // namespace
}  // namespace vq::tool
