/*
 * Defines the 53 geom class rows of the scene layer as namespace-scope objects, so that
 * constructing them at static initialisation puts each class into the geom class registry. A row
 * pairs a class constant with a record of the class's name, object size, base name and, for some,
 * a table of scene values, and ends with the create function. Bases are given as strings, and
 * every base stands above the rows that name it. A row's address also serves as the class's
 * identity: ZEventBase::IsUnderSkipSaveGroup passes one to IsKindOf. A new row needs an extern
 * line in the header and a higher kSceneGeomClassCount.
 */
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

#include "engine/geomsbase/kinds/Z2DOBJ.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/kinds/ZBOUND.h"
#include "engine/geomsbase/marks/ZBloodSplatters.h"
#include "engine/geomsbase/marks/ZBloodStains.h"
#include "engine/geomsbase/marks/ZBloodTrails.h"
#include "engine/geomsbase/kinds/ZBoneParticle.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/marks/ZBulletMarks.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/kinds/ZCubeGrid.h"
#include "engine/geomsbase/kinds/ZDummy.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZGROUPTemplate.h"
#include "engine/geomsbase/lights/ZGateLight.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/lights/ZLightOverlay.h"
#include "engine/geomsbase/kinds/ZLoader_Sequence_Setup.h"
#include "engine/geomsbase/kinds/ZMotionBlur.h"
#include "engine/geomsbase/kinds/ZPICOBJ.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZSHADOWMESHOBJ.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/splines/ZScatterObj.h"
#include "engine/geomsbase/splines/ZShadowMesh.h"
#include "engine/geomsbase/groups/ZSkipSaveGroup.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/kinds/ZTriangleList.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"

