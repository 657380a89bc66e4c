// The vision system's set-up from the scene (grid, scene values, the seers and characters the
// scene lists) and its saved state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace visionsave {

// Takes the vision settings and reference lists the scene gives, registers seers and characters
// from them, and writes and reads the vision tables of a saved game. Scene values are only stored
// when they arrive; OnInit works out the grid and then hands them to each seer through the
// setters. Saving puts out the descriptor's fields first, then the seer table, the seeable table
// and one blob of run state. Loading takes them in that same order, because the counts among the
// fields say how many entries follow. A load found to be damaged ends with empty tables, not
// half-filled ones.
const char* OwnerName(const ZGEOM* owner) { return owner ? owner->GetBaseGeom()->GetDisplayName() : "CheckVisible"; }

// A scene value that must be a finite number, else refused with a message naming the owner.
bool FiniteValue(const ZPackedItem& value, float& out, const char* name, const char* owner) {
  // The value is parsed into a local, so `out` keeps what it held on both failing paths. False
  // means the item did not convert to a number; true with a logged refusal means the key was taken
  // and needs no further handling.
  float v = 0.0f;
  if (!sceneprop::AsFloat(value, v)) return false;
  if (!std::isfinite(v)) {
    Log("Vision on \"%s\": %s is not a number; it keeps its default", owner, name);
    return true;
  }
  out = v;
  return true;
}

// Little-endian fields of the run-state blob.
class BlobWriter {
 public:
  void U8(std::uint8_t v) { m_Bytes.push_back(v); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_Bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void I32(std::int32_t v) { U32(std::uint32_t(v)); }
  void F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  std::vector<std::uint8_t>& Bytes() { return m_Bytes; }

 private:
  std::vector<std::uint8_t> m_Bytes;
};

// Reads the fields in the order BlobWriter put them out. It holds only a reference, so the byte
// vector must outlive it, and it does not check for the end: the caller must supply at least as
// many bytes as it reads.
class BlobReader {
 public:
  explicit BlobReader(const std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}
  std::uint8_t U8() { return m_Bytes[m_nAt++]; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    // The cast comes before the shift because a byte is promoted to int, and a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(m_Bytes[m_nAt++]) << (8 * i);
    return v;
  }
  std::int32_t I32() { return std::int32_t(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }

 private:
  const std::vector<std::uint8_t>& m_Bytes;
  std::size_t m_nAt = 0;
};

// The time a saved age names: `age` ticks before `now`. A seer's next look may lie ahead of
// now and a frame clock behind the game's start, so the age keeps its sign; it is held within
// 2^30 ticks (about twelve days) either way, so that neither this subtraction nor any later
// "now - time" of a damaged save overflows.
EngineTicks TimeFromAge(EngineTicks now, std::int32_t age) {
  constexpr std::int64_t kLimit = std::int64_t(1) << 30;
  // With now at 5000, an age of 1000 gives 4000 and an age of -300 gives 5300, a time still ahead.
  return EngineTicks(std::int64_t(now) - std::clamp<std::int64_t>(age, -kLimit, kLimit));
}

// Bytes of the run state: the scan's part, then each seer's.
constexpr std::uint32_t kRunStateBytes = 4 + 1 + 4 * 3 + 32 + 4 + 1 + 4 + 4 + 4 + 1 + 4;
// 246 bytes: the sight bytes, the two box corners, the seen-cell mask, the tick fraction and the
// age. Both sums must change together with the writing and the reading half of SerializeRunState.
constexpr std::uint32_t kSeerRunStateBytes = 200 + 6 + 32 + 4 + 4;

}  // namespace visionsave

// Each name here has its branch in SetSceneProperty or, for the vector and the two reference
// lists, in SetSceneArray; a new row needs one too.
static constexpr ZSceneValue kZCheckVisibleValueRows[] = {
    {"m_fRangeMultiplier", ZSceneValueType::kFloat},
    {"m_rSeers", ZSceneValueType::kGeoms},
    {"m_lVisibleTypes", ZSceneValueType::kInt},
    {"m_fVisionRange", ZSceneValueType::kFloat},
    {"m_fVisionCone", ZSceneValueType::kFloat},
    {"m_fVerticalVisionCone", ZSceneValueType::kFloat},
    {"m_fSixthSenseRange", ZSceneValueType::kFloat},
    {"m_vOffset", ZSceneValueType::kVec3},
    {"m_rCharacters", ZSceneValueType::kGeoms},
};
const ZSceneValues ZCheckVisible::s_SceneValues{kZCheckVisibleValueRows, std::size(kZCheckVisibleValueRows)};

// True means the key was dealt with, even when its number was refused and logged; false means an
// unknown name or a value of the wrong kind.
bool ZCheckVisible::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  const char* owner = visionsave::OwnerName(GetOwner());
  if (Is(stream, value.key, "m_lVisibleTypes")) {
    std::int32_t mask = 0;
    if (!sceneprop::AsInt(value, mask)) return false;
    // The mask is read as signed and cast, so -1 gives all 32 bits.
    m_lSceneVisibleTypes = std::uint32_t(mask);
    return true;
  }
  if (Is(stream, value.key, "m_fRangeMultiplier")) {
    // A value that is not finite leaves this local at 1, and 1 is then stored.
    float multiplier = 1.0f;
    if (!visionsave::FiniteValue(value, multiplier, "the range multiplier", owner)) return false;
    if (multiplier < 0.0f) {
      Log("Vision on \"%s\": a negative range multiplier (%g) is refused; it stays %g", owner, double(multiplier),
          double(m_fRangeMultiplier));
      return true;
    }
    m_fRangeMultiplier = multiplier;
    return true;
  }
  // Ranges and cones take the setters' limits when the seers are registered (10 .. 10000
  // units, 0 .. 360 degrees); a sixth-sense range below 0 is none.
  float* target = Is(stream, value.key, "m_fVisionRange")          ? &m_fSceneRange
                  : Is(stream, value.key, "m_fVisionCone")         ? &m_fSceneCone
                  : Is(stream, value.key, "m_fVerticalVisionCone") ? &m_fSceneVerticalCone
                  : Is(stream, value.key, "m_fSixthSenseRange")    ? &m_fSceneSixthSense
                                                                   : nullptr;
  if (!target) return false;
  return visionsave::FiniteValue(value, *target, "a vision value", owner);
}

