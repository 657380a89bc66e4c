/*
 * Turns small synthetic images into serialized bitmaps, packs them into texture blocks, loads
 * these through the texture manager onto a recorded null device, and checks the format, size,
 * level count and bytes that come out. The usual path is canonical pixels, then Blob, then
 * WriteTexBlock, then the fixture's Load, after which the level is locked and read back. What the
 * device supports is set by a replaceable script, and formats have to be detected again after each
 * change of it. The later tests cover runtime bitmaps and reserved ids, and patch finished blocks
 * byte by byte to see that a damaged entry is reported while its good neighbour still loads.
 */
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"
#include "tools/vqtool/render/VqTexDescription.h"

namespace vq {
namespace {

using namespace d3d9;
using tool::TexBlockEntry;
using tool::TexBlockList;
using tool::TexImage;

// ZBitmap objects are given back through ZDelete, so a unique_ptr with its default delete would
// not match; BitmapPtr carries this deleter with it.
struct BitmapDeleter {
  void operator()(ZBitmap* b) const { ZDelete(b); }
};
using BitmapPtr = std::unique_ptr<ZBitmap, BitmapDeleter>;

// The canonical pixel order of the test images, red in the lowest byte: Rgba(1, 2, 3, 4) is
// 0x04030201. Components are not masked, so a value above 255 would spill into the next one.
std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}
// Swaps red and blue and leaves alpha and green in place, which gives the word a 32-bit device
// texel holds: 0x04030201 becomes 0x04010203.
std::uint32_t Argb(std::uint32_t canonical) {
  return (canonical & 0xFF000000u) | (canonical & 0xFF) << 16 | (canonical & 0xFF00) | (canonical >> 16 & 0xFF);
}

// Pixels are appended row by row from the top, so pixel (x, y) ends up at index y * w + x; later
// checks index `pixels` that way.
TexImage Image(int w, int h, const std::function<std::uint32_t(int, int)>& pixel) {
  TexImage image;
  image.width = w;
  image.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.pixels.push_back(pixel(x, y));
  return image;
}
TexImage Solid(int w, int h, std::uint32_t colour) {
  return Image(w, h, [&](int, int) { return colour; });
}

// One entry's blob: a bitmap of `tag` from `image` with its id, flags and name.
std::vector<std::uint8_t> Blob(std::uint32_t tag, const TexImage& image, int levels, int id, std::uint32_t flags = 0,
                               const char* name = "t") {
  std::string error;
  BitmapPtr b(tool::BuildTexBitmap(tag, image, levels, error));
  // A non-fatal check, since ASSERT macros need a function returning void; the early return below
  // keeps the null bitmap from being used, and the caller gets an empty blob.
  EXPECT_TRUE(b) << error;
  if (!b) return {};
  b->SetTextureIndex(id);
  b->SetFlags(flags);
  b->SetName(name);
  // Asked for after the name is set: the name is stored inside the blob at its own length, so it
  // counts towards the size.
  std::vector<std::uint8_t> blob(b->GetSerializedSize());
  EXPECT_NE(b->Serialize(blob.data(), blob.size()), nullptr);
  return blob;
}

// Where an entry's blob starts in a block written by WriteTexBlock.
std::size_t BlobAt(const std::vector<std::uint8_t>& block, std::uint32_t slot) {
  // The first word of the block is the offset of the texture table, which has one 32-bit offset
  // per slot. That offset leads to the entry, whose bitmap blob begins 8 bytes further on.
  return LoadLE32(block.data() + LoadLE32(block.data()) + 4 * slot) + 8;
}

// Gives each test its own device and manager, plus helpers that read back textures by id. The
// manager is built on the device's interfaces, so the device has to outlive it.
class TextureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }
  void Open() {
    ASSERT_TRUE(device.Open(64, 64));
    manager = std::make_unique<ZTextureManagerD3D>(device.manager, device.d3d);
    manager->DetectFormats(Format::X8R8G8B8);
  }
  void Close() {
    // The manager goes first, while the device that its textures were created on is still open.
    manager.reset();
    device.Close();
  }
  // The formats the device takes: every format except those named.
  void Without(std::set<Format> missing) {
    // The set is captured by value because the script outlives this call. It replaces the earlier
    // script instead of adding to it, so an empty set makes the device take everything again.
    // Detection runs afterwards so that the manager's format choices follow the new answers.
    device.script->supports = [missing](std::uint32_t, ResourceType, Format f) { return !missing.count(f); };
    manager->DetectFormats(Format::X8R8G8B8);
  }
  ZTextureLoadReport Load(const std::vector<std::uint8_t>& block) {
    // Tests pass temporaries; the copy keeps the bytes alive after the call, until the next Load.
    m_block = block;
    return manager->LoadTextures(m_block.data(), m_block.size());
  }
  // Null both when the record has no texture and when it holds another kind such as a cube map;
  // the type check is what makes the downcast valid.
  Texture* Tex(int id) {
    BaseTexture* t = manager->Record(id).texture;
    return t && t->GetType() == ResourceType::Texture ? static_cast<Texture*>(t) : nullptr;
  }
  // Without a texture the default-constructed description comes back, so a failed load shows up as
  // a wrong value and not as a null access.
  SurfaceDesc Desc(int id, std::uint32_t level = 0) {
    SurfaceDesc d;
    if (Texture* t = Tex(id)) t->GetLevelDesc(level, &d);
    return d;
  }
  // The bytes of a level, row after row without the pitch's padding.
  std::vector<std::uint8_t> Bytes(int id, std::uint32_t level, std::uint32_t rowBytes, std::uint32_t rows) {
    // Stays empty when there is no texture or the lock fails, so a comparison with the expected
    // bytes fails by itself. For compressed formats a row is a row of blocks: a 4x4 DXT1 level is
    // one row of 8 bytes.
    std::vector<std::uint8_t> out;
    Texture* t = Tex(id);
    LockedRect locked;
    if (!t || Failed(t->LockRect(level, &locked, nullptr, lock::kReadOnly))) return out;
    for (std::uint32_t y = 0; y < rows; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(locked.bits) + y * std::size_t(locked.pitch);
      out.insert(out.end(), row, row + rowBytes);
    }
    t->UnlockRect(level);
    return out;
  }
  // Reads rows 0 to y in full and picks the word at y * width + x, so `width` has to be the width
  // of that level. If too few bytes came back, the marker value makes the caller's comparison
  // fail.
  std::uint32_t Word32(int id, std::uint32_t level, int x, int y, int width) {
    const std::vector<std::uint8_t> b = Bytes(id, level, std::uint32_t(width) * 4, std::uint32_t(y + 1));
    return b.size() >= std::size_t(y * width + x + 1) * 4 ? LoadLE32(b.data() + 4 * (y * width + x)) : 0xDEADBEEFu;
  }

  // Declared before the manager, so that it is also destroyed after it.
  test::RecordedNullDevice device;
  std::unique_ptr<ZTextureManagerD3D> manager;
  std::vector<std::uint8_t> m_block;
};

