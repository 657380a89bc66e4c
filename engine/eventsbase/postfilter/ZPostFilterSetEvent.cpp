/*
 * Feeds one weighted post-filter entry to a camera, and loads lists of parameter-set ids from the
 * renderer's list resources. Scene values arrive first through SetSceneProperty and SetSceneArray;
 * OnInit then settles the camera and drops out on a bad set, and OnStart sends the entry if its
 * weight is not 0. A later change of a weight writes the entry and sends its handle again, so the
 * receiver finds the current fields through that handle. The collection events just note a list id
 * while values are read and load the list in OnInit.
 */
#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZRenderResourceTable.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPostFilterSetEvent, ZGEOM, PostFilterSet, 49999, 0x20,
                             &ZPostFilterSetEvent::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZPostFilterCollectionEvent, ZGEOM, PostFilterCollection, 50000, 0x0,
                             &ZPostFilterCollectionEvent::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZCutSequencePostFilterCollectionEvent, ZCAMERA, CutSequencePostFilterCollection, 50000,
                             0x0, &ZCutSequencePostFilterCollectionEvent::s_SceneValues);

// The body is empty, but a call from elsewhere makes the linker take this object file out of a
// static library, and the file-level objects above and below come with it.
void LinkPostFilterSetEvents() {}

namespace post_filter_set {

ZMessageId s_msgUpdatePostFilter("UpdatePostFilter");
ZMessageId s_msgSetBlendValue("SetBlendValue");
ZMessageId s_msgSetPriorityBlendValue("SetPriorityBlendValue");

// m_rCamera comes in as an array through SetSceneArray, the others one by one through
// SetSceneProperty, which checks name and type again.
constexpr ZSceneValue kSetRows[] = {
    {"m_rCamera", ZSceneValueType::kGeoms},      {"m_Priority", ZSceneValueType::kString},
    {"m_fBlendValue", ZSceneValueType::kFloat},  {"m_fValue", ZSceneValueType::kFloat},
    {"m_ParameterSet", ZSceneValueType::kInt},
};
constexpr ZSceneValue kCollectionRows[] = {
    {"m_rCamera", ZSceneValueType::kGeoms},
    {"m_Name", ZSceneValueType::kString},
    {"m_iList", ZSceneValueType::kInt},
};
constexpr ZSceneValue kCutSequenceRows[] = {{"m_iList", ZSceneValueType::kInt}};

// Used for log lines only: an event without an owner, or an owner without a name, gets a fixed
// text so that %s is not handed a null pointer.
const char* OwnerName(const ZEventBase* event) {
  const ZGEOM* owner = event->GetOwner();
  return owner && owner->GetName() ? owner->GetName() : "PostFilter";
}

// "m_iList" of a collection.
bool TakeListId(ISerializerStream& stream, const ZPackedItem& value, std::int32_t& out) {
  return sceneprop::Is(stream, value.key, "m_iList") && sceneprop::AsInt(value, out);
}

}  // namespace post_filter_set

namespace postfilter {

ZGEOMREF LevelGeomRef(const char* name) {
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  return scene && scene->FindLevelInt(name, value) ? ZGEOMREF(value) : 0;
}

bool SendUpdate(ZGEOM* from, ZGEOMREF camera, const ZPostFilterSource& entry) {
  // The reference is resolved at each send, so no geom pointer is held between updates; a camera
  // that is absent at this moment simply misses the message.
  ZGEOM* target = GetGeomFromRef(camera);
  if (!target) return false;
  target->HandleMessage(post_filter_set::s_msgUpdatePostFilter.Id(), entry.Handle(), from);
  return true;
}

// Copies the bits and does not convert the number: 0x3F800000 comes out as 1.0. memcpy avoids the
// undefined behaviour of reading an integer through a float pointer.
float FloatFromData(std::uint32_t data) {
  float value;
  std::memcpy(&value, &data, 4);
  return value;
}

std::uint32_t DataFromFloat(float value) {
  std::uint32_t data;
  std::memcpy(&data, &value, 4);
  return data;
}

}  // namespace postfilter

// ---- ZPostFilterSetEvent

const ZSceneValues ZPostFilterSetEvent::s_SceneValues{post_filter_set::kSetRows, std::size(post_filter_set::kSetRows)};

