// ZMenuViewBuilder: lends the window objects menu elements show themselves with. The menu scene
// holds them ready-made in a hidden template group, sorted into pools (child groups by name):
//
//   "LineObjs"      ZLINEOBJ text lines              required
//   "Buttons"       ZBUTTON groups                   required
//   "Sliders"       ZSlider groups                   required
//   "Groups"        empty ZWINGROUPs                 required
//   "Graphic"       named graphic templates (groups) required
//   "ButtonGraphic" named pictures of button graphics required
//   "Frames"        named ZFRAMEs (parts, overlays)  optional
//
// A lent object is moved out of its pool into the group that asked for it and moved back when
// it is returned; an empty pool lends nothing (null) and the element shows nothing. The builder
// remembers which pool each lent object came from, so a returned view gives back exactly what
// was lent into it and keeps what its template brought along. Fonts "Header", "Menu" and "Text"
// (index 0, 1, 2) come from the font group.
//
// Colour types (what a line or part is shown for, as control states): 1 normal, 2 pushed,
// 8 focused, 10 focused or pushed, 32 disabled, 128 always (background, shadow), 129 always in
// the normal colour. Element alignment: 0 right, 1 left, 2 centre.
//
// Four 3D model slots show a model each through a camera of the menu scene ("Menu3DCam01" to
// "Menu3DCam04") and a render view of its own.
//
// Bad menu data never aborts: a missing pool or font, a template of the wrong class, a layer
// outside 1 to 15, a frame name that matches nothing are refused with a log line naming the
// pool or template; returned views are walked without a fixed limit.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zwindows/tween/ZMapping.h"

namespace vq {

class IView;
class ZBUTTON;
class ZButtonGraphic;
class ZCAMERA;
class ZColorSet;
class ZCONTROL;
class ZFONT;
class ZFRAME;
class ZGEOM;
class ZGROUP;
class ZLINEOBJ;
class ZSlider;
class ZWINGROUP;
class ZWINOBJ;

// One 3D model slot: a camera of the menu scene, the render view it draws into, the model shown
// (by handle: a deleted model is simply gone) and the model's transform from before it came.
class ZMenuModelSlot {
 public:
  static constexpr int kTweens = 3;
  static constexpr std::int32_t kTweenPower = 2;
  static constexpr std::int32_t kLongTweenTicks = 2560;
  static constexpr std::int32_t kShortTweenTicks = 512;
  // The clear colour SetVisible gives the camera.
  static constexpr std::uint32_t kVisibleClearColor = 0xFF00FF;

  ZMenuModelSlot();

  // The model moves into the camera's parent group, its transform is saved and the camera is
  // activated. False (nothing changes, logged) without a camera or model, or while the slot
  // shows a model already.
  bool AttachModel(ZGEOM* model);
  // The model's rotation becomes the saved rotation turned about the up axis by `degrees`.
  void RotateModel(float degrees);
  // The render view's rectangle (x, y, x + width, y + height), pixels; a rectangle off the
  // screen is refused (logged).
  void SetViewport(float x, float y, float width, float height);
  // The model moves into `group` with its saved transform, the camera is deactivated and the
  // slot emptied. Nothing without a model.
  void DetachModel(ZGROUP* group);
  // Clearing it deactivates the camera.
  void SetInUse(bool inUse);
  // Shows or hides the camera and gives it the clear colour kVisibleClearColor.
  void SetVisible(bool visible);

  bool IsInUse() const { return m_bInUse; }
  ZCAMERA* GetCamera() const { return m_pCamera; }
  IView* GetView() const { return m_pView; }
  // The model shown, or null.
  ZGEOM* GetModel() const;

