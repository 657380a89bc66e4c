/*
 * Runs a countdown in game time and then deletes its geom, or disables it and returns a pool
 * element to its pool. The count starts in OnStart, on the start message or by a direct call, and
 * those last two also restart a running one. Arming stores the deadline and turns the frame check
 * on; the check clears the deadline before it acts. A negative deadline means not armed. Scene
 * values come through SetSceneProperty, while saved games use the property table.
 */
#include "engine/enginedata/controllers/CTimeOutDelete.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CTimeOutDelete, ZGEOM, TimeOutDelete, 0, 0, &CTimeOutDelete::s_SceneValues);

namespace {

// Saved games only (channel 1): the scene file's values arrive through SetSceneProperty.
constexpr std::uint32_t kSavedChannel = 1u << 1;

// One function handles loading and saving, as the stream knows its direction. T must be the
// member's stored type, because p.Member reaches it by offset alone.
template <class T, int Type>
void Exchange(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T* member = p.Member<T>(object);
  if (stream->BeginField(stream->GetKeyId(p.name), Type)) {
    if constexpr (Type == kFieldFloat) stream->SerializeFloat(*member);
    if constexpr (Type == kFieldInt) stream->SerializeInt(*member);
  }
  stream->EndField(Type);
}

// Member offsets from the ZSerializableBase address the handlers receive.
template <class M>
std::uint32_t OffsetOf(M CTimeOutDelete::*member) {
  alignas(CTimeOutDelete) static unsigned char probe[sizeof(CTimeOutDelete)];
  auto* object = reinterpret_cast<CTimeOutDelete*>(probe);
  // Handlers get a ZSerializableBase pointer, so offsets count from that subobject, wherever it
  // lies within the controller.
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) -
                       reinterpret_cast<const char*>(base));
}

// EngineTicks passes as std::int32_t here and must keep that size and signedness. The start
// message and m_bStartAtInit are not in the table, so a saved state does not carry them.
const RTP::cProperty s_Properties[] = {
    {"m_fDelay", kSavedChannel, OffsetOf(&CTimeOutDelete::m_fDelay), &Exchange<float, kFieldFloat>,
     &Exchange<float, kFieldFloat>},
    {"m_iAction", kSavedChannel, OffsetOf(&CTimeOutDelete::m_iAction), &Exchange<std::int32_t, kFieldInt>,
     &Exchange<std::int32_t, kFieldInt>},
    {"m_Deadline", kSavedChannel, OffsetOf(&CTimeOutDelete::m_Deadline), &Exchange<std::int32_t, kFieldInt>,
     &Exchange<std::int32_t, kFieldInt>},
};

const RTP::cDescriptor s_Descriptor{nullptr, s_Properties,
                                    int(sizeof(s_Properties) / sizeof(s_Properties[0]))};

}  // namespace

void LinkTimeOutDelete() {}

const RTP::cDescriptor* CTimeOutDelete::GetPropertyDescriptor() const { return &s_Descriptor; }

// Names and types must agree with the tests in SetSceneProperty; a new scene value needs both a
// row here and a branch there.
static constexpr ZSceneValue kCTimeOutDeleteValueRows[] = {
    {"m_fDelay", ZSceneValueType::kFloat},
    {"m_bStartAtInit", ZSceneValueType::kBool},
    {"m_iAction", ZSceneValueType::kInt},
    {"m_iStartMessage", ZSceneValueType::kInt},
};
const ZSceneValues CTimeOutDelete::s_SceneValues{kCTimeOutDeleteValueRows, std::size(kCTimeOutDeleteValueRows)};

bool CTimeOutDelete::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.key == stream.GetKeyId("m_fDelay") && value.kind == ZPackedItem::kFloat) {
    m_fDelay = value.real;
  } else if (value.key == stream.GetKeyId("m_bStartAtInit") && value.kind == ZPackedItem::kBool) {
    m_bStartAtInit = value.boolean;
  } else if (value.key == stream.GetKeyId("m_iAction") && value.kind == ZPackedItem::kInt) {
    m_iAction = value.integer;
  } else if (value.key == stream.GetKeyId("m_iStartMessage") && value.kind == ZPackedItem::kInt) {
    m_iStartMessage = value.integer;
  } else {
    return false;
  }
  return true;
}

void CTimeOutDelete::OnStart() {
  const ZGEOM* owner = GetOwnerGeom();
  // A geom that is disabled at the start does not begin its count by itself; the start message or
  // an Arm call still can.
  const bool disabled = owner && (owner->GetBaseGeom()->GetFlags() & kGeomDisabled);
  if (m_Deadline >= 0) {
    // The deadline is kept and only the frame check is turned on, so the count goes on with the
    // time it had left.
    EnableFrameUpdate(false);  // armed in a saved state
  } else if (m_bStartAtInit && !disabled) {
    Arm();
  }
}

void CTimeOutDelete::Arm() {
  // The delay comes from scene data or a saved game: a delay below zero or not a number acts
  // at once, and a deadline past what game ticks can hold is one the scene never reaches.
  const double delay = m_fDelay > 0.0f ? std::trunc(double(m_fDelay) * 1024.0) : 0.0;
  // Doubles hold every 32-bit tick count exactly and leave room for the sum. At game time 5000, a
  // delay of 2.0 gives 7048; one of 3000000 s gives over 3072000000 and is cut to 2147483647.
  const double deadline = double(GetSceneServices().GetGameTime()) + delay;
  // The lower bound of 0 matters because a negative deadline would read as not armed.
  m_Deadline = deadline >= double(INT32_MAX) ? INT32_MAX : EngineTicks(std::max(deadline, 0.0));
  EnableFrameUpdate(false);
}

int CTimeOutDelete::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // Message ids have 16 bits, so a start message outside 1 to 65535 never matches. A match during
  // a count sets a fresh deadline from the current time.
  if (m_iStartMessage != 0 && message == std::uint32_t(m_iStartMessage)) Arm();
  return 0;
}

void CTimeOutDelete::OnFrameUpdate() {
  if (m_Deadline < 0 || GetSceneServices().GetGameTime() < m_Deadline) return;
  ZGEOM* owner = GetOwnerGeom();
  if (!owner) return;
  // Other actions leave before the deadline is cleared, so the controller stays armed without
  // acting.
  if (m_iAction != 0 && m_iAction != 1) return;
  m_Deadline = -1;
  std::string path;
  // The path is taken while the geom still exists, since the log line needs it.
  owner->GetPathName(path, false);
  if (m_iAction == 1) {
    Log("TimeOutDelete: \"%s\" deleted after %.2f s", path.c_str(), double(m_fDelay));
    // Deletes this controller too: nothing of it is touched afterwards.
    ZGEOM::DeleteGeom(owner);
    return;
  }
  Log("TimeOutDelete: \"%s\" disabled after %.2f s", path.c_str(), double(m_fDelay));
  DisableFrameUpdate();
  owner->Disable();
  // The kind test makes the static_cast valid; geoms of other kinds are just disabled.
  if (owner->IsKindOf<ZAllocMany>()) static_cast<ZAllocMany*>(owner)->Release(false);
}

}  // namespace vq