TEST_F(TextureManagerTest, EveryBitmapKindGetsItsFormatAndItsPixels) {
  // The channels differ along x and y, so swapped channels, rows or columns would show.
  const TexImage gradient = Image(4, 4, [](int x, int y) { return Rgba(x * 60, y * 60, 100, 200 + x); });
  // Squares with an odd x + y are red with alpha 77, the others blue with alpha 99. The differing
  // alphas show whether each texel got its own alpha or a shared one.
  const TexImage twoColours = Image(4, 4, [](int x, int y) { return (x + y) % 2 ? Rgba(255, 0, 0, 77) : Rgba(0, 0, 255, 99); });
  // Values 0 to 50 in steps of 10, in rows of three one-byte texels: the row length is no multiple
  // of four, so a copy that ignored the pitch could not hide.
  const TexImage grey = Image(3, 2, [](int x, int y) {
    const std::uint32_t v = std::uint32_t(10 * (x + 3 * y));
    return Rgba(v, v, v, 255);
  });
  // The first number is the slot in the texture table; the id the texture is filed under is inside
  // the blob. Here the two are equal.
  std::vector<TexBlockEntry> entries = {
      {1, Blob(kBitmapTag32, gradient, 3, 1, 0, "a name of more than twenty-three characters")},
      {2, Blob(kBitmapTagPal, twoColours, 1, 2)},
      {3, Blob(kBitmapTagPalOpac, twoColours, 1, 3)},
      {4, Blob(kBitmapTagU8V8, gradient, 1, 4)},
      {5, Blob(kBitmapTagI8, grey, 1, 5)},
      {6, Blob(kBitmapTagDXT1, gradient, 3, 6)},
      {7, Blob(kBitmapTagDXT3, gradient, 1, 7)},
  };
  const std::vector<std::uint8_t> block = tool::WriteTexBlock(entries, {});
  ASSERT_TRUE(Load(block).Clean());

  const struct {
    int id;
    Format format;
    std::uint32_t levels;
  } expected[] = {{1, Format::A8R8G8B8, 3}, {2, Format::A8R8G8B8, 1}, {3, Format::A8R8G8B8, 1}, {4, Format::A8L8, 1},
                  {5, Format::L8, 1},       {6, Format::Dxt1, 3},     {7, Format::Dxt3, 1}};
  for (const auto& e : expected) {
    ASSERT_NE(Tex(e.id), nullptr) << e.id;
    EXPECT_EQ(Desc(e.id).format, e.format) << e.id;
    EXPECT_EQ(Desc(e.id).pool, Pool::Managed) << e.id;
    EXPECT_EQ(Tex(e.id)->GetLevelCount(), e.levels) << e.id;
    const ZTextureRecord& r = manager->Record(e.id);
    EXPECT_EQ(r.id, e.id);
    EXPECT_EQ(r.kind, 3u);
  }
  // Names keep their last 23 characters.
  EXPECT_STREQ(manager->Record(1).name, "twenty-three characters");
  EXPECT_EQ(manager->Record(1).width, 4);

  // 32-bit levels hold ARGB words; palette kinds take alpha from the palette or the plane.
  EXPECT_EQ(Word32(1, 0, 2, 1, 4), Argb(gradient.pixels[6]));
  // Pixel (1, 0) is an odd square, red with alpha 77, and 77 is 0x4D. Pixel (0, 0), checked below,
  // is blue with alpha 99, or 0x63.
  EXPECT_EQ(Word32(2, 0, 1, 0, 4), 0x4DFF0000u);
  EXPECT_EQ(Word32(3, 0, 1, 0, 4), 0x4DFF0000u);
  EXPECT_EQ(Word32(3, 0, 0, 0, 4), 0x630000FFu);
  // Raw kinds are copied byte for byte, compressed levels block for block.
  const std::vector<std::uint8_t> l8 = Bytes(5, 0, 3, 2);
  EXPECT_EQ(l8, (std::vector<std::uint8_t>{0, 10, 20, 30, 40, 50}));
  const std::size_t dxt = BlobAt(block, 6);
  // Past the blob's 28 fixed bytes come the name "t" with its terminator (2 bytes) and the byte
  // count of level 0 (4), then the level itself, which for 4x4 DXT1 is a single 8-byte block.
  const std::vector<std::uint8_t> dxtLevel0(block.begin() + std::ptrdiff_t(dxt + 28 + 2 + 4),
                                            block.begin() + std::ptrdiff_t(dxt + 28 + 2 + 4 + 8));
  EXPECT_EQ(Bytes(6, 0, 8, 1), dxtLevel0);
}

