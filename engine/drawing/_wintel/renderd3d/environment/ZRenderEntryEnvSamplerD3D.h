// ZRenderEntryEnvSamplerD3D: the entry of an environment sampler (a ZEnvSampler geom), a point
// from which the scene is captured into the cube map of one of four channels for reflective
// materials.
//
// Every sampler entry registers in its channel (at most 16 a channel; a further one is never
// registered and so never drawn) and leaves it when it goes. Once a frame (the system's render
// frame number) the sampler nearest to the camera becomes the active one of its channel (the
// first registered wins a tie); a sampler that becomes active has six faces left again. The
// active sampler renders one cube face a frame, cycling +X, -X, +Y, -Y, +Z, -Z, with a 90°
// view (near 5, its own far distance) from its position, drawing the ambient layer only
// (without characters in update modes 0 and 1). After the six faces, mode 0 stops until the
// sampler becomes active again, mode 1 keeps refreshing one face a frame, mode 2 as well and
// draws the characters too.
//
// The registry is process-wide and used only by the thread that draws.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"

namespace vq {

class ZRenderEntryEnvSamplerD3D final : public ZRenderEntryGeomD3D {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kMaxPerChannel = 16;
  static constexpr int kFaces = 6;
  static constexpr float kNear = 5.0f;
  enum UpdateMode : std::uint32_t { kRenderOnce = 0, kRefresh = 1, kRefreshWithCharacters = 2 };

  // The sampler's settings from its geom (defaults without one); registers in its channel.
  // The factory refuses a geom whose channel or update mode is out of range.
  explicit ZRenderEntryEnvSamplerD3D(const ZRenderEntryRequest& request);
  // Leaves the channel (its last sampler takes the freed place) and stops being active.
  ~ZRenderEntryEnvSamplerD3D() override;

  int GetKind() const override { return kRenderEntryEnvSampler; }
  // Records at most one cube face: selects the channels' active samplers first when the frame
  // changed (the view space's eye as the reference point), then, when this sampler is active
  // and has faces left, its next face.
  void Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace, IView* view,
              ZRenderPassContext* context) override;

  std::uint32_t GetChannel() const { return m_lChannel; }
  float GetFarDistance() const { return m_fFar; }
  float GetFogStartFactor() const { return m_fFogStart; }
  float GetFogEndFactor() const { return m_fFogEnd; }
  std::uint32_t GetClearColour() const { return m_lClearColour; }
  std::uint32_t GetUpdateMode() const { return m_lMode; }
  bool GetRoomWalkSwitch() const { return m_bRoomWalk; }
  std::uint32_t GetFacesLeft() const { return m_lFacesLeft; }
  std::uint32_t GetNextFace() const { return m_lNextFace; }
  bool IsRegistered() const { return m_bRegistered; }

  // Whether a geom's sampler settings can make an entry: channel 0..3, update mode 0..2.
  static bool AcceptsSettings(const std::uint32_t data[7]);
  // The active sampler of a channel (null: none), the samplers registered in it.
  static ZRenderEntryEnvSamplerD3D* GetActive(int channel);
  static int GetRegisteredCount(int channel);
  // Picks every channel's active sampler for `frame` from `reference` (nothing when the frame
  // is the one of the last selection).
  static void SelectActive(std::uint32_t frame, const ZVec3& reference);
  // The direction and up vector of cube face `face` (0..5) in the sampler's frame.
  static void FaceAxes(int face, ZVec3& direction, ZVec3& up);
  // The left-handed look-at view from the origin along `direction` with `up` (row vectors).
  static d3d9::Matrix LookAt(const ZVec3& direction, const ZVec3& up);

 private:
  std::uint32_t m_lChannel = 0;
  float m_fFar = 1000.0f;
  float m_fFogStart = 0.0f;
  float m_fFogEnd = 1.0f;
  std::uint32_t m_lClearColour = 0;
  std::uint32_t m_lMode = kRenderOnce;
  bool m_bRoomWalk = false;
  std::uint32_t m_lFacesLeft = kFaces;
  std::uint32_t m_lNextFace = 0;
  bool m_bRegistered = false;
};

}  // namespace vq
