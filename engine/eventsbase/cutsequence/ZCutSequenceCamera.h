// The cut-sequence camera and the player that chains cut-sequence scenes.
//
// ZCutSequenceCamera ("ZCAMERA_CutSequenceCamera") plays its camera's "CUTS" track
// (ZCutSequenceTrack): Activate or CutSequence_StartScene (data: the requester's reference)
// start it at the track's first key; every frame it steps through the keys at 25 a second,
// interpolating position, rotation (turned by the camera's base rotation) and field of view;
// each shot sets the camera's clear colour, clip distances, flags and values, the shot's post
// filter when the camera has both a "PostFilter" and a "CutSequencePostFilterCollection"
// event, and restarts the full-screen fade. While it runs the camera is the view's (the other
// active cameras except "OsdCamera" are switched off and come back after), the renderer counts
// one more cut-sequence camera, the player character's camera is pushed into mode 1 (unless in
// mode 5), the "MatPosAnim" events of the camera's siblings run and the sound listener hears
// from the camera. The track ends after its last shot, on Deactivate, or when the skip keys
// (DropCutSequence11, DropCutSequence22) are pressed and released, unless the scene value
// "m_bNoSkip" is set; the requester then gets CutEnd. A Deactivate while not running (skip and
// end in one frame) is ignored. With the setting "CutsceneEndStopsEngine" the end of the track
// asks the system to quit.
//
// ZCutSequencePlayer ("ZLIST_CutSequencePlayer") starts the pairs of its list (a cut-sequence
// list and its camera) one after another, each on the CutEnd of the one before, after its
// sound (scene value "m_iSound") has been prepared. CutSequence_StartScene (data: the
// requester's reference) starts the chain, or is queued while "VelmorDisabled" is set or a
// cut-sequence camera runs; "m_bStartAtOnce" starts it on the first frame. ReplyWhenReady
// (data: the asker's reference) is answered with Ready when the next pair starts.
//
// Queued starts (ZCutSequenceQueue, one per program, keyed by the geom asked to start) are sent
// again, oldest first, when the last cut-sequence camera stops while "VelmorDisabled" is clear;
// a queued list or player also starts by itself on the first frame nothing blocks it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZCAMERA;
class ZFadeFullScreen;
class ZLIST;

struct ZCutSequenceQueueEntry {
  ZGEOMREF target = 0;   // the geom asked to start
  ZGEOMREF starter = 0;  // who asked
  std::uint32_t message = 0;
};

class ZCutSequenceQueue {
 public:
  // False when the target has an entry already.
  bool Add(ZGEOMREF target, ZGEOMREF starter, std::uint32_t message);
  bool Contains(ZGEOMREF target) const;
  void Remove(ZGEOMREF target);
  // Sends the oldest entry's message (data: its starter) to its target, when the target
  // still exists; false when the queue is empty.
  bool SendNext();
  const std::vector<ZCutSequenceQueueEntry>& Entries() const { return m_Entries; }
  void Clear() { m_Entries.clear(); }

 private:
  std::vector<ZCutSequenceQueueEntry> m_Entries;
};

ZCutSequenceQueue& GetCutSequenceQueue();

class ZCutSequenceCamera final : public CBaseEvent<ZCAMERA>, public IScenePropertyTarget {
 public:
  ~ZCutSequenceCamera() override;
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  void Start(ZGEOMREF requester);
  // Stops a running track (nothing while not running).
  void End();
  bool IsRunning() const { return m_bRunning; }
  const ZCutSequenceTrack& GetTrack() const { return m_Track; }
  int GetCurrentShot() const { return m_iShot; }
  std::uint32_t GetCurrentKey() const { return m_iKey; }
  ZFadeFullScreen* GetFade() const;

  bool m_bNoSkip = false;

 private:
  void ApplyShot(int shot);
  void RestartFade(int shot);
  void SwitchViewToCamera();
  void SwitchBack();
  void SendToMatPosSiblings(std::uint32_t message);

  ZCutSequenceTrack m_Track;
  bool m_bRunning = false;
  int m_iShot = 0;
  std::uint32_t m_iKey = 0;
  std::uint32_t m_iNextKey = 1;
  float m_fStartFrame = 0.0f;
  ZMat3 m_mBase{};
  ZGEOMREF m_rRequester = 0;
  bool m_bPushedCameraMode = false;
  std::vector<ZGEOMREF> m_SwitchedOff;
  ZGEOMREF m_rListener = 0;
  ZGEOMREF m_rFade = 0;
  int m_SkipState = 0;
  bool m_bCounted = false;  // the renderer counts this camera among the running ones
};

class ZCutSequencePlayer final : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  void Next();
  bool IsPlaying() const { return m_bPlaying; }
  // A start now would be queued: "VelmorDisabled", the player's sequence lock, or a running
  // cut-sequence camera.
  bool StartIsBlocked() const;
  int GetNextPair() const { return m_iNextPair; }

  bool m_bStartAtOnce = false;
  std::int32_t m_iSound = 0;

 private:
  bool m_bPlaying = false;
  int m_iNextPair = 0;
  ZGEOMREF m_rRequester = 0;
  ZGEOMREF m_rReadyRequester = 0;
  std::uint32_t m_hSound = 0;
  bool m_bWaitForSound = false;
};

void LinkCutSequenceCamera();

}  // namespace vq