// The setting is the number of top levels to leave out, limited so that one level remains. With 7
// levels of a 64 wide image, 2 gives 16 wide and 5 levels; with 2 levels, 2 drops just one and
// gives 32. A setting of 9 still drops no more than three, leaving 8 wide and 4 levels.
TEST_F(TextureManagerTest, TextureResolutionLeavesOutTopLevels) {
  const struct {
    std::uint32_t tag;
    int side, levels, resolution;
    std::uint32_t width, textureLevels;
  } cases[] = {
      {kBitmapTag32, 64, 7, 2, 16, 5}, {kBitmapTag32, 64, 2, 2, 32, 1}, {kBitmapTag32, 64, 1, 3, 64, 1},
      {kBitmapTag32, 64, 7, 0, 64, 7}, {kBitmapTag32, 64, 7, 9, 8, 4},  {kBitmapTagI8, 64, 7, 1, 32, 6},
      {kBitmapTagDXT1, 64, 7, 2, 16, 5},
  };
  for (const auto& c : cases) {
    manager->m_Settings.textureResolution = c.resolution;
    // Each round loads id 1 again without an error: an id counts as given twice only within one
    // block.
    ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(c.tag, Solid(c.side, c.side, Rgba(1, 2, 3, 4)), c.levels, 1)}}, {}))
                    .Clean());
    ASSERT_NE(Tex(1), nullptr);
    EXPECT_EQ(Desc(1).width, c.width) << c.levels << " levels at " << c.resolution;
    EXPECT_EQ(Tex(1)->GetLevelCount(), c.textureLevels) << c.levels << " levels at " << c.resolution;
    // The record keeps the bitmap's full size.
    EXPECT_EQ(manager->Record(1).width, c.side);
  }
}

TEST_F(TextureManagerTest, ImagesLargerThanTheDeviceTakesAreScaledDown) {
  manager->SetMaxTextureSize(32, 32);
  const std::uint32_t blue = Rgba(0, 0, 255, 255);
  // A single level gets a whole chain generated; skipping then starts where it fits.
  ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTag32, Solid(128, 128, blue), 1, 1)},
                                        {2, Blob(kBitmapTag32, Solid(128, 64, blue), 3, 2)},
                                        {3, Blob(kBitmapTag32, Solid(128, 128, blue), 2, 3)}},
                                       {}))
                  .Clean());
  ASSERT_NE(Tex(1), nullptr);
  // The full chain of 128 has 8 levels, 128 down to 1. Leaving out 128 and 64 puts 32 on top, with
  // 6 levels remaining.
  EXPECT_EQ(Desc(1).width, 32u);
  EXPECT_EQ(Tex(1)->GetLevelCount(), 6u);
  // Averaging a solid colour gives the same colour, so the last texel can be checked exactly
  // however the levels were filtered.
  EXPECT_EQ(Word32(1, 0, 31, 31, 32), 0xFF0000FFu);
  // Several levels: the first that fits is the top.
  ASSERT_NE(Tex(2), nullptr);
  // The stored levels are 128x64, 64x32 and 32x16; the third is the first within 32x32, and
  // nothing follows it.
  EXPECT_EQ(Desc(2).width, 32u);
  EXPECT_EQ(Desc(2).height, 16u);
  EXPECT_EQ(Tex(2)->GetLevelCount(), 1u);
  // None fits: no texture, the record filled all the same.
  EXPECT_EQ(manager->Record(3).texture, nullptr);
  // The bitmap has just 128 and 64, both too large. This does not count as a load error, since the
  // report above was clean.
  EXPECT_EQ(manager->Record(3).width, 128);
}