namespace vq::geomclass {

// name, object size (0 until the class's code lands), base, constant; create function.
// Rows are constructed in this order, each inserting itself into the registry.

ZGeomClassEntry ZGEOM(std::int32_t(0x0u), ZGeomClassInfo("ZGEOM", 0, nullptr, std::int32_t(0x0u)), nullptr);
// The `::vq::` prefix is required in all these rows. Inside this namespace the bare name ZSTDOBJ
// means the registry row, so sizeof(ZSTDOBJ) would still compile but store the size of a
// ZGeomClassEntry, while CreateGeomOfClass<ZSTDOBJ> would not compile at all.
ZGeomClassEntry ZSTDOBJ(std::int32_t(0x200002u),
    ZGeomClassInfo("ZSTDOBJ", sizeof(::vq::ZSTDOBJ), "ZGEOM", std::int32_t(0x200002u)),
    &CreateGeomOfClass<::vq::ZSTDOBJ>);
// The constant is written twice, once for the entry and once for its info record, and the two
// agree in every row; change both together. Rows whose base chain reaches ZGROUP all have 0x100000
// set, from 0x100001 here to 0x101770 for ZSkipSaveGroup.
ZGeomClassEntry ZGROUP(std::int32_t(0x100001u),
                       ZGeomClassInfo("ZGROUP", sizeof(::vq::ZGROUP), "ZGEOM", std::int32_t(0x100001u)),
                       &CreateGeomOfClass<::vq::ZGROUP>);
// The camera hangs directly under ZGEOM, and no other row in this table names it as a base. Its
// constant is the only one here with 0x400000 set.
ZGeomClassEntry ZCAMERA(std::int32_t(0x400003u),
    ZGeomClassInfo("ZCAMERA", sizeof(::vq::ZCAMERA), "ZGEOM", std::int32_t(0x400003u)),
    &CreateGeomOfClass<::vq::ZCAMERA>);
// This row has size 0 and no create function, so it serves as a base and for class tests but
// cannot be created by name. It still carries a value table, the same one that the spot, square
// spot and omni rows pass. Its constant is the only one with the top bit set, so as a signed
// 32-bit number it is negative: 0x80800004 becomes -2139095036. Ordering comparisons on class
// constants must allow for that.
ZGeomClassEntry ZLIGHT(std::int32_t(0x80800004u),
                       ZGeomClassInfo("ZLIGHT", 0, "ZGEOM", std::int32_t(0x80800004u)).WithSceneValues(::vq::ZLIGHT::s_SceneValues), nullptr);
// ZLIST derives from ZGEOM and not from ZGROUP, so a class test against ZGROUP does not follow
// from this row's base chain. Its constant, 0x0800001a, likewise lacks the 0x100000 that the group
// rows share.
ZGeomClassEntry ZLIST(std::int32_t(0x800001au),
    ZGeomClassInfo("ZLIST", sizeof(::vq::ZLIST), "ZGEOM", std::int32_t(0x800001au)).WithSceneValues(::vq::ZLIST::s_SceneValues),
    &CreateGeomOfClass<::vq::ZLIST>);
// No value table is attached here, in contrast to ZLIST above. WithSceneValues is chained onto the
// info record only for classes that supply a table.
ZGeomClassEntry ZSHAPE(std::int32_t(0x4000022u),
    ZGeomClassInfo("ZSHAPE", sizeof(::vq::ZSHAPE), "ZGEOM", std::int32_t(0x4000022u)),
    &CreateGeomOfClass<::vq::ZSHAPE>);
// The first of the rows based on ZGROUP. The base is matched by its spelling, so a mistyped string
// here would still compile; the compiler does not check it against the C++ base class.
ZGeomClassEntry ZEditorGroup(std::int32_t(0x10002bu),
                             ZGeomClassInfo("ZEditorGroup", sizeof(::vq::ZEditorGroup), "ZGROUP",
                                            std::int32_t(0x10002bu)),
                             &CreateGeomOfClass<::vq::ZEditorGroup>);
// ZTemplate and ZInstance are siblings under ZGROUP with neighbouring constants, 0x1000e9 and
// 0x1000ea. Neither is a base of the other, so a test for one does not cover the other.
ZGeomClassEntry ZTemplate(std::int32_t(0x1000e9u),
                          ZGeomClassInfo("ZTemplate", sizeof(::vq::ZTemplate), "ZGROUP",
                                         std::int32_t(0x1000e9u)),
                          &CreateGeomOfClass<::vq::ZTemplate>);
ZGeomClassEntry ZInstance(std::int32_t(0x1000eau),
                          ZGeomClassInfo("ZInstance", sizeof(::vq::ZInstance), "ZGROUP",
                                         std::int32_t(0x1000eau)),
                          &CreateGeomOfClass<::vq::ZInstance>);
ZGeomClassEntry ZPATHGROUP(std::int32_t(0x1000deu),
    ZGeomClassInfo("ZPATHGROUP", sizeof(::vq::ZPATHGROUP), "ZGROUP", std::int32_t(0x1000deu)),
    &CreateGeomOfClass<::vq::ZPATHGROUP>);
// The low digits alone do not identify a class: ZTreeGroup is 0x100020 and ZSPOTLIGHTSQUARE is
// 0x800020, both ending in 0x20. Compare whole constants.
ZGeomClassEntry ZTreeGroup(std::int32_t(0x100020u),
    ZGeomClassInfo("ZTreeGroup", sizeof(::vq::ZTreeGroup), "ZGROUP", std::int32_t(0x100020u)),
    &CreateGeomOfClass<::vq::ZTreeGroup>);
// ZROOM sits under ZTreeGroup, not directly under ZGROUP. Its base chain is ZROOM, ZTreeGroup,
// ZGROUP, ZGEOM.
ZGeomClassEntry ZROOM(std::int32_t(0x100021u),
    ZGeomClassInfo("ZROOM", sizeof(::vq::ZROOM), "ZTreeGroup", std::int32_t(0x100021u)).WithSceneValues(::vq::ZROOM::s_SceneValues),
    &CreateGeomOfClass<::vq::ZROOM>);
// The deepest chain in the table: ZBackdrop, ZROOM, ZTreeGroup, ZGROUP, ZGEOM. The row passes
// ZROOM's value table, so an edit to that table affects both classes.
ZGeomClassEntry ZBackdrop(std::int32_t(0x10003fu),
    ZGeomClassInfo("ZBackdrop", sizeof(::vq::ZBackdrop), "ZROOM", std::int32_t(0x10003fu)).WithSceneValues(::vq::ZROOM::s_SceneValues),
    &CreateGeomOfClass<::vq::ZBackdrop>);
ZGeomClassEntry ZAllocMany(std::int32_t(0x1000cau),
    ZGeomClassInfo("ZAllocMany", sizeof(::vq::ZAllocMany), "ZGROUP", std::int32_t(0x1000cau)).WithSceneValues(::vq::ZAllocMany::s_SceneValues),
    &CreateGeomOfClass<::vq::ZAllocMany>);
// Events look for this row by address: IsUnderSkipSaveGroup walks up from the event's owner and
// answers true when a geom on the way is of this class. Changing the base or dropping the row
// affects that test.
ZGeomClassEntry ZSkipSaveGroup(std::int32_t(0x101770u),
    ZGeomClassInfo("ZSkipSaveGroup", sizeof(::vq::ZSkipSaveGroup), "ZGROUP", std::int32_t(0x101770u)),
    &CreateGeomOfClass<::vq::ZSkipSaveGroup>);
// Unlike the spot and omni rows, ZENVIRONMENT brings a value table of its own. Its constant keeps
// the 0x800000 of ZLIGHT but not the top bit, as do all rows below ZLIGHT.
ZGeomClassEntry ZENVIRONMENT(std::int32_t(0x80000du),
    ZGeomClassInfo("ZENVIRONMENT", sizeof(::vq::ZENVIRONMENT), "ZLIGHT", std::int32_t(0x80000du)).WithSceneValues(::vq::ZENVIRONMENT::s_SceneValues),
    &CreateGeomOfClass<::vq::ZENVIRONMENT>);
// ZSPOTLIGHT, ZSPOTLIGHTSQUARE and ZOMNILIGHT add no table of their own and pass ZLIGHT's. A value
// added there or removed reaches these three rows and ZLIGHT together.
ZGeomClassEntry ZSPOTLIGHT(std::int32_t(0x800023u),
    ZGeomClassInfo("ZSPOTLIGHT", sizeof(::vq::ZSPOTLIGHT), "ZLIGHT", std::int32_t(0x800023u)).WithSceneValues(::vq::ZLIGHT::s_SceneValues),
    &CreateGeomOfClass<::vq::ZSPOTLIGHT>);
// The square spot is a sibling of ZSPOTLIGHT, not a class derived from it. Code that means both
// has to test both, or test their common base ZLIGHT.
ZGeomClassEntry ZSPOTLIGHTSQUARE(std::int32_t(0x800020u),
    ZGeomClassInfo("ZSPOTLIGHTSQUARE", sizeof(::vq::ZSPOTLIGHTSQUARE), "ZLIGHT", std::int32_t(0x800020u)).WithSceneValues(::vq::ZLIGHT::s_SceneValues),
    &CreateGeomOfClass<::vq::ZSPOTLIGHTSQUARE>);
ZGeomClassEntry ZOMNILIGHT(std::int32_t(0x800024u),
    ZGeomClassInfo("ZOMNILIGHT", sizeof(::vq::ZOMNILIGHT), "ZLIGHT", std::int32_t(0x800024u)).WithSceneValues(::vq::ZLIGHT::s_SceneValues),
    &CreateGeomOfClass<::vq::ZOMNILIGHT>);
ZGeomClassEntry ZUSERLIGHT(std::int32_t(0x8000e6u),
    ZGeomClassInfo("ZUSERLIGHT", sizeof(::vq::ZUSERLIGHT), "ZLIGHT", std::int32_t(0x8000e6u)).WithSceneValues(::vq::ZUSERLIGHT::s_SceneValues),
    &CreateGeomOfClass<::vq::ZUSERLIGHT>);
// The gate lights hang one level lower than the plain lights, each under the light kind it
// extends: here ZGateLightOmni, ZOMNILIGHT, ZLIGHT, ZGEOM. A test for ZOMNILIGHT therefore covers
// this class too.
ZGeomClassEntry ZGateLightOmni(std::int32_t(0x8000f5u),
    ZGeomClassInfo("ZGateLightOmni", sizeof(::vq::ZGateLightOmni), "ZOMNILIGHT", std::int32_t(0x8000f5u)).WithSceneValues(::vq::ZGateLightOmni::s_SceneValues),
    &CreateGeomOfClass<::vq::ZGateLightOmni>);
ZGeomClassEntry ZGateLightSpot(std::int32_t(0x8000f9u),
    ZGeomClassInfo("ZGateLightSpot", sizeof(::vq::ZGateLightSpot), "ZSPOTLIGHT", std::int32_t(0x8000f9u)).WithSceneValues(::vq::ZGateLightSpot::s_SceneValues),
    &CreateGeomOfClass<::vq::ZGateLightSpot>);
// The base and the value table come from different branches: the base is ZSPOTLIGHTSQUARE, but the
// table is that of ZGateLightSpot. Changing the ZGateLightSpot table changes this class as well,
// although neither derives from the other.
ZGeomClassEntry ZGateLightSpotSquare(std::int32_t(0x8000f2u),
    ZGeomClassInfo("ZGateLightSpotSquare", sizeof(::vq::ZGateLightSpotSquare), "ZSPOTLIGHTSQUARE", std::int32_t(0x8000f2u)).WithSceneValues(::vq::ZGateLightSpot::s_SceneValues),
    &CreateGeomOfClass<::vq::ZGateLightSpotSquare>);
// From here to the end the rows belong to the ZSTDOBJ family, and their constants all have
// 0x200000 set. Most name ZSTDOBJ directly; ZCubeGridParticles and ZWaterBox go through another
// row.
ZGeomClassEntry ZEnvSampler(std::int32_t(0x20010fu),
    ZGeomClassInfo("ZEnvSampler", sizeof(::vq::ZEnvSampler), "ZSTDOBJ", std::int32_t(0x20010fu)).WithSceneValues(::vq::ZEnvSampler::s_SceneValues),
    &CreateGeomOfClass<::vq::ZEnvSampler>);
ZGeomClassEntry Z2DOBJ(std::int32_t(0x20000bu),
    ZGeomClassInfo("Z2DOBJ", sizeof(::vq::Z2DOBJ), "ZSTDOBJ", std::int32_t(0x20000bu)).WithSceneValues(::vq::Z2DOBJ::s_SceneValues),
    &CreateGeomOfClass<::vq::Z2DOBJ>);
ZGeomClassEntry ZBloodSpray(std::int32_t(0x2000edu),
    ZGeomClassInfo("ZBloodSpray", sizeof(::vq::ZBloodSpray), "ZSTDOBJ", std::int32_t(0x2000edu)),
    &CreateGeomOfClass<::vq::ZBloodSpray>);
ZGeomClassEntry ZMotionBlur(std::int32_t(0x2000f4u),
    ZGeomClassInfo("ZMotionBlur", sizeof(::vq::ZMotionBlur), "ZSTDOBJ", std::int32_t(0x2000f4u)),
    &CreateGeomOfClass<::vq::ZMotionBlur>);
ZGeomClassEntry ZBOUND(std::int32_t(0x20001cu),
    ZGeomClassInfo("ZBOUND", sizeof(::vq::ZBOUND), "ZSTDOBJ", std::int32_t(0x20001cu)),
    &CreateGeomOfClass<::vq::ZBOUND>);
ZGeomClassEntry ZCubeGrid(std::int32_t(0x2000e7u),
    ZGeomClassInfo("ZCubeGrid", sizeof(::vq::ZCubeGrid), "ZSTDOBJ", std::int32_t(0x2000e7u)).WithSceneValues(::vq::ZCubeGrid::s_SceneValues),
    &CreateGeomOfClass<::vq::ZCubeGrid>);
// This row and the four particle rows after it hold only name, base and constant. When a class
// gets its code, the size and the create function must be filled in together, since a size without
// a function still leaves nothing to call.
ZGeomClassEntry ZCubeGridParticles(std::int32_t(0x2000e8u),
                                   ZGeomClassInfo("ZCubeGridParticles", 0, "ZCubeGrid",
                                                  std::int32_t(0x2000e8u)),
                                   nullptr);
ZGeomClassEntry ZParticleTemplate(std::int32_t(0x2000e5u),
                                  ZGeomClassInfo("ZParticleTemplate", 0, "ZSTDOBJ", std::int32_t(0x2000e5u)),
                                  nullptr);
ZGeomClassEntry ZParticleController(std::int32_t(0x2000e4u),
                                    ZGeomClassInfo("ZParticleController", 0, "ZSTDOBJ",
                                                   std::int32_t(0x2000e4u)),
                                    nullptr);
ZGeomClassEntry ZParticleBox(std::int32_t(0x2000e2u),
                             ZGeomClassInfo("ZParticleBox", 0, "ZSTDOBJ", std::int32_t(0x2000e2u)), nullptr);
ZGeomClassEntry ZParticleEmitter(std::int32_t(0x2000ffu),
                                 ZGeomClassInfo("ZParticleEmitter", 0, "ZSTDOBJ", std::int32_t(0x2000ffu)),
                                 nullptr);
ZGeomClassEntry ZPICOBJ(std::int32_t(0x200011u),
    ZGeomClassInfo("ZPICOBJ", sizeof(::vq::ZPICOBJ), "ZSTDOBJ", std::int32_t(0x200011u)).WithSceneValues(::vq::ZPICOBJ::s_SceneValues),
    &CreateGeomOfClass<::vq::ZPICOBJ>);
// This value table is also passed by ZWaterBox, which names this class as its base, so both rows
// depend on its contents.
ZGeomClassEntry ZBoxPrimitive(std::int32_t(0x2000e1u),
    ZGeomClassInfo("ZBoxPrimitive", sizeof(::vq::ZBoxPrimitive), "ZSTDOBJ", std::int32_t(0x2000e1u)).WithSceneValues(::vq::ZBoxPrimitive::s_SceneValues),
    &CreateGeomOfClass<::vq::ZBoxPrimitive>);
ZGeomClassEntry ZWaterBox(std::int32_t(0x2000d2u),
    ZGeomClassInfo("ZWaterBox", sizeof(::vq::ZWaterBox), "ZBoxPrimitive", std::int32_t(0x2000d2u)).WithSceneValues(::vq::ZBoxPrimitive::s_SceneValues),
    &CreateGeomOfClass<::vq::ZWaterBox>);
ZGeomClassEntry ZPathfinderDoorMarker(std::int32_t(0x200108u),
    ZGeomClassInfo("ZPathfinderDoorMarker", sizeof(::vq::ZPathfinderDoorMarker), "ZSTDOBJ", std::int32_t(0x200108u)).WithSceneValues(::vq::ZPathfinderDoorMarker::s_SceneValues),
    &CreateGeomOfClass<::vq::ZPathfinderDoorMarker>);
// The four mark rows, from here to ZBloodTrails, share the value table of ZProjectMarks. That
// class has no row of its own, so the registry shows them only as siblings under ZSTDOBJ and no
// class test here groups them.
ZGeomClassEntry ZBulletMarks(std::int32_t(0x2000eeu),
    ZGeomClassInfo("ZBulletMarks", sizeof(::vq::ZBulletMarks), "ZSTDOBJ", std::int32_t(0x2000eeu)).WithSceneValues(::vq::ZProjectMarks::s_SceneValues),
    &CreateGeomOfClass<::vq::ZBulletMarks>);
ZGeomClassEntry ZBloodSplatters(std::int32_t(0x2000f1u),
    ZGeomClassInfo("ZBloodSplatters", sizeof(::vq::ZBloodSplatters), "ZSTDOBJ", std::int32_t(0x2000f1u)).WithSceneValues(::vq::ZProjectMarks::s_SceneValues),
    &CreateGeomOfClass<::vq::ZBloodSplatters>);
ZGeomClassEntry ZBloodStains(std::int32_t(0x2000efu),
    ZGeomClassInfo("ZBloodStains", sizeof(::vq::ZBloodStains), "ZSTDOBJ", std::int32_t(0x2000efu)).WithSceneValues(::vq::ZProjectMarks::s_SceneValues),
    &CreateGeomOfClass<::vq::ZBloodStains>);
ZGeomClassEntry ZBloodTrails(std::int32_t(0x200111u),
    ZGeomClassInfo("ZBloodTrails", sizeof(::vq::ZBloodTrails), "ZSTDOBJ", std::int32_t(0x200111u)).WithSceneValues(::vq::ZProjectMarks::s_SceneValues),
    &CreateGeomOfClass<::vq::ZBloodTrails>);
// ZDummy, ZDummyArrow and ZDummyCylinder each have a value table of their own and ZSTDOBJ as base.
// Despite the shared prefix, a test for ZDummy does not cover the other two.
ZGeomClassEntry ZDummy(std::int32_t(0x200109u),
    ZGeomClassInfo("ZDummy", sizeof(::vq::ZDummy), "ZSTDOBJ", std::int32_t(0x200109u)).WithSceneValues(::vq::ZDummy::s_SceneValues),
    &CreateGeomOfClass<::vq::ZDummy>);
ZGeomClassEntry ZDummyArrow(std::int32_t(0x20010au),
    ZGeomClassInfo("ZDummyArrow", sizeof(::vq::ZDummyArrow), "ZSTDOBJ", std::int32_t(0x20010au)).WithSceneValues(::vq::ZDummyArrow::s_SceneValues),
    &CreateGeomOfClass<::vq::ZDummyArrow>);
ZGeomClassEntry ZDummyCylinder(std::int32_t(0x20010eu),
    ZGeomClassInfo("ZDummyCylinder", sizeof(::vq::ZDummyCylinder), "ZSTDOBJ", std::int32_t(0x20010eu)).WithSceneValues(::vq::ZDummyCylinder::s_SceneValues),
    &CreateGeomOfClass<::vq::ZDummyCylinder>);
// Not to be confused with ZShadowMesh below: this is a separate class with constant 0x200110 and a
// value table, while ZShadowMesh is 0x2000d1 and has none.
ZGeomClassEntry ZSHADOWMESHOBJ(std::int32_t(0x200110u),
    ZGeomClassInfo("ZSHADOWMESHOBJ", sizeof(::vq::ZSHADOWMESHOBJ), "ZSTDOBJ", std::int32_t(0x200110u)).WithSceneValues(::vq::ZSHADOWMESHOBJ::s_SceneValues),
    &CreateGeomOfClass<::vq::ZSHADOWMESHOBJ>);
ZGeomClassEntry ZTriangleList(std::int32_t(0x2000feu),
    ZGeomClassInfo("ZTriangleList", sizeof(::vq::ZTriangleList), "ZSTDOBJ", std::int32_t(0x2000feu)).WithSceneValues(::vq::ZTriangleList::s_SceneValues),
    &CreateGeomOfClass<::vq::ZTriangleList>);
ZGeomClassEntry ZLoader_Sequence_Setup(std::int32_t(0x20011bu),
    ZGeomClassInfo("ZLoader_Sequence_Setup", sizeof(::vq::ZLoader_Sequence_Setup), "ZSTDOBJ", std::int32_t(0x20011bu)).WithSceneValues(::vq::ZLoader_Sequence_Setup::s_SceneValues),
    &CreateGeomOfClass<::vq::ZLoader_Sequence_Setup>);
ZGeomClassEntry ZScatterObj(std::int32_t(0x2000ceu),
    ZGeomClassInfo("ZScatterObj", sizeof(::vq::ZScatterObj), "ZSTDOBJ", std::int32_t(0x2000ceu)),
    &CreateGeomOfClass<::vq::ZScatterObj>);
ZGeomClassEntry ZShadowMesh(std::int32_t(0x2000d1u),
    ZGeomClassInfo("ZShadowMesh", sizeof(::vq::ZShadowMesh), "ZSTDOBJ", std::int32_t(0x2000d1u)),
    &CreateGeomOfClass<::vq::ZShadowMesh>);
ZGeomClassEntry ZEditorSpline(std::int32_t(0x2000cfu),
    ZGeomClassInfo("ZEditorSpline", sizeof(::vq::ZEditorSpline), "ZSTDOBJ", std::int32_t(0x2000cfu)).WithSceneValues(::vq::ZEditorSpline::s_SceneValues),
    &CreateGeomOfClass<::vq::ZEditorSpline>);
// The last of the 53 rows. Rows in other source files have no fixed construction order relative to
// these, so another file's static initialiser must not count on this table being filled.
ZGeomClassEntry ZLightOverlay(std::int32_t(0x2000cbu),
    ZGeomClassInfo("ZLightOverlay", sizeof(::vq::ZLightOverlay), "ZSTDOBJ", std::int32_t(0x2000cbu)).WithSceneValues(::vq::ZLightOverlay::s_SceneValues),
    &CreateGeomOfClass<::vq::ZLightOverlay>);

}  // namespace vq::geomclass
