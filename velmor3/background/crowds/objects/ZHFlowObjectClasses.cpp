// The crowd objects' rows in the geom class registry.
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "velmor3/background/crowds/objects/ZCarnivalFloat.h"
#include "velmor3/background/crowds/objects/ZCarnivalHFlow.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"
#include "velmor3/background/crowds/objects/ZHFlowM11.h"

namespace vq {

namespace geomclass {

// Inside this namespace the plain name means the registry entry, which hides the class, so the
// class has to be written with ::vq:: throughout. The parent is given as text and must be kept in
// step with the base in the class declaration.
ZGeomClassEntry ZHFlowObstacle(::vq::ZHFlowObstacle::kClassConstant,
                               ZGeomClassInfo("ZHFlowObstacle", sizeof(::vq::ZHFlowObstacle), "ZSTDOBJ",
                                              ::vq::ZHFlowObstacle::kClassConstant)
                                   .WithSceneValues(::vq::ZHFlowObstacle::s_SceneValues),
                               &CreateGeomOfClass<::vq::ZHFlowObstacle>);
// The class constant goes in twice, to the entry and to its info; both take it from
// kClassConstant, so they cannot drift apart.
ZGeomClassEntry ZHFlowAccessory(::vq::ZHFlowAccessory::kClassConstant,
                                ZGeomClassInfo("ZHFlowAccessory", sizeof(::vq::ZHFlowAccessory), "ZLNKOBJ",
                                               ::vq::ZHFlowAccessory::kClassConstant)
                                    .WithSceneValues(::vq::ZHFlowAccessory::s_SceneValues),
                                &CreateGeomOfClass<::vq::ZHFlowAccessory>);
// The size comes from sizeof and the creator from the template instance for the same class, so a
// new member needs no change here. A copied row must have its class changed in every argument, as
// a mixed row could pair one class's size with another's creator.
ZGeomClassEntry ZHFlowLnkObj(::vq::ZHFlowLnkObj::kClassConstant,
                             ZGeomClassInfo("ZHFlowLnkObj", sizeof(::vq::ZHFlowLnkObj), "ZLNKOBJ",
                                            ::vq::ZHFlowLnkObj::kClassConstant)
                                 .WithSceneValues(::vq::ZHFlowLnkObj::s_SceneValues),
                             &CreateGeomOfClass<::vq::ZHFlowLnkObj>);

ZGeomClassEntry ZCarnivalFloat(::vq::ZCarnivalFloat::kClassConstant,
                               ZGeomClassInfo("ZCarnivalFloat", sizeof(::vq::ZCarnivalFloat), "ZGROUP",
                                              ::vq::ZCarnivalFloat::kClassConstant)
                                   .WithSceneValues(::vq::ZCarnivalFloat::s_SceneValues),
                               &CreateGeomOfClass<::vq::ZCarnivalFloat>);
ZGeomClassEntry ZCarnivalHFlow(::vq::ZCarnivalHFlow::kClassConstant,
                               ZGeomClassInfo("ZCarnivalHFlow", sizeof(::vq::ZCarnivalHFlow), "ZHFlow",
                                              ::vq::ZCarnivalHFlow::kClassConstant)
                                   .WithSceneValues(::vq::ZCarnivalHFlow::s_SceneValues),
                               &CreateGeomOfClass<::vq::ZCarnivalHFlow>);
// Takes the scene values of ZHFlow, as ZHFlowM11 declares no table of its own. Should it gain one,
// this row has to name it.
ZGeomClassEntry ZHFlowM11(::vq::ZHFlowM11::kClassConstant,
                          ZGeomClassInfo("ZHFlowM11", sizeof(::vq::ZHFlowM11), "ZHFlow", ::vq::ZHFlowM11::kClassConstant)
                              .WithSceneValues(::vq::ZHFlow::s_SceneValues),
                          &CreateGeomOfClass<::vq::ZHFlowM11>);

}  // namespace geomclass

// Outside geomclass the plain name is the class again, and the qualified one is its entry. Each
// accessor returns a reference to the one static entry, so callers must not delete it.
ZGeomClassEntry& ZHFlowObstacle::StaticClassEntry() { return geomclass::ZHFlowObstacle; }
ZGeomClassEntry& ZHFlowAccessory::StaticClassEntry() { return geomclass::ZHFlowAccessory; }
ZGeomClassEntry& ZHFlowLnkObj::StaticClassEntry() { return geomclass::ZHFlowLnkObj; }
ZGeomClassEntry& ZCarnivalFloat::StaticClassEntry() { return geomclass::ZCarnivalFloat; }
ZGeomClassEntry& ZCarnivalHFlow::StaticClassEntry() { return geomclass::ZCarnivalHFlow; }
ZGeomClassEntry& ZHFlowM11::StaticClassEntry() { return geomclass::ZHFlowM11; }

// The body is empty because the call itself matters: a reference to this function makes the linker
// take this object file from a static library, and with it the entries above, whose constructors
// would otherwise not run.
void LinkCrowdVariants() {}

}  // namespace vq
