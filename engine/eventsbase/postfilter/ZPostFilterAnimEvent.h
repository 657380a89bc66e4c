// ZPostFilterAnimEvent ("ZGEOM_PostFilterAnim"): eight key-framed channels that build two
// parameter sets, A from each channel's current key and B from its previous one, cross-faded
// by the channel weights, and feed both to the camera.
//
// The animation resource holds eight 32-bit resource ids, one key array per channel 0..7. A
// key array is a run of keys, each starting with its time (uint32; 0xFFFFFFFF ends the run),
// of 24, 24, 52, 36, 12, 28, 28 and 12 bytes for channels 0..7 (the fields of the set they
// fill follow the time). A run without its terminator ends with the resource's last whole key
// (logged); a channel whose array is missing has no keys.
//
// A cursor per channel follows the clock: t = ((now - start) x trunc(speed x 1024) >> 10) /
// 1024; while t is past the current key it steps on (the previous key trails); at the end of
// the run it starts again from key 0 and reports the channel ended. Each frame (under the
// gate) set A takes the current keys, set B the previous ones; channel c's weights are 1 / 0
// without a previous key, else A = 2 (t - P.time) / (K.time - P.time) and B = 2 - A. Both
// entries take weight min(1, 0.02 x channel 0's time) (B 0 without a previous channel-0 key).
// Without loop, when all eight channels ended, both entries are withdrawn and the updates
// stop (with stop-at-end the event ends). A missing camera turns the updates off.
//
// Messages: the start message starts and updates at once; "Pause" stops the updates;
// "StopPostFilterAnim" withdraws both entries and stops the updates; "ForceUpdatePostFilter"
// goes on to the camera. Scene values, in order: "m_rCamera" (else the level's
// "DefaultPostFilterCamera"), "m_Name", "m_Priority", "m_bAutoStart", "m_bLoop",
// "m_bStopAtEnd", "m_fSpeed", "m_StartMessage", "m_iAnimation" (unknown: the event stops).
// Saved games keep the per-frame update request and the eight cursors; a restored event goes on
// with them (its start does not reset the cursors nor start the run again).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterSource.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

constexpr int kPostFilterChannels = 8;
constexpr std::uint32_t kPostFilterKeyEnd = 0xFFFFFFFFu;
// The key size of each channel.
constexpr std::size_t kPostFilterKeyBytes[kPostFilterChannels] = {24, 24, 52, 36, 12, 28, 28, 12};

// One channel's keys: `count` whole keys before the terminator.
struct ZPostFilterKeyTrack {
  const std::uint8_t* data = nullptr;
  std::uint32_t count = 0;
  std::size_t keyBytes = 0;
  std::uint32_t Time(std::uint32_t key) const;  // kPostFilterKeyEnd at and past `count`
};

struct ZPostFilterTrackCursor {
  EngineTicks start = 0;
  std::uint16_t current = 0;
  std::uint16_t previous = 0xFFFF;  // none
  float time = 0.0f;
  bool ended = false;
};

class ZPostFilterAnimEvent final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnStart() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Save(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;

  // Every cursor starts now; per-frame updates on.
  void Start();
  // Both entries withdrawn, per-frame updates off (the event keeps running).
  void StopAnimation();
  // Every cursor as if started `seconds` ago, at its first key.
  void ResetTracks(float seconds);
  void SetSpeed(float speed) { m_fSpeed = speed; }
  // The largest key time of the eight arrays.
  float GetDuration() const;
  const ZPostFilterSource& GetEntryA() const { return m_EntryA; }
  const ZPostFilterSource& GetEntryB() const { return m_EntryB; }
  const ZPostFilterParameterSet& GetSetA() const { return m_SetA; }
  const ZPostFilterParameterSet& GetSetB() const { return m_SetB; }
  const ZPostFilterTrackCursor& GetCursor(int c) const { return m_Cursors[std::size_t(c)]; }

  ZGEOMREF m_rCamera = 0;
  std::string m_Name;
  EPriority m_Priority = EPriority::SCENE;
  bool m_bAutoStart = false;
  bool m_bLoop = false;
  bool m_bStopAtEnd = false;
  float m_fSpeed = 1.0f;
  std::uint16_t m_StartMessage = 0;
  std::int32_t m_iAnimation = 0;

 private:
  // Advances channel c's cursor; its ended flag.
  bool Advance(int c, EngineTicks now);
  void Withdraw();
  // The eight cursors, written or read.
  void SerializeCursors(ISerializerStream* stream);

  ZPostFilterSource m_EntryA;
  ZPostFilterSource m_EntryB;
  EPriority m_WorkPriority = EPriority::SCENE;
  std::array<ZPostFilterKeyTrack, kPostFilterChannels> m_Tracks{};
  std::array<ZPostFilterTrackCursor, kPostFilterChannels> m_Cursors{};
  ZPostFilterParameterSet m_SetA;
  ZPostFilterParameterSet m_SetB;
  bool m_bRestored = false;  // cursors loaded from a saved game since the last start; not saved
};

// The key tracks of animation resource `id`; false, logged, when the animation is unknown.
bool ResolvePostFilterAnimation(std::int32_t id, std::array<ZPostFilterKeyTrack, kPostFilterChannels>& out);
// Copies key `key` of channel c into a set's fields.
void ApplyPostFilterKey(int channel, const std::uint8_t* key, ZPostFilterParameterSet& set);

void LinkPostFilterAnimEvent();

}  // namespace vq
