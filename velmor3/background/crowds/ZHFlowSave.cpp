// The crowd in a saved game: the persons as one blob "FlowInstances" of 14 bytes each, then the
// scheduler. The live crowd is rebuilt from the blob when saving too, so a game that goes on
// after a save matches one that is loaded from it (positions are kept to 1/16 of a cell).
//
// Person record, little-endian: u8 timer, u8 flags (bit 6 clear), u8 state | template << 4,
// u8 accessory, i16 heading, i16 schedule link (1-based person index, 0 = none), i16 x, z and
// height * 16.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

namespace {

std::int16_t Sixteenths(float v) {
  const float s = v * 16.0f;
  if (!(s > -32768.0f)) return -32768;
  if (s > 32767.0f) return 32767;
  return std::int16_t(s);
}

std::int16_t OneBased(const ZHFlowInstance* person, const ZHFlowInstance* first) {
  return person ? std::int16_t(person - first + 1) : 0;
}

}  // namespace

void ZHFlow::FillSaveBlob(std::vector<std::uint8_t>& blob) const {
  blob.assign(m_Persons.size() * kPersonSaveBytes, 0);
  for (std::size_t i = 0; i < m_Persons.size(); ++i) {
    const ZHFlowInstance& p = m_Persons[i];
    std::uint8_t* r = &blob[i * kPersonSaveBytes];
    r[0] = p.m_Timer;
    r[1] = std::uint8_t(p.m_Flags & ~ZHFlowInstance::kUnsaved);
    r[2] = std::uint8_t((p.m_State & 15) | (p.m_Template & 15) << 4);
    r[3] = p.m_Accessory;
    StoreLE16(r + 4, std::uint16_t(p.m_Heading));
    StoreLE16(r + 6, std::uint16_t(OneBased(p.m_pScheduleNext, m_Persons.data())));
    StoreLE16(r + 8, std::uint16_t(Sixteenths(p.m_X)));
    StoreLE16(r + 10, std::uint16_t(Sixteenths(p.m_Z)));
    StoreLE16(r + 12, std::uint16_t(Sixteenths(p.m_Height)));
  }
}

bool ZHFlow::RestoreFromBlob(const std::vector<std::uint8_t>& blob, std::string& error) {
  const std::size_t count = m_Persons.size();
  const int templates = std::max(1, std::min(m_nTemplates, int(kMaxUsedTemplates)));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = &blob[i * kPersonSaveBytes];
    const std::int16_t link = std::int16_t(LoadLE16(r + 6));
    if (link < 0 || std::size_t(link) > count) {
      error = "person " + std::to_string(i) + " links to person " + std::to_string(link) + " of " +
              std::to_string(count);
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = &blob[i * kPersonSaveBytes];
    ZHFlowInstance& p = m_Persons[i];
    p = ZHFlowInstance{};
    p.m_Timer = r[0];
    p.m_Flags = r[1];
    p.m_State = r[2] & 15;
    // A state this crowd has no object for, or a template it does not use, is the crowd's
    // own default.
    if (p.m_State != kStateNone && !GetState(p.m_State)) p.m_State = kStateStand;
    p.m_Template = std::uint8_t(r[2] >> 4);
    if (p.TemplateIndex() >= templates) p.m_Template = 0;
    p.m_Accessory = r[3];
    p.m_Heading = std::int16_t(LoadLE16(r + 4));
    const std::int16_t link = std::int16_t(LoadLE16(r + 6));
    p.m_pScheduleNext = link ? &m_Persons[std::size_t(link - 1)] : nullptr;
    p.m_X = float(std::int16_t(LoadLE16(r + 8))) / 16.0f;
    p.m_Z = float(std::int16_t(LoadLE16(r + 10))) / 16.0f;
    p.m_Height = float(std::int16_t(LoadLE16(r + 12))) / 16.0f;
  }
  return true;
}

