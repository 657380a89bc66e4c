#include "engine/zwindows/windows/ZFRAME.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/windows/ZCUSTOMFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

namespace vq {
namespace {

using primsprite::ZSprite2DRecord;

// The render module's materials as far as a frame asks: the diffuse texture of each material,
// installed as the renderer's while it lives.
class DiffuseMaterials final : public ZRenderMaterialBuffer {
 public:
  DiffuseMaterials() : m_pPrevious(D3DState().materials) { D3DState().materials = this; }
  ~DiffuseMaterials() override { D3DState().materials = m_pPrevious; }
  std::map<std::uint32_t, std::uint32_t> diffuse;  // material id -> texture id

  std::uint32_t FindTextureBinderValue(std::uint32_t id, const char* name) const override {
    const auto found = diffuse.find(id);
    return found != diffuse.end() && std::string(name) == "mapDiffuse" ? found->second : 0;
  }
  const std::uint8_t* Resolve(std::uint32_t) const override { return nullptr; }
  void SetData(const std::uint8_t*, std::uint32_t, std::uint32_t) override {}
  void Release() override {}
  bool Build() override { return true; }
  void Unload() override {}
  ZRenderMaterialInstance* GetMaterial(std::uint32_t) const override { return nullptr; }
  std::uint32_t FindSpriteMaterial(std::uint32_t) const override { return 0; }
  int GetTextureIds(std::uint32_t, std::int32_t*, int) const override { return 0; }
  int GetMaxAnimationFrames(std::uint32_t) const override { return 0; }
  int GetMaterialCount() const override { return 0; }
  std::uint32_t GetBoundary1() const override { return 0; }
  std::uint32_t GetBoundary2() const override { return 0; }

 private:
  ZRenderMaterialBuffer* m_pPrevious;
};

class FrameTest : public test::WindowsTest {
 protected:
  // Three pictures of one sprite each, on textures 11, 12 and 13.
  void SetUp() override {
    for (std::uint16_t t = 11; t <= 13; ++t) {
      const PrimRef sprite = writer.AddSprite(t, 5, 0);
      pictureData.push_back(writer.Add(ZPictureData::Write({{sprite, {test::Sprite2D(0, 0, 8, 8)}}})));
    }
    // Meshes drawn with materials 7 and 8, and one without a material.
    for (std::uint16_t material : {7, 8, 0}) {
      ZPrimDataWriter::LegacyMeshDesc mesh;
      mesh.legacyMaterial = material;
      meshes.push_back(writer.AddLegacyMesh(mesh));
    }
    ASSERT_TRUE(module.Install(writer));
    for (std::size_t i = 0; i < pictureData.size(); ++i) {
      auto* picture = static_cast<ZWINPIC*>(MakeGeomOf(ZWINPIC::kClassConstant, "Piece"));
      ASSERT_TRUE(picture->SetPicturePrim(pictureData[i]));
      pieces.push_back(Ref(picture));
    }
  }
  template <class Frame>
  Frame* MakeFrame(std::int32_t classConstant) {
    ZGEOM* geom = MakeGeomOf(classConstant, "Frame");
    EXPECT_TRUE(geom && geom->IsKindOf<Frame>());
    return static_cast<Frame*>(geom);
  }
  // The sprite of each texture's block, by piece: the frame lays them out grouped by texture.
  static std::vector<const ZSprite2DRecord*> SpritesOfTexture(const ZFRAME& frame, std::uint32_t texture) {
    std::vector<const ZSprite2DRecord*> out;
    for (int b = 0; b < frame.m_nBlocks; ++b) {
      if (frame.GetPrimTexture(b) != texture) continue;
      const auto* records = static_cast<const ZSprite2DRecord*>(frame.m_pBlocks[b].records);
      for (std::uint32_t i = 0; i < frame.m_pBlocks[b].count; ++i) out.push_back(records + i);
    }
    return out;
  }