  ZCAMERA* m_pCamera = nullptr;  // borrowed: a camera of the menu scene; null: the slot is empty
  IView* m_pView = nullptr;      // owned by the renderer; null without one
  ZGEOMREF m_Model = 0;          // 0: no model
  bool m_bInUse = false;
  ZEaseIn m_Tweens[kTweens];     // power 2; 2560, 2560 and 512 ticks, on the real-time clock
  ZMat3 m_mSavedMatrix;          // the model's transform before AttachModel
  ZVec3 m_vSavedPosition{0.0f, 0.0f, 0.0f};
};

class ZMenuViewBuilder {
 public:
  enum Pool : int {
    kPoolLineObjs,
    kPoolButtons,
    kPoolSliders,
    kPoolGroups,
    kPoolGraphic,
    kPoolButtonGraphic,
    kPoolFrames,
    kPoolCount
  };
  enum ColorType : std::int32_t {
    kColorNormal = 1,
    kColorPushed = 2,
    kColorFocus = 8,
    kColorFocusOrPushed = 10,
    kColorDisabled = 32,
    kColorBackground = 128,
    kColorBackgroundNormal = 129,
  };
  static constexpr int kFontCount = 3;
  static constexpr int kModelSlots = 4;
  // What one returned view is expected to hold at most; more is logged (and still returned).
  static constexpr int kMaxParts = 8;
  static constexpr int kMaxTextLines = 32;
  // A graphic view's layer that keeps the template's own.
  static constexpr std::int32_t kKeepLayer = -1;
  static constexpr float kLineWrapWidth = 400.0f;
  // Layers of text lines with and without a colour set.
  static constexpr std::uint8_t kLineLayerColored = 13;
  static constexpr std::uint8_t kLineLayerPlain = 12;
  // The window-object flag that makes an object pulse while its control has the focus.
  static constexpr std::uint8_t kAnimateAlphaFlag = 0x04;
  // Added to a button's view flags: it can show the pushed and the disabled state.
  static constexpr std::uint32_t kButtonInputFlags = 0x22;

  ZMenuViewBuilder();
  ~ZMenuViewBuilder();
  ZMenuViewBuilder(const ZMenuViewBuilder&) = delete;
  ZMenuViewBuilder& operator=(const ZMenuViewBuilder&) = delete;

  // Finds the pools in the template group and the fonts in the font group. False (logged) when
  // a required pool is missing or not a ZWINGROUP, or a font is missing or not a ZFONT; what
  // was found is used, and a missing pool lends nothing, as an empty one.
  bool FindTemplates(ZGROUP* templates, ZGROUP* fonts);
  // The menu group's "Background", where windows place their backgrounds.
  void SetBackgroundGroup(ZWINGROUP* group) { m_pBackground = group; }
  ZWINGROUP* GetBackgroundGroup() const { return m_pBackground; }
  // Null when the pool is missing (or FindTemplates failed).
  ZWINGROUP* GetPool(Pool pool) const;
  // Font 0 "Header", 1 "Menu", 2 "Text"; null for another index.
  ZFONT* GetFont(std::int32_t index) const;
  // A 16-bit value of the "LineObjs" pool the game reads: the number of lines it holds now.
  std::uint16_t GetLineTemplateValue() const;