bool ZPostFilterSetEvent::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  float real = 0.0f;
  std::int32_t integer = 0;
  if (Is(stream, value.key, "m_Priority") && value.kind == ZPackedItem::kString) {
    // An unknown name leaves the priority as it was, and the value still counts as taken.
    if (!PostFilterPriorityFromName(value.text.c_str(), m_Entry.priority)) {
      Log("\"%s\": post-filter priority \"%s\" is none of SCENE, SCENEEFFECT, CAMERA, CAMERAEFFECT; SCENE is kept",
          post_filter_set::OwnerName(this), value.text.c_str());
    }
    return true;
  }
  // This setter and SetValue below send at once, even while the scene is being read. A camera that
  // does not resolve yet misses that update, which is why OnStart sends again.
  if (Is(stream, value.key, "m_fBlendValue") && sceneprop::AsFloat(value, real)) {
    SetBlendValue(real);
    return true;
  }
  if (Is(stream, value.key, "m_fValue") && sceneprop::AsFloat(value, real)) {
    SetValue(real);
    return true;
  }
  if (Is(stream, value.key, "m_ParameterSet") && sceneprop::AsInt(value, integer)) {
    m_ParameterSetId = integer;
    // Resolved at init: the event cannot stop while its values are read.
    if (integer != 0) m_Entry.pSet = ResolvePostFilterSet(integer);
    // Id 0 means that the scene names no set, which is no error; the flag makes OnInit stop the
    // event for any other id that gave no set.
    m_bBadSet = integer != 0 && !m_Entry.pSet;
    return true;
  }
  return false;
}

bool ZPostFilterSetEvent::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                        const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rCamera")) return false;
  return eventvalues::AsGeomRef(elements, m_rCamera, post_filter_set::OwnerName(this));
}

// The saved floats sit inside m_Entry, so each offset is that of m_Entry in the event plus that of
// the field in the entry. The float handler covers one float, hence fBlend stands for fBlend[0]
// alone.
const RTP::cDescriptor* ZPostFilterSetEvent::GetPropertyDescriptor() const {
  static const RTP::cProperty kFields[] = {
      RTP::cProperty{"fValue", eventsave::kSaved,
                     eventsave::OffsetOf(&ZPostFilterSetEvent::m_Entry) + std::uint32_t(offsetof(ZPostFilterSource, fValue)),
                     &eventsave::FloatHandler, &eventsave::FloatHandler},
      RTP::cProperty{"fBlend", eventsave::kSaved,
                     eventsave::OffsetOf(&ZPostFilterSetEvent::m_Entry) + std::uint32_t(offsetof(ZPostFilterSource, fBlend)),
                     &eventsave::FloatHandler, &eventsave::FloatHandler},
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kFields, int(std::size(kFields))};
  return &kDescriptor;
}

void ZPostFilterSetEvent::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // Spreads the one saved channel weight: with 0.4 in fBlend[0], channels 1 to 7 become 0.4 too.
  // Other streams return above and keep their weights.
  for (float& blend : m_Entry.fBlend) blend = m_Entry.fBlend[0];
}

void ZPostFilterSetEvent::OnInit() {
  if (m_bBadSet) {
    Log("\"%s\": post-filter parameter set %d is unknown; the set event stops", post_filter_set::OwnerName(this),
        m_ParameterSetId);
    Stop();
    return;
  }
  // A camera named by the scene wins. If the level defines no default either, the reference stays
  // 0 and sends reach nobody.
  if (m_rCamera == 0) m_rCamera = postfilter::LevelGeomRef("DefaultPostFilterCamera");
}

void ZPostFilterSetEvent::OnStart() {
  if (m_Entry.fValue != 0.0f) Send();
}

void ZPostFilterSetEvent::Send() { postfilter::SendUpdate(GetOwnerGeom(), m_rCamera, m_Entry); }

void ZPostFilterSetEvent::SetValue(float value) {
  // Stored before the send, because the message carries only the handle and a receiver looks the
  // weight up in the entry.
  m_Entry.fValue = value;
  Send();
}

void ZPostFilterSetEvent::SetBlendValue(float value) {
  for (float& blend : m_Entry.fBlend) blend = value;
  Send();
}

