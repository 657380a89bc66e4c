/*
 * Counts down in game time and then deletes or hides the owning geom. Scene values arrive first
 * through SetSceneProperty; OnStart or an outside call then arms the controller by setting a
 * deadline, which OnFrameUpdate compares with the game time. A negative deadline means not armed,
 * and this one field carries the whole state of the count. Saved games exchange the delay, action
 * and deadline through the property table instead.
 */
#include "engine/enginedata/ZTimeOutDelete.h"

#include <cstddef>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/geomsbase/ZBaseGeom.h"
#include "engine/geomsbase/ZGEOM.h"
#include "engine/geomsbase/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS(ZTimeOutDelete, ZGEOM, TimeOutDelete, 0, kEventFrameUpdate);

namespace {

// Saved games only (channel 1): the scene file's values arrive through SetSceneProperty.
constexpr std::uint32_t kSavedChannel = 1u << 1;

// Serves as both handlers of a property, since the stream's direction decides whether the member
// is read or written. EndField is called even when BeginField returns false.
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
std::uint32_t OffsetOf(M ZTimeOutDelete::*member) {
  alignas(ZTimeOutDelete) static unsigned char probe[sizeof(ZTimeOutDelete)];
  auto* object = reinterpret_cast<ZTimeOutDelete*>(probe);
  // The cast yields the base subobject's address, which need not be the start of the object;
  // offsets taken from the start would then miss the members.
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// The deadline is exchanged as std::int32_t, so EngineTicks must stay a signed 32-bit type.
const RTP::cProperty s_Properties[] = {
    {"m_fDelay", kSavedChannel, OffsetOf(&ZTimeOutDelete::m_fDelay), &Exchange<float, kFieldFloat>,
     &Exchange<float, kFieldFloat>},
    {"m_iAction", kSavedChannel, OffsetOf(&ZTimeOutDelete::m_iAction), &Exchange<std::int32_t, kFieldInt>,
     &Exchange<std::int32_t, kFieldInt>},
    {"m_Deadline", kSavedChannel, OffsetOf(&ZTimeOutDelete::m_Deadline), &Exchange<std::int32_t, kFieldInt>,
     &Exchange<std::int32_t, kFieldInt>},
};

const RTP::cDescriptor s_Descriptor{nullptr, s_Properties, int(sizeof(s_Properties) / sizeof(s_Properties[0]))};

}  // namespace

void LinkTimeOutDelete() {}

const RTP::cDescriptor* ZTimeOutDelete::GetPropertyDescriptor() const { return &s_Descriptor; }

// Key and kind must both match: an integer stored under "m_fDelay" is refused and the default
// stays.
bool ZTimeOutDelete::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.key == stream.GetKeyId("m_fDelay") && value.kind == ZPackedItem::kFloat) {
    m_fDelay = value.real;
  } else if (value.key == stream.GetKeyId("m_bStartAtInit") && value.kind == ZPackedItem::kBool) {
    m_bStartAtInit = value.boolean;
  } else if (value.key == stream.GetKeyId("m_iAction") && value.kind == ZPackedItem::kInt) {
    m_iAction = value.integer;
  } else {
    return false;
  }
  return true;
}

void ZTimeOutDelete::OnStart() {
  // A deadline of 0 or more is already running, and arming again would restart its delay.
  if (m_bStartAtInit && m_Deadline < 0) Arm();
}

void ZTimeOutDelete::Arm() {
  // A second is 1024 ticks: at game time 5000 a delay of 2.0 gives 5000 + 2048 = 7048.
  m_Deadline = GetSceneServices().GetGameTime() + EngineTicks(m_fDelay * 1024.0f);
}

void ZTimeOutDelete::OnFrameUpdate() {
  if (m_Deadline < 0 || GetSceneServices().GetGameTime() < m_Deadline) return;
  ZGEOM* owner = GetOwnerGeom();
  // Without an owner the deadline stays set, so the next frame tries again.
  if (!owner) return;
  // Disarmed before acting, so a hidden geom is not hidden again on later frames.
  m_Deadline = -1;
  std::string path;
  owner->GetPathName(path, false);
  if (m_iAction == 1) {
    Log("TimeOutDelete: \"%s\" deleted after %.2f s", path.c_str(), double(m_fDelay));
    // Deletes this controller too: nothing of it is touched afterwards.
    ZGEOM::DeleteGeom(owner);
    return;
  }
  Log("TimeOutDelete: \"%s\" hidden after %.2f s", path.c_str(), double(m_fDelay));
  owner->SetHidden(true);
}

}  // namespace vq
