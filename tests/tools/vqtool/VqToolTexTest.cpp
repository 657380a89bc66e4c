// vqtool tex build and dump, and the scene description's "textures".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/zstdlib/core/ZMD5.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/images/ZImageWriters.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "tools/vqtool/render/VqTexDescription.h"

namespace vq {
namespace {

// Leaves standard error out unless the caller adds "2>&1" to `args`. The builds add it to show
// their messages; the dumps do not, so their text is the JSON alone and can be compared from its
// first character.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args, status);
}

// Lower-case hex of the digest, high half of each byte first, as the dump prints its "md5" fields.
std::string Md5Hex(const std::vector<std::uint8_t>& bytes) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, bytes.data(), bytes.size());
  std::uint8_t d[16];
  MD5Final(&ctx, d);
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : d) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// A 4x2 image: pixel (x, y) has red 40x + 1, green 50y + 2, blue 3, alpha 200 + x. `argb`
// words (0xAARRGGBB) are what the image writers take.
std::vector<std::uint32_t> ArgbPixels() {
  // Every pixel differs from the others, so swapped channels, rows or columns would show. Pixel
  // (3, 1) has alpha 203, red 121, green 52 and blue 3, which gives 0xCB793403.
  std::vector<std::uint32_t> p;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      p.push_back(std::uint32_t(200 + x) << 24 | std::uint32_t(40 * x + 1) << 16 | std::uint32_t(50 * y + 2) << 8 | 3u);
  return p;
}

// The canonical bytes (R, G, B, A) of those pixels; alpha 255 where the file has none.
std::vector<std::uint8_t> CanonicalBytes(bool alpha) {
  // Pixel (3, 1), 0xCB793403, becomes the bytes 79 34 03 CB, or 79 34 03 FF without alpha.
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : ArgbPixels())
    out.insert(out.end(), {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), alpha ? std::uint8_t(v >> 24) : std::uint8_t(255)});
  return out;
}