TEST_F(TextureManagerTest, CompressedImagesFallBackWhenTheDeviceOrTheOptionsSayNo) {
  const std::uint32_t red = Rgba(255, 0, 0, 255);
  const struct {
    const char* label;
    std::uint32_t tag;
    bool disableDXT;
    std::set<Format> missing;
    Format format;
    std::uint32_t firstTexel;  // of level 0, 0 when not checked
  } cases[] = {
      {"DXT1 on the device", kBitmapTagDXT1, false, {}, Format::Dxt1, 0},
      {"DXT1 disabled", kBitmapTagDXT1, true, {}, Format::A1R5G5B5, 0xFC00},
      {"DXT1 without the device format", kBitmapTagDXT1, false, {Format::Dxt1}, Format::A1R5G5B5, 0xFC00},
      {"DXT1 without 16-bit alpha", kBitmapTagDXT1, true, {Format::A1R5G5B5}, Format::A8R8G8B8, 0xFFF80000u},
      {"DXT3 disabled", kBitmapTagDXT3, true, {}, Format::A4R4G4B4, 0xFF00},
      {"DXT3 without 16-bit alpha", kBitmapTagDXT3, true, {Format::A4R4G4B4}, Format::A8R8G8B8, 0xFFF80000u},
  };
  for (const auto& c : cases) {
    // Called for an empty set too, which brings back the formats an earlier case took away.
    Without(c.missing);
    manager->m_Settings.disableDXT = c.disableDXT;
    ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(c.tag, Solid(8, 8, red), 4, 1)}}, {})).Clean()) << c.label;
    ASSERT_NE(Tex(1), nullptr) << c.label;
    EXPECT_EQ(Desc(1).format, c.format) << c.label;
    // 8x8 has the levels 8, 4, 2 and 1, and all four survive the change to an uncompressed format.
    EXPECT_EQ(Tex(1)->GetLevelCount(), 4u) << c.label;
    if (c.firstTexel == 0) continue;
    // The 16-bit words decode by their fields: 0xFC00 is alpha 1 and red 31 in A1R5G5B5, 0xFF00 is
    // alpha 15 and red 15 in A4R4G4B4. In 32 bits red is 0xF8, not 0xFF, because a DXT block
    // stores red in 5 bits and 31 is shifted up by 3 with the low bits left zero.
    const bool wide = c.format == Format::A8R8G8B8;
    const std::vector<std::uint8_t> b = Bytes(1, 0, wide ? 4 : 2, 1);
    EXPECT_EQ(wide ? LoadLE32(b.data()) : LoadLE16(b.data()), c.firstTexel) << c.label;
  }
}

TEST_F(TextureManagerTest, CompressedTexturesAreAtLeastOneBlockAndPowersOfTwo) {
  ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTagDXT1, Solid(2, 2, Rgba(9, 9, 9, 255)), 2, 1)},
                                        {2, Blob(kBitmapTagDXT1, Solid(12, 4, Rgba(9, 9, 9, 255)), 1, 2)}},
                                       {}))
                  .Clean());
  ASSERT_NE(Tex(1), nullptr);
  EXPECT_EQ(Desc(1).format, Format::Dxt1);
  // The 2x2 image is raised to 4x4, the size of one DXT block, and keeps its count of two levels.
  EXPECT_EQ(Desc(1).width, 4u);
  EXPECT_EQ(Desc(1).height, 4u);
  EXPECT_EQ(Tex(1)->GetLevelCount(), 2u);
  // 12x4 divides evenly into blocks, so it is the width not being a power of two that leaves it
  // without a texture. The record is filled even so.
  EXPECT_EQ(manager->Record(2).texture, nullptr);
  EXPECT_EQ(manager->Record(2).width, 12);
}

TEST_F(TextureManagerTest, LookUpsByIdAndAnimationFrame) {
  const TexImage img = Solid(2, 2, Rgba(1, 1, 1, 255));
  // The animated bitmap lies in slot 40 but carries id 20, and its frame list is filed under 20:
  // lists and look-ups go by id, not by slot.
  ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTag32, img, 1, 1)},
                                        {5, Blob(kBitmapTag32, img, 1, 5)},
                                        {9, Blob(kBitmapTag32, img, 1, 9)},
                                        {12, Blob(kBitmapTag32, img, 1, 12)},
                                        {40, Blob(kBitmapTag32, img, 1, 20, kTextureFlagAnimated)}},
                                       {{20, {5, 9, 12}}}))
                  .Clean());
  ZTextureRecord* white = &manager->WhiteRecord();
  EXPECT_STREQ(white->name, "White1x1");
  EXPECT_EQ(manager->GetTexture(0, 0), white);
  EXPECT_EQ(manager->GetTexture(2048, 0), white);
  // 2048 and 2049 wrap round to records 0 and 1. Larger ids are not simply reduced by remainder:
  // 0xFFFFFFFF would then give record 2047, but the white record is expected.
  EXPECT_EQ(manager->GetTexture(2049, 0), &manager->Record(1));
  // Ids past the table (from material data) stay inside it.
  EXPECT_EQ(manager->GetTexture(4096, 0), white);
  EXPECT_EQ(manager->GetTexture(0xFFFFFFFFu, 0), white);
  // The second argument indexes the list {5, 9, 12} from 0, so 1 names id 9. Index 3 is past its
  // end and falls back to the animated texture's own record.
  EXPECT_EQ(manager->GetTexture(20, 1), &manager->Record(9));
  EXPECT_EQ(manager->GetTexture(20, 2), &manager->Record(12));
  EXPECT_EQ(manager->GetTexture(20, 3), &manager->Record(20));
  // A record without a texture is returned all the same.
  EXPECT_EQ(manager->GetTexture(7, 0), &manager->Record(7));
  EXPECT_EQ(manager->Record(7).texture, nullptr);
}