  // --- Views. Positions are pixels in the parent group (y down).
  // An empty group view, shown, at (0, 0, 0) in the parent.
  ZWINGROUP* CreateGroupView(ZWINGROUP* parent);
  // Returns what was lent into the group (lines, parts), then the group.
  void ReleaseGroupView(ZWINGROUP* group);
  // A text line: font, enabled flag cleared, wrap width 400, line space 0, left aligned, layer
  // 13 with a colour set (12 without), coloured by type, state mask = type (8 becomes 10); a
  // focus line (type 8) pulses unless `noAnimateAlpha`.
  ZLINEOBJ* CreateLineView(ZWINGROUP* parent, float x, float y, const ZColorSet* colorSet, std::int32_t colorType,
                           std::int32_t font, bool noAnimateAlpha = false);
  // Text emptied, sprites freed, back to "LineObjs".
  void ReleaseTextView(ZLINEOBJ* line);
  // A group view at (x, y) holding one line per colour type of `colorTypes` among 1, 8, 32 and
  // 128, each aligned; with shadow one more line of type 128 without colour set at (1, 1).
  ZWINGROUP* CreateTextView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent, std::int32_t colorTypes,
                            std::int32_t font, bool shadow, std::int32_t alignment);
  // A button of "Buttons", reset and shown, with the button graphic's parts or one line per
  // colour type of `viewFlags` (and a shadow line), its id (subIndex << 16) + elementId, its
  // states (view flags | 0x22), placed in the parent at (x, y), links cleared.
  ZBUTTON* CreateButtonView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent, std::int32_t elementId,
                            std::int32_t subIndex, std::int32_t alignment, const ZButtonGraphic* graphic,
                            std::int32_t viewFlags, std::int32_t font, bool withText, bool shadow);
  // Its lines, picture parts and frame parts back to their pools, then the button.
  void ReleaseButtonView(ZBUTTON* button);
  // A slider of "Sliders": track of size + 10 pixels, the lines (types 1, 8, 32 and, with
  // shadow, 128) `offset` pixels left of it showing `text`, the range min..max in `steps`
  // positions at `value`, the button graphic's parts at -offset, every button inside it given
  // the element's id.
  ZSlider* CreateSliderView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent, std::int32_t elementId,
                            std::int32_t alignment, const ZButtonGraphic* graphic, std::int32_t font, bool shadow,
                            std::int32_t min, std::int32_t max, std::int32_t steps, std::int32_t value, float size,
                            float offset, const char* text);
  // The slider reset, what was lent into it returned, then the slider.
  void ReleaseSliderView(ZSlider* slider);
  // The "Graphic" template of that name at (x, y) in the parent, every window object in it in
  // the colour set's normal colour (without one, in its own colours) and, unless kKeepLayer,
  // on `layer` (1 to 15). Null when the pool holds no such template (lent out, or none), it is
  // not a window group, or the layer is out of range.
  ZWINGROUP* CreateGraphicView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent, const char* name,
                               std::int32_t layer);
  void ReleaseGraphicView(ZWINGROUP* graphic);
  // The ZFRAME of "Frames" matching `name` (a trailing '*' matches any ending) at (x, y) in the
  // parent, sized width x height. Null (logged) when nothing matches.
  ZFRAME* CreateFrameView(float x, float y, ZWINGROUP* parent, float width, float height, const char* name);
  void ReleaseFrameView(ZFRAME* frame);
  // Adds the parts of the button graphic to the group, each at its position plus the offset.
  // A part with Status "Checked" is handed back in `checked`, "Unchecked" in `unchecked`
  // (either may be null). Returns the number of parts added.
  int ApplyButtonGraphic(ZWINGROUP* group, const ZButtonGraphic* graphic, const ZColorSet* colorSet, float offsetX,
                         float offsetY, std::int32_t alignment, ZWINOBJ** checked, ZWINOBJ** unchecked);
  // Returns the button-graphic parts lent into the group (pictures and frames), keeping its
  // text lines; what a caller uses to change a button's graphic.
  void ReleaseButtonGraphic(ZWINGROUP* group);

  // --- 3D model slots
  // Slot i takes the camera "Menu3DCam0<i+1>" found below `scope` (the scene root above the
  // template group when null) and the render view firstViewId + i. A missing camera leaves its
  // slot empty; a geom of that name that is no ZCAMERA too (logged). Returns the slots set up.
  int SetUpModelSlots(std::int32_t firstViewId, ZGROUP* scope = nullptr);
  // The first slot with a camera that is not in use, now in use; null when there is none.
  ZMenuModelSlot* TakeModelSlot();
  ZMenuModelSlot* GetModelSlot(int index);

  // --- Colours and alignment (what the views above apply)
  // Without a colour set colour 0, alpha 255; with one, by type (see the file comment); other
  // types leave the object as it is.
  static void ApplyColorByType(ZWINOBJ* object, const ZColorSet* colorSet, std::int32_t colorType);
  // Element alignment (0 right, 1 left, 2 centre) to the object's horizontal alignment nibble
  // (2, 1, 4); the vertical nibble is kept.
  static void ApplyLineAlignment(ZWINOBJ* object, std::int32_t alignment);

 private:
  // Moves the first object of the pool (of that name when one is given; a trailing '*' with
  // `wildcard`) into the parent and notes the loan; null when none.
  ZGEOM* Lend(Pool pool, ZWINGROUP* parent, const char* name, bool wildcard);
  // Back into the pool it came from; false (nothing done) for an object not lent.
  bool Return(ZGEOM* object);
  // Returns every object lent into the group, walking its direct children.
  void ReturnLentChildren(ZGROUP* group, const char* what);
  // One line per colour type of `colorTypes` among 1, 8, 32, 128 at (x, y), then the shadow
  // line; false when the line pool ran dry (the lines made stay in the group).
  bool AddTextLines(ZWINGROUP* group, float x, float y, const ZColorSet* colorSet, std::int32_t colorTypes,
                    std::int32_t font, bool shadow, std::int32_t alignment);
  // Enabled, visible, focusable, normal state, no links, shown.
  static void ResetControl(ZCONTROL* control);
  // What a button and a slider view share: graphic parts at graphicX, text lines from textX,
  // id, states, owner and place. False when the line pool ran dry.
  bool DressButton(ZCONTROL* control, float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent, std::int32_t id,
                   std::int32_t alignment, const ZButtonGraphic* graphic, std::int32_t viewFlags, std::int32_t font,
                   bool withText, bool shadow, float textX, float graphicX);
  void ClearPools();

  ZWINGROUP* m_Pools[kPoolCount] = {};
  ZWINGROUP* m_pBackground = nullptr;
  ZFONT* m_Fonts[kFontCount] = {};
  ZGROUP* m_pTemplates = nullptr;
  ZMenuModelSlot m_Slots[kModelSlots];
  // Every object out on loan, by handle, and the pool it goes back to.
  std::unordered_map<ZGEOMREF, Pool> m_Lent;
};

}  // namespace vq
