/*
 * Runs the timed side effects of a cut sequence: messages to objects, hiding and showing, and
 * subtitles. At stage 1 a command finds the list event on a geom and is filed there by frame. The
 * list later calls Execute with the objects it has cloned and borrowed, and the command picks its
 * target among those, the object pool and the level values. Target search and value parsing live
 * in CCutSequenceCommand and are reused by its subclasses. The markers at the end stand apart:
 * they answer a delete request or poll a key and take no part in the frame schedule.
 */
#include "engine/eventsbase/cutsequence/ZCutSequenceCommands.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceCommand, ZLIST, CutSequenceCommand, 1, 0x0,
                             &CCutSequenceCommand::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceShowHide, ZLIST, CutSequenceShowHide, 1, 0x0,
                             &CCutSequenceShowHide::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutsequenceShowSubtitle, ZLIST, CutsequenceShowSubtitle, 1, 0x0,
                             &CCutsequenceShowSubtitle::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZCutSeqDeleteObj, ZGEOM, CutSeqDeleteObject, 0, 0x20, &ZCutSeqDeleteObj::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CExternCutSequenceCommand, ZLIST, ExternCutSequenceCommand, 1, 0x0,
                             &CExternCutSequenceCommand::s_SceneValues);
VQ_ROUTINE_CLASS(ZCutSeqBlood, ZGEOM, CutSeqBlood, 0, 0x220);
VQ_ROUTINE_CLASS_WITH_VALUES(ZCutPushSceneOnKeyStart, ZGEOM, PushSceneOnKeyStart, 0, 0x10,
                             &ZCutPushSceneOnKeyStart::s_SceneValues);

// The body is empty on purpose: the call from LinkCutSequences makes the linker keep this object
// file, and with it the static registrations above, when the engine is built as a library.
void LinkCutSequenceCommands() {}

namespace cut_command {

ZMessageId s_msgDeleteObject("MSG_DELETEOBJECT");
ZActionHandle s_KeyStart("KeyStart");

// The geom rows arrive through SetSceneArray and the others through SetSceneProperty, so a new row
// needs a matching branch in one of the two.
constexpr ZSceneValue kCommandRows[] = {
    {"m_iFrame", ZSceneValueType::kInt},          {"m_Message", ZSceneValueType::kString},
    {"m_rTarget", ZSceneValueType::kGeoms},       {"m_sTarget", ZSceneValueType::kString},
    {"m_sTargetVariable", ZSceneValueType::kString}, {"m_Data", ZSceneValueType::kInt},
};
// There is no "m_iFrame" row here, which is why CExternCutSequenceCommand parses its values with
// TakeCommandValue alone.
constexpr ZSceneValue kExternRows[] = {
    {"m_rCutSequenceList", ZSceneValueType::kGeoms}, {"m_Message", ZSceneValueType::kString},
    {"m_rTarget", ZSceneValueType::kGeoms},          {"m_sTarget", ZSceneValueType::kString},
    {"m_sTargetVariable", ZSceneValueType::kString}, {"m_Data", ZSceneValueType::kInt},
};
constexpr ZSceneValue kShowHideRows[] = {{"m_iFrame", ZSceneValueType::kInt},
                                         {"m_rTarget", ZSceneValueType::kGeoms},
                                         {"m_bHide", ZSceneValueType::kBool},
                                         {"m_sTarget", ZSceneValueType::kString}};
constexpr ZSceneValue kSubtitleRows[] = {{"m_iFrame", ZSceneValueType::kInt},
                                         {"m_sText", ZSceneValueType::kString},
                                         {"m_iDuration", ZSceneValueType::kInt}};
constexpr ZSceneValue kDeleteRows[] = {{"m_bDelete", ZSceneValueType::kBool}};
constexpr ZSceneValue kPushSceneRows[] = {{"m_sScene", ZSceneValueType::kString}};

constexpr const char* kPushSceneScript = "PushScene={KeyStart=tap(gc,start);};";
// Sequences run at 25 frames a second, so one frame lasts 1 / 25 = 0.04 seconds.
constexpr float kSecondsPerFrame = 0.04f;

const char* OwnerName(const ZEventBase* event) {
  const ZGEOM* owner = event->GetOwner();
  return owner && owner->GetName() ? owner->GetName() : "CutSequenceCommand";
}

// Leaves `out` untouched when it returns false, so callers can chain several of these with || and
// stop at the first name that fits.
bool TakeText(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::string& out) {
  if (!sceneprop::Is(stream, value.key, name) || value.kind != ZPackedItem::kString) return false;
  out = value.text;
  return true;
}

bool TakeInt(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::int32_t& out) {
  return sceneprop::Is(stream, value.key, name) && sceneprop::AsInt(value, out);
}

// Accepts a null geom and a geom without a name, so the search loops can pass in references that
// no longer resolve.
bool NameIs(const ZGEOM* geom, const char* name) {
  return geom && geom->GetName() && CompareNoCase(geom->GetName(), name) == 0;
}

// A group stands for its last IK child.
ZGEOM* CharacterOrSelf(ZGEOM* geom) {
  // A group without an IK child is returned as it is, so a plain group can still be a target.
  if (geom && geom->IsKindOf<ZGROUP>()) {
    if (ZIKLNKOBJ* character = CutSequenceCharacter(geom)) return character;
  }
  return geom;
}

}  // namespace cut_command