bool ZHFlow::CheckSchedule(std::string& error) const {
  // Every chain from a slot head must end, and no person may sit in two places: a loop would
  // keep the scheduler walking for ever.
  std::vector<std::uint8_t> seen(m_Persons.size(), 0);
  for (int slot = 0; slot < ZHFlowScheduler::kSlots; ++slot) {
    for (const ZHFlowInstance* p = m_pScheduler->m_apSlots[slot]; p; p = p->m_pScheduleNext) {
      std::uint8_t& mark = seen[PersonIndex(*p)];
      if (mark) {
        error = "person " + std::to_string(PersonIndex(*p)) + " is reached twice from the scheduler's slots";
        return false;
      }
      mark = 1;
    }
  }
  return true;
}

void ZHFlow::Exchange(ISerializerStream* stream, bool writing) {
  ZSTDOBJ::Exchange(stream, writing);
  const char* name = GetBaseGeom()->GetDisplayName();
  auto damaged = [&](const std::string& what) {
    Log("Crowd \"%s\": the saved crowd does not fit: %s; the load fails", name, what.c_str());
    GetGeomBuffer().MarkLoadDamaged();
    // Nobody is scheduled from a damaged state: its links may run in circles.
    if (m_pScheduler) {
      for (ZHFlowInstance*& head : m_pScheduler->m_apSlots) head = nullptr;
    }
  };

  std::vector<std::uint8_t> blob;
  if (writing) FillSaveBlob(blob);
  else blob.assign(m_Persons.size() * kPersonSaveBytes, 0);
  stream->SerializeBlob(stream->GetKeyId("FlowInstances"), blob.data(), std::uint32_t(blob.size()));
  if (!writing && stream->HasError()) {
    damaged("its persons are not the " + std::to_string(m_Persons.size()) + " of this crowd");
    return;
  }
  std::string error;
  if (!RestoreFromBlob(blob, error)) {
    damaged(error);
    return;
  }
  m_nNearest = 0;
  AllocateSpatialHash();

  ZHFlowScheduler none;
  ZHFlowScheduler& s = m_pScheduler ? *m_pScheduler : none;
  std::uint8_t heads[ZHFlowScheduler::kSlots * 2] = {};
  if (writing) {
    for (int i = 0; i < ZHFlowScheduler::kSlots; ++i)
      StoreLE16(heads + 2 * i, std::uint16_t(OneBased(s.m_apSlots[i], m_Persons.data())));
  }
  bool ok = SerializeKeyedUInt(*stream, "SchedulerlFrameCurrent", s.m_lFrameCurrent);
  ok = SerializeKeyedFloat(*stream, "SchedulerfNumSecondUpdate", s.m_fNumSecondUpdate) && ok;
  ok = SerializeKeyedInt(*stream, "SchedulerlCurrentSecondUpdate", s.m_lCurrentSecondUpdate) && ok;
  stream->SerializeBlob(stream->GetKeyId("SchedulerFrameFlowInstanceIndices"), heads, sizeof heads);
  if (writing) return;
  if (!ok || stream->HasError()) {
    damaged("its scheduler is missing or damaged");
    return;
  }
  s.m_lFrameCurrent &= ZHFlowScheduler::kSlots - 1;
  if (!(s.m_fNumSecondUpdate >= 0.0f && s.m_fNumSecondUpdate < 1.0f)) s.m_fNumSecondUpdate = 0.0f;
  if (s.m_lCurrentSecondUpdate < 0 || std::size_t(s.m_lCurrentSecondUpdate) >= m_Persons.size())
    s.m_lCurrentSecondUpdate = 0;
  for (int i = 0; i < ZHFlowScheduler::kSlots; ++i) {
    const std::int16_t head = std::int16_t(LoadLE16(heads + 2 * i));
    if (head < 0 || std::size_t(head) > m_Persons.size() || (head && !m_pScheduler)) {
      damaged("scheduler slot " + std::to_string(i) + " names person " + std::to_string(head));
      return;
    }
    s.m_apSlots[i] = head ? &m_Persons[std::size_t(head - 1)] : nullptr;
  }
  if (m_pScheduler && !CheckSchedule(error)) damaged(error);
}

}  // namespace vq
