#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3Actor(::vq::ZWQ3Actor::kClassConstant,
                          ZGeomClassInfo("ZWQ3Actor", sizeof(::vq::ZWQ3Actor), "ZActor", ::vq::ZWQ3Actor::kClassConstant)
                              .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                          &CreateGeomOfClass<::vq::ZWQ3Actor>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3Actor::StaticClassEntry() { return geomclass::ZWQ3Actor; }

}  // namespace vq
