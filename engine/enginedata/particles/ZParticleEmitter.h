// ZParticleEmitter: emits particles of one template from a box (an extent of 0 makes a plane)
// at a steady interval while it runs. Each step emits a number of particles at random points of
// the box, in a cone about the start velocity turned by a random spread, adding the velocity the
// emitter itself moves with; births are spread over the time the step stands for. Steps are
// counted from the last step's tick, so a slow frame makes several steps and a fast one none.
//
// Life: idle, waiting (before its start tick), running (option bit 5) or ended. Auto start or
// its start message starts it; "Deactivate" and the end of its duration stop it; at its end it
// deletes itself unless it stays. In repeat mode it restarts itself through "Activate" every
// repeat interval while repeats are left. A running emitter without option bit 0 emits only
// while the renderer keeps a render entry for it (messages 2054 and 2053). An excluded emitter
// whose parent a character carries emits from the carry transform (ZAnimationHooks).
//
// An emitter without a template (or whose template is inert or unregistered) stays inert with
// a message, as does one whose interval is not positive.
//
// Scene properties: string "Template" (the template's record name), vec3 "BoxHalfExtents",
// int "ParticlesPerStep", vec3 "SpreadAngles" (degrees), float "Interval", "Duration" (0 =
// endless), "ConeMin", "ConeMax" (degrees), vec3 "StartVelocity", float "SpeedVariation",
// "VelocityInheritance", "StartDelay", int "RateTrack", "VelocityTrack" (byte offsets of key
// tracks in the scene data block), bool "Repeat", float "RepeatInterval", int "Repeats",
// bool "FitToParent", "RandomBoxPoint", string "StartMessage", bool "UpdateWhenNotDrawn"
// (bit 0), "HideAtStart" (bit 1), "AutoStart" (bit 3), "StayAfterEnd" (bit 4).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZAutoStartOption.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

// Option bits.
constexpr std::uint8_t kEmitterUpdateWhenNotDrawn = 0x01;
constexpr std::uint8_t kEmitterHideAtStart = 0x02;
constexpr std::uint8_t kEmitterBit2 = 0x04;
constexpr std::uint8_t kEmitterAutoStart = 0x08;
constexpr std::uint8_t kEmitterStayAfterEnd = 0x10;
constexpr std::uint8_t kEmitterRunning = 0x20;
constexpr std::uint8_t kEmitterEmittedOnce = 0x40;

// Messages the renderer sends a geom that asked for render notification.
constexpr std::uint32_t kMessageRenderEntryRemoved = 2053;
constexpr std::uint32_t kMessageRenderEntryCreated = 2054;

class ZParticleEmitter : public ZSTDOBJ,
                         public IScenePropertyTarget,
                         public IGeomDescription,
                         public IAutoStartOption {
  VQ_GEOM_CLASS(ZParticleEmitter)

 public:
  void OnInitStage0() override;
  void OnInitStage1() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void CopyFrom(ZGEOM* other) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;

  // Writes option bit 3 from the bool `value` points at.
  void SetAutoStartValue(const bool* value);
  // Option bit 3 (a cigarette pool switches it off for the emitters it hands out).
  void SetStartAutomatically(bool on) override {
    m_Options = std::uint8_t(on ? (m_Options | kEmitterAutoStart) : (m_Options & ~kEmitterAutoStart));
  }
  // "template=NAME" and "running", or "inert".
  void DescribeSelf(std::string& out) const override;
  // Hides at start, starts when auto start is set, clears the last position and fits the box to
  // the parent when asked.
  void Restart();
  bool IsRunning() const { return (m_Options & kEmitterRunning) != 0; }
  bool IsInert() const { return m_ControllerIndex == 0; }

  // --- settings
  float m_fActivationTime = 0.0f;  // seconds of game time of the last start
  ZVec3 m_vBoxHalfExtents{0.0f, 0.0f, 0.0f};
  std::uint16_t m_nParticlesPerStep = 1;
  ZVec3 m_vSpreadAngles{0.0f, 0.0f, 0.0f};     // degrees in the data, radians after init
  float m_fInterval = 0.1f;                    // seconds between steps
  float m_fDuration = 0.0f;                    // seconds; 0 = endless
  float m_fConeMin = 0.0f, m_fConeMax = 0.0f;  // degrees in the data, radians after init
  ZVec3 m_vStartVelocity{0.0f, 0.0f, 0.0f};
  float m_fSpeedVariation = 0.0f;
  float m_fVelocityInheritance = 0.0f;
  float m_fStartDelay = 0.0f;  // seconds
  ZGEOMREF m_Template = 0;
  std::int32_t m_RateTrack = -1;  // key tracks: byte offsets in the scene data block; -1 = none
  std::int32_t m_VelocityTrack = -1;
  bool m_bRepeat = false;
  float m_fRepeatInterval = 0.0f;  // seconds
  std::int32_t m_nRepeatsLeft = 0;
  bool m_bFitToParent = false;
  bool m_bRandomBoxPoint = false;
  std::uint16_t m_StartMessage = 0;  // the scene's id of the start message name; 0 = none
  std::uint8_t m_Options = 0;
  EngineTicks m_StartTick = 0;
  EngineTicks m_LastStepTick = 0;
  ZVec3 m_vPush{0.0f, 0.0f, 0.0f};
  ZGEOMREF m_Controller = 0;
  std::uint32_t m_ControllerIndex = 0;      // the template's index with the controller; 0 = inert
  ZVec3 m_vLastPosition{0.0f, 0.0f, 0.0f};  // world; zero = none yet
  float m_fChainLifetime = 0.0f;            // the template's lifetime plus its children's

 private:
  void Start(bool fromMessage);
  // The rate track sets the interval (1 / rate; -1, no steps, below 0.01 a second) and the
  // velocity track the start velocity, at frame (now - start) x 25 held to the track's last
  // frame; nothing before its first frame or without an animation framework to read the keys.
  void ReadTracks(EngineTicks now);
  void EmitStep(const ZMat3& rotation, const ZVec3& base, const ZVec3& inherited, float f, float elapsed,
                EngineTicks now);

  std::string m_TemplateName;
  std::string m_StartMessageName;
  std::uint16_t m_ActivateMessage = 0, m_DeactivateMessage = 0, m_SplashMessage = 0;
};

}  // namespace vq