TEST_F(TextureManagerTest, CubeMapFacesLandOnTheirSidesAndAMissingFaceRepeatsTheFirst) {
  // Six different reds, so a face that lands on the wrong side is noticed.
  const std::uint32_t colours[6] = {Rgba(10, 0, 0, 255), Rgba(20, 0, 0, 255), Rgba(30, 0, 0, 255),
                                    Rgba(40, 0, 0, 255), Rgba(50, 0, 0, 255), Rgba(60, 0, 0, 255)};
  std::vector<TexBlockEntry> entries = {{100, Blob(kBitmapTag32, Solid(4, 4, colours[0]), 3, 10, kTextureFlagCube)}};
  // Face 2 has no entry (id 12 is unused); face 3 has one level only.
  for (int k : {1, 3, 4, 5})
    entries.push_back({std::uint32_t(10 + k), Blob(kBitmapTag32, Solid(4, 4, colours[k]), k == 3 ? 1 : 3, 10 + k)});
  ASSERT_TRUE(Load(tool::WriteTexBlock(entries, {{10, {10, 11, 12, 13, 14, 15}}})).Clean());
  BaseTexture* base = manager->Record(10).texture;
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->GetType(), ResourceType::CubeTexture);
  auto* cube = static_cast<CubeTexture*>(base);
  EXPECT_EQ(cube->GetLevelCount(), 3u);
  // Sides in the order of the ids in the list: the first id goes to negative z, the second to
  // positive z. This differs from Direct3D's own face numbering, which begins with positive x.
  const CubeFace sides[6] = {CubeFace::NegativeZ, CubeFace::PositiveZ, CubeFace::NegativeX,
                             CubeFace::PositiveX, CubeFace::PositiveY, CubeFace::NegativeY};
  // Face 2 shows the first face's colour. Face 3 keeps its own at all three levels though its
  // bitmap has one, so its lower levels have to be made from that one.
  const std::uint32_t want[6] = {colours[0], colours[1], colours[0], colours[3], colours[4], colours[5]};
  for (int k = 0; k < 6; ++k)
    for (std::uint32_t level = 0; level < 3; ++level) {
      LockedRect locked;
      ASSERT_EQ(cube->LockRect(sides[k], level, &locked, nullptr, lock::kReadOnly), kOk);
      EXPECT_EQ(LoadLE32(static_cast<const std::uint8_t*>(locked.bits)), Argb(want[k])) << "face " << k << " level " << level;
      cube->UnlockRect(sides[k], level);
    }
  // Faces of another size make no cube, and the load says which face.
  entries[1] = {11, Blob(kBitmapTag32, Solid(2, 2, colours[1]), 1, 11)};
  const ZTextureLoadReport report = Load(tool::WriteTexBlock(entries, {{10, {10, 11, 12, 13, 14, 15}}}));
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].error, "cube face 1 is 2 x 2, not 4 x 4: faces must be square and of one size");
  // The cube from the load before is gone as well: a failed cube does not leave the old texture in
  // the record.
  EXPECT_EQ(manager->Record(10).texture, nullptr);
}

// Heights 30, 90 / 150, 60 (grey pixels) with alpha 200 at the top left.
TexImage HeightImage() {
  // Stored row by row: 30 and 90 on top, 150 and 60 below.
  const int h[4] = {30, 90, 150, 60};
  return Image(2, 2, [&](int x, int y) {
    const std::uint32_t v = std::uint32_t(h[y * 2 + x]);
    // One pixel has a different alpha, so the bump test can tell that the luminance of the whole
    // map comes from the top left pixel: every texel there has 200, none has 7.
    return Rgba(v, v, v, x == 0 && y == 0 ? 200 : 7);
  });
}

