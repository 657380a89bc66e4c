/*
 * Defines the message ids that object actions exchange, each a global built from its name, which
 * Is() later compares with an incoming message number.
 */
#include "engine/eventsbase/actions/ZActionMessages.h"

namespace vq::actionmsg {

// In registration order.
ZMessageId Action_GetActionList("Action_GetActionList");
// Globals in one source file are constructed from top to bottom, so moving a line here changes the
// order in which these names are constructed.
ZMessageId CharacterEnterRange("CharacterEnterRange");
ZMessageId CharacterLeaveRange("CharacterLeaveRange");
ZMessageId MSG_ENTERITEMRANGE("MSG_ENTERITEMRANGE");
ZMessageId MSG_LEAVEITEMRANGE("MSG_LEAVEITEMRANGE");
ZMessageId ACTIONCHANGE("ACTIONCHANGE");
ZMessageId MSG_REQUESTGRAYING("MSG_REQUESTGRAYING");
ZMessageId CanOperateObject("CanOperateObject");
ZMessageId ActionRemove("ActionRemove");
ZMessageId EnableAction("EnableAction");
ZMessageId DisableAction("DisableAction");
ZMessageId GetNearObjects("GetNearObjects");
ZMessageId RemoveNamedAction("RemoveNamedAction");
ZMessageId PlaceItem2("PlaceItem2");
ZMessageId ActionHide("ActionHide");
ZMessageId ActionShow("ActionShow");
ZMessageId AddActionEvaluator("AddActionEvaluator");
ZMessageId RemoveActionEvaluator("RemoveActionEvaluator");

}  // namespace vq::actionmsg
