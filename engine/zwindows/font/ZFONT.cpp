/*
 * Registers the font interface as an abstract class and gives access to its class entry; the
 * metrics come from subclasses.
 */
#include "engine/zwindows/font/ZFONT.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZFONT = ZGeomClassEntry::RegisterAbstract(
    ::vq::ZFONT::kClassConstant, ZGeomClassInfo("ZFONT", sizeof(::vq::ZFONT), "ZWINOBJ", ::vq::ZFONT::kClassConstant));
}  // namespace geomclass

ZGeomClassEntry& ZFONT::StaticClassEntry() { return geomclass::ZFONT; }

}  // namespace vq