TEST_F(TextureManagerTest, BumpMapsHoldHeightDifferencesInTheDeviceBumpFormat) {
  // U is the height above minus the pixel's own, V the height to the left minus its own, and both
  // are 0 where there is no such neighbour. Bottom right: U = 90 - 60 = 30, V = 150 - 60 = 90. Top
  // right: V = 30 - 90 = -60, or 0xC4. Bottom left: U = 30 - 150 = -120, or 0x88.
  const struct {
    const char* label;
    std::set<Format> missing;
    Format format;
    // Little-endian bytes, U lowest. L6V5U5 drops low bits: luminance 200 >> 2 = 50, differences
    // >> 3 with the sign kept. The bottom right texel has V = 90 >> 3 = 11 and U = 30 >> 3 = 3,
    // which packs to 0xC963.
    std::vector<std::uint8_t> texels;
  } cases[] = {
      {"X8L8V8U8", {}, Format::X8L8V8U8, {0, 0, 200, 0, 0, 0xC4, 200, 0, 0x88, 0, 200, 0, 30, 90, 200, 0}},
      {"L6V5U5", {Format::X8L8V8U8}, Format::L6V5U5, {0x00, 0xC8, 0x00, 0xCB, 0x11, 0xC8, 0x63, 0xC9}},
      {"V8U8", {Format::X8L8V8U8, Format::L6V5U5}, Format::V8U8, {0, 0, 0, 0xC4, 0x88, 0, 30, 90}},
  };
  for (const auto& c : cases) {
    Without(c.missing);
    ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTag32, HeightImage(), 1, 1, kTextureFlagBump)}}, {})).Clean());
    ASSERT_NE(Tex(1), nullptr) << c.label;
    EXPECT_EQ(Desc(1).format, c.format) << c.label;
    // The map has two rows, so half of the expected bytes make up one row.
    EXPECT_EQ(Bytes(1, 0, std::uint32_t(c.texels.size() / 2), 2), c.texels) << c.label;
  }
  // Without bump mapping (or with it disabled) the image is an ordinary colour texture.
  manager->m_Settings.disableEMBM = true;
  // The device of the last case is still in place and takes V8U8, so it is the option alone that
  // turns bump mapping off here.
  ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTag32, HeightImage(), 1, 1, kTextureFlagBump)}}, {})).Clean());
  EXPECT_EQ(Desc(1).format, Format::A8R8G8B8);
}

TEST_F(TextureManagerTest, DisplacementMapsHoldTheMeanHeightTimes256) {
  // Both flags are set, and displacement wins over bump.
  ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTag32, HeightImage(), 1, 1,
                                                  kTextureFlagDisplacement | kTextureFlagBump)}},
                                       {}))
                  .Clean());
  ASSERT_NE(Tex(1), nullptr);
  EXPECT_EQ(Desc(1).format, Format::L16);
  EXPECT_EQ(Desc(1).usage & usage::kDisplacementMap, usage::kDisplacementMap);
  // Grey pixels have their own value as mean: 30 * 256 is 0x1E00, stored low byte first as 00 1E.
  EXPECT_EQ(Bytes(1, 0, 4, 2), (std::vector<std::uint8_t>{0x00, 0x1E, 0x00, 0x5A, 0x00, 0x96, 0x00, 0x3C}));
}

TEST_F(TextureManagerTest, FormatTableFollowsWhatTheDeviceTakes) {
  EXPECT_TRUE(manager->SupportsDXT());
  EXPECT_EQ(manager->GetFormat(ZTextureManagerD3D::kFmtMain), Format::A8R8G8B8);
  EXPECT_EQ(manager->GetFormat(ZTextureManagerD3D::kFmtBump), Format::X8L8V8U8);
  EXPECT_TRUE(manager->SupportsBumpLuminance());
  Without({Format::A8R8G8B8, Format::Dxt1, Format::X8L8V8U8, Format::L6V5U5});
  // DXT3 is still taken, as the next check shows, so this answer does not mean that no compressed
  // format is available.
  EXPECT_FALSE(manager->SupportsDXT());
  EXPECT_TRUE(manager->IsFormatSupported(ZTextureManagerD3D::kFmtDxt3));
  // Without 32-bit colour the two entries part ways: the main one gets 5 bits per colour and 1 of
  // alpha, the full-alpha one 4 bits of each.
  EXPECT_EQ(manager->GetFormat(ZTextureManagerD3D::kFmtMain), Format::A1R5G5B5);
  EXPECT_EQ(manager->GetFormat(ZTextureManagerD3D::kFmtFullAlpha), Format::A4R4G4B4);
  EXPECT_EQ(manager->GetFormat(ZTextureManagerD3D::kFmtBump), Format::V8U8);
  EXPECT_TRUE(manager->SupportsBumpMapping());
  EXPECT_FALSE(manager->SupportsBumpLuminance());
  // Replaces the earlier set, so now all three bump formats are missing and there is none left to
  // fall back on.
  Without({Format::V8U8, Format::X8L8V8U8, Format::L6V5U5});
  EXPECT_FALSE(manager->SupportsBumpMapping());
}

TEST_F(TextureManagerTest, ReservedIdsAreSkippedAndReleasedWithoutATexture) {
  ASSERT_TRUE(Load(tool::WriteTexBlock({{1, Blob(kBitmapTag32, Solid(2, 2, 0), 1, 1)}}, {})).Clean());
  EXPECT_EQ(manager->AllocateId(), 2u);
  // Id 2 has no texture yet but is not handed out again, so a reservation is more than an empty
  // record. Id 3 stays reserved without a texture until ReleaseAll, which has to cope with that.
  EXPECT_EQ(manager->AllocateId(), 3u);
  EXPECT_EQ(manager->Record(2).texture, nullptr);
  // A reserved id given its texture is in use; the next free one follows.
  std::string error;
  BitmapPtr runtime(tool::BuildTexBitmap(kBitmapTag32, Solid(2, 2, Rgba(1, 2, 3, 4)), 1, error));
  ASSERT_NE(manager->CreateTextureFromBitmap(*runtime, manager->Record(2)), nullptr);
  // ReleaseAll lets go of real textures only, and every id is free again.
  manager->ReleaseAll();
  EXPECT_EQ(manager->Record(2).texture, nullptr);
  // Ids start at 1 because record 0 is the white texture.
  EXPECT_EQ(manager->AllocateId(), 1u);
}