bool ZCheckVisible::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  const char* owner = visionsave::OwnerName(GetOwner());
  if (sceneprop::Is(stream, key, "m_vOffset")) {
    ZVec3 offset;
    if (!sceneprop::AsVec3(elements, offset)) return false;
    // A vector with a component that is not finite is dropped without a message, and the earlier
    // offset stays; the key still counts as taken.
    if (std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z)) m_vSceneOffset = offset;
    return true;
  }
  std::vector<ZGEOMREF>* list = sceneprop::Is(stream, key, "m_rSeers")        ? &m_SceneSeers
                                : sceneprop::Is(stream, key, "m_rCharacters") ? &m_SceneCharacters
                                                                              : nullptr;
  if (!list) return false;
  std::vector<std::uint32_t> refs;
  // The references go to a local list first, so a failure leaves the member list as it was, and
  // success replaces it whole instead of adding to it.
  if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
  list->assign(refs.begin(), refs.end());
  return true;
}

void ZCheckVisible::OnInit() {
  ComputeGridFromRooms();
  RegisterSceneSeers();
}

void ZCheckVisible::RegisterSceneSeers() {
  const char* owner = visionsave::OwnerName(GetOwner());
  // These two checks only report. The stored values go to the setters unchanged, and checking here
  // gives one message for the whole system, not one per seer: a range of 5 is reported as 10.
  if (m_fSceneRange < 10.0f || m_fSceneRange > 10000.0f)
    Log("Vision on \"%s\": a vision range of %g is taken as %g", owner, double(m_fSceneRange),
        double(m_fSceneRange < 10.0f ? 10.0f : 10000.0f));
  if (m_fSceneCone < 0.0f || m_fSceneCone > 360.0f)
    Log("Vision on \"%s\": a vision cone of %g degrees is taken as %g", owner, double(m_fSceneCone),
        double(m_fSceneCone < 0.0f ? 0.0f : 360.0f));
  for (ZGEOMREF ref : m_SceneSeers) {
    ZGEOM* seer = GetGeomFromRef(ref);
    if (!seer) continue;
    if (AddSeer(seer, m_lSceneVisibleTypes) == kSeerTableFull) continue;
    SetVisionRange(seer, m_fSceneRange);
    SetVisionCone(seer, m_fSceneCone);
    // A negative vertical cone is not passed on, so the seer keeps the one AddSeer left it with.
    if (m_fSceneVerticalCone >= 0.0f) SetVerticalVisionCone(seer, m_fSceneVerticalCone);
    SetSixthSenseRange(seer, m_fSceneSixthSense);
    SetSeerOffset(seer, m_vSceneOffset);
  }
  // This array runs parallel to m_SceneCharacters, and kNone marks a character without an entry.
  // It is sized before the refresh, which stops at the shorter of the two.
  m_SceneCharacterIndex.assign(m_SceneCharacters.size(), kNone);
  RefreshSceneCharacters();
}

