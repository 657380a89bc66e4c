/*
 * Ties the event classes to the program by calling one link function for each class or group of
 * classes. A class that is only reached through its static registration gives a linker no reason
 * to take its object file out of a static library. The calls here are such a reason, and the
 * registration objects come along with the file.
 */
#include "engine/eventsbase/services/ZStandardEvents.h"

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZMsgForward.h"
#include "engine/eventsbase/particles/ZGeomParticle.h"
#include "engine/eventsbase/particles/ZGeomSpawn.h"
#include "engine/eventsbase/particles/ZRequireMatPosSpeed.h"
#include "engine/eventsbase/projectiles/ZProjectile.h"
#include "engine/eventsbase/projectiles/ZShotActivate.h"
#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/eventsbase/routines/CCameraFog.h"
#include "engine/eventsbase/routines/CRegisterSceneValName.h"
#include "engine/eventsbase/routines/ZAnimSequence.h"
#include "engine/eventsbase/routines/ZDiscoMove.h"
#include "engine/eventsbase/routines/ZMoveTo.h"
#include "engine/eventsbase/routines/ZScrollTexture.h"
#include "engine/eventsbase/routines/ZSelectNotify.h"
#include "engine/eventsbase/routines/ZSetZDefine.h"
#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/eventsbase/locations/CRootGroup.h"
#include "engine/eventsbase/locations/ZAdoptVisibility.h"
#include "engine/eventsbase/locations/ZMusicLocations.h"
#include "engine/eventsbase/locations/ZPreviewCamera.h"
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"
#include "engine/eventsbase/texanim/ZTextureAnim.h"
#include "engine/eventsbase/texanim/ZVertAnim.h"
#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/eventsbase/volumes/CCheckInside.h"

namespace vq {

// A new event class of this layer needs its link function called here. Without the call a static
// build still links without an error, but the class may be missing when a scene asks for it by
// name.
void LinkStandardEvents() {
  LinkEventRegistrations();
  LinkRelays();
  LinkObjectActions();
  LinkMsgForward();
  LinkGeomSpawn();
  LinkGeomParticle();
  LinkRequireMatPosSpeed();
  LinkSpin();
  LinkDiscoMove();
  LinkAnimSequence();
  LinkCameraFog();
  LinkSetZDefine();
  LinkRegisterSceneValName();
  LinkMoveTo();
  LinkScrollTexture();
  LinkSelectNotify();
  LinkCheckInside();
  LinkMatPosAnim();
  LinkParamAnim();
  // LinkTextureAnim and LinkVertAnim have empty bodies; naming them is enough, so these calls must
  // stay although they do nothing when run.
  LinkTextureAnim();
  LinkVertAnim();
  LinkPostFilterEvent();
  LinkPostFilterSetEvents();
  LinkPostFilterBoxEvent();
  LinkPostFilterAnimEvent();
  LinkMusicLocations();
  LinkAdoptVisibility();
  LinkRootGroup();
  LinkPreviewCamera();
  LinkProjectiles();
  LinkShotReactions();
}

}  // namespace vq
