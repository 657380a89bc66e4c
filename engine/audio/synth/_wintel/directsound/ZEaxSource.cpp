/*
 * Holds one voice's send values and passes them to the device as a whole block. A caller attaches
 * a buffer, edits the block in place and calls Apply; both Apply and SetDefaults send deferred.
 */
#include "engine/audio/synth/_wintel/directsound/ZEaxSource.h"

#include "engine/audio/synth/_wintel/directsound/ZDirectSoundError.h"

namespace vq {

namespace {
constexpr std::uint32_t kAutoFlags = dsound::eaxbufferflag::kDirectHFAuto | dsound::eaxbufferflag::kRoomAuto |
                                     dsound::eaxbufferflag::kRoomHFAuto;
}

ZEaxSource::ZEaxSource() : m_Block{} {
  m_Block.occlusionLFRatio = 0.25f;
  m_Block.occlusionRoomRatio = 0.5f;
}

bool ZEaxSource::Attach(dsound::SoundBuffer* buffer, bool defaults) {
  if (!AttachPropertySet(buffer)) return false;
  // Without defaults nothing is sent on attaching, and the block keeps its values until Apply.
  return !defaults || SetDefaults();
}

bool ZEaxSource::Apply() {
  if (m_pSet == nullptr) return false;
  // Set again on each call, so flags written through Block() do not survive.
  m_Block.flags = kAutoFlags;
  const dsound::Result r = m_pSet->Set(dsound::kEaxBufferSet, dsound::eaxprop::kAllParameters | dsound::eaxprop::kDeferred,
                                       &m_Block, sizeof m_Block);
  if (dsound::Failed(r)) ReportDirectSoundError(r, "ZEaxSource::Apply");
  return dsound::Succeeded(r);
}

bool ZEaxSource::SetDefaults() {
  if (m_pSet == nullptr) return false;
  // The flags here come from the library's defaults, not from kAutoFlags.
  m_Block = dsound::EaxBufferDefaults();
  return dsound::Succeeded(m_pSet->Set(dsound::kEaxBufferSet, dsound::eaxprop::kAllParameters | dsound::eaxprop::kDeferred,
                                       &m_Block, sizeof m_Block));
}

}  // namespace vq