// Walks a group's children from the last to the first and passes over nested groups without
// looking inside them. The result is null when no direct child is an IK object, or when a geom
// that is not a group is not one itself.
ZIKLNKOBJ* CutSequenceCharacter(ZGEOM* geom) {
  if (!geom) return nullptr;
  if (geom->IsKindOf<ZGROUP>()) {
    for (ZBaseGeom* record = static_cast<ZGROUP*>(geom)->GetLastChild(); record; record = record->GetPrevSibling()) {
      ZGEOM* child = record->GetGeom();
      if (!child || child->IsKindOf<ZGROUP>()) continue;
      if (child->IsKindOf<ZIKLNKOBJ>()) return static_cast<ZIKLNKOBJ*>(child);
    }
    return nullptr;
  }
  return geom->IsKindOf<ZIKLNKOBJ>() ? static_cast<ZIKLNKOBJ*>(geom) : nullptr;
}

// ---- CCutSequenceCommand

const ZSceneValues CCutSequenceCommand::s_SceneValues{cut_command::kCommandRows, std::size(cut_command::kCommandRows)};

bool CCutSequenceCommand::TakeCommandValue(ISerializerStream& stream, const ZPackedItem& value) {
  using namespace cut_command;
  std::int32_t integer = 0;
  // Once the key is "m_Message" the outcome is settled here: a value that gives no message id is
  // refused without trying the other names.
  if (sceneprop::Is(stream, value.key, "m_Message")) {
    std::uint16_t id = 0;
    if (!eventvalues::AsMessage(value, id)) return false;
    m_Message = id;
    return true;
  }
  if (TakeInt(stream, value, "m_Data", integer)) {
    // The bits are kept as they are, so -1 in the scene is sent as 0xFFFFFFFF.
    m_Data = std::uint32_t(integer);
    return true;
  }
  return TakeText(stream, value, "m_sTarget", m_sTarget) ||
         TakeText(stream, value, "m_sTargetVariable", m_sTargetVariable);
}

bool CCutSequenceCommand::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  // The frame is handled apart from TakeCommandValue so that the extern command can share the rest
  // without accepting a frame.
  return cut_command::TakeInt(stream, value, "m_iFrame", m_iFrame) || TakeCommandValue(stream, value);
}

bool CCutSequenceCommand::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                        const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rTarget")) return false;
  return eventvalues::AsGeomRef(elements, m_rTarget, cut_command::OwnerName(this));
}

