// Controls on a scene of window groups: the states a control enters and shows, buttons, the
// focus walk along real links, sliders and scroll bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/controls/ZMenuSounds.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zwindows/controls/ZControlMath.h"
#include "engine/zwindows/controls/ZControlProperties.h"
#include "engine/zwindows/controls/ZScrollArea.h"
#include "engine/zwindows/controls/ZScrollbar.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZCUSTOMFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

namespace vq {
namespace {

// Counts the menu sounds played, by variation.
class CountingSounds final : public IMenuSounds {
 public:
  CountingSounds() : m_pPrevious(SetMenuSounds(this)) {}
  ~CountingSounds() { SetMenuSounds(m_pPrevious); }
  void PlayMenuSound(int variation) override { played.push_back(variation); }
  int Count(int variation) const {
    int n = 0;
    for (int v : played) n += v == variation;
    return n;
  }
  std::vector<int> played;

 private:
  IMenuSounds* m_pPrevious;
};

class ControlTest : public test::SceneTest {
 protected:
  ControlTest() {
    LinkWindowClasses();
    CGlobalCom::Global().Clear();
    g_pSharedVariables = &CGlobalCom::Global();
    root = MakeRoot();
    window = static_cast<ZWINGROUP*>(root->CreateChildGeom("window", ZWINGROUP::kClassConstant, 0));
  }
  ~ControlTest() override { CGlobalCom::Global().Clear(); }

  template <class T>
  T* Make(const char* name, ZGROUP* parent = nullptr) {
    auto* control = static_cast<T*>((parent ? parent : window)->CreateChildGeom(name, T::kClassConstant, 0));
    EXPECT_NE(control, nullptr) << name;
    control->OnInitStage0();
    return control;
  }
  // A control that is visible, in state 1.
  template <class T>
  T* MakeShown(const char* name, ZGROUP* parent = nullptr) {
    T* control = Make<T>(name, parent);
    control->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
    control->OnInitStage1();
    return control;
  }
  ZWINOBJ* MakeObj(const char* name, ZGROUP* parent, std::uint8_t stateMask) {
    auto* object = static_cast<ZWINOBJ*>(parent->CreateChildGeom(name, ZWINOBJ::kClassConstant, 0));
    object->m_nStateMask = stateMask;
    return object;
  }
  static bool Hidden(const ZGEOM* geom) { return (geom->m_pBaseGeom->m_Flags & kGeomHidden) != 0; }

