/*
 * Advances a fractional frame number by the elapsed game time multiplied by m_fSpeed, wraps it
 * into the texture's frame count and hands it to the render resource table. OnFrameUpdate does the
 * stepping, while OnMessage only repeats the frame last reached. m_LastUpdate joins one step to
 * the next, so the speed does not depend on how often updates run.
 */
#include "engine/eventsbase/texanim/ZTextureAnim.h"

#include <cmath>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZRenderResourceTable.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZTextureAnim, ZSTDOBJ, TextureAnim, 100, 0x30, &ZTextureAnim::s_SceneValues);

void LinkTextureAnim() {}

namespace texture_anim {
constexpr ZSceneValue kRows[] = {{"m_fSpeed", ZSceneValueType::kFloat}};
}  // namespace texture_anim

const ZSceneValues ZTextureAnim::s_SceneValues{texture_anim::kRows, std::size(texture_anim::kRows)};

bool ZTextureAnim::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  // A speed stored as an integer is refused, not converted.
  if (value.key != stream.GetKeyId("m_fSpeed") || value.kind != ZPackedItem::kFloat) return false;
  m_fSpeed = value.real;
  return true;
}

const RTP::cDescriptor* ZTextureAnim::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_fCurrentFrame", &ZTextureAnim::m_fCurrentFrame),
      eventsave::FrameUpdateField<ZTextureAnim>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZTextureAnim::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  // m_LastUpdate is not among the saved fields. Setting it to the present clock keeps a reading
  // taken before the load out of the first step.
  if (eventsave::IsSaveGame(stream)) m_LastUpdate = GetSceneServices().GetGameTime();
}

void ZTextureAnim::OnInit() { GetOwnerGeom()->SetRenderNotify(true); }

void ZTextureAnim::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  std::int32_t count = 0;
  ZRenderResourceTable& table = GetRenderResourceTable();
  // No animated texture, or one without frames (nothing to take the frame modulo).
  if (!table.GetTextureAnimFrameCount(owner->GetBaseGeom()->m_RenderPrim, count) || count <= 0) {
    Stop();
    return;
  }
  const EngineTicks now = GetSceneServices().GetGameTime();
  const float dt = m_LastUpdate < 0 ? 0.0f : float(now - m_LastUpdate) / 1024.0f;
  m_LastUpdate = now;
  const float n = float(count);
  // With 8 frames, a speed of -10 and the current frame at 1, a step of 256 ticks is 0.25 s:
  // fmod(-2.5 + 1, 8) gives -1.5, and adding 8 makes it 6.5.
  float frame = std::fmod(dt * m_fSpeed + m_fCurrentFrame, n);
  if (frame < 0.0f) frame += n;  // a negative speed runs backwards through the same frames
  // A speed that is not a number (or infinite) from the scene leaves the texture still.
  if (!(frame >= 0.0f && frame < n)) frame = std::isfinite(m_fCurrentFrame) ? m_fCurrentFrame : 0.0f;
  m_fCurrentFrame = frame;
  table.SetTextureAnimFrame(GetRefFromGeom(owner), m_fCurrentFrame);
}

int ZTextureAnim::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  if (message == 2054) GetRenderResourceTable().SetTextureAnimFrame(GetRefFromGeom(GetOwnerGeom()), m_fCurrentFrame);
  return 0;
}

}  // namespace vq