// Writes bytes the way the dump's "hex" fields do: two lower-case digits each, so 10 gives "0a".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// Builds one block from all the image sources and checks two views of it in the dump: the stored
// levels as canonical bytes, and the textures created from them by format and MD5.
TEST(VqToolTex, BuildReadsTgaBmpAndRawImagesAndDumpShowsWhatWasMade) {
  test::TempDir dir;
  const std::vector<std::uint32_t> argb = ArgbPixels();
  // Creates the img folder by way of a placeholder file, since the image writers below are only
  // given a path inside it.
  dir.Write("img/.keep", "");
  ASSERT_TRUE(WriteTGA(dir.File("img/a.tga").c_str(), argb.data(), 4, 2, 4));
  ASSERT_TRUE(WriteBMP(dir.File("img/b.bmp").c_str(), argb.data(), 4, 2));
  const std::vector<std::uint8_t> canonical = CanonicalBytes(true);
  dir.Write("img/c.rgba", std::string(canonical.begin(), canonical.end()));
  // 16 bytes are four pixels, enough for one 2 x 2 cube face.
  dir.Write("img/d.rgba", std::string(canonical.begin(), canonical.begin() + 16));
  // Image paths are relative to the description's folder. An entry without `slot` goes into the
  // slot of its own id, as texture 1 does. The cube lists only its five further faces, where 0
  // stands for none; texture 6 exists to be such a face, and 9 is not described at all.
  const std::string description = dir.Write("t.texdesc",
                                             "# every image kind\n"
                                             "texture 1 \"tga\" RGBA \"img/a.tga\" param 0.5 user 7\n"
                                             "texture 2 \"bmp\" rgba \"img/b.bmp\" slot 40\n"
                                             "texture 3 \"raw\" DXT1 \"img/c.rgba\" size 4 2 levels all\n"
                                             "texture 4 \"sky\" RGBA \"img/d.rgba\" size 2 2 cube 6 6 0 9 6 slot 30\n"
                                             "texture 5 \"anim\" I8 \"img/a.tga\" frames 1 2 1\n"
                                             "texture 6 \"face\" RGBA \"img/d.rgba\" size 2 2\n");
  int status = -1;
  std::string text = RunTool("tex build " + description + " " + dir.File("t.tex") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  text = RunTool("tex dump " + dir.File("t.tex"), &status);
  ASSERT_EQ(status, 0) << text;

  // The TGA keeps its alpha, the BMP has none; both read as the image written.
  EXPECT_NE(text.find("{\"slot\": 1, \"tag\": \"RGBA\", \"id\": 1, \"width\": 4, \"height\": 2, \"level_count\": 1, "
                      "\"flags\": 0, \"param\": 0.5, \"user\": 7, \"name\": \"tga\", \"levels\": [{\"width\": 4, "
                      "\"height\": 2, \"size\": 32, \"hex\": \"" +
                      Hex(CanonicalBytes(true)) + "\"}]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"slot\": 40, \"tag\": \"RGBA\", \"id\": 2"), std::string::npos) << text;
  // The BMP was written from the same pixels, so only the alpha, now 255 throughout, tells its
  // bytes from the TGA's.
  EXPECT_NE(text.find("\"hex\": \"" + Hex(CanonicalBytes(false)) + "\""), std::string::npos) << text;
  // As created: ARGB words, MD5 of each level.
  std::vector<std::uint8_t> created;
  // A created texture holds little-endian ARGB words, so blue comes first. Pixel (0, 0) is 03 02
  // 01 C8 here, while the stored level above has it as 01 02 03 C8.
  for (std::uint32_t v : argb) created.insert(created.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
  EXPECT_NE(text.find("\"format\": \"A8R8G8B8\", \"texture_levels\": [{\"level\": 0, \"width\": 4, \"height\": 2, "
                      "\"md5\": \"" +
                      Md5Hex(created) + "\"}]"),
            std::string::npos)
      << text;
  // "levels all" halves the image down to one pixel, with no side going below 1: 4 x 2, 2 x 1, 1 x
  // 1, hence three levels.
  EXPECT_NE(text.find("\"tag\": \"DXT1\", \"id\": 3, \"width\": 4, \"height\": 2, \"level_count\": 3"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"format\": \"DXT1\""), std::string::npos) << text;
  // The tag is four characters long, so I8 is padded with two spaces.
  EXPECT_NE(text.find("\"tag\": \"I8  \", \"id\": 5"), std::string::npos) << text;
  EXPECT_NE(text.find("\"format\": \"L8\""), std::string::npos) << text;
  // The cube (2 x 2 faces) is made; the lists come by texture id, whatever their slots (the
  // cube sits in slot 30, after the animation's slot 5).
  EXPECT_NE(text.find("\"tag\": \"RGBA\", \"id\": 4, \"width\": 2, \"height\": 2"), std::string::npos) << text;
  // The texture's own id is put in front of the cube's five faces, making six. The animation's
  // frames are listed just as they were given.
  EXPECT_NE(text.find("\"aux\": [\n  {\"id\": 4, \"count\": 6, \"ids\": [4, 6, 6, 0, 9, 6]},\n  {\"id\": 5, \"count\": 3, \"ids\": [1, 2, 1]}]"),
            std::string::npos)
      << text;
  // Face 9 names no texture in the block, and that alone must not be reported as an error.
  EXPECT_NE(text.find("\"errors\": []"), std::string::npos) << text;
}

// Separates two outcomes: status 2 when the block is readable but some entries had to be left out,
// with the others still dumped, and status 1 when the block as a whole is refused.
TEST(VqToolTex, DumpExitsTwoForLeftOutEntriesAndOneForARefusedFile) {
  test::TempDir dir;
  std::vector<std::uint8_t> canonical(16 * 4, 0x80);
  dir.Write("c.rgba", std::string(canonical.begin(), canonical.end()));
  const std::string description =
      dir.Write("t.texdesc", "texture 1 \"a\" RGBA \"c.rgba\" size 4 4\ntexture 2 \"b\" RGBA \"c.rgba\" size 4 4\n");
  int status = -1;
  std::string text = RunTool("tex build " + description + " " + dir.File("t.tex") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  std::vector<std::uint8_t> block = test::ReadFileBytes(dir.File("t.tex"));
  // The slot table is taken to start at byte 12 with four bytes a slot, so the word for slot 2 is
  // at byte 20 and holds the offset of its entry. These positions are written out by hand and must
  // follow any change to the block's layout.
  const std::uint32_t entry = LoadLE32(block.data() + 12 + 4 * 2);
  StoreLE32(block.data() + entry + 8 + 4, 0);  // texture id 0
  dir.Write("damaged.tex", std::string(block.begin(), block.end()));
  text = RunTool("tex dump " + dir.File("damaged.tex"), &status);
  EXPECT_EQ(status, 2) << text;
  EXPECT_NE(text.find("\"errors\": [\n  {\"slot\": 2, \"error\": \"texture id 0 outside 1 to 2047\"}]"),
            std::string::npos)
      << text;
  // The entry in slot 1 must survive the fault in slot 2.
  EXPECT_NE(text.find("\"slot\": 1,"), std::string::npos) << text;

  // A cube whose face differs in size (written past the description's check) cannot be made:
  // named in "errors", the rest dumped.
  std::vector<tool::TexBlockEntry> entries;
  // Both images have 16 pixels, so only the shape, 4 x 4 against 8 x 2, sets them apart. Texture 1
  // carries the flag value and is the one given a face list below.
  for (const auto& [id, width, height, flags] : {std::tuple{1, 4, 4, 0x400u}, std::tuple{2, 8, 2, 0u}}) {
    tool::TexImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width * height), 0xFF00FF00u);
    std::string error;
    tool::TexBitmapPtr b(tool::BuildTexBitmap(kBitmapTag32, image, 1, error));
    ASSERT_TRUE(b) << error;
    // The id and flags must be set before Serialize, as the blob is what ends up in the block.
    b->SetTextureIndex(id);
    b->SetFlags(flags);
    // Serialize writes into memory the caller provides, so the blob is given its full size first.
    tool::TexBlockEntry e{std::uint32_t(id), std::vector<std::uint8_t>(b->GetSerializedSize())};
    b->Serialize(e.blob.data(), e.blob.size());
    entries.push_back(std::move(e));
  }
  // Texture 1 is its own face 0 and texture 2 is face 1; the zeros leave the other four empty.
  // Faces count from 0, so the error below speaks of face 1.
  block = tool::WriteTexBlock(entries, {{1, {1, 2, 0, 0, 0, 0}}});
  dir.Write("cube.tex", std::string(block.begin(), block.end()));
  text = RunTool("tex dump " + dir.File("cube.tex"), &status);
  EXPECT_EQ(status, 2) << text;
  EXPECT_NE(text.find("{\"slot\": 1, \"error\": \"cube face 1 is 8 x 2, not 4 x 4"), std::string::npos) << text;
  EXPECT_NE(text.find("\"slot\": 2, \"tag\": \"RGBA\", \"id\": 2,"), std::string::npos) << text;

  // Even a refused file yields JSON on standard output. The reason is in "refused", and the check
  // demands it at the very start of the text.
  dir.Write("short.tex", "12345678");
  text = RunTool("tex dump " + dir.File("short.tex"), &status);
  EXPECT_EQ(status, 1) << text;
  EXPECT_EQ(text.rfind("{\"kind\": \"tex\", \"refused\": \"texture data of 8 bytes", 0), 0u) << text;
}

// Calls the builder directly rather than running the tool. Each text has one fault, and the
// message must contain the given fragment; where the fragment starts with "t.texdesc:N:", the line
// number is checked too.
TEST(VqToolTex, DescriptionFaultsNameTheirLine) {
  test::TempDir dir;
  // 64 bytes, a 4 x 4 image at four bytes a pixel. Declared as 4 x 3 it would need 48, which is
  // the mismatch one case expects.
  std::vector<std::uint8_t> raw(4 * 4 * 4, 0x40);
  dir.Write("c.rgba", std::string(raw.begin(), raw.end()));
  std::vector<std::uint8_t> many;
  // 300 different colours, with the low byte of i in red and the high byte in green: 299 gives 2B
  // 01 00 FF. Red alone would repeat after 256 and never exceed the palette's limit.
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {std::uint8_t(i), std::uint8_t(i >> 8), 0, 255});
  dir.Write("many.rgba", std::string(many.begin(), many.end()));
  dir.Write("bad.tga", "not an image at all");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 4\ntexture 1 \"b\" RGBA \"c.rgba\" size 4 4", "t.texdesc:2: texture id 1 given twice"},
      {"texture 0 \"a\" RGBA \"c.rgba\" size 4 4", "t.texdesc:1: the texture id must be 1 to 2047"},
      {"texture 1 \"a\" ABCD \"c.rgba\" size 4 4", "t.texdesc:1: unknown kind \"ABCD\""},
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 3", "holds 64 bytes, 48 expected"},
      {"texture 1 \"a\" RGBA \"c.rgba\"", "a .tga or .bmp image"},
      {"texture 1 \"a\" RGBA \"none.tga\"", "t.texdesc:1: no image"},
      {"texture 1 \"a\" RGBA \"bad.tga\"", "TGA of type"},
      {"texture 1 \"a\" PALN \"many.rgba\" size 300 1", "more than 256 colours"},
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 4 levels 4", "4 levels for a 4x4 image"},
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 4 cube 1 2 3 4 5 frames 2", "cube map or animated, not both"},
      // Faces are square and of the cube's size, also those described after it.
      {"texture 1 \"a\" RGBA \"many.rgba\" size 300 1 cube 0 0 0 0 0", "t.texdesc:1: cube: this image is 300 x 1, not 300 x 300"},
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 4 cube 0 2 0 0 0\ntexture 2 \"b\" RGBA \"c.rgba\" size 8 2",
       "t.texdesc:1: cube: face 2 is 8 x 2, not 4 x 4: faces must be square and of one size"},
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 4 slot 3\ntexture 2 \"b\" RGBA \"c.rgba\" size 4 4 slot 3",
       "t.texdesc:2: texture-table slot 3 used twice"},
      {"texture 1 \"a\" RGBA \"c.rgba\" size 4 4 shiny", "unknown or incomplete option \"shiny\""},
      {"textures", "t.texdesc:1: unknown keyword"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> block;
    std::string error;
    // t.texdesc is never written to disk. The text is passed in, and the path serves to find the
    // images beside it and to name the file in messages.
    EXPECT_FALSE(tool::BuildTexDescription(c.text, dir.File("t.texdesc"), block, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngot: " << error;
  }
}

// A scene description names its textures: a description built on the way or a built block
// taken as it is; the package then carries them.
TEST(VqToolTex, SceneDescriptionCarriesTheTexturesItNames) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  std::vector<std::uint8_t> raw(4 * 4 * 4, 0x40);
  dir.Write("tex/c.rgba", std::string(raw.begin(), raw.end()));
  dir.Write("tex/t.texdesc", "texture 1 \"a\" RGBA \"c.rgba\" size 4 4\n");
  int status = -1;
  const std::string text =
      RunTool("tex build " + dir.File("tex/t.texdesc") + " " + dir.File("tex/t.tex") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  const std::vector<std::uint8_t> built = test::ReadFileBytes(dir.File("tex/t.tex"));
  // The first name is a description to be built on the way, the second a finished block. The
  // second also uses a backslash, which must be taken as a folder separator and not as the start
  // of an escape such as a tab.
  for (const char* named : {"tex/t.texdesc", "tex\\t.tex"}) {
    ZSceneDesc scene;
    std::string error;
    ASSERT_TRUE(tool::ParseSceneDescription(std::string("textures \"") + named + "\"\ngroup Room\n",
                                            dir.File("s.scene"), scene, error))
        << named << ": " << error;
    // Both ways must give the very bytes the tool wrote, so building within a scene cannot differ
    // from building separately.
    EXPECT_EQ(scene.textures, built) << named;
    ZScenePackageFiles files;
    ASSERT_TRUE(WriteScenePackageFiles("s", scene, files, error)) << error;
    EXPECT_EQ(files.Get(ZSceneDataKind::kTex), built) << named;
  }
  std::vector<std::uint8_t> broken = built;
  // The first word of a block is the offset of its texture table. 0xFFFFFF is 16777215, far past
  // the end of this small block, and the expected message quotes that number.
  StoreLE32(broken.data(), 0xFFFFFF);
  dir.Write("broken.tex", std::string(broken.begin(), broken.end()));
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"textures \"missing.tex\"", "s.scene:1: no texture file"},
      {"textures \"broken.tex\"", "is no texture data: texture table at 16777215"},
      {"textures \"tex/t.tex\"\ntextures \"tex/t.tex\"", "s.scene:2: the scene's textures are named twice"},
      {"group A {\n  textures \"tex/t.tex\"\n}", "s.scene:2: \"textures\" belongs at the top level"},
  };
  // A fresh scene for each case, so that "named twice" can only come from the two lines of that
  // case.
  for (const auto& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.line, dir.File("s.scene"), scene, error)) << c.line;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << "\ngot: " << error;
  }
}

}  // namespace
}  // namespace vq
