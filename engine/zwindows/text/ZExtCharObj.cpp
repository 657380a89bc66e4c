/*
 * Registers ZExtCharObj under its own class constant as a child of ZCHAROBJ, so that it can be
 * created by class; its behaviour is inherited.
 */
#include "engine/zwindows/text/ZExtCharObj.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZExtCharObj(::vq::ZExtCharObj::kClassConstant,
                            ZGeomClassInfo("ZExtCharObj", sizeof(::vq::ZExtCharObj), "ZCHAROBJ",
                                           ::vq::ZExtCharObj::kClassConstant),
                            &CreateGeomOfClass<::vq::ZExtCharObj>);
}  // namespace geomclass

ZGeomClassEntry& ZExtCharObj::StaticClassEntry() { return geomclass::ZExtCharObj; }

}  // namespace vq