const RTP::cDescriptor* CCutSequenceCommand::GetPropertyDescriptor() const {
  // Adds the frame to the fields of the base event; the targets and the message are not in this
  // table. Both statics are built on the first call, the field array before the descriptor that
  // points to it.
  static const RTP::cProperty kFields[] = {eventsave::Field("m_iFrame", &CCutSequenceCommand::m_iFrame)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kFields, int(std::size(kFields))};
  return &kDescriptor;
}

bool CCutSequenceCommand::JoinList(ZGEOM* listGeom) {
  // The cast guards against another event registered under the same name; either miss makes the
  // caller stop the command.
  auto* list = listGeom ? dynamic_cast<CCutSequenceList*>(listGeom->GetEventByName("CutSequenceList")) : nullptr;
  if (!list) return false;
  // The list sorts by the frame it reads at this moment, so the frame must be final by now: a
  // later SetFrame does not move the entry. A negative frame is left out but still counts as
  // joined.
  if (GetFrame() >= 0) list->AddCommand(this);
  std::int32_t value = 0;
  const ZSceneServices* scene = FindSceneServices();
  // CCutSequenceObjects::OnInit publishes this level value, so it has to run before stage 1.
  // Without it the reference is 0 and both searches skip the pool.
  m_rObjectPool = scene && scene->FindLevelInt("rCutSequenceObjects", value) ? ZGEOMREF(value) : 0;
  return true;
}

void CCutSequenceCommand::OnStage1() {
  if (!JoinList(GetOwner())) Stop();
}

ZGEOM* CCutSequenceCommand::FindTargetByName(const std::vector<ZCutSeqBound>& created,
                                             const std::vector<ZCutSeqBound>& borrowed, const char* name) {
  using cut_command::NameIs;
  // Runs from the newest clone to the oldest, so of two clones with the same name the one made
  // last is found.
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    ZGEOM* geom = GetGeomFromRef(it->geom);
    if (NameIs(geom, name)) return cut_command::CharacterOrSelf(geom);
  }
  for (auto it = borrowed.rbegin(); it != borrowed.rend(); ++it) {
    ZGEOM* geom = GetGeomFromRef(it->geom);
    if (NameIs(geom, name)) return cut_command::CharacterOrSelf(geom);
  }
  auto* pool = dynamic_cast<ZLIST*>(GetGeomFromRef(m_rObjectPool));
  if (pool) {
    // The pool comes last, so an object already taking part in the sequence is preferred to a
    // pooled one of the same name.
    for (int i = pool->GetCount() - 1; i >= 0; --i) {
      ZGEOM* geom = GetGeomFromRef(pool->GetRefAt(i));
      if (NameIs(geom, name)) return cut_command::CharacterOrSelf(geom);
    }
  }
  return nullptr;
}

