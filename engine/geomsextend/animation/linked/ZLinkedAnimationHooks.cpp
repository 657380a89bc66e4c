#include "engine/geomsextend/animation/linked/ZLinkedAnimationHooks.h"

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"

namespace vq {

namespace linkedhooks {

ZLNKOBJ* AsLinked(ZGEOM* geom) { return geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom) : nullptr; }
ZIKLNKOBJ* AsIK(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZIKLNKOBJ>() ? static_cast<ZIKLNKOBJ*>(geom) : nullptr;
}

ZLinkedAnimationHooks s_Hooks;

}  // namespace linkedhooks

void InstallLinkedAnimationHooks() {
  ZAnimationHooks* previous = SetAnimationHooks(&linkedhooks::s_Hooks);
  // Hooks installed by someone else stay.
  if (previous && previous != &linkedhooks::s_Hooks) SetAnimationHooks(previous);
}

void ZLinkedAnimationHooks::StopAnimations(ZGEOM* object, bool upperBodyOnly) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o) return;
  if (upperBodyOnly) {
    o->StopUpperBodyAnimations();
  } else {
    o->StopAnimations(false);
  }
}

std::int32_t ZLinkedAnimationHooks::FindAnimation(ZGEOM* object, const char* name) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o) return -1;
  o->BindAnimationTables();
  ZAnimSlotId id = -1;
  return o->FindAnimationId(&id, name) == 1 ? id : -1;
}

bool ZLinkedAnimationHooks::IsAnimationPlaying(ZGEOM* object, std::int32_t id) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o || id < 0 || id > 0x7fff) return false;
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    const Animation::ActiveAnimation* c = o->GetChannel(i);
    // Every variant of the id counts as the id.
    if (c->GetState() != Animation::kStateFree && o->IsVariantOf(ZAnimSlotId(id), c->m_pHeader)) return true;
  }
  return false;
}

std::int32_t ZLinkedAnimationHooks::GetAnimationLastFrame(ZGEOM* object, std::int32_t id) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o || id < 0 || id > 0x7fff) return -1;
  const Animation::Header* h = o->GetAnimation(ZAnimSlotId(id));
  return h ? h->m_nFrames - 1 : -1;
}

std::int32_t ZLinkedAnimationHooks::PlayAnimation(ZGEOM* object, std::int32_t id, std::uint32_t flags,
                                                  float startFrame, float endFrame, float speed) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o || id < 0 || id > 0x7fff) return 0;
  o->BindAnimationTables();
  return o->PlayAnimationGetId(o->GetAnimation(ZAnimSlotId(id)), flags, startFrame, endFrame, speed);
}

bool ZLinkedAnimationHooks::CheckAnimationClearance(ZGEOM* object, std::int32_t id, float startFrame, float endFrame,
                                                    bool mirror) {
  ZIKLNKOBJ* o = linkedhooks::AsIK(object);
  if (!o || id < 0 || id > 0x7fff) return false;
  o->BindAnimationTables();
  const Animation::Header* h = o->GetAnimation(ZAnimSlotId(id));
  if (!h) return false;
  if (endFrame < 0.0f) endFrame = float(h->m_nFrames - 1);
  return o->CheckAnimationClearance(h, startFrame, endFrame, mirror);
}

void ZLinkedAnimationHooks::LookAtGeom(ZGEOM* object, std::uint32_t target) {
  ZIKLNKOBJ* o = linkedhooks::AsIK(object);
  if (!o) return;
  if (GetGeomFromRef(target)) {
    o->StartLookAtGeom(target, 0.0f, nullptr);
  } else {
    o->StopLookAtGeom(0, nullptr);
  }
}

}  // namespace vq
