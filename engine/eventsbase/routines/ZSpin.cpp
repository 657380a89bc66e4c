/*
 * Turns a geom at a constant rate about an axis fixed at init. OnInit converts the spin in place,
 * and TakeAxis derives from it the axis and each matrix row's angle to that axis. Every frame
 * update rotates the current matrix by the elapsed share of the spin and passes it through Correct
 * before storing it. Messages switch the updates and keep the run flags, which time the end of a
 * run but do not change the turning speed.
 */
#include "engine/eventsbase/routines/ZSpin.h"

#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSpin, ZGEOM, Spin, 0, 0x20, &ZSpin::s_SceneValues);

void LinkSpin() {}

namespace zspin {
constexpr float kDegToRad = 0.017453292f;
constexpr std::uint16_t kRenderEntryMade = 2054;
constexpr std::uint16_t kRenderEntryRemoved = 2053;
constexpr EngineTicks kStopTicks = 2048;
constexpr EngineTicks kStartTicks = 1024;
constexpr std::uint32_t kRecordAnimates = 0x1000;

ZVec3& Row(ZMat3& m, int k) { return k == 0 ? m.row0 : k == 1 ? m.row1 : m.row2; }
}  // namespace zspin

static constexpr ZSceneValue kZSpinValueRows[] = {
    {"m_vSpin", ZSceneValueType::kVec3},
    {"m_bFrameUpdates", ZSceneValueType::kBool},
};
const ZSceneValues ZSpin::s_SceneValues{kZSpinValueRows, std::size(kZSpinValueRows)};

bool ZSpin::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_bFrameUpdates") && value.kind == ZPackedItem::kBool) {
    SetFrameUpdates(value.boolean);
    return true;
  }
  return false;
}

bool ZSpin::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_vSpin") && sceneprop::AsVec3(elements, m_vSpin);
}

void ZSpin::SetFrameUpdates(bool on) {
  if (on) {
    // The clock starts first, so that time spent with updates off does not show up as one large
    // turn.
    m_Clock.Start(eventvalues::Now());
    EnableFrameUpdate(false);
  } else {
    DisableFrameUpdate();
  }
}

void ZSpin::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  ZMat3 matrix;
  owner->GetBaseGeom()->GetMatrix(matrix);
  // Scales to radians, then rotates from the geom's frame into its parent's. Both overwrite
  // m_vSpin, so this must run once per scene value; a second pass would convert it again.
  ZVec3::Scale(m_vSpin, zspin::kDegToRad);
  ZMat3::RotateVec(m_vSpin, m_vSpin, matrix);
  m_bStopping = m_bStarting = m_bRunning = false;
  m_StartAnimation = eventvalues::MessageId("MSG_StartAnimation");
  m_StopAnimation = eventvalues::MessageId("MSG_StopAnimation");
  // Needs the converted spin, since the matrix rows it is compared with are in the parent's frame.
  TakeAxis();
  owner->SetEventListBit1(true);
  owner->SetRenderNotify(true);
  std::string path;
  owner->GetPathName(path, false);
  // The spin is per 1/60 s, hence the 60: a length of 1.5 degrees is logged as 90 degrees a
  // second.
  Log("Spin: \"%s\" turns %.1f degrees a second", path.c_str(), double(ZVec3::Length(m_vSpin) * 60.0f / zspin::kDegToRad));
}

void ZSpin::TakeAxis() {
  ZMat3 matrix;
  GetOwnerGeom()->GetBaseGeom()->GetMatrix(matrix);
  ZVec3::NormalizeTo(m_vAxis, m_vSpin);
  for (int k = 0; k < 3; ++k) {
    const float c = ZVec3::Dot(zspin::Row(matrix, k), m_vAxis);
    m_fCos[k] = c;
    // Rounding can push the cosine slightly past 1, where the square root would be NaN. A row at
    // 60 degrees to the axis gives 0.5 and about 0.866.
    m_fSin[k] = std::fabs(c) >= 1.0f ? 0.0f : std::sqrt(1.0f - c * c);
  }
}

