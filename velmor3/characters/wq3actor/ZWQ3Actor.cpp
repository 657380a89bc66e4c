#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

#include <bit>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3Actor(::vq::ZWQ3Actor::kClassConstant,
                          ZGeomClassInfo("ZWQ3Actor", sizeof(::vq::ZWQ3Actor), "ZActor", ::vq::ZWQ3Actor::kClassConstant)
                              .WithSceneValues(::vq::ZLNKWHANDS::s_SceneValues),
                          &CreateGeomOfClass<::vq::ZWQ3Actor>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3Actor::StaticClassEntry() { return geomclass::ZWQ3Actor; }

bool ZWQ3Actor::CanBeTakenAsHostage() const {
  return m_ActorState == kStateAlive && m_eActorSpecies == 0 && m_eBodyPosition != 2 && m_eBodyPosition != 4 &&
         (m_nFlagByte & 1u) == 0 && m_nInteractionBlock == 0;
}

void ZWQ3Actor::LoadActionProgram(const std::uint32_t (*elements)[6], int count) {
  const ZGEOMREF self = GetRefFromGeom(this);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t* e = elements[i];
    if (e[3] != kNoiseShot) continue;
    ZGEOM* shooter = GetGeomFromRef(ZGEOMREF(e[4]));
    std::string name;
    GetBaseGeom()->GetPathName(name, false);
    Log("%s hears the shot at (%.0f, %.0f, %.0f)%s", name.c_str(),
        double(std::bit_cast<float>(e[0])), double(std::bit_cast<float>(e[1])), double(std::bit_cast<float>(e[2])),
        shooter ? " and turns toward the shooter" : "");
    if (shooter) StartLookAtGeom(GetRefFromGeom(shooter), kTurnToNoiseSeconds, nullptr);
    break;  // one reaction to the frame's shots
  }
  if (GetGeomFromRef(self) == this) ZActor::LoadActionProgram(elements, count);
}

}  // namespace vq