TEST_F(TextureManagerTest, RuntimeBitmapsUpdateTheirTexture) {
  std::string error;
  BitmapPtr first(tool::BuildTexBitmap(kBitmapTag32, Solid(4, 4, Rgba(1, 2, 3, 4)), 1, error));
  BitmapPtr second(tool::BuildTexBitmap(kBitmapTag32, Solid(4, 4, Rgba(5, 6, 7, 8)), 1, error));
  BitmapPtr larger(tool::BuildTexBitmap(kBitmapTag32, Solid(8, 8, Rgba(9, 9, 9, 9)), 1, error));
  const std::uint32_t id = manager->AllocateId();
  ASSERT_NE(manager->CreateTextureFromBitmap(*first, manager->Record(int(id))), nullptr);
  manager->UpdateTextureFromBitmap(*second, manager->Record(int(id)));
  // The last texel is read, to show that the update reached the end of the level.
  EXPECT_EQ(Word32(int(id), 0, 3, 3, 4), Argb(Rgba(5, 6, 7, 8)));
  // A bitmap larger than the texture leaves it alone.
  manager->UpdateTextureFromBitmap(*larger, manager->Record(int(id)));
  EXPECT_EQ(Word32(int(id), 0, 3, 3, 4), Argb(Rgba(5, 6, 7, 8)));
}

// A block of one good texture (id 1) and one more entry made by `damage` (slot 2 unless it
// says otherwise), with the texture ids 3 and 4 as face and frame targets.
struct Damage {
  const char* label;
  // Edits the finished block in place and may also shorten it.
  std::function<void(std::vector<std::uint8_t>&)> patch;
  // Part of the expected text, searched for within the message.
  const char* message;
  // True when the whole block is turned down, so that not even its good entry loads; otherwise one
  // entry is left out and reported.
  bool refused = false;
};

