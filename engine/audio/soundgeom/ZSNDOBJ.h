// ZSNDOBJ, the sound geom: a standard object that places a sound in a level. It owns one
// sound instance, plays it from its own position, follows its parent (the instance's target)
// and starts, stops and deletes it on messages and when it is enabled or disabled. It has no
// extent and is never drawn. Level designers attach audio events to it; a geom playing a
// sound under a group gets a one-shot sound geom of its own (ZDllSoundGeoms), which leaves the
// scene when the engine releases its instance.
//
// Scene values: "m_SoundId" (the sound definition it plays, an id of the level's sound
// definitions) and "m_bEnabled" (false: it does not start until "ActivateSound"). Saved games
// keep the sound, the instance handle, the enabled and the started byte.
//
// Life: init stage 0 takes an instance from the engine (a full pool makes the geom leave the
// scene), moves the geom into the room around it when it hangs at the scene root, and binds
// the instance: owner this geom, target its parent, freed when it stops, culled by the sound
// graph. Init stage 1 starts it unless the geom is disabled. While a saved game is restored
// neither runs: the saved state brings the instance back. The destructor releases it.
//
// Messages (all answer 0): "DeleteSound" fades a playing sound out over 2 s, and stops any
// other at the engine's next frame; either way the geom goes when the engine releases the
// instance. "ActivateSound" / "DeactivateSound" set the enabled byte and start or stop the
// sound; "Activate" / "Deactivate" do the same through the geom's own enabling.
// "ActivateSoundEvents" (the engine's word, the frame after a start) gives the events back
// their per-frame updates unless the engine culls the sound at that moment.
//
// While the engine culls the sound (instance flag kEventsOff) the events that had per-frame
// updates are held without them, so a sound nobody hears is not moved; they get them back
// when it is heard. Only the held events get them back: one that had ended its updates itself
// stays ended. A saved game keeps the flag, and a load holds the events again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ISoundOwnerGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZSNDOBJ;
class ZSoundInstance;

// An event of a sound geom that decides whether the geom's sound may start (the limiter that
// fades the sound with the listener's rooms). The geom asks every attached event that wants
// per-frame updates and offers this test.
class ISoundStartGate {
 public:
  virtual ~ISoundStartGate() = default;
  // False refuses the start. `restart` true: the instance's controllers are activated before
  // it plays, and a sound that does not loop starts at full volume component 0.
  virtual bool AllowsSoundStart(ZSNDOBJ& geom, bool& restart) = 0;
};

class ZSNDOBJ : public ZSTDOBJ, public IScenePropertyTarget, public ISoundOwnerGeom, public IGeomDescription {
  VQ_GEOM_CLASS(ZSNDOBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x200012;
  // Base-record flags a sound geom never carries: its category bits, light-listing and the two
  // bits above it.
  static constexpr std::uint32_t kClearedBaseFlags = 0x38003u;
  // A "DeleteSound" on a playing sound fades it out over this long.
  static constexpr float kDeleteFadeSeconds = 2.0f;

  ZSNDOBJ();
  // Releases the instance.
  ~ZSNDOBJ() override;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // "sound=ID enabled=0|1 started=0|1".
  void DescribeSelf(std::string& out) const override;

  // No extent: zero centre, size and radius.
  void UpdateBounds() override;
  // ZGEOM's, then (with an instance) the sound starts or stops.
  void OnEnabledChanged(bool enabled) override;
  int GetRenderNodeType() const override { return -1; }
  bool IsExcludedFromBounds() const override { return true; }
  void OnInitStage0() override;
  void OnInitStage1() override;
  void OnInitStage4() override {}
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // The events; from another sound geom also its started byte and its instance handle.
  void CopyFrom(ZGEOM* other) override;
  // Clears kClearedBaseFlags on the record again.
  virtual void ResetBaseFlags();

  // --- ISoundOwnerGeom
  std::uint32_t GetOwnedInstance() const override { return m_hInstance; }
  void OnOwnedInstanceReleased() override;
  void SetOwnedSound(ZSoundDefinitionId sound) override { m_SoundId = sound; }
  void SetSoundEventsUpdating(bool on) override;

  // ZGEOM's, the held events saving the per-frame request they had before the hold.
  void Save(ISerializerStream* stream) override;
  // ZGEOM's; then, when the loaded instance is culled, the loaded events are held.
  void Load(ISerializerStream* stream) override;

  // The instance of the handle, or null (no engine, none held, or a handle that no longer
  // resolves).
  ZSoundInstance* GetSoundInstance() const;
  // Refused while the geom is disabled, its enabled byte is 0, an attached start gate says
  // no, or the instance does not play. Without a sound engine the geom is deleted (false; it
  // must not be touched afterwards). fadeIn > 0 fades the sound in over that many seconds.
  bool StartSound(float fadeIn);
  // fadeOut 0 stops at once, otherwise fades out over fadeOut seconds; true.
  bool StopSound(float fadeOut);
  // The instance loses its owner (its release does not delete this geom) and is released and
  // freed; the handle becomes 0.
  void ReleaseSound();
  // Unless forced, only a geom at the scene root (or without a parent) moves: into the
  // innermost room around its world position, if any. True when it moved.
  bool MoveIntoRoom(bool force);
  // The geom's world transform stays while it moves under the new parent; the instance follows
  // the new parent from the geom's local position and direction.
  void Reparent(ZGEOMREF parent);

  ZSoundDefinitionId m_SoundId = 0;
  std::uint32_t m_hInstance = 0;
  std::uint8_t m_bEnabled = 1;
  std::uint8_t m_bStarted = 0;
  // The events whose per-frame updates the geom holds while its sound is culled; not saved
  // (a load holds them again from the instance's flag).
  std::vector<ZEVENTREF> m_HeldEvents;
};

// Keeps the class's registration linked into a program.
void LinkSoundGeom();

}  // namespace vq