ZGEOM* CCutSequenceCommand::FindTargetByRef(const std::vector<ZCutSeqBound>& created, ZGEOMREF ref) {
  ZGEOM* result = nullptr;
  // First choice is the clone made directly from the referenced object. If that clone no longer
  // exists, the result stays null and the search goes on below.
  for (const ZCutSeqBound& entry : created) {
    if (entry.object == ref) {
      result = GetGeomFromRef(entry.geom);
      break;
    }
  }
  if (!result) {
    ZGEOM* referenced = GetGeomFromRef(ref);
    if (!referenced) return nullptr;
    // The object may have been cloned as part of its group. With group G cloned as H, a reference
    // to a child of G resolves to the first child of H.
    ZGROUP* parent = referenced->GetBaseGeom()->GetParentGroup();
    const ZGEOMREF parentRef = parent ? GetRefFromGeom(parent) : 0;
    for (const ZCutSeqBound& entry : created) {
      if (parentRef && entry.object == parentRef) {
        auto* clone = dynamic_cast<ZGROUP*>(GetGeomFromRef(entry.geom));
        if (clone && clone->GetFirstChild()) result = clone->GetFirstChild()->GetGeom();
        break;
      }
    }
    // Nothing was cloned for this object or its group, so the command acts on the scene object
    // itself.
    if (!result) result = referenced;
  }
  auto* pool = dynamic_cast<ZLIST*>(GetGeomFromRef(m_rObjectPool));
  // A disabled object is swapped for a pool member of the same name; an enabled one is never
  // replaced.
  if (pool && result && (result->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0) {
    ZGROUP* resultParent = result->GetBaseGeom()->GetParentGroup();
    for (int i = 0; i < pool->GetCount(); ++i) {
      ZGEOM* candidate = GetGeomFromRef(pool->GetRefAt(i));
      if (!candidate || !candidate->GetName()) continue;
      // A linked object may also be matched through its parent group: if "Body" sits in the group
      // "Guard", a pool member called "Guard" will do.
      if (cut_command::NameIs(candidate, result->GetName()) ||
          (result->IsKindOf<ZLNKOBJ>() && resultParent && cut_command::NameIs(candidate, resultParent->GetName()))) {
        result = candidate;
        break;
      }
    }
  }
  return cut_command::CharacterOrSelf(result);
}

void CCutSequenceCommand::Execute(const std::vector<ZCutSeqBound>& created, const std::vector<ZCutSeqBound>& borrowed) {
  ZGEOM* target = nullptr;
  // The first target value that is set decides alone. A reference that no longer resolves does not
  // fall back to the name or the level variable; the command then does nothing.
  if (m_rTarget) {
    target = FindTargetByRef(created, m_rTarget);
  } else if (!m_sTarget.empty()) {
    target = FindTargetByName(created, borrowed, m_sTarget.c_str());
  } else if (!m_sTargetVariable.empty()) {
    std::int32_t value = 0;
    const ZSceneServices* scene = FindSceneServices();
    if (scene && scene->FindLevelInt(m_sTargetVariable.c_str(), value)) target = GetGeomFromRef(ZGEOMREF(value));
  }
  if (target) GetOwner()->SendMessageTo(target, m_Message, m_Data);
}

// ---- CExternCutSequenceCommand

const ZSceneValues CExternCutSequenceCommand::s_SceneValues{cut_command::kExternRows,
                                                            std::size(cut_command::kExternRows)};

bool CExternCutSequenceCommand::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return TakeCommandValue(stream, value);
}

bool CExternCutSequenceCommand::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                              const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_rCutSequenceList")) {
    return eventvalues::AsGeomRef(elements, m_rCutSequenceList, cut_command::OwnerName(this));
  }
  return CCutSequenceCommand::SetSceneArray(stream, key, elements);
}

const RTP::cDescriptor* CExternCutSequenceCommand::GetPropertyDescriptor() const {
  // Goes straight to the base event's descriptor and so leaves out the "m_iFrame" field that
  // CCutSequenceCommand adds.
  return ZEventBase::GetPropertyDescriptor();
}

void CExternCutSequenceCommand::OnStage1() {
  ZGEOM* listGeom = GetGeomFromRef(m_rCutSequenceList);
  // The reference has to lead to a group or a list; another kind of geom is treated like a missing
  // one and stops the command.
  if (listGeom && !listGeom->IsKindOf<ZGROUP>() && !listGeom->IsKindOf<ZLIST>()) listGeom = nullptr;
  if (!listGeom || !JoinList(listGeom)) Stop();
}

// ---- CCutSequenceShowHide

const ZSceneValues CCutSequenceShowHide::s_SceneValues{cut_command::kShowHideRows,
                                                       std::size(cut_command::kShowHideRows)};

bool CCutSequenceShowHide::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using namespace cut_command;
  std::int32_t integer = 0;
  if (TakeInt(stream, value, "m_bHide", integer)) {
    m_bHide = integer != 0;
    return true;
  }
  // The message, its data and the level variable are not accepted here, and Execute makes no use
  // of them.
  return TakeInt(stream, value, "m_iFrame", m_iFrame) || TakeText(stream, value, "m_sTarget", m_sTarget);
}

