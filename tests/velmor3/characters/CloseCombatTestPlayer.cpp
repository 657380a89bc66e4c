/*
 * Defines the class entry that ties the test player to its own class constant, with ZVelmor3 as
 * base, so scenes can create it by that constant.
 */
#include "tests/velmor3/characters/CloseCombatTestPlayer.h"

namespace vq::test {

static ZGeomClassEntry s_CloseCombatVelmor3(kCloseCombatVelmorConstant,
                                            ZGeomClassInfo("CloseCombatVelmor3", sizeof(CloseCombatVelmor3), "ZVelmor3",
                                                           kCloseCombatVelmorConstant),
                                            &CreateGeomOfClass<CloseCombatVelmor3>);

ZGeomClassEntry& CloseCombatVelmor3::StaticClassEntry() { return s_CloseCombatVelmor3; }

}  // namespace vq::test
