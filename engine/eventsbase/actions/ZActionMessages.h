// The named messages of object actions and the records some of them carry. Records travel as
// payload handles (ZMessagePayload), never as pointers in the data word:
//
//   Action_GetActionList   ZMessagePayload<ZEVENTREF*>: an action that has a shared list writes
//                          the handle of the list's owner into the asker's word (when still 0)
//   EnableAction,          ZMessagePayload<const char*>: the text id of the actions meant; data 0
//   DisableAction          (or an empty text) means every action of the object
//   RemoveNamedAction      ZMessagePayload<const char*>: the prompt text of the actions to remove
//   CanOperateObject       ZMessagePayload<ZCanOperateObject*>: the character sets `allowed`
//   PlaceItem2             the action's event handle
//   CharacterEnterRange,   the character's geom reference
//   CharacterLeaveRange,
//   MSG_ENTERITEMRANGE,    the object's geom reference (sent to the character)
//   MSG_LEAVEITEMRANGE
//   AddActionEvaluator,    the character's geom reference (sent to the controller's geom)
//   RemoveActionEvaluator
//   ACTIONCHANGE           1 (sent to the action's own geom)
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

// What CanOperateObject asks a character that is not the player.
struct ZCanOperateObject {
  ZEVENTREF action = 0;       // the action's handle
  std::uint32_t allowed = 0;  // the character writes 1 to allow
};

namespace actionmsg {

extern ZMessageId Action_GetActionList;
extern ZMessageId CharacterEnterRange;
extern ZMessageId CharacterLeaveRange;
extern ZMessageId MSG_ENTERITEMRANGE;
extern ZMessageId MSG_LEAVEITEMRANGE;
extern ZMessageId ACTIONCHANGE;
extern ZMessageId MSG_REQUESTGRAYING;
extern ZMessageId CanOperateObject;
extern ZMessageId ActionRemove;
extern ZMessageId EnableAction;
extern ZMessageId DisableAction;
extern ZMessageId GetNearObjects;
extern ZMessageId RemoveNamedAction;
extern ZMessageId PlaceItem2;
extern ZMessageId ActionHide;
extern ZMessageId ActionShow;
extern ZMessageId AddActionEvaluator;
extern ZMessageId RemoveActionEvaluator;

// Whether `message` is the id (an unresolved id, 0, matches nothing).
inline bool Is(std::uint32_t message, const ZMessageId& id) { return id.Id() != 0 && message == id.Id(); }

}  // namespace actionmsg

}  // namespace vq
