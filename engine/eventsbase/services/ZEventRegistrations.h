// The event library's own named messages and input-action names, beside its routine classes.
// The messages of projectiles and shots join the program's message list here, in this order
// (the object actions', the key animations' and the post filters' are declared with their
// events); a name another library registers too ("CanPenetrate") resolves to one id. The
// action handles name the input actions the debug display, the cheats and the cut-sequence
// skip keys read; the debug key bindings themselves are the system layer's binding texts.
#pragma once

#include "engine/system/input/ZActionHandle.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace eventmsg {
extern ZMessageId ProjectileHit;
extern ZMessageId CanPenetrate;
extern ZMessageId MsgAdjustSoundGraph;
extern ZMessageId MSG_NOTIFYDUPLICATEGEOM;
extern ZMessageId Activate;
extern ZMessageId ExplosionSplash;
extern ZMessageId ExplosionSplashDelayed;
extern ZMessageId GetRoomShotActivateList;
constexpr int kCount = 8;
}  // namespace eventmsg

namespace eventaction {
extern ZActionHandle ToggleDebugDisplay;
extern ZActionHandle RunModi;
extern ZActionHandle MovementUp;
extern ZActionHandle MovementDown;
extern ZActionHandle MovementLeft;
extern ZActionHandle MovementRight;
extern ZActionHandle Action;
extern ZActionHandle DropCutSequence;
extern ZActionHandle DropCutSequence2;
extern ZActionHandle OverrideMap;
extern ZActionHandle KeyStart;
extern ZActionHandle ToggleTexture;
extern ZActionHandle DisplayGates;
extern ZActionHandle DisplayLights;
extern ZActionHandle DisplayCameras;
extern ZActionHandle DisplaySounds;
extern ZActionHandle DisplayGrid;
extern ZActionHandle InstantKill;
extern ZActionHandle InstantKillR;
extern ZActionHandle ShootAtEverything;
extern ZActionHandle DropCutSequence11;
extern ZActionHandle DropCutSequence22;
constexpr int kCount = 22;
// The handles in registration order.
extern ZActionHandle* const kAll[kCount];
}  // namespace eventaction

// Keeps this file's registrations in a program that links the library statically.
void LinkEventRegistrations();

}  // namespace vq