bool ZPostFilterSetEvent::SetParameterSet(std::int32_t id) {
  // The id is noted before it is resolved, so GetParameterSet answers the id last asked for, even
  // 0 or an unknown one, while m_Entry.pSet still points to the earlier set. No update is sent:
  // the entry keeps its handle, and a holder of it finds the new set there.
  m_ParameterSetId = id;
  if (id == 0) return true;
  const ZPostFilterParameterSet* set = ResolvePostFilterSet(id);
  if (!set) {
    Stop();
    return false;
  }
  m_Entry.pSet = set;
  return true;
}

int ZPostFilterSetEvent::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Returns before the comparisons, so a message of id 0 can never match one of the two names.
  if (message == 0) return 0;
  if (message == post_filter_set::s_msgSetBlendValue.Id()) {
    SetBlendValue(postfilter::FloatFromData(data));
  } else if (message == post_filter_set::s_msgSetPriorityBlendValue.Id()) {
    // This changes the entry's weight fValue; its priority layer stays as the scene gave it.
    SetValue(postfilter::FloatFromData(data));
  }
  return 0;
}

// The zero has to be sent as well as stored, since a weight of 0 is what withdraws the entry.
void ZPostFilterSetEvent::OnStop() { SetValue(0.0f); }

// ---- collections

bool ZPostFilterCollection::AppendList(std::int32_t id, const char* owner) {
  std::size_t size = 0;
  const std::uint8_t* data = GetRenderResourceTable().GetResource(std::uint32_t(id), size);
  // The count alone takes four bytes, so a shorter resource cannot be read at all.
  if (!data || size < 4) {
    Log("\"%s\": post-filter list %d is not among the renderer's resources", owner, id);
    return false;
  }
  // Builds the little-endian word byte by byte, so neither the host's byte order nor the alignment
  // of the data matters.
  auto word = [&](std::size_t at) {
    return std::int32_t(std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                        std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24);
  };
  const std::uint32_t count = std::uint32_t(word(0));
  // Whole ids after the count. A 14-byte resource holds (14 - 4) / 4 = 2; if it claims 5, the
  // mismatch is logged and 2 are appended. The count is unsigned, so a negative one reads as huge
  // and is cut the same way.
  const std::size_t held = (size - 4) / 4;
  if (count > held) Log("\"%s\": post-filter list %d claims %u ids but holds %zu", owner, id, count, held);
  const std::size_t n = std::min<std::size_t>(count, held);
  for (std::size_t i = 0; i < n; ++i) m_Ids.push_back(word(4 + 4 * i));
  return true;
}

std::int32_t ZPostFilterCollection::GetEntry(int n) const {
  return n >= 0 && n < int(m_Ids.size()) ? m_Ids[std::size_t(n)] : 0;
}

const ZSceneValues ZPostFilterCollectionEvent::s_SceneValues{post_filter_set::kCollectionRows,
                                                             std::size(post_filter_set::kCollectionRows)};

bool ZPostFilterCollectionEvent::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_Name") && value.kind == ZPackedItem::kString) {
    m_Name = value.text;
    return true;
  }
  return post_filter_set::TakeListId(stream, value, m_iList);
}

bool ZPostFilterCollectionEvent::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                               const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rCamera")) return false;
  return eventvalues::AsGeomRef(elements, m_rCamera, post_filter_set::OwnerName(this));
}

// Needs m_iList from the scene values. A missing list is only logged: the event goes on with no
// ids, and GetEntry answers 0. AppendList adds to what is there, so this must run once per event.
void ZPostFilterCollectionEvent::OnInit() { m_List.AppendList(m_iList, post_filter_set::OwnerName(this)); }

const ZSceneValues ZCutSequencePostFilterCollectionEvent::s_SceneValues{post_filter_set::kCutSequenceRows,
                                                                        std::size(post_filter_set::kCutSequenceRows)};

bool ZCutSequencePostFilterCollectionEvent::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return post_filter_set::TakeListId(stream, value, m_iList);
}

void ZCutSequencePostFilterCollectionEvent::OnInit() {
  m_List.AppendList(m_iList, post_filter_set::OwnerName(this));
}

}  // namespace vq