  ZGROUP* root = nullptr;
  ZWINGROUP* window = nullptr;
  CountingSounds sounds;
};

TEST_F(ControlTest, StatesShowTheChildrenThatShowThem) {
  ZCONTROL* control = Make<ZCONTROL>("control");
  ZWINOBJ* normal = MakeObj("normal", control, kControlNormal);
  ZWINOBJ* focused = MakeObj("focused", control, kControlFocused | kControlPressed);
  ZWINOBJ* always = MakeObj("always", control, kWinStateIndependent);
  control->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
  control->OnInitStage1();
  EXPECT_EQ(control->m_nStatesPresent, std::uint32_t(kControlNormal | kControlFocused | kControlPressed | kWinStateIndependent));

  const struct {
    std::uint32_t state;
    bool normalShown, focusedShown;
  } cases[] = {
      {kControlFocused, false, true},
      {kControlPressed, false, true},
      {kControlToggled, true, false},  // no child shows it: shown as normal
      {kControlNormal, true, false},
  };
  for (const auto& c : cases) {
    control->SetState(c.state);
    EXPECT_EQ(control->GetState(), c.state);
    EXPECT_EQ(!Hidden(normal), c.normalShown) << c.state;
    EXPECT_EQ(!Hidden(focused), c.focusedShown) << c.state;
    EXPECT_FALSE(Hidden(always)) << c.state;
  }
}

TEST_F(ControlTest, ADisabledControlIgnoresThePointerAndActivation) {
  ZCONTROL* control = MakeShown<ZCONTROL>("control");
  control->Disable();
  EXPECT_EQ(control->GetState(), std::uint32_t(kControlDisabled));
  EXPECT_NE(control->m_nCtrlFlags & ZCONTROL::kCtrlDisabled, 0u);
  control->OnHover(true);
  control->OnPress(true);
  control->OnRelease();
  control->OnFocusGained();
  EXPECT_EQ(control->GetState(), std::uint32_t(kControlDisabled));
  control->Enable();
  EXPECT_EQ(control->GetState(), std::uint32_t(kControlNormal));
  EXPECT_EQ(control->m_nCtrlFlags & ZCONTROL::kCtrlDisabled, 0u);
  control->OnPress(true);
  EXPECT_EQ(control->GetState(), std::uint32_t(kControlFocused));
}

TEST_F(ControlTest, TheFocusWalkPassesDisabledControlsAlongTheirLinks) {
  ZCONTROL* a = MakeShown<ZCONTROL>("a");
  ZCONTROL* b = MakeShown<ZCONTROL>("b");
  ZCONTROL* c = MakeShown<ZCONTROL>("c");
  ZCONTROL* d = MakeShown<ZCONTROL>("d");
  ZCONTROL* e = MakeShown<ZCONTROL>("e");
  a->SetLink(b, kFocusDown);
  b->SetLink(c, kFocusDown);
  a->SetLink(d, kFocusRight);
  a->SetLink(e, kFocusUp);
  EXPECT_EQ(a->FindNextFocus(kFocusDown), b);
  b->Disable();
  EXPECT_EQ(a->FindNextFocus(kFocusDown), c);  // on past the disabled one, still down
  EXPECT_EQ(a->FindNextFocus(kFocusAny), c);
  c->Disable();
  EXPECT_EQ(a->FindNextFocus(kFocusAny), d);  // down leads nowhere: right
  d->Disable();
  EXPECT_EQ(a->FindNextFocus(kFocusAny), e);
  // Disabled controls linked round in a loop end the walk.
  c->SetLink(b, kFocusDown);
  e->Disable();
  EXPECT_EQ(a->FindNextFocus(kFocusDown), nullptr);
  EXPECT_EQ(a->FindNextFocus(kFocusAny), nullptr);
  // A link to a deleted control is no link.
  ZGEOM::DeleteGeom(d);
  EXPECT_EQ(a->GetLink(kFocusRight), nullptr);
}

TEST_F(ControlTest, ArrowKeysMoveAlongLinksWithTheMoveSound) {
  ZCONTROL* a = MakeShown<ZCONTROL>("a");
  ZCONTROL* b = MakeShown<ZCONTROL>("b");
  a->SetLink(b, kFocusLeft);
  EXPECT_FALSE(a->Navigate(125));  // the key goes on either way
  EXPECT_EQ(sounds.Count(kMenuSoundNavigate), 1);
  EXPECT_FALSE(a->Navigate(126));  // no link right: no sound
  EXPECT_FALSE(a->Navigate(127));
  EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(ControlTest, AToggleButtonFlipsBetweenNormalAndToggledAndIsNeverPressed) {
  ZBUTTON* toggle = MakeShown<ZBUTTON>("toggle");
  toggle->SetButtonType(ZBUTTON::kToggleButton);
  const std::uint32_t expected[] = {kControlToggled, kControlNormal, kControlToggled, kControlNormal};
  for (std::uint32_t state : expected) {
    toggle->OnPress(true);
    EXPECT_NE(toggle->GetState(), std::uint32_t(kControlPressed));
    toggle->Activate();
    EXPECT_EQ(toggle->GetState(), state);
    toggle->OnRelease();
    toggle->OnHover(true);
    EXPECT_EQ(toggle->GetState(), state);
  }
  ZBUTTON* push = MakeShown<ZBUTTON>("push");
  push->OnPress(true);
  EXPECT_EQ(push->GetState(), std::uint32_t(kControlPressed));
  EXPECT_TRUE(push->OnKeyUp(ZBUTTON::kKeyPointerButton));
  EXPECT_EQ(push->GetState(), std::uint32_t(kControlNormal));
  EXPECT_FALSE(push->OnKeyUp(ZBUTTON::kKeyPointerButton));  // no longer pressed
}

TEST_F(ControlTest, NoButtonSoundSilencesExactlyTheNextActivation) {
  ZBUTTON* button = MakeShown<ZBUTTON>("button");
  button->Activate();
  EXPECT_EQ(sounds.Count(kMenuSoundButton), 1);
  g_pSharedVariables->SetBool("bNoButtonSound", true);
  button->Activate();
  EXPECT_EQ(sounds.Count(kMenuSoundButton), 1);
  EXPECT_FALSE(g_pSharedVariables->Contains("bNoButtonSound", 0));
  button->Activate();
  EXPECT_EQ(sounds.Count(kMenuSoundButton), 2);
  // A false value silences nothing and goes too.
  g_pSharedVariables->SetBool("bNoButtonSound", false);
  button->Activate();
  EXPECT_EQ(sounds.Count(kMenuSoundButton), 3);
  EXPECT_FALSE(g_pSharedVariables->Contains("bNoButtonSound", 0));
  // A disabled button makes no sound.
  button->Disable();
  button->Activate();
  EXPECT_EQ(sounds.Count(kMenuSoundButton), 3);
}

TEST_F(ControlTest, ASliderStepsThroughItsRangeAndStopsAtItsEnds) {
  ZSlider* slider = Make<ZSlider>("slider");
  ZBUTTON* thumb = MakeShown<ZBUTTON>("thumb", slider);
  slider->m_fTrack = 110.0f;
  slider->m_fBase = 10.0f;
  slider->OnInitStage0();
  EXPECT_EQ(slider->m_Thumb, Ref(thumb));
  slider->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
  slider->OnInitStage1();

  slider->SetRange(0, 10);
  EXPECT_EQ(slider->m_nSteps, 11);
  EXPECT_EQ(slider->GetValue(), 0);
  EXPECT_TRUE(slider->Navigate(125));  // left at 0 stays 0
  EXPECT_EQ(slider->GetValue(), 0);
  for (int v = 1; v <= 10; ++v) {
    EXPECT_TRUE(slider->Navigate(126));
    EXPECT_EQ(slider->GetValue(), v);
    EXPECT_EQ(thumb->m_pBaseGeom->m_vPosition.x, float(v * 10)) << v;  // (110 - 10) / 10 a step
  }
  EXPECT_TRUE(slider->Navigate(126));
  EXPECT_EQ(slider->GetValue(), 10);
  EXPECT_FALSE(slider->SetValue(11, false));
  EXPECT_TRUE(slider->SetValue(3, false));
  EXPECT_EQ(slider->GetValue(), 3);

  // A range of one value has no step to take.
  slider->SetRange(5, 5);
  EXPECT_EQ(slider->m_nSteps, 1);
  EXPECT_EQ(slider->m_fStep, 0.0f);
  EXPECT_TRUE(slider->SetValue(5, false));
  EXPECT_TRUE(slider->Navigate(126));
  EXPECT_EQ(slider->GetValue(), 5);
}

// Sliders whose track is a child custom frame cut out of a 32 x 16 texture.
class SliderTrackTest : public ControlTest {
 protected:
  void SetUp() override {
    module.textureWidth = 32;
    module.textureHeight = 16;
    ZPrimDataWriter writer;
    const PrimRef sprite = writer.AddSprite(11, 5, 0);
    const PrimRef picture = writer.Add(ZPictureData::Write({{sprite, {test::Sprite2D(0, 0, 8, 8)}}}));
    ASSERT_TRUE(module.Install(writer));
    auto* piece = static_cast<ZWINPIC*>(window->CreateChildGeom("piece", ZWINPIC::kClassConstant, 0));
    ASSERT_NE(piece, nullptr);
    ASSERT_TRUE(piece->SetPicturePrim(picture));
    pieceRef = Ref(piece);
  }
  // A custom frame child of `parent` of the given state mask: borders 4 | 8 | 6 texels across,
  // 3 | 6 | 5 down, inner size 30 x 14 (so 40 x 22 outside).
  ZCUSTOMFRAME* MakeFrame(const char* name, ZGROUP* parent, std::uint8_t stateMask) {
    auto* frame = static_cast<ZCUSTOMFRAME*>(parent->CreateChildGeom(name, ZCUSTOMFRAME::kClassConstant, 0));
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    frame->m_nStateMask = stateMask;
    frame->m_nLeft = 4, frame->m_nMiddleWidth = 8, frame->m_nRight = 6;
    frame->m_nTop = 3, frame->m_nMiddleHeight = 6, frame->m_nBottom = 5;
    frame->m_nWidth = 30, frame->m_nHeight = 14;
    EXPECT_TRUE(frame->SetPieces(&pieceRef, 1));
    return frame;
  }
  // The frame's box from its sprites, relative to its position: left and right edges.
  static void Edges(const ZCUSTOMFRAME* frame, float& left, float& right) {
    const ZBaseGeom* record = frame->GetBaseGeom();
    left = record->GetCenter().x - record->GetSize().x;
    right = record->GetCenter().x + record->GetSize().x;
  }

  test::WindowPrimModule module;
  ZGEOMREF pieceRef = 0;
};

TEST_F(SliderTrackTest, AChildCustomFrameShownInEveryStateIsTheTrackSizedToItsLength) {
  // Track lengths, each on a slider of its own, with where the thumb's travel (track - base,
  // base 20) ends.
  const struct {
    float track;
    std::int32_t outerWidth;  // of the track frame
    std::int32_t innerWidth;
    std::int32_t lastThumbX;
  } cases[] = {
      {120.0f, 120, 110, 100},
      {41.9f, 41, 31, 21},  // whole pixels; an odd inner width
      {7.0f, 10, 0, -13},   // shorter than the borders: no middle
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    ZSlider* slider = static_cast<ZSlider*>(window->CreateChildGeom("slider", ZSlider::kClassConstant, 0));
    ASSERT_NE(slider, nullptr);
    // Not the track: a frame shown only while focused, and a frame that is not cut from one texture.
    ZCUSTOMFRAME* focusedOnly = MakeFrame("focusedOnly", slider, kControlFocused);
    auto* plain = static_cast<ZFRAME*>(slider->CreateChildGeom("plain", ZFRAME::kClassConstant, 0));
    ASSERT_NE(plain, nullptr);
    plain->m_nStateMask = kWinStateIndependent;
    ZBUTTON* thumb = MakeShown<ZBUTTON>("thumb", slider);
    ZCUSTOMFRAME* track = MakeFrame("track", slider, kWinStateIndependent);
    ASSERT_TRUE(focusedOnly && track);
    slider->m_fTrack = c.track;
    slider->m_fBase = 20.0f;
    slider->OnInitStage0();

    EXPECT_EQ(slider->m_Track, Ref(track));
    EXPECT_EQ(slider->m_Thumb, Ref(thumb));
    std::int32_t width = 0, height = 0;
    track->GetOuterSize(width, height);
    EXPECT_EQ(width, c.outerWidth);
    EXPECT_EQ(track->m_nWidth, c.innerWidth);
    EXPECT_EQ(height, 22) << "the height is kept";
    focusedOnly->GetOuterSize(width, height);
    EXPECT_EQ(width, 40) << "a frame of another state mask is no track";
    EXPECT_EQ(plain->m_nWidth, 0);

    // Built and drawn at its new size: nine sprites of its texture whose box begins at its position.
    ASSERT_EQ(track->m_nSprites, 9);
    EXPECT_EQ(track->GetPrimTexture(0), 11u);
    float left = 0.0f, right = 0.0f;
    Edges(track, left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, float(c.outerWidth));

    // The thumb runs along it from its start to track - base.
    slider->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
    slider->OnInitStage1();
    slider->SetRange(0, 4);
    for (int v = 0; v <= 4; ++v) {
      ASSERT_TRUE(slider->SetValue(v, false));
      const float x = thumb->m_pBaseGeom->m_vPosition.x;
      if (v == 0) {
        EXPECT_EQ(x, 0.0f);
      }
      if (v == 4) {
        EXPECT_EQ(x, float(c.lastThumbX));
      }
      if (c.track >= slider->m_fBase) {
        EXPECT_GE(x, left) << v;
        EXPECT_LE(x + slider->m_fBase, right) << v;
      }
    }
    // The track shows in every state of the slider.
    for (std::uint32_t state : {kControlFocused, kControlDisabled, kControlNormal}) {
      slider->SetState(state);
      EXPECT_FALSE(Hidden(track)) << state;
    }
    ZGEOM::DeleteGeom(slider);
  }
}

TEST_F(SliderTrackTest, ASliderWithoutATrackFrameHasNone) {
  ZSlider* slider = Make<ZSlider>("slider");
  ZCUSTOMFRAME* frame = MakeFrame("frame", slider, kControlNormal);
  ASSERT_NE(frame, nullptr);
  slider->m_Track = Ref(frame);  // a stale reference from saved data is not kept
  slider->m_fTrack = 80.0f;
  slider->OnInitStage0();
  EXPECT_EQ(slider->m_Track, 0u);
  EXPECT_EQ(frame->m_nWidth, 30);
}

// A track length or fraction from saved data that no pixel count can hold is kept to whole pixels
// within bounds: the thumb, the track frame and the saved track length all stay finite.
TEST_F(SliderTrackTest, TrackLengthsBeyondAnyScreenAreBounded) {
  const struct {
    float track, fraction;
    std::int32_t thumbX, trackWidth;
  } cases[] = {
      {1e30f, 1.0f, controlmath::kMaxPixels, controlmath::kMaxPixels},
      {-1e30f, 1.0f, -controlmath::kMaxPixels, 10},  // the frame's borders alone
      {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, 10},
      {100.0f, std::numeric_limits<float>::quiet_NaN(), 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    ZSlider* slider = static_cast<ZSlider*>(window->CreateChildGeom("slider", ZSlider::kClassConstant, 0));
    ASSERT_NE(slider, nullptr);
    ZBUTTON* thumb = MakeShown<ZBUTTON>("thumb", slider);
    ZCUSTOMFRAME* track = MakeFrame("track", slider, kWinStateIndependent);
    ASSERT_NE(track, nullptr);
    slider->m_fTrack = c.track;
    slider->OnInitStage0();
    std::int32_t width = 0, height = 0;
    track->GetOuterSize(width, height);
    EXPECT_EQ(width, c.trackWidth);
    slider->m_fValue = c.fraction;
    slider->UpdateThumb(false);
    EXPECT_EQ(thumb->m_pBaseGeom->m_vPosition.x, float(c.thumbX));
    ZGEOM::DeleteGeom(slider);
  }
}

TEST_F(ControlTest, ASliderHandsOneTextToEveryLabelThatIsStillAText) {
  ZSlider* slider = Make<ZSlider>("slider");
  auto* shown = static_cast<ZCHAROBJ*>(window->CreateChildGeom("shown", ZCHAROBJ::kClassConstant, 0));
  auto* shadow = static_cast<ZCHAROBJ*>(window->CreateChildGeom("shadow", ZLINEOBJ::kClassConstant, 0));
  auto* gone = static_cast<ZCHAROBJ*>(window->CreateChildGeom("gone", ZCHAROBJ::kClassConstant, 0));
  ZWINOBJ* picture = MakeObj("picture", window, 0x80);
  ASSERT_TRUE(shown && shadow && gone);
  EXPECT_TRUE(slider->AddLabel(shown));
  EXPECT_TRUE(slider->AddLabel(shadow));
  EXPECT_TRUE(slider->AddLabel(gone));
  EXPECT_TRUE(slider->AddLabel(shown));
  EXPECT_EQ(slider->m_Labels.GetCount(), 3) << "a label is kept once";
  EXPECT_FALSE(slider->AddLabel(picture));
  EXPECT_FALSE(slider->AddLabel(nullptr));
  EXPECT_EQ(slider->m_Labels.GetCount(), 3);

  // "%" shows the rest literally; anything else is a key (standing for itself without texts).
  const struct {
    const char* given;
    const char* shown;
  } texts[] = {{"%42", "42"}, {"%", ""}, {"Volume", "Volume"}, {"%%7", "%7"}};
  auto textOf = [](const ZCHAROBJ* label) { return std::string(label->GetText() ? label->GetText() : ""); };
  for (const auto& t : texts) {
    slider->SetLabels(t.given);
    EXPECT_EQ(textOf(shown), t.shown) << t.given;
    EXPECT_EQ(textOf(shadow), t.shown) << t.given;
  }
  slider->SetLabels(nullptr);
  EXPECT_STREQ(shown->GetText(), "%7");

  // A label deleted meanwhile is dropped, the others still follow.
  ZGEOM::DeleteGeom(gone);
  slider->SetLabels("%3");
  EXPECT_EQ(slider->m_Labels.GetCount(), 2);
  EXPECT_STREQ(shown->GetText(), "3");
  EXPECT_STREQ(shadow->GetText(), "3");

  slider->ClearLabels();
  EXPECT_EQ(slider->m_Labels.GetCount(), 0);
  slider->SetLabels("%9");
  EXPECT_STREQ(shown->GetText(), "3");
}

TEST_F(ControlTest, AScrollBarKeepsItsOffsetWithinItsRange) {
  ZScrollbar* bar = Make<ZScrollbar>("bar");
  ZBUTTON* thumb = MakeShown<ZBUTTON>("thumb", bar);
  thumb->m_pBaseGeom->m_vSize = ZVec3{4.0f, 6.0f, 1.0f};
  bar->SetRange(100);
  bar->SetThumb(Ref(thumb));
  EXPECT_EQ(bar->m_nBase, 6);  // the thumb's half size on the y axis
  bar->ScrollBy(30.0f);
  EXPECT_EQ(thumb->m_pBaseGeom->m_vPosition.y, 24.0f);
  bar->ScrollBy(500.0f);
  EXPECT_EQ(bar->m_fOffset, 100.0f);
  EXPECT_FLOAT_EQ(bar->GetFraction(), 1.0f);
  bar->ScrollBy(-500.0f);
  EXPECT_EQ(bar->m_fOffset, 0.0f);
  bar->SetFraction(0.25f);
  EXPECT_EQ(thumb->m_pBaseGeom->m_vPosition.y, 19.0f);
  bar->SetFraction(7.0f);
  EXPECT_EQ(bar->m_fOffset, 100.0f);
  bar->SetRange(0);
  EXPECT_EQ(bar->GetFraction(), 0.0f);
}

TEST_F(ControlTest, AScrollAreaShowsItsScrollBarOnlyForContentAsTallAsItself) {
  ZScrollArea* area = Make<ZScrollArea>("area");
  EXPECT_TRUE(Hidden(area));  // its own camera draws it
  MakeChild("content", area)->UpdateBounds();  // a 100-pixel box
  ZScrollbar* bar = MakeShown<ZScrollbar>("bar");
  bar->SetRange(50);
  area->SetSize(200.0f, 60.0f);
  area->SetScrollbar(bar);
  EXPECT_TRUE(Hidden(bar));  // taller content, but no camera yet
  area->SetHeight(150.0f);
  auto* camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", ZCAMERA::StaticClassEntry().classConstant, 0));
  area->SetupCamera(camera);
  ASSERT_EQ(area->GetCamera(), camera);
  EXPECT_EQ(camera->m_rRenderRoot, Ref(area));
  EXPECT_NE(camera->m_lCameraFlags & ZScrollArea::kAreaCameraFlag, 0u);
  EXPECT_EQ(area->GetContentHeight(), 100.0f);
  EXPECT_TRUE(Hidden(bar));  // the content is shorter than the area

  const struct {
    float height;
    bool shown;
  } cases[] = {{100.0f, true}, {60.0f, true}, {101.0f, false}, {0.0f, true}};
  for (const auto& c : cases) {
    area->SetHeight(c.height);
    area->UpdateScrollbarVisibility();
    EXPECT_EQ(!Hidden(bar), c.shown) << c.height;
  }
  // The bar's drags scroll the area over what lies beyond it, and the area's scroll moves the bar.
  area->SetHeight(60.0f);
  ASSERT_EQ(area->m_Scrollbar, Ref(bar));
  EXPECT_EQ(area->GetContentHeight(), 100.0f);
  area->OnScrollEvent(Ref(bar), controlprops::BitsOfFloat(0.5f));
  EXPECT_EQ(area->m_fScroll, 20.0f);
  area->SetScroll(25.3f, true);
  EXPECT_EQ(area->m_fScroll, 26.0f);  // whole pixels, rounded up
  EXPECT_FLOAT_EQ(bar->GetFraction(), 26.0f / 40.0f);
  area->OnScrollEvent(Ref(area), controlprops::BitsOfFloat(0.0f));  // not its bar
  EXPECT_EQ(area->m_fScroll, 26.0f);
}

TEST_F(ControlTest, SavedGamesKeepTheControlsStateLinksAndSliderValues) {
  ZSlider* source = Make<ZSlider>("source");
  ZCONTROL* left = Make<ZCONTROL>("left");
  ZCONTROL* down = Make<ZCONTROL>("down");
  source->SetLink(left, kFocusLeft);
  source->SetLink(down, kFocusDown);
  source->m_nCommand = 77;
  source->m_nCtrlFlags = ZCONTROL::kCtrlVisible | ZCONTROL::kCtrlDisabled;
  source->m_nState = kControlDisabled;
  source->m_nStatesPresent = 9;
  source->m_bFocusable = 0;
  source->m_nMin = -3;
  source->m_nMax = 12;
  source->m_nSteps = 16;
  source->m_fStep = 0.0625f;
  source->m_fValue = 0.375f;
  source->m_fTrack = 96.5f;
  source->m_fDragOrigin = 12.25f;
  auto* label = static_cast<ZCHAROBJ*>(window->CreateChildGeom("label", ZCHAROBJ::kClassConstant, 0));
  ASSERT_TRUE(source->AddLabel(label));
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*source);

  ZSlider* copy = Make<ZSlider>("copy");
  ASSERT_TRUE(test::LoadObjectState(*copy, bytes));
  EXPECT_EQ(copy->m_nCommand, 77);
  EXPECT_EQ(copy->m_nCtrlFlags, source->m_nCtrlFlags);
  EXPECT_EQ(copy->m_nState, std::uint32_t(kControlDisabled));
  EXPECT_EQ(copy->m_nStatesPresent, 9u);
  EXPECT_EQ(copy->m_bFocusable, 0);
  EXPECT_EQ(copy->GetLink(kFocusLeft), left);
  EXPECT_EQ(copy->GetLink(kFocusRight), nullptr);
  EXPECT_EQ(copy->GetLink(kFocusUp), nullptr);
  EXPECT_EQ(copy->GetLink(kFocusDown), down);
  EXPECT_EQ(copy->m_nMin, -3);
  EXPECT_EQ(copy->m_nMax, 12);
  EXPECT_EQ(copy->m_nSteps, 16);
  EXPECT_EQ(copy->m_fStep, 0.0625f);
  EXPECT_EQ(copy->m_fValue, 0.375f);
  EXPECT_EQ(copy->m_fTrack, 96.5f);
  EXPECT_EQ(copy->m_fDragOrigin, 12.25f);
  EXPECT_EQ(copy->GetValue(), source->GetValue());
  ASSERT_EQ(copy->m_Labels.GetCount(), 1);
  copy->SetLabels("%5");
  EXPECT_STREQ(label->GetText(), "5");
}

// Controls under a window manager, which holds the focus.
class ManagedControlTest : public ControlTest {
 protected:
  ManagedControlTest() {
    scene->SetLevelValues(&levelValues);
    windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
    window = windows;
  }
  // The geoms go first: the manager's destructor reads the level values.
  ~ManagedControlTest() override { buffer.reset(); }

  CCom levelValues;
  ZWINDOWS* windows = nullptr;
};

TEST_F(ManagedControlTest, DisablingTheFocusedControlMovesTheFocusDownRightUpLeft) {
  // Each case disables the neighbours before the expected one first.
  const struct {
    int disabledBefore;  // how many of down, right, up, left are disabled
    const char* expected;
  } cases[] = {{0, "down"}, {1, "right"}, {2, "up"}, {3, "left"}, {4, nullptr}};
  for (const auto& c : cases) {
    ZCONTROL* focused = MakeShown<ZCONTROL>("focused");
    const char* names[] = {"down", "right", "up", "left"};
    const int directions[] = {kFocusDown, kFocusRight, kFocusUp, kFocusLeft};
    ZCONTROL* neighbours[4];
    for (int i = 0; i < 4; ++i) {
      neighbours[i] = MakeShown<ZCONTROL>(names[i]);
      focused->SetLink(neighbours[i], directions[i]);
      if (i < c.disabledBefore) neighbours[i]->Disable();
    }
    windows->SetFocus(focused);
    EXPECT_EQ(focused->GetState(), std::uint32_t(kControlFocused));
    focused->Disable();
    ZGEOM* now = windows->GetFocus();
    if (c.expected) {
      ASSERT_NE(now, nullptr) << c.expected;
      EXPECT_STREQ(now->GetName(), c.expected);
      EXPECT_EQ(static_cast<ZCONTROL*>(now)->GetState(), std::uint32_t(kControlFocused));
    } else {
      EXPECT_EQ(now, nullptr);
    }
    for (ZCONTROL* n : neighbours) ZGEOM::DeleteGeom(n);
    ZGEOM::DeleteGeom(focused);
  }
}

TEST_F(ManagedControlTest, ArrowKeysHandTheFocusOnAndHidingReleasesIt) {
  ZCONTROL* a = MakeShown<ZCONTROL>("a");
  ZCONTROL* b = MakeShown<ZCONTROL>("b");
  ZCONTROL* c = MakeShown<ZCONTROL>("c");
  a->SetLink(b, kFocusDown);
  b->SetLink(c, kFocusDown);
  windows->SetFocus(a);
  ZWindowEvent key;
  key.kind = 4;
  key.data1 = 123;  // down
  EXPECT_FALSE(a->HandleInput(key));
  EXPECT_EQ(windows->GetFocus(), b);
  EXPECT_EQ(a->GetState(), std::uint32_t(kControlNormal));
  EXPECT_EQ(b->GetState(), std::uint32_t(kControlFocused));
  EXPECT_EQ(sounds.Count(kMenuSoundNavigate), 1);
  b->SetHidden(true);  // hiding hands the focus on
  EXPECT_EQ(windows->GetFocus(), c);
  EXPECT_FALSE(b->IsVisible());
  // Select (127) activates: the parent hears the command (not handled by a plain group).
  key.data1 = 127;
  EXPECT_TRUE(c->HandleInput(key));
}

TEST_F(ManagedControlTest, ListenersCarryTheButtonReleaseAndTheSliderKeys) {
  // A pressed push button hears the pointer button go up wherever the pointer is. (Pressing a
  // button without the focus gives it the focus, which shows it focused.)
  ZBUTTON* button = MakeShown<ZBUTTON>("button");
  windows->SetFocus(button);
  button->OnPress(true);
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlPressed));
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyUp, ZBUTTON::kKeyPointerButton, 0, nullptr));
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlNormal));

  // A slider hears its thumb's state: while the thumb is focused the arrows step the value.
  ZSlider* slider = Make<ZSlider>("slider");
  ZBUTTON* thumb = MakeShown<ZBUTTON>("thumb", slider);
  slider->m_fTrack = 100.0f;
  slider->OnInitStage0();
  slider->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
  slider->OnInitStage1();
  slider->SetRange(0, 4);
  windows->SetFocus(thumb);  // the thumb's state 8 reaches the slider
  // Without a target only listeners hear the keys.
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyDown, 126, 0, nullptr));
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyDown, 126, 0, nullptr));
  EXPECT_EQ(slider->GetValue(), 2);
  EXPECT_EQ(thumb->m_pBaseGeom->m_vPosition.x, 50.0f);
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyDown, 125, 0, nullptr));
  EXPECT_EQ(slider->GetValue(), 1);
  // Once the thumb is back to normal the arrows are no longer the slider's.
  thumb->SetState(kControlNormal);
  windows->SendEvent(kWinEventKeyDown, 126, 0, nullptr);
  EXPECT_EQ(slider->GetValue(), 1);
}

TEST_F(ManagedControlTest, AScrollAreaJoinsAndLeavesTheManagersPickCameras) {
  ZScrollArea* area = Make<ZScrollArea>("area");
  auto* camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", ZCAMERA::StaticClassEntry().classConstant, 0));
  area->SetupCamera(camera);
  const auto& cameras = windows->GetCameras();
  EXPECT_NE(std::find(cameras.begin(), cameras.end(), Ref(camera)), cameras.end());
  area->SetHidden(true);
  EXPECT_EQ(std::find(cameras.begin(), cameras.end(), Ref(camera)), cameras.end());
  area->SetHidden(false);  // the area's camera again, active; the scene goes with it active
  EXPECT_NE(std::find(cameras.begin(), cameras.end(), Ref(camera)), cameras.end());
  EXPECT_TRUE(Hidden(area));
}

}  // namespace
}  // namespace vq
