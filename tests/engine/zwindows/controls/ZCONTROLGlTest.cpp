// Controls on the OpenGL device (Mesa's llvmpipe, headless): three buttons side by side, each
// with three window-object children shown in one state each (normal red, focused green,
// disabled grey), put in the states normal, focused and disabled; what their Draw hands over
// from the children their state shows lands on the target, so each button shows in its
// state's colour only, and the frame matches tests/engine/zwindows/controls/data/buttons.png.
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/engine/zwindows/test_zwindows_controls_gl); it then writes the image instead of
// comparing. The comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel
// and a few scattered pixels, so a processor of another maker passes and a button showing
// another state's child does not. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/zwindows/WindowsGlTest.h"

namespace vq {
namespace {

using test::KeptBlocks;

class ControlsGl : public test::WindowsGlTest {
 protected:
  void SetUp() override {
    WindowsGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    module = std::make_unique<test::SpritePrimModule>();
  }
  void TearDown() override {
    module.reset();
    WindowsGlTest::TearDown();
  }

  // A visible button whose left-top corner lands on target pixel (x, y), with one 16 x 16
  // child per state: normal red, focused green, disabled grey.
  ZBUTTON* MakeButton(const char* name, int x, int y) {
    auto* button = static_cast<ZBUTTON*>(root->CreateChildGeom(name, ZBUTTON::kClassConstant, 0));
    EXPECT_NE(button, nullptr);
    if (!button) return nullptr;
    button->m_nCtrlFlags |= ZCONTROL::kCtrlVisible;
    button->SetPosition(ZVec3{projection.centreX - kTarget / 2 + float(x) + 0.5f,
                              projection.centreY - kTarget / 2 + float(y) + 0.5f, 0.0f});
    const struct {
      const char* name;
      std::uint8_t mask;
      std::uint32_t argb;
    } children[] = {{"Normal", kControlNormal, 0xFFFF0000u},
                    {"Focused", kControlFocused, 0xFF00FF00u},
                    {"Disabled", kControlDisabled, 0xFF808080u}};
    for (const auto& c : children) {
      auto* obj = static_cast<ZWINOBJ*>(button->CreateChildGeom(c.name, ZWINOBJ::kClassConstant, 0));
      EXPECT_NE(obj, nullptr);
      if (!obj || !obj->AllocSprites(1, 1)) return nullptr;
      primsprite::ZSprite2DRecord& s = obj->m_pSprites[0];
      s.position = ZVec3{8.0f, -8.0f, 0.0f};
      s.width = 16.0f;
      s.height = 16.0f;
      primsprite::InitSprite2DTexCoords(s);
      obj->m_pBlocks[0] = {1, 0, obj->m_pSprites};
      obj->m_pPrims[0] = 1;  // drawn through the test's own material: the prim only has to be there
      obj->m_nStateMask = c.mask;
      obj->SetColor(c.argb, true);
      obj->UpdateBounds();
      obj->SetPosition(0.0f, 0.0f, 0.0f);
    }
    button->OnInitStage1();  // as a scene load does: the states its children show
    return button;
  }

  // What the buttons' shown children hand over, as the camera pass collects it.
  void KeepShown(ZBUTTON* button, KeptBlocks& kept) {
    for (const char* name : {"Normal", "Focused", "Disabled"}) {
      auto* child = static_cast<ZWINOBJ*>(button->FindByPath(name));
      ASSERT_NE(child, nullptr) << name;
      if ((child->GetBaseGeom()->GetFlags() & kGeomHidden) == 0) {
        ASSERT_TRUE(child->CustomDraw(&kept, &view)) << name;
      }
    }
  }

  std::unique_ptr<test::SpritePrimModule> module;
};

TEST_F(ControlsGl, EachButtonShowsOnlyItsStatesChild) {
  ZBUTTON* normal = MakeButton("normal", 4, 24);
  ZBUTTON* focused = MakeButton("focused", 24, 24);
  ZBUTTON* disabled = MakeButton("disabled", 44, 24);
  ASSERT_TRUE(normal && focused && disabled);
  normal->SetState(kControlFocused);  // and back: the state shown is the last one set
  normal->SetState(kControlNormal);
  focused->SetState(kControlFocused);
  disabled->SetState(kControlDisabled);
  KeptBlocks kept;
  for (ZBUTTON* b : {normal, focused, disabled}) KeepShown(b, kept);
  if (HasFatalFailure()) return;
  ASSERT_EQ(kept.blocks.size(), 3u);  // one child each
  DrawBlocks(kept.blocks);
  if (HasFatalFailure()) return;

  ExpectPixels({{12, 32, 0xFF0000u, "the normal button's red child"},
                {32, 32, 0x00FF00u, "the focused button's green child"},
                {52, 32, 0x808080u, "the disabled button's grey child"},
                {2, 32, 0u, "left of the buttons"},
                {32, 10, 0u, "above the buttons"}});
  ExpectFrameMatchesReference("tests/engine/zwindows/controls/data/buttons.png");
}

}  // namespace
}  // namespace vq
