/*
 * Defines the event library's shared message ids and input-action handles as global objects, whose
 * constructors run with their names during static initialisation. Within this file that follows
 * the order of definition, messages first and then actions, so moving a line changes the
 * registration order. Other code reaches the objects through the header's extern declarations, or
 * walks the actions through kAll.
 */
#include "engine/eventsbase/services/ZEventRegistrations.h"

namespace vq {

// Empty on purpose: a reference to this function makes the linker take this object file out of a
// static library, and the initialisers below come with it.
void LinkEventRegistrations() {}

namespace eventmsg {
// One translation unit: static initialisation runs in this order.
ZMessageId ProjectileHit("ProjectileHit");
ZMessageId CanPenetrate("CanPenetrate");
ZMessageId MsgAdjustSoundGraph("MsgAdjustSoundGraph");
ZMessageId MSG_NOTIFYDUPLICATEGEOM("MSG_NOTIFYDUPLICATEGEOM");
ZMessageId Activate("Activate");
ZMessageId ExplosionSplash("ExplosionSplash");
ZMessageId ExplosionSplashDelayed("ExplosionSplashDelayed");
ZMessageId GetRoomShotActivateList("GetRoomShotActivateList");
}  // namespace eventmsg

namespace eventaction {
ZActionHandle ToggleDebugDisplay("ToggleDebugDisplay");
ZActionHandle RunModi("RunModi");
ZActionHandle MovementUp("MovementUp");
ZActionHandle MovementDown("MovementDown");
ZActionHandle MovementLeft("MovementLeft");
ZActionHandle MovementRight("MovementRight");
ZActionHandle Action("Action");
ZActionHandle DropCutSequence("DropCutSequence");
ZActionHandle DropCutSequence2("DropCutSequence2");
ZActionHandle OverrideMap("OverrideMap");
ZActionHandle KeyStart("KeyStart");
ZActionHandle ToggleTexture("ToggleTexture");
ZActionHandle DisplayGates("DisplayGates");
ZActionHandle DisplayLights("DisplayLights");
ZActionHandle DisplayCameras("DisplayCameras");
ZActionHandle DisplaySounds("DisplaySounds");
ZActionHandle DisplayGrid("DisplayGrid");
ZActionHandle InstantKill("InstantKill");
ZActionHandle InstantKillR("InstantKillR");
ZActionHandle ShootAtEverything("ShootAtEverything");
ZActionHandle DropCutSequence11("DropCutSequence11");
ZActionHandle DropCutSequence22("DropCutSequence22");

// Keep this list in step with the definitions above and with kCount: a 23rd entry would not
// compile, while a missing one would leave a null pointer at the end.
ZActionHandle* const kAll[kCount] = {
    &ToggleDebugDisplay, &RunModi,       &MovementUp,       &MovementDown,      &MovementLeft,
    &MovementRight,      &Action,        &DropCutSequence,  &DropCutSequence2,  &OverrideMap,
    &KeyStart,           &ToggleTexture, &DisplayGates,     &DisplayLights,     &DisplayCameras,
    &DisplaySounds,      &DisplayGrid,   &InstantKill,      &InstantKillR,      &ShootAtEverything,
    &DropCutSequence11,  &DropCutSequence22,
};
}  // namespace eventaction

}  // namespace vq