bool CCutSequenceShowHide::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                         const std::vector<ZPackedItem>& elements) {
  return CCutSequenceCommand::SetSceneArray(stream, key, elements);
}

void CCutSequenceShowHide::Execute(const std::vector<ZCutSeqBound>& created,
                                   const std::vector<ZCutSeqBound>& borrowed) {
  ZGEOM* target = nullptr;
  if (m_rTarget) {
    target = FindTargetByRef(created, m_rTarget);
  } else if (!m_sTarget.empty()) {
    target = FindTargetByName(created, borrowed, m_sTarget.c_str());
  }
  // Sets the flag directly instead of sending a message, so the target needs no event of its own
  // to react.
  if (target) target->GetBaseGeom()->SetHidden(m_bHide);
}

// ---- CCutsequenceShowSubtitle

const ZSceneValues CCutsequenceShowSubtitle::s_SceneValues{cut_command::kSubtitleRows,
                                                           std::size(cut_command::kSubtitleRows)};

bool CCutsequenceShowSubtitle::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using namespace cut_command;
  std::int32_t integer = 0;
  if (TakeInt(stream, value, "m_iDuration", integer)) {
    m_iDuration = std::uint32_t(integer);
    return true;
  }
  return TakeInt(stream, value, "m_iFrame", m_iFrame) || TakeText(stream, value, "m_sText", m_sText);
}

void CCutsequenceShowSubtitle::Execute(const std::vector<ZCutSeqBound>&, const std::vector<ZCutSeqBound>&) {
  IEventGameLinks* links = FindEventGameLinks();
  if (!links) return;
  // Converts frames to seconds: 50 frames * 0.04 = 2 seconds. An empty text is passed as null, and
  // the last argument tells whether a duration was given at all.
  links->ShowSubtitle(m_sText.empty() ? nullptr : m_sText.c_str(), float(m_iDuration) * cut_command::kSecondsPerFrame,
                      m_iDuration > 0);
}

// ---- markers

const ZSceneValues ZCutSeqDeleteObj::s_SceneValues{cut_command::kDeleteRows, std::size(cut_command::kDeleteRows)};

bool ZCutSeqDeleteObj::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t integer = 0;
  if (!cut_command::TakeInt(stream, value, "m_bDelete", integer)) return false;
  m_bDelete = integer != 0;
  return true;
}

int ZCutSeqDeleteObj::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Refusing 0 first keeps a message name whose id is 0 from matching.
  if (message == 0 || message != cut_command::s_msgDeleteObject.Id()) return 0;
  if (const ZCutSeqDeleteRequest* request = ZMessagePayload<ZCutSeqDeleteRequest>::Resolve(data)) {
    // The answer travels in the payload and not in the return value, so the asker must read
    // `remove` after the message returns.
    request->remove = m_bDelete ? 1 : 0;
  }
  return 0;
}

const ZSceneValues ZCutPushSceneOnKeyStart::s_SceneValues{cut_command::kPushSceneRows,
                                                          std::size(cut_command::kPushSceneRows)};

bool ZCutPushSceneOnKeyStart::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return cut_command::TakeText(stream, value, "m_sScene", m_sScene);
}

void ZCutPushSceneOnKeyStart::OnInit() {
  // The script defines the KeyStart action that OnFrameUpdate polls, so it is parsed before frame
  // updates begin.
  if (g_pActionManager) g_pActionManager->ParseScript(cut_command::kPushSceneScript);
  // This switches frame updates on despite the false argument; the call that ends them is
  // DisableFrameUpdate.
  EnableFrameUpdate(false);
}

void ZCutPushSceneOnKeyStart::OnFrameUpdate() {
  if (!cut_command::s_KeyStart.IsActive()) return;
  if (ZSceneServices* scene = FindSceneServices()) scene->RequestNextScene(m_sScene.c_str());
}

}  // namespace vq
