// The crowd objects' rows in the geom class registry.
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZHFlowObstacle(::vq::ZHFlowObstacle::kClassConstant,
                               ZGeomClassInfo("ZHFlowObstacle", sizeof(::vq::ZHFlowObstacle), "ZSTDOBJ",
                                              ::vq::ZHFlowObstacle::kClassConstant)
                                   .WithSceneValues(::vq::ZHFlowObstacle::s_SceneValues),
                               &CreateGeomOfClass<::vq::ZHFlowObstacle>);
ZGeomClassEntry ZHFlowAccessory(::vq::ZHFlowAccessory::kClassConstant,
                                ZGeomClassInfo("ZHFlowAccessory", sizeof(::vq::ZHFlowAccessory), "ZLNKOBJ",
                                               ::vq::ZHFlowAccessory::kClassConstant)
                                    .WithSceneValues(::vq::ZHFlowAccessory::s_SceneValues),
                                &CreateGeomOfClass<::vq::ZHFlowAccessory>);
ZGeomClassEntry ZHFlowLnkObj(::vq::ZHFlowLnkObj::kClassConstant,
                             ZGeomClassInfo("ZHFlowLnkObj", sizeof(::vq::ZHFlowLnkObj), "ZLNKOBJ",
                                            ::vq::ZHFlowLnkObj::kClassConstant)
                                 .WithSceneValues(::vq::ZHFlowLnkObj::s_SceneValues),
                             &CreateGeomOfClass<::vq::ZHFlowLnkObj>);

}  // namespace geomclass

ZGeomClassEntry& ZHFlowObstacle::StaticClassEntry() { return geomclass::ZHFlowObstacle; }
ZGeomClassEntry& ZHFlowAccessory::StaticClassEntry() { return geomclass::ZHFlowAccessory; }
ZGeomClassEntry& ZHFlowLnkObj::StaticClassEntry() { return geomclass::ZHFlowLnkObj; }

}  // namespace vq