// Brings the entries of the scene's characters in line with where they are now; used at set-up and
// at the start of each frame. False means this event went away during one of the calls, and the
// caller must then touch no member.
bool ZCheckVisible::RefreshSceneCharacters() {
  const ZEVENTREF self = GetRef();
  for (std::size_t k = 0; k < m_SceneCharacters.size() && k < m_SceneCharacterIndex.size(); ++k) {
    ZGEOM* geom = GetGeomFromRef(m_SceneCharacters[k]);
    std::uint8_t& index = m_SceneCharacterIndex[k];
    // A stored index alone proves nothing, since AddDecal can take a freed slot for a mark; hence
    // the comparison with the reference as well.
    if (!geom) {
      // The character went: so does its entry, when it is still the character's.
      if (index != kNone && m_Seeables[index].type != 0 && !m_Seeables[index].IsMark() &&
          m_Seeables[index].word == m_SceneCharacters[k])
        RemoveSeeable(index);
      index = kNone;
    } else if (geom->IsKindOf<ZCTRLIKLNKOBJ>()) {
      auto* character = static_cast<ZCTRLIKLNKOBJ*>(geom);
      UpdateCharacter(character);
      // `index` refers into a member array, so the check has to come before the assignment below.
      if (GetEventFromRef(self) != this) return false;
      index = character->m_nVisionIndex;
    } else {
      ZVec3 centre, half;
      geom->GetBaseGeom()->GetWorldBox(centre, half);
      if (index == kNone) {
        index = AddSeeable(geom, centre, kSeeableBody);
      } else {
        MoveSeeable(index, centre);
      }
    }
    if (GetEventFromRef(self) != this) return false;
  }
  return true;
}

// --- Saved state -------------------------------------------------------------------------------

