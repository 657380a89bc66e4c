// The cloth classes' rows in the geom class registry, and their message names.
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/cloth/ZPlant.h"
#include "engine/varev/cloth/ZTie.h"

namespace vq {

namespace geomclass {

// Inside this namespace the plain name ZCloth is the registry entry, which hides the class, so the
// class is written ::vq::ZCloth here and below.
ZGeomClassEntry ZCloth(std::int32_t(0x2000f6u),
                       ZGeomClassInfo("ZCloth", sizeof(::vq::ZCloth), "ZSTDOBJ", std::int32_t(0x2000f6u))
                           .WithSceneValues(::vq::ZCloth::s_SceneValues),
                       &CreateGeomOfClass<::vq::ZCloth>);
// Names ZCloth as its base and uses ZCloth's own scene value table, so a value added to that table
// is offered for both classes.
ZGeomClassEntry ZTie(std::int32_t(0x20011cu),
                     ZGeomClassInfo("ZTie", sizeof(::vq::ZTie), "ZCloth", std::int32_t(0x20011cu))
                         .WithSceneValues(::vq::ZCloth::s_SceneValues),
                     &CreateGeomOfClass<::vq::ZTie>);
ZGeomClassEntry ZPlant(std::int32_t(0x2000fdu),
                       ZGeomClassInfo("ZPlant", sizeof(::vq::ZPlant), "ZCloth", std::int32_t(0x2000fdu))
                           .WithSceneValues(::vq::ZPlant::s_SceneValues),
                       &CreateGeomOfClass<::vq::ZPlant>);

}  // namespace geomclass

// Defined outside geomclass, where ZCloth means the class again and the entry needs its namespace.
ZGeomClassEntry& ZCloth::StaticClassEntry() { return geomclass::ZCloth; }
ZGeomClassEntry& ZTie::StaticClassEntry() { return geomclass::ZTie; }
ZGeomClassEntry& ZPlant::StaticClassEntry() { return geomclass::ZPlant; }

// Empty on purpose: a call to it makes the linker take this object file, and the entries above
// come with it.
void LinkCloth() {}

}  // namespace vq
