/*
 * Builds the character framework's start-up entries as namespace-scope objects, so constructing
 * them is the registration. A row for a class that can be created ties a constant and a name to
 * the C++ class's size, scene value table and create function, which is why the complete class
 * definitions are included. The base is given as text, not as a pointer, so a row may stand before
 * the row of its base: ZLinkBase names ZLNKOBJ, which is constructed later. Message ids and action
 * handles follow the class rows and are likewise created from their text.
 */
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

#include <bit>

#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/linked/ZCastLnkObj.h"
#include "engine/geomsextend/arbiter/ZActionArbiter.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLinkBase.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/items/ZItemState.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZWeaponTest.h"

namespace vq {

// Pins the exact bits, because integer extraction depends on them: at this size one step of the
// mantissa is worth 1. Adding 5.0f gives 0x4b400005 and adding -3.0f gives 0x4b3ffffd, so
// subtracting 0x4b400000 from the bits as an integer yields 5 and -3.
static_assert(std::bit_cast<std::uint32_t>(kFloatToIntRounding) == 0x4b400000u);

namespace geomclass {

// name, object size (0 until the class's code lands), base, constant; create function.
// Rows are constructed in this order, each inserting itself into the registry; a constant
// already taken keeps its first class.

ZGeomClassEntry ZLinkBase(std::int32_t(0x200007u),
                          ZGeomClassInfo("ZLinkBase", sizeof(::vq::ZLinkBase), "ZLNKOBJ",
                                         std::int32_t(0x200007u))
                              .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                          &CreateGeomOfClass<::vq::ZLinkBase>);
// Inside this namespace the plain name means the row being defined, so the class itself has to be
// written with the ::vq:: prefix, both in sizeof and in the create function's argument. The
// constant appears twice in a row, and the two copies must stay equal.
ZGeomClassEntry ZActionArbiter(std::int32_t(0x80000c9u),
                               ZGeomClassInfo("ZActionArbiter", sizeof(::vq::ZActionArbiter), "ZLIST",
                                              std::int32_t(0x80000c9u))
                                   .WithSceneValues(::vq::ZLIST::s_SceneValues),
                               &CreateGeomOfClass<::vq::ZActionArbiter>);
// By the base names, the chain from here is ZLNKWHANDS, ZCTRLIKLNKOBJ, ZIKLNKOBJ, ZLNKOBJ,
// ZSTDOBJ. The scene values are those of ZLNKWHANDS, so a change to that table also reaches
// actors.
ZGeomClassEntry ZActor(std::int32_t(0x2007d0u),
                       ZGeomClassInfo("ZActor", sizeof(::vq::ZActor), "ZLNKWHANDS", std::int32_t(0x2007d0u))
                           .WithSceneValues(::vq::ZLNKWHANDS::s_SceneValues),
                       &CreateGeomOfClass<::vq::ZActor>);
// The table comes from ZLNKOBJ, two steps up the chain, and the ZIKLNKOBJ row between them uses
// the same one.
ZGeomClassEntry ZCTRLIKLNKOBJ(std::int32_t(0x200074u),
                              ZGeomClassInfo("ZCTRLIKLNKOBJ", sizeof(::vq::ZCTRLIKLNKOBJ), "ZIKLNKOBJ",
                                             std::int32_t(0x200074u))
                                  .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                              &CreateGeomOfClass<::vq::ZCTRLIKLNKOBJ>);
ZGeomClassEntry ZIKLNKOBJ(std::int32_t(0x200027u),
                          ZGeomClassInfo("ZIKLNKOBJ", sizeof(::vq::ZIKLNKOBJ), "ZLNKOBJ",
                                         std::int32_t(0x200027u))
                              .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                          &CreateGeomOfClass<::vq::ZIKLNKOBJ>);
// Root of the template classes: the weapon, ammo and container templates name it as their base,
// and each of the four brings its own scene value table.
ZGeomClassEntry ZItemTemplate(std::int32_t(0x1007d3u),
    ZGeomClassInfo("ZItemTemplate", sizeof(::vq::ZItemTemplate), "ZGROUP", std::int32_t(0x1007d3u))
        .WithSceneValues(::vq::ZItemTemplate::s_SceneValues), &CreateGeomOfClass<::vq::ZItemTemplate>);
ZGeomClassEntry ZItemTemplateWeapon(std::int32_t(0x1007d4u),
    ZGeomClassInfo("ZItemTemplateWeapon", sizeof(::vq::ZItemTemplateWeapon), "ZItemTemplate", std::int32_t(0x1007d4u))
        .WithSceneValues(::vq::ZItemTemplateWeapon::s_SceneValues), &CreateGeomOfClass<::vq::ZItemTemplateWeapon>);
ZGeomClassEntry ZItemTemplateAmmo(std::int32_t(0x1007d5u),
    ZGeomClassInfo("ZItemTemplateAmmo", sizeof(::vq::ZItemTemplateAmmo), "ZItemTemplate", std::int32_t(0x1007d5u))
        .WithSceneValues(::vq::ZItemTemplateAmmo::s_SceneValues), &CreateGeomOfClass<::vq::ZItemTemplateAmmo>);
// Constants do not run on in row order: 0x1007d5 is followed here by 0x1007d9, while 0x1007d8 and
// 0x1007da belong to item rows below. Compare a new constant with the whole list, since a
// duplicate would not replace the earlier class.
ZGeomClassEntry ZItemTemplateContainer(std::int32_t(0x1007d9u),
    ZGeomClassInfo("ZItemTemplateContainer", sizeof(::vq::ZItemTemplateContainer), "ZItemTemplate", std::int32_t(0x1007d9u))
        .WithSceneValues(::vq::ZItemTemplateContainer::s_SceneValues), &CreateGeomOfClass<::vq::ZItemTemplateContainer>);
// Items descend from ZGROUP directly and not from ZItemTemplate, so the two families are separate
// branches of the class tree in spite of their similar names.
ZGeomClassEntry ZItem(std::int32_t(0x1007d1u),
    ZGeomClassInfo("ZItem", sizeof(::vq::ZItem), "ZGROUP", std::int32_t(0x1007d1u))
        .WithSceneValues(::vq::ZItem::s_SceneValues), &CreateGeomOfClass<::vq::ZItem>);
ZGeomClassEntry ZItemWeapon(std::int32_t(0x1007d2u),
    ZGeomClassInfo("ZItemWeapon", sizeof(::vq::ZItemWeapon), "ZItem", std::int32_t(0x1007d2u))
        .WithSceneValues(::vq::ZItemWeapon::s_SceneValues), &CreateGeomOfClass<::vq::ZItemWeapon>);
// sizeof needs the complete class, and no include above is named after ZItemAmmo, so its
// definition has to arrive through another of the included headers.
ZGeomClassEntry ZItemAmmo(std::int32_t(0x1007d8u),
    ZGeomClassInfo("ZItemAmmo", sizeof(::vq::ZItemAmmo), "ZItem", std::int32_t(0x1007d8u))
        .WithSceneValues(::vq::ZItemAmmo::s_SceneValues), &CreateGeomOfClass<::vq::ZItemAmmo>);
ZGeomClassEntry ZItemContainer(std::int32_t(0x1007dau),
    ZGeomClassInfo("ZItemContainer", sizeof(::vq::ZItemContainer), "ZItem", std::int32_t(0x1007dau))
        .WithSceneValues(::vq::ZItemContainer::s_SceneValues), &CreateGeomOfClass<::vq::ZItemContainer>);
// Six rows use this class's scene value table: this one, ZLinkBase, ZIKLNKOBJ, ZCTRLIKLNKOBJ,
// ZSpeedTestLnkObj and ZCastLnkObj. Changing the table therefore affects all of them.
ZGeomClassEntry ZLNKOBJ(std::int32_t(0x200006u),
                        ZGeomClassInfo("ZLNKOBJ", sizeof(::vq::ZLNKOBJ), "ZSTDOBJ", std::int32_t(0x200006u))
                            .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                        &CreateGeomOfClass<::vq::ZLNKOBJ>);
ZGeomClassEntry ZSpeedTestLnkObj(std::int32_t(0x200028u),
                                 ZGeomClassInfo("ZSpeedTestLnkObj", sizeof(::vq::ZSpeedTestLnkObj), "ZLNKOBJ",
                                                std::int32_t(0x200028u))
                                     .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                                 &CreateGeomOfClass<::vq::ZSpeedTestLnkObj>);
ZGeomClassEntry ZCastLnkObj(std::int32_t(0x200029u),
                            ZGeomClassInfo("ZCastLnkObj", sizeof(::vq::ZCastLnkObj), "ZSpeedTestLnkObj",
                                           std::int32_t(0x200029u))
                                .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                            &CreateGeomOfClass<::vq::ZCastLnkObj>);
// The constant 0x200073 is lower than the 0x200074 of its base, so the order of constants says
// nothing about which class derives from which.
ZGeomClassEntry ZLNKWHANDS(std::int32_t(0x200073u),
                           ZGeomClassInfo("ZLNKWHANDS", sizeof(::vq::ZLNKWHANDS), "ZCTRLIKLNKOBJ",
                                          std::int32_t(0x200073u))
                               .WithSceneValues(::vq::ZLNKWHANDS::s_SceneValues),
                           &CreateGeomOfClass<::vq::ZLNKWHANDS>);
// Carries size 0, no scene value table and no create function. The constant has its top bit set,
// so as a signed 32-bit number it is negative (-2145386476), and code that compares or sorts
// constants has to allow for that.
ZGeomClassEntry ZPlayer = ZGeomClassEntry::RegisterAbstract(
    std::int32_t(0x80200014u), ZGeomClassInfo("ZPlayer", 0, "ZLNKWHANDS", std::int32_t(0x80200014u)));

}  // namespace geomclass

namespace charmsg {

// With the actor.
ZMessageId PathResponse("PathResponse");
ZMessageId CanPenetrate("CanPenetrate");
ZMessageId PATHREQUEST("PATHREQUEST");
ZMessageId PATHFINISHED("PATHFINISHED");
ZMessageId PATHCANCELED("PATHCANCELED");
ZMessageId PATHCANCELEDLOCKEDDOOR("PATHCANCELEDLOCKEDDOOR");
ZMessageId PATHERROR("PATHERROR");
ZMessageId PATHOPENDOOR("PATHOPENDOOR");
ZMessageId CAM_ENTERCAMERA("CAM_ENTERCAMERA");
ZMessageId PATHNOTIFY("PATHNOTIFY");
ZMessageId EnterView("EnterView");
ZMessageId LeaveView("LeaveView");
// With the items.
ZMessageId MSG_REMOVEITEMFROMINVENTORY("MSG_REMOVEITEMFROMINVENTORY");
// The text in quotes is what the message is created from, while the C++ name serves the code that
// refers to it. Changing the text changes the message, even where everything still compiles.
ZMessageId MSG_ADDITEMTOINVENTORY("MSG_ADDITEMTOINVENTORY");
// With the hand-carrying characters.
ZMessageId MSG_CALCMATS("MSG_CALCMATS");
ZMessageId MSG_DROPITEM("MSG_DROPITEM");
ZMessageId MSG_USEITEM("MSG_USEITEM");
ZMessageId MSG_PICKUPITEM("MSG_PICKUPITEM");
ZMessageId MSG_CANPICKUPITEM("MSG_CANPICKUPITEM");
ZMessageId MSG_ENTERITEMRANGE("MSG_ENTERITEMRANGE");
ZMessageId MSG_LEAVEITEMRANGE("MSG_LEAVEITEMRANGE");
ZMessageId MSG_RELOADWEAPON("MSG_RELOADWEAPON");
ZMessageId MSG_SOUNDNOTIFYSTARTED("MSG_SOUNDNOTIFYSTARTED");
ZMessageId MSG_SOUNDNOTIFYSTOPPED("MSG_SOUNDNOTIFYSTOPPED");
// Last of the 25 ids: 12 with the actor, 2 with the items and 11 with the hand-carrying
// characters. Adding or removing one means changing charmsg::kCount too.
ZMessageId MSG_SOUNDMETASTREAMREADY("MSG_SOUNDMETASTREAMREADY");

}  // namespace charmsg

namespace charaction {

// With the items.
ZActionHandle MenuUp("MenuUp");
ZActionHandle MenuDown("MenuDown");
ZActionHandle Fire("Fire");
ZActionHandle Reload("Reload");
ZActionHandle Chamber("Chamber");
// With the linked object.
ZActionHandle spawn("spawn");
ZActionHandle variant_up("variant_up");
ZActionHandle variant_down("variant_down");

}  // namespace charaction

// A call to this function makes the linker take this object file out of a static library, and the
// objects above come along with it. The two calls inside do the same for the code that defines
// them, so one call from the program covers the whole chain.
void LinkCharacterRegistrations() {
  LinkItemStates();
  LinkWeaponTest();
}

}  // namespace vq