const RTP::cDescriptor* ZCheckVisible::GetPropertyDescriptor() const {
  using eventsave::Field;
  static const RTP::cProperty kSaved[] = {
      Field("m_fRangeMultiplier", &ZCheckVisible::m_fRangeMultiplier),
      Field("m_nSeerCount", &ZCheckVisible::m_nSeerCount),
      Field("m_nSeeableCount", &ZCheckVisible::m_nSeeableCount),
      Field("m_nHighestMark", &ZCheckVisible::m_nHighestMark),
      Field("m_fMarkTimeFraction", &ZCheckVisible::m_fMarkTimeFraction),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZCheckVisible::Save(ISerializerStream* stream) {
  RTP::cBase::Save(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  ISerializerStream& s = *stream;
  // Load reads these keys in the same order; a change on one side needs the same change on the
  // other.
  for (int i = 0; i < m_nSeerCount; ++i) {
    ZVisionSeer& seer = m_Seers[i];
    SerializeKeyedUInt(s, "pSeer", seer.pSeer);
    SerializeKeyedBool(s, "bDisabled", seer.bDisabled);
    SerializeKeyedUInt(s, "lVisibleTypes", seer.lVisibleTypes);
    SerializeKeyedFloat(s, "fVisionRange", seer.fVisionRange);
    SerializeKeyedFloat(s, "fVisionCone", seer.fVisionCone);
    SerializeKeyedFloat(s, "fVerticalVisionCone", seer.fVerticalVisionCone);
    SerializeKeyedFloat(s, "fLightMultiplier", seer.fLightMultiplier);
    SerializeKeyedFloat(s, "fSixthSenseRange", seer.fSixthSenseRange);
    s.SerializeFloatArray(s.GetKeyId("vOffset"), &seer.vOffset.x, 3);
    SerializeKeyedUInt(s, "lFlag", seer.lFlag);
  }
  // Free slots below the count are written too, so each entry keeps its index, by which the seers'
  // sight bytes are addressed.
  for (int i = 0; i < m_nSeeableCount; ++i) {
    ZVisionSeeable& entry = m_Seeables[i];
    SerializeKeyedUShort(s, "type", entry.type);
    if (entry.IsMark()) {
      // The signed time travels as unsigned bits: -1 is written as 65535 and turns back into -1
      // when Load casts it.
      std::uint16_t time = std::uint16_t(entry.Time());
      std::uint16_t decalType = entry.DecalType();
      SerializeKeyedUShort(s, "wTime", time);
      SerializeKeyedUShort(s, "wDecalType", decalType);
    } else {
      SerializeKeyedUInt(s, "pSeeable", entry.word);
    }
    s.SerializeFloatArray(s.GetKeyId("pos"), &entry.pos.x, 3);
  }
  SerializeRunState(s);
}

// The run state follows the tables: what each seer sees and when it looks again, and where the
// frames' scan stands, so a restored level goes on as the saved one would have, telling no
// seer again what it already sees. Times are kept as ticks before the save.
void ZCheckVisible::SerializeRunState(ISerializerStream& s) {
  const EngineTicks now = eventvalues::Now();
  // Writing and reading share this size: with two seers it is 71 + 2 * 246 = 563 bytes.
  const std::uint32_t size = visionsave::kRunStateBytes + visionsave::kSeerRunStateBytes * std::uint32_t(m_nSeerCount);
  std::vector<std::uint8_t> bytes(size, 0);
  if (s.IsWriting()) {
    visionsave::BlobWriter w;
    w.I32(m_nCursor);
    w.U8(m_bResume ? 1 : 0);
    for (int v : m_ResumeCell) w.I32(v);
    for (std::uint32_t v : m_ResumeMask) w.U32(v);
    w.I32(m_nResumeSlot);
    w.U8(m_bWrapped ? 1 : 0);
    w.I32(now - m_LastWrap);
    w.I32(m_LastSweepTicks);
    w.U32(m_nFrames);
    w.U8(m_bFrameClock ? 1 : 0);
    w.I32(now - m_LastFrameTime);
    for (int i = 0; i < m_nSeerCount; ++i) {
      const ZVisionSeer& seer = m_Seers[i];
      for (std::uint8_t v : seer.sight) w.U8(v);
      for (const auto& corner : seer.lastBox) {
        for (std::int8_t v : corner) w.U8(std::uint8_t(v));
      }
      for (std::uint32_t v : seer.seenCells) w.U32(v);
      w.F32(seer.tickFraction);
      w.I32(now - seer.lastUpdate);
    }
    bytes = std::move(w.Bytes());
    VQ_ASSERT_MSG(bytes.size() == size, "the vision's run state is not the size it is read back with");
  }
  s.SerializeBlob(s.GetKeyId("RunState"), bytes.data(), size);
  if (s.IsWriting() || s.HasError()) return;
  visionsave::BlobReader r(bytes);
  m_nCursor = std::clamp(r.I32(), 0, m_nSeerCount);
  m_bResume = r.U8() != 0;
  for (int& v : m_ResumeCell) v = std::clamp(r.I32(), 0, kGridCells - 1);
  m_ResumeCell[1] = 0;
  for (std::uint32_t& v : m_ResumeMask) v = r.U32();
  m_nResumeSlot = std::clamp(r.I32(), 0, kCellCapacity);
  m_bWrapped = r.U8() != 0;
  m_LastWrap = visionsave::TimeFromAge(now, r.I32());
  // This is a length of time, not a moment, so it needs no shift to the present clock.
  m_LastSweepTicks = r.I32();
  m_nFrames = r.U32();
  m_bFrameClock = r.U8() != 0;
  m_LastFrameTime = visionsave::TimeFromAge(now, r.I32());
  for (int i = 0; i < m_nSeerCount; ++i) {
    ZVisionSeer& seer = m_Seers[i];
    for (std::uint8_t& v : seer.sight) v = r.U8();
    for (auto& corner : seer.lastBox) {
      for (int a = 0; a < 3; ++a) {
        const int limit = a == 1 ? 0 : kGridCells - 1;
        // The byte is turned back to signed before the clamp, so 0xFF is -1 and becomes 0, not the
        // far edge of the grid.
        corner[a] = std::int8_t(std::clamp(int(std::int8_t(r.U8())), 0, limit));
      }
    }
    for (std::uint32_t& v : seer.seenCells) v = r.U32();
    const float fraction = r.F32();
    seer.tickFraction = fraction >= 0.0f && fraction < 1.0f ? fraction : 0.0f;
    seer.lastUpdate = visionsave::TimeFromAge(now, r.I32());
  }
}

void ZCheckVisible::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  ISerializerStream& s = *stream;
  const char* owner = visionsave::OwnerName(GetOwner());
  // Leaves the object as an empty system that can go on running. Entries are cleared before the
  // relink so that no cell keeps an old index, and the raised serial tells a scan in progress that
  // its tables changed.
  auto refuse = [&](const char* what) {
    Log("Vision on \"%s\": the saved state is refused (%s); the tables start empty", owner, what);
    for (ZVisionSeer& seer : m_Seers) seer = ZVisionSeer{};
    for (ZVisionSeeable& entry : m_Seeables) entry = ZVisionSeeable{};
    RelinkAll(false);
    m_nSeerCount = m_nSeeableCount = 0;
    m_nHighestMark = -1;
    m_bResume = false;
    m_nCursor = 0;
    ++m_nSerial;
  };
  // These tests must come before the loops, which use the counts as array bounds.
  if (s.HasError() || m_nSeerCount < 0 || m_nSeerCount > kMaxSeers || m_nSeeableCount < 0 ||
      m_nSeeableCount > kMaxSeeables || m_nHighestMark < -1 || m_nHighestMark >= kMaxSeeables) {
    refuse("counts out of range");
    return;
  }
  // Written as a negated comparison so that NaN is caught too.
  if (!(m_fRangeMultiplier >= 0.0f && std::isfinite(m_fRangeMultiplier))) m_fRangeMultiplier = 1.0f;
  if (!(m_fMarkTimeFraction >= 0.0f && m_fMarkTimeFraction < 1.0f)) m_fMarkTimeFraction = 0.0f;
  const EngineTicks now = eventvalues::Now();
  bool ok = true;
  for (int i = 0; i < m_nSeerCount; ++i) {
    ZVisionSeer& seer = m_Seers[i];
    // The reset also drops sight bytes and seen cells from before the load; SerializeRunState
    // fills them afterwards.
    seer = ZVisionSeer{};
    // The call stands left of `&& ok`, so each field is still read after an earlier failure; the
    // other way round, the first failure would cut off the reads that follow.
    ok = SerializeKeyedUInt(s, "pSeer", seer.pSeer) && ok;
    ok = SerializeKeyedBool(s, "bDisabled", seer.bDisabled) && ok;
    ok = SerializeKeyedUInt(s, "lVisibleTypes", seer.lVisibleTypes) && ok;
    ok = SerializeKeyedFloat(s, "fVisionRange", seer.fVisionRange) && ok;
    ok = SerializeKeyedFloat(s, "fVisionCone", seer.fVisionCone) && ok;
    ok = SerializeKeyedFloat(s, "fVerticalVisionCone", seer.fVerticalVisionCone) && ok;
    ok = SerializeKeyedFloat(s, "fLightMultiplier", seer.fLightMultiplier) && ok;
    ok = SerializeKeyedFloat(s, "fSixthSenseRange", seer.fSixthSenseRange) && ok;
    s.SerializeFloatArray(s.GetKeyId("vOffset"), &seer.vOffset.x, 3);
    ok = SerializeKeyedUInt(s, "lFlag", seer.lFlag) && ok;
    // The class bits are the seer's class, never the save's: a scan takes a seer marked as a
    // controlled character for one. The full-pass request is kept as saved.
    seer.lFlag = (seer.lFlag & kSeerPlayer) | SeerClassFlags(GetGeomFromRef(seer.pSeer));
    seer.lastUpdate = now;
    // Values no setter would have stored are taken back into their ranges.
    seer.fVisionRange = seer.fVisionRange >= 10.0f ? std::min(seer.fVisionRange, 10000.0f) : 10.0f;
    // Cones are held as cosines, so the limits are -1 and 1; NaN fails the comparison and ends as
    // 1.
    seer.fVisionCone = seer.fVisionCone >= -1.0f ? std::min(seer.fVisionCone, 1.0f) : 1.0f;
    seer.fVerticalVisionCone = seer.fVerticalVisionCone >= -1.0f ? std::min(seer.fVerticalVisionCone, 1.0f) : 1.0f;
    if (!(seer.fSixthSenseRange >= 0.0f && std::isfinite(seer.fSixthSenseRange))) seer.fSixthSenseRange = 0.0f;
    if (!std::isfinite(seer.vOffset.x) || !std::isfinite(seer.vOffset.y) || !std::isfinite(seer.vOffset.z))
      seer.vOffset = ZVec3{0.0f, 0.0f, 0.0f};
  }
  for (int i = m_nSeerCount; i < kMaxSeers; ++i) m_Seers[i] = ZVisionSeer{};
  for (ZVisionSeeable& entry : m_Seeables) entry = ZVisionSeeable{};
  for (int i = 0; i < m_nSeeableCount; ++i) {
    ZVisionSeeable& entry = m_Seeables[i];
    ok = SerializeKeyedUShort(s, "type", entry.type) && ok;
    if (entry.IsMark()) {
      std::uint16_t time = 0, decalType = 0;
      ok = SerializeKeyedUShort(s, "wTime", time) && ok;
      ok = SerializeKeyedUShort(s, "wDecalType", decalType) && ok;
      entry.SetMark(std::int16_t(time), decalType);
    } else {
      ok = SerializeKeyedUInt(s, "pSeeable", entry.word) && ok;
    }
    s.SerializeFloatArray(s.GetKeyId("pos"), &entry.pos.x, 3);
    if (entry.type == 0) entry.word = 0;
  }
  // The blob's size depends on the seer count, and it overwrites parts of the seers, so it comes
  // only after a good read of both tables.
  if (ok && !s.HasError()) SerializeRunState(s);
  if (!ok || s.HasError()) {
    refuse("damaged tables");
    return;
  }
  // Every allocated entry goes back into its cell in index order, the player under the same
  // limit as the others; the characters learn their index again.
  RelinkAll(false);
  for (int i = 0; i < m_nSeeableCount; ++i) {
    ZVisionSeeable& entry = m_Seeables[i];
    if (entry.type == 0 || entry.IsMark()) continue;
    ZGEOM* geom = GetGeomFromRef(entry.word);
    if (geom && geom->IsKindOf<ZCTRLIKLNKOBJ>()) static_cast<ZCTRLIKLNKOBJ*>(geom)->m_nVisionIndex = std::uint8_t(i);
  }
  m_SceneCharacterIndex.assign(m_SceneCharacters.size(), kNone);
  for (std::size_t k = 0; k < m_SceneCharacters.size(); ++k) {
    if (const ZGEOM* geom = GetGeomFromRef(m_SceneCharacters[k])) m_SceneCharacterIndex[k] = FindSeeable(geom);
  }
  ++m_nSerial;
}

}  // namespace vq