  ZPrimDataWriter writer;
  std::vector<PrimRef> pictureData;
  std::vector<PrimRef> meshes;
  std::vector<ZGEOMREF> pieces;
};

TEST_F(FrameTest, MissingPiecesRepeatTheLastOneGiven) {
  ZFRAME* frame = MakeFrame<ZFRAME>(ZFRAME::kClassConstant);
  ASSERT_TRUE(frame->SetPieces(pieces.data(), 3));
  for (int i = 0; i < ZFRAME::kPieces; ++i) EXPECT_EQ(frame->m_Pieces[i], pieces[std::min(i, 2)]) << "piece " << i + 1;
  // No piece changes nothing; more than nine are cut to nine.
  EXPECT_FALSE(frame->SetPieces(pieces.data(), 0));
  std::vector<ZGEOMREF> eleven(11, pieces[0]);
  eleven[8] = pieces[1];
  eleven[9] = eleven[10] = pieces[2];
  ASSERT_TRUE(frame->SetPieces(eleven.data(), 11));
  EXPECT_EQ(frame->m_Pieces[8], pieces[1]);

  // Built, the third piece's texture draws the six places after it.
  ASSERT_TRUE(frame->SetPieces(pieces.data(), 3));
  frame->SetSize(20, 10);
  ASSERT_EQ(frame->m_nSprites, 9);
  EXPECT_EQ(frame->m_nBlocks, 3);
  EXPECT_EQ(SpritesOfTexture(*frame, 11).size(), 1u);
  EXPECT_EQ(SpritesOfTexture(*frame, 12).size(), 1u);
  EXPECT_EQ(SpritesOfTexture(*frame, 13).size(), 7u);
}

TEST_F(FrameTest, NinePiecesLieOnTheGridAroundTheInnerArea) {
  ZFRAME* frame = MakeFrame<ZFRAME>(ZFRAME::kClassConstant);
  // Each piece its own texture would need nine; two textures tell the corners from the rest:
  // pieces 1-4 on texture 11, 5-9 on texture 12.
  ZGEOMREF nine[ZFRAME::kPieces];
  for (int i = 0; i < ZFRAME::kPieces; ++i) nine[i] = pieces[i < 4 ? 0 : 1];
  ASSERT_TRUE(frame->SetPieces(nine, ZFRAME::kPieces));
  frame->SetSize(40, 21);  // an odd height moves every row half a pixel
  ASSERT_EQ(frame->m_nSprites, 9);
  ASSERT_EQ(frame->m_nBlocks, 2);
  const float c = float(ZFRAME::kDefaultCorner);
  struct Expect {
    float x, y, w, h;
  };
  // Corners in piece order: (-1,-1), (-1,1), (1,1), (1,-1).
  const Expect corners[] = {{-(40 + c) / 2, -(21 + c) / 2 + 0.5f, c, c},
                            {-(40 + c) / 2, (21 + c) / 2 + 0.5f, c, c},
                            {(40 + c) / 2, (21 + c) / 2 + 0.5f, c, c},
                            {(40 + c) / 2, -(21 + c) / 2 + 0.5f, c, c}};
  // Edges (0,-1), (-1,0), (0,1), (1,0), then the centre.
  const Expect rest[] = {{0, -(21 + c) / 2 + 0.5f, 40, c},
                         {-(40 + c) / 2, 0.5f, c, 21},
                         {0, (21 + c) / 2 + 0.5f, 40, c},
                         {(40 + c) / 2, 0.5f, c, 21},
                         {0, 0.5f, 40, 21}};
  for (const auto& [texture, expected] : std::map<std::uint32_t, std::vector<Expect>>{
           {11, {std::begin(corners), std::end(corners)}}, {12, {std::begin(rest), std::end(rest)}}}) {
    const std::vector<const ZSprite2DRecord*> sprites = SpritesOfTexture(*frame, texture);
    ASSERT_EQ(sprites.size(), expected.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) {
      EXPECT_EQ(sprites[i]->position.x, expected[i].x) << texture << " " << i;
      EXPECT_EQ(sprites[i]->position.y, expected[i].y) << texture << " " << i;
      EXPECT_EQ(sprites[i]->width, expected[i].w) << texture << " " << i;
      EXPECT_EQ(sprites[i]->height, expected[i].h) << texture << " " << i;
    }
  }
  // The outer size takes the two corners off.
  frame->SetOuterSize(100, 50);
  EXPECT_EQ(frame->m_nWidth, 100 - 2 * ZFRAME::kDefaultCorner);
  EXPECT_EQ(frame->m_nHeight, 50 - 2 * ZFRAME::kDefaultCorner);
  // A frame smaller than its corners has no inner area, never a negative one.
  frame->SetOuterSize(10, 4);
  EXPECT_EQ(frame->m_nWidth, 0);
  EXPECT_EQ(frame->m_nHeight, 0);
}

TEST_F(FrameTest, TheInnerWidthTakesTheWindowManagersWidthScale) {
  auto* windows = static_cast<ZWINDOWS*>(MakeGeomOf(ZWINDOWS::kClassConstant, "windows"));
  ASSERT_NE(windows, nullptr);
  windows->m_fWidthScale = 1.5f;
  ZFRAME* frame = MakeFrame<ZFRAME>(ZFRAME::kClassConstant);
  ASSERT_TRUE(windows->AddChild(frame->GetBaseGeom(), 0));
  ASSERT_TRUE(frame->SetPieces(pieces.data(), 3));
  frame->SetSize(20, 10);
  const std::vector<const ZSprite2DRecord*> centre = SpritesOfTexture(*frame, 13);
  ASSERT_EQ(centre.size(), 7u);
  EXPECT_EQ(centre.back()->width, 30.0f);   // the centre: 20 x 1.5
  EXPECT_EQ(centre.back()->height, 10.0f);  // heights are not scaled
}

TEST_F(FrameTest, AFramePieceOfNoTextureLeavesTheFrameEmpty) {
  ZFRAME* frame = MakeFrame<ZFRAME>(ZFRAME::kClassConstant);
  ZGEOMREF refs[2] = {pieces[0], Ref(MakeGeom("NotAWindowObject"))};
  ASSERT_TRUE(frame->SetPieces(refs, 2));
  EXPECT_FALSE(frame->Build());
  EXPECT_EQ(frame->m_nSprites, 0);
  EXPECT_EQ(frame->m_nBlocks, 0);
}

TEST_F(FrameTest, APieceThatIsNoWindowObjectLendsTheDiffuseTextureOfItsMaterial) {
  DiffuseMaterials materials;
  materials.diffuse = {{7, 21}, {8, 0}};
  const struct {
    int mesh;               // of `meshes`; -1: the geom has no prim
    std::uint32_t texture;  // of pieces 2 to 9; 0: the frame stays empty
  } cases[] = {{0, 21}, {1, 0}, {2, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mesh);
    test::TestGeom* mesh = MakeGeom("Mesh");
    mesh->GetBaseGeom()->m_RenderPrim = c.mesh < 0 ? 0 : meshes[std::size_t(c.mesh)];
    ZFRAME* frame = MakeFrame<ZFRAME>(ZFRAME::kClassConstant);
    const ZGEOMREF refs[2] = {pieces[0], Ref(mesh)};
    ASSERT_TRUE(frame->SetPieces(refs, 2));
    frame->SetSize(20, 10);
    EXPECT_EQ(frame->Build(), c.texture != 0);
    if (c.texture == 0) {
      EXPECT_EQ(frame->m_nSprites, 0);
      continue;
    }
    ASSERT_EQ(frame->m_nSprites, 9);
    EXPECT_EQ(SpritesOfTexture(*frame, 11).size(), 1u);
    EXPECT_EQ(SpritesOfTexture(*frame, c.texture).size(), 8u);
  }
  // A custom frame cut out of such a piece's texture.
  test::TestGeom* mesh = MakeGeom("Mesh");
  mesh->GetBaseGeom()->m_RenderPrim = meshes[0];
  ZCUSTOMFRAME* custom = MakeFrame<ZCUSTOMFRAME>(ZCUSTOMFRAME::kClassConstant);
  const ZGEOMREF ref = Ref(mesh);
  ASSERT_TRUE(custom->SetPieces(&ref, 1));
  custom->SetSize(10, 10);
  ASSERT_EQ(custom->m_nSprites, 9);
  EXPECT_EQ(SpritesOfTexture(*custom, 21).size(), 9u);
}

TEST_F(FrameTest, ACustomFrameCutsItsPiecesOutOfOneTexture) {
  // The render module's size of every texture: 64 x 32 texels.
  module.textureWidth = 64;
  module.textureHeight = 32;
  ZCUSTOMFRAME* frame = MakeFrame<ZCUSTOMFRAME>(ZCUSTOMFRAME::kClassConstant);
  // Columns 4 | 10 | 6 texels, rows 3 | 12 | 5; the second and third pieces are not asked.
  frame->m_nLeft = 4;
  frame->m_nMiddleWidth = 10;
  frame->m_nRight = 6;
  frame->m_nTop = 3;
  frame->m_nMiddleHeight = 12;
  frame->m_nBottom = 5;
  ASSERT_TRUE(frame->SetPieces(pieces.data(), 3));
  frame->SetSize(30, 20);
  ASSERT_EQ(frame->m_nSprites, 9);
  ASSERT_EQ(frame->m_nBlocks, 1);
  EXPECT_EQ(frame->GetPrimTexture(0), 11u);
  EXPECT_EQ(frame->m_nPrimFlags & ZCUSTOMFRAME::kPrimFlags, ZCUSTOMFRAME::kPrimFlags);
  std::int32_t outerWidth = 0, outerHeight = 0;
  frame->GetOuterSize(outerWidth, outerHeight);
  EXPECT_EQ(outerWidth, 40);
  EXPECT_EQ(outerHeight, 28);

  // By column and row: u from the texel columns / 64, v = 1 - texel row / 32; the middle
  // ranges one texel in on each side; borders keep their texel size on the screen.
  const float u[3][2] = {{0 / 64.f, 4 / 64.f}, {5 / 64.f, 13 / 64.f}, {14 / 64.f, 20 / 64.f}};
  const float v[3][2] = {{1 - 15 / 32.f, 1 - 20 / 32.f}, {1 - 4 / 32.f, 1 - 14 / 32.f}, {1 - 0 / 32.f, 1 - 3 / 32.f}};
  const float w[3] = {4, 30, 6}, h[3] = {5, 20, 3};
  const auto* sprites = frame->m_pSprites;
  int seen = 0;
  for (int i = 0; i < 9; ++i) {
    const ZSprite2DRecord& s = sprites[i];
    const int col = s.position.x < 0 ? 0 : s.position.x > 0 ? 2 : 1;
    const int row = s.position.y < 0 ? 0 : s.position.y > 0 ? 2 : 1;  // bottom, middle, top
    seen |= 1 << (row * 3 + col);
    EXPECT_EQ(s.uLeft, u[col][0]) << col << "," << row;
    EXPECT_EQ(s.uRight, u[col][1]) << col << "," << row;
    EXPECT_EQ(s.vTop, v[row][0]) << col << "," << row;
    EXPECT_EQ(s.vBottom, v[row][1]) << col << "," << row;
    EXPECT_EQ(s.width, w[col]) << col << "," << row;
    EXPECT_EQ(s.height, h[row]) << col << "," << row;
  }
  EXPECT_EQ(seen, 0x1FF);  // every cell once

  // Its outer size takes its own borders off.
  frame->SetOuterSize(50, 50);
  EXPECT_EQ(frame->m_nWidth, 40);
  EXPECT_EQ(frame->m_nHeight, 42);
}

// A saved frame loaded into a frame fresh from the scene data (its pieces and size), the way a
// saved game restores one (before its third init stage builds it), saves the same bytes.
TEST_F(FrameTest, ASavedFrameLoadedBackSavesTheSame) {
  const auto fresh = [&] {
    ZFRAME* frame = MakeFrame<ZFRAME>(ZFRAME::kClassConstant);
    EXPECT_TRUE(frame->SetPieces(pieces.data(), 3));
    frame->m_nWidth = 20;
    frame->m_nHeight = 10;
    return frame;
  };
  ZFRAME* saved = fresh();
  saved->OnInitStage3();
  ASSERT_EQ(saved->m_nSprites, 9);
  saved->SetAlpha(128);
  saved->SetSize(30, 12);
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*saved);

  ZFRAME* loaded = fresh();
  ASSERT_TRUE(test::LoadObjectState(*loaded, bytes));
  loaded->OnInitStage3();
  EXPECT_EQ(loaded->m_nWidth, 30);
  EXPECT_EQ(loaded->m_nSprites, 9);
  const std::vector<std::uint8_t> again = test::SaveObjectState(*loaded);
  EXPECT_TRUE(again == bytes) << "a loaded frame saves other bytes";
}

}  // namespace
}  // namespace vq
