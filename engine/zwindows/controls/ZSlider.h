// ZSlider: a control that picks a whole value from m_nMin to m_nMax by moving a thumb (its first
// child button) along a track of m_fTrack pixels. The value is held as a fraction 0..1 of the
// track (ZControlMath.h); one step of the arrows is 1 / (steps - 1) of it. The left and right
// keys step the value while the slider or its thumb has the focus; dragging the focused thumb
// moves it by whole steps. A change of the value broadcasts event 0x10000 (data 1 the slider,
// data 2 the value).
//
// Track: a child ZCUSTOMFRAME whose state mask is 0x80 (shown in every state) is the track the
// thumb runs along; at init it is sized to the track length (its outer width; its height is
// kept), so the thumb's travel of track - base pixels ends where the track does.
//
// Labels: text objects that show the value (one per colour of the value text, say), drawn where
// they lie in the scene like any text. The slider keeps references to them (m_Labels) and
// hands one text to all of them at once; whoever formats the value calls SetLabels.
#pragma once

#include <cstdint>

#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zwindows/controls/ZCONTROL.h"

namespace vq {

class ZSlider : public ZCONTROL {
  VQ_GEOM_CLASS(ZSlider)

 public:
  static constexpr std::int32_t kClassConstant = 0x100034;

  // Min, max, steps, base, step, fraction, track, thumb, track frame, drag origin,
  // then the track length as whole pixels.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The first child button becomes the thumb unless one is set; the first child custom frame of
  // state mask 0x80 becomes the track, sized to the track length; the thumb's state changes
  // are listened to; the steps are applied again and the fraction set to 0 (no event).
  void OnInitStage0() override;
  // The control's copy and the steps.
  void CopyFrom(ZGEOM* other) override;
  // Also on every child control.
  void SetState(std::uint32_t state) override;
  // Left (125) and right (126) step the value, handled; other keys as every control.
  bool Navigate(std::int32_t code) override;
  // The thumb's state changes (from the thumb only).
  bool OnStateEvent(std::uint32_t data1, std::uint32_t data2) override;
  // While the window manager's focus is the thumb: steps by the pointer's move along the track.
  // False: the event goes on.
  bool OnDrag(float x, float y) override;

  // Steps = max - min + 1; the thumb is placed again without an event.
  virtual void SetRange(std::int32_t min, std::int32_t max);
  // The step fraction is 1 / (n - 1), none with fewer than two steps.
  virtual void SetSteps(std::int32_t n);
  virtual std::int32_t GetValue() const;
  // False (nothing changes) outside [min, max].
  virtual bool SetValue(std::int32_t value, bool notify);
  // Ignores 0; the fraction moves by delta, kept in [0, 1]; the thumb follows with the event.
  virtual void Step(float delta);
  // Thumb x = trunc((track - base) x fraction); when it changed the thumb moves (y and z kept)
  // and, with notify, the value is broadcast.
  virtual void UpdateThumb(bool notify);
  // Every label that is still a text object shows `text`: literally (without the "%") when it
  // begins with "%", else as the localised text of that key. References that no longer lead to
  // a text object are dropped. Nothing for a null text.
  virtual void SetLabels(const char* text);
  // Adds a text object to the labels (once); false for null or an object of another kind.
  virtual bool AddLabel(ZGEOM* text);
  virtual void ClearLabels();
  // Takes the track frame from the children and sizes it to the track length; whoever sets the
  // track length after init calls it again.
  void FitTrack();

  std::int32_t m_nMin = 0;
  std::int32_t m_nMax = 1;
  std::int32_t m_nSteps = 2;
  float m_fBase = 0.0f;
  float m_fStep = 1.0f;
  float m_fValue = 0.0f;  // fraction 0..1
  float m_fTrack = 0.0f;  // pixels
  ZGEOMREF m_Thumb = 0;
  ZGEOMREF m_Track = 0;  // a child ZCUSTOMFRAME, 0 for none
  REFTAB32 m_Labels;  // ZGEOMREFs of ZCHAROBJ text objects
  float m_fDragOrigin = 0.0f;
  std::uint8_t m_bChangedWhilePressed = 0;

 private:
  void ListenToArrows(bool on);
};

}  // namespace vq