TEST_F(TextureManagerTest, DamagedDataIsRefusedOrLeftOutWithoutReadingPastIt) {
  const TexImage img = Solid(4, 4, Rgba(1, 2, 3, 255));
  const TexImage pal = Image(4, 4, [](int x, int) { return x % 2 ? Rgba(255, 0, 0, 255) : Rgba(0, 255, 0, 255); });
  auto block = [&](std::vector<std::uint8_t> second, std::vector<TexBlockList> lists = {}) {
    return tool::WriteTexBlock({{1, Blob(kBitmapTag32, img, 1, 1)}, {2, std::move(second)}}, lists);
  };
  // Offsets the patches use from here: the entry's tag 4 bytes before, the id at 4, the size at 8,
  // the level count at 12, the name at 28, the byte count of level 0 at 30 and its pixels at 34.
  // The last two hold because the name is one letter and its terminator.
  auto second = [&](std::vector<std::uint8_t>& b) { return BlobAt(b, 2); };
  // Slot 2's offset is at 12 + 8, as the table follows the 12-byte header. Writing 4 over the size
  // word leaves a height of 4 and a width of 0. A 4x4 image has 3 levels at most and 4 * 4 * 4 =
  // 64 bytes in level 0. Cutting at 29 keeps the name's letter and loses its terminator.
  const std::vector<Damage> cases = {
      {"header cut", [](auto& b) { b.resize(8); }, "shorter than its 12-byte header", true},
      {"table past the end", [](auto& b) { StoreLE32(b.data(), std::uint32_t(b.size() - 100)); }, "texture table", true},
      {"entry past the end", [](auto& b) { StoreLE32(b.data() + 12 + 8, std::uint32_t(b.size() - 10)); }, "past the end"},
      {"unknown tag", [&](auto& b) { StoreLE32(b.data() + second(b) - 4, 0x41424344); }, "unknown bitmap tag \"ABCD\""},
      {"record tag differs", [&](auto& b) { StoreLE32(b.data() + second(b) - 4, kBitmapTagI8); }, "differs"},
      {"level count huge", [&](auto& b) { StoreLE32(b.data() + second(b) + 12, 0x40000000); }, "1073741824 levels"},
      {"level count beyond the chain", [&](auto& b) { StoreLE32(b.data() + second(b) + 12, 4); }, "4 levels for a 4x4"},
      {"empty size", [&](auto& b) { StoreLE32(b.data() + second(b) + 8, 4); }, "size 0x4"},
      {"level bytes short", [&](auto& b) { StoreLE32(b.data() + second(b) + 30, 60); }, "holds 60 bytes, 64 expected"},
      {"level bytes past the end", [&](auto& b) { b.resize(second(b) + 60); }, "level 0 past the end"},
      {"name without end", [&](auto& b) { b.resize(second(b) + 29); }, "name reaches past the end"},
      {"id 0", [&](auto& b) { StoreLE32(b.data() + second(b) + 4, 0); }, "texture id 0 outside"},
      {"id past the table", [&](auto& b) { StoreLE32(b.data() + second(b) + 4, 3000); }, "texture id 3000 outside"},
      {"id given twice", [&](auto& b) { StoreLE32(b.data() + second(b) + 4, 1); }, "given by an earlier entry"},
  };
  for (const Damage& c : cases) {
    std::vector<std::uint8_t> b = block(Blob(kBitmapTag32, img, 1, 2));
    c.patch(b);
    const ZTextureLoadReport report = Load(b);
    if (c.refused) {
      EXPECT_NE(report.refused.find(c.message), std::string::npos) << c.label << ": " << report.refused;
      EXPECT_EQ(manager->Record(1).texture, nullptr) << c.label;
      continue;
    }
    // Exactly one error: the damage must not spread to other entries. It is fatal because the
    // lines below read errors[0].
    ASSERT_EQ(report.errors.size(), 1u) << c.label << ": " << report.Describe();
    EXPECT_EQ(report.errors[0].slot, 2) << c.label;
    EXPECT_NE(report.errors[0].error.find(c.message), std::string::npos) << c.label << ": " << report.errors[0].error;
    EXPECT_NE(manager->Record(1).texture, nullptr) << c.label;
  }

  // Palettes: every index inside, 1 to 256 entries.
  {
    std::vector<std::uint8_t> b = block(Blob(kBitmapTagPal, pal, 1, 2));
    b[second(b) + 30 + 4 + 5] = 2;  // a pixel of level 0 names entry 2 of 2
    const ZTextureLoadReport report = Load(b);
    // Two colours make entries 0 and 1, so 2 is the first index out of range.
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_NE(report.errors[0].error.find("palette index 2 of 2 entries"), std::string::npos) << report.errors[0].error;
  }
  // Auxiliary lists: counts, cube faces and frames.
  const struct {
    const char* label;
    std::uint32_t flags;
    // Filed under the id of the owning texture, here 2. A list for id 9 leaves id 2 without one,
    // and no lists at all means no auxiliary table.
    std::vector<TexBlockList> lists;
    // Empty where the lists themselves are the damage; calling an empty std::function throws,
    // hence the test before the call. The one patch given follows the header's second word to the
    // auxiliary table, then slot 2 to the list, and overwrites its count.
    std::function<void(std::vector<std::uint8_t>&)> patch;
    const char* message;
  } lists[] = {
      {"no list", kTextureFlagAnimated, {{9, {1}}}, nullptr, "no auxiliary list"},
      {"no auxiliary table", kTextureFlagAnimated, {}, nullptr, "no auxiliary table"},
      {"list count huge", kTextureFlagAnimated, {{2, {1}}},
       [](auto& b) { StoreLE32(b.data() + LoadLE32(b.data() + LoadLE32(b.data() + 4) + 8), 0x7FFFFFFF); },
       "2147483647 ids"},
      {"no frames", kTextureFlagAnimated, {{2, {}}}, nullptr, "without frames"},
      {"frame 0", kTextureFlagAnimated, {{2, {1, 0}}}, nullptr, "frame names texture id 0"},
      {"frame past the table", kTextureFlagAnimated, {{2, {4096}}}, nullptr, "frame names texture id 4096"},
      {"five cube ids", kTextureFlagCube, {{2, {2, 1, 1, 1, 1}}}, nullptr, "5 ids, 6 needed"},
      {"cube face past the table", kTextureFlagCube, {{2, {2, 1, 5000, 1, 1, 1}}}, nullptr, "names texture id 5000"},
  };
  for (const auto& c : lists) {
    std::vector<std::uint8_t> b = block(Blob(kBitmapTag32, img, 1, 2, c.flags), c.lists);
    if (c.patch) c.patch(b);
    const ZTextureLoadReport report = Load(b);
    ASSERT_EQ(report.errors.size(), 1u) << c.label << ": " << report.Describe();
    EXPECT_NE(report.errors[0].error.find(c.message), std::string::npos) << c.label << ": " << report.errors[0].error;
  }
  // A cube face whose own entry is damaged leaves the cube out.
  {
    std::vector<std::uint8_t> b = tool::WriteTexBlock({{1, Blob(kBitmapTag32, img, 1, 1, kTextureFlagCube)},
                                                       {3, Blob(kBitmapTag32, img, 1, 3)}},
                                                      {{1, {1, 3, 3, 3, 3, 3}}});
    // Breaks the entry that five faces share. Two errors are expected: one for the cube in slot 1,
    // which names its first bad face, and one for slot 3 itself.
    StoreLE32(b.data() + BlobAt(b, 3) - 4, 0x41424344);
    const ZTextureLoadReport report = Load(b);
    ASSERT_EQ(report.errors.size(), 2u) << report.Describe();
    EXPECT_NE(report.errors[0].error.find("cube face 1: unknown bitmap tag"), std::string::npos) << report.errors[0].error;
  }
  // An empty block holds no textures.
  EXPECT_TRUE(Load({}).Clean());
}

}  // namespace
}  // namespace vq
