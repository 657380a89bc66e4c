/*
 * Sends room reverb values to the device through one buffer's property set and keeps a local copy
 * of them in a block. A successful attach has to come first, since every setter returns false
 * while there is no set. The setters change the block as well as the device, so a later Apply,
 * which sends the whole block, does not undo them.
 */
#include "engine/audio/synth/_wintel/directsound/ZEaxListener.h"

#include "engine/audio/synth/_wintel/directsound/ZDirectSoundError.h"

namespace vq {

ZEaxListener::ZEaxListener() : m_Block(dsound::EaxListenerDefaults()) {}

// The property set is let go before the buffer it may have come from. Detach leaves a null
// pointer, so the base destructor's second call does nothing.
ZEaxListener::~ZEaxListener() {
  Detach();
  if (m_pOwnBuffer) m_pOwnBuffer->Release();
}

bool ZEaxListener::Attach(dsound::SoundBuffer* buffer, bool defaults) {
  if (!AttachPropertySet(buffer)) return false;
  return !defaults || SetDefaults();
}

bool ZEaxListener::Apply() {
  if (m_pSet == nullptr) return false;
  // Without the deferred flag the room takes effect with this call, unlike SetDefaults, which
  // waits for a commit.
  const dsound::Result r = m_pSet->Set(dsound::kEaxListenerSet, dsound::eaxprop::kAllParameters, &m_Block, sizeof m_Block);
  if (dsound::Failed(r)) ReportDirectSoundError(r, "ZEaxListener::Apply");
  return dsound::Succeeded(r);
}

bool ZEaxListener::SetDefaults() {
  if (m_pSet == nullptr) return false;
  // The block is replaced before the device is asked, so it holds the defaults even when the call
  // fails.
  m_Block = dsound::EaxListenerDefaults();
  const dsound::Result r = m_pSet->Set(dsound::kEaxListenerSet, dsound::eaxprop::kAllParameters | dsound::eaxprop::kDeferred,
                                       &m_Block, sizeof m_Block);
  return dsound::Succeeded(r);
}

bool ZEaxListener::InitEax(dsound::Device* device, dsound::SoundBuffer* buffer, bool defaults) {
  if (buffer == nullptr) {
    if (device == nullptr) return false;
    // The own buffer is made once and used again by later calls; only the destructor releases it.
    if (m_pOwnBuffer == nullptr) {
      dsound::BufferDesc desc;
      desc.flags = dsound::bufferflag::kCtrl3D | dsound::bufferflag::kLocHardware;
      desc.bufferBytes = 64;
      desc.format = dsound::PcmFormat(1, 44100);
      const dsound::Result r = device->CreateSoundBuffer(desc, &m_pOwnBuffer);
      if (dsound::Failed(r)) {
        ReportDirectSoundError(r, "ZEaxListener::InitEax - create buffer failed");
        // Cleared so that the next call tries again and the destructor has nothing to release.
        m_pOwnBuffer = nullptr;
        return false;
      }
    }
    buffer = m_pOwnBuffer;
  }
  return Attach(buffer, defaults);
}

bool ZEaxListener::SetEnvironment(std::uint32_t environment) {
  if (m_pSet == nullptr) return false;
  m_Block.environment = environment;
  return dsound::Succeeded(m_pSet->Set(dsound::kEaxListenerSet, dsound::eaxprop::kEnvironment, &environment, sizeof environment));
}

bool ZEaxListener::SetEnvironmentSize(float size) {
  if (m_pSet == nullptr) return false;
  m_Block.environmentSize = size;
  // Only the size is sent, and deferred, while SetEnvironment acts at once.
  return dsound::Succeeded(m_pSet->Set(dsound::kEaxListenerSet,
                                       dsound::eaxprop::kEnvironmentSize | dsound::eaxprop::kDeferred, &size, sizeof size));
}

bool ZEaxListener::SetEnvironmentIndex(std::uint32_t index) {
  // The index is remembered even when no property set is attached and the call returns false.
  m_nEnvironment = index;
  return SetEnvironment(index);
}

}  // namespace vq
