#include "engine/zwindows/handler/ZWinGfxHandler.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

namespace vq {
namespace {

TEST(ZWinGfxHandlerPlacement, ADialogIsCentredInWhatIsLeftAndNeverOffTheScreen) {
  struct Case {
    const char* what;
    std::int32_t screenW, screenH, parentX, parentY, frameW, frameH;
    std::int32_t x, y;
  } const cases[] = {
      {"centred", 640, 480, 0, 0, 200, 100, 220, 190},
      {"beside a parent", 640, 480, 100, 40, 200, 100, 170, 170},
      {"an odd room rounds down", 641, 481, 0, 0, 200, 100, 220, 190},
      // Where the parent and frame reach past the screen there is no room: 0, not a wrapped
      // coordinate far off the screen.
      {"a frame wider than the screen", 640, 480, 0, 0, 900, 100, 0, 190},
      {"a parent past the screen", 640, 480, 600, 500, 200, 100, 0, 0},
      {"extremes", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 0, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    std::int32_t x = -1, y = -1;
    ZWinGfxHandler::PlaceDialog(c.screenW, c.screenH, c.parentX, c.parentY, c.frameW, c.frameH, x, y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

class HandlerTest : public test::WindowsTest {
 protected:
  void SetUp() override {
    root = MakeRoot();
    const PrimRef sprite = writer.AddSprite(21, 5, 0);
    const PrimRef data = writer.Add(ZPictureData::Write({{sprite, {test::Sprite2D(0, 0, 8, 8)}}}));
    ASSERT_TRUE(module.Install(writer));
    piece = static_cast<ZWINPIC*>(root->CreateChildGeom("Piece", ZWINPIC::kClassConstant, 0));
    ASSERT_TRUE(piece && piece->SetPicturePrim(data));
    templ = static_cast<ZFRAME*>(root->CreateChildGeom("FrameTemplate", ZFRAME::kClassConstant, 0));
    ASSERT_NE(templ, nullptr);
    const ZGEOMREF ref = Ref(piece);
    ASSERT_TRUE(templ->SetPieces(&ref, 1));
    handler = static_cast<ZWinGfxHandler*>(root->CreateChildGeom("Handler", ZWinGfxHandler::kClassConstant, 0));
    ASSERT_NE(handler, nullptr);
  }
  ZPrimDataWriter writer;
  ZGROUP* root = nullptr;
  ZWINPIC* piece = nullptr;
  ZFRAME* templ = nullptr;
  ZWinGfxHandler* handler = nullptr;
};

TEST_F(HandlerTest, CopiesItsSettingsAndClonesItsFrameTemplates) {
  handler->m_FrameTemplate = Ref(templ);
  handler->m_Font = 77;
  for (int i = 0; i < ZWinGfxHandler::kStateColors; ++i) handler->m_StateColors[i] = 0xFF000000u + std::uint32_t(i);
  static const char kOk[] = "OK";
  handler->m_pButtonText = kOk;
  handler->m_Reserved[5] = 9;
  auto* copy = static_cast<ZWinGfxHandler*>(root->CreateChildGeom("Copy", ZWinGfxHandler::kClassConstant, 0));
  copy->CopyFrom(handler);
  EXPECT_EQ(copy->m_FrameTemplate, Ref(templ));
  EXPECT_EQ(copy->m_Font, 77u);
  EXPECT_EQ(copy->m_StateColors[5], 0xFF000005u);
  EXPECT_EQ(copy->m_pButtonText, kOk);
  EXPECT_EQ(copy->m_Reserved[5], 9u);

  ZFRAME* frame = handler->CreateFrame(root, 50, 30, false);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame, templ);
  EXPECT_EQ(frame->m_nWidth, 50);
  EXPECT_EQ(frame->m_nHeight, 30);
  EXPECT_EQ(frame->m_Pieces[8], Ref(piece));
  EXPECT_EQ(frame->m_nSprites, 9);
  // No alternative template: nothing.
  EXPECT_EQ(handler->CreateFrame(root, 50, 30, true), nullptr);
}

}  // namespace
}  // namespace vq
