// The item model's named messages: a state change asked of an item (MSG_ITEMSETSTATE; to a
// state event it means "act on this item"), a state event's animation name
// (MSG_ITEMGETANIMNAME), a state copy just made (MSG_ITEMSTATECREATE, to every geom of the
// copy), the states an item can take (MSG_GETAVAILABLESTATES) and "MSG_SetItem", which the
// game's item classes handle.
#pragma once

#include "engine/zstdlib/text/ZMessageId.h"

namespace vq::itemmsg {

extern ZMessageId MSG_ITEMSETSTATE;
extern ZMessageId MSG_ITEMGETANIMNAME;
extern ZMessageId MSG_ITEMSTATECREATE;
extern ZMessageId MSG_GETAVAILABLESTATES;
extern ZMessageId MSG_SetItem;

}  // namespace vq::itemmsg