const RTP::cDescriptor* ZSpin::GetPropertyDescriptor() const {
  using eventsave::Field;
  // Axis, cosines and sines are not saved; Load derives them again when the axis is still zero.
  static const RTP::cProperty kSaved[] = {
      Field("m_vSpin", &ZSpin::m_vSpin),         Field("m_bStopping", &ZSpin::m_bStopping),
      Field("m_bStarting", &ZSpin::m_bStarting), Field("m_bRunning", &ZSpin::m_bRunning),
      Field("m_StartTime", &ZSpin::m_StartTime), eventsave::FrameUpdateField<ZSpin>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZSpin::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // A spin the scene set up keeps the axis it took then (turning about the axis leaves each
  // row's angle to it as it was); one made for the saved game had no spin at its init.
  if (ZVec3::IsZero(m_vAxis)) TakeAxis();
  m_Clock.Start(eventvalues::Now());
}

void ZSpin::Correct(ZMat3& matrix) const {
  for (int k = 0; k < 3; ++k) {
    ZVec3& row = zspin::Row(matrix, k);
    ZVec3 rest;
    // Removes the row's part along the axis, leaving the part across it. Setting that to the sine
    // and adding the axis times the cosine restores the stored angle and, as the squares add up to
    // 1, unit length.
    ZVec3::AddScaled(rest, row, m_vAxis, -ZVec3::Dot(row, m_vAxis));
    ZVec3::SetLength(rest, m_fSin[k]);
    ZVec3::AddScaled(row, rest, m_vAxis, m_fCos[k]);
  }
  // Copies, because SetFromDirection writes into the matrix these rows come from.
  const ZVec3 direction = matrix.row0;
  const ZVec3 up = matrix.row1;
  ZMat3::SetFromDirection(matrix, &direction, &up);
}

void ZSpin::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  const EngineTicks now = eventvalues::Now();
  // Counts in units of 1/60 s to match the spin: a frame of 0.05 s gives 3, so a spin of 1.5
  // degrees turns the geom by 4.5.
  const float step = m_Clock.Step(now) * 60.0f;
  if (m_bStopping) {
    // While stopping, m_StartTime holds the time of the stop message. The geom keeps its full
    // speed until more than 2048 ticks have passed, and still turns in the frame that switches the
    // updates off.
    if (now - m_StartTime > zspin::kStopTicks) {
      m_bStopping = false;
      DisableFrameUpdate();
    }
  } else if (m_bStarting && now - m_StartTime > zspin::kStartTicks) {
    m_bStarting = false;
  }
  ZMat3 matrix;
  owner->GetBaseGeom()->GetMatrix(matrix);
  ZVec3 angles;
  ZVec3::ScaleTo(angles, m_vSpin, step);
  ZMat3::RotateEuler(matrix, angles);
  Correct(matrix);
  owner->SetMatrix(matrix);
}

int ZSpin::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  if (message == zspin::kRenderEntryMade) {
    SetFrameUpdates(true);
  } else if (message == zspin::kRenderEntryRemoved) {
    SetFrameUpdates(false);
  } else if (m_StartAnimation != 0 && message == m_StartAnimation) {
    // A repeated start leaves the start time of the current run alone.
    if (!m_bStarting && !m_bRunning) {
      m_StartTime = eventvalues::Now();
      m_bStarting = m_bRunning = true;
    }
    if (GetOwnerGeom()->GetBaseGeom()->GetFlags() & zspin::kRecordAnimates) SetFrameUpdates(true);
  } else if (m_StopAnimation != 0 && message == m_StopAnimation) {
    m_bStopping = true;
    // Clearing the run flags lets a later start message begin a new run; the updates go on until
    // OnFrameUpdate ends them.
    m_bStarting = m_bRunning = false;
    m_StartTime = eventvalues::Now();
  }
  return 0;
}

}  // namespace vq
