// Segment sequences: an instance whose current sound is a kind-3 record plays nothing itself;
// each frame it makes one child instance per segment that has come due, and when its children
// have all ended it loops, repeats or ends.
//
// A segment is 12 bytes {type, parameter, sound id}. Type 1 waits until the sequence asks for
// its next segment; types 2 to 4 are due `parameter` milliseconds into the sequence (mirrored
// about the start offset when it plays backwards).
//
// A sequence that follows a character (ZCharacterSoundHooks) plays some segments through it: a
// type-4 segment is the character's own footstep, and a type-3 segment names a variation of the
// character's speech (counted from 1; 0 names none) rather than a sound. The type-3 word is
// cleared once reached, whatever the target, so it speaks once per game (the definition block
// is saved with the game). Type-2 and type-3 segments put the character on the sequence's start
// and stop lists, once.
//
// The sequence counts its segments down as their instances end; a segment that makes no
// instance of its own (skipped, played by the character, refused) counts as ended at once, so
// the sequence still ends, loops or repeats.
#include <algorithm>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "engine/audio/soundengine/ZSoundNodePool.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZCharacterSoundHooks.h"

namespace vq {

namespace {

constexpr int kMaxNesting = 8;  // sequences within sequences stepped at once

enum SegmentType : std::uint32_t { kOnRequest = 1, kTimed = 2, kSpeech = 3, kFootstep = 4 };

}  // namespace

void ZSoundInstance::StepSequence(std::vector<std::uint32_t>& collected) { StepSequenceAt(collected, 0); }

void ZSoundInstance::StepSequenceAt(std::vector<std::uint32_t>& collected, int nesting) {
  ZDllSound* engine = GetSoundEngine();
  if (!engine || m_fRemaining <= 0.0f || (m_uFlags & kPaused)) return;
  std::uint8_t* sequence = GetSoundRecordOf(false);
  if (ZSoundDefinitions::Kind(sequence) != kSndKindSequence) return;
  const int count = LoadLE16(sequence + snd::kSequenceCount);
  if (m_nSegment >= count) return;
  const ZSoundDefinitions& definitions = engine->Definitions();
  const ZSoundBlockView block(definitions.Block(), definitions.Size());
  std::uint8_t* segments = block.At(LoadLE32(sequence + snd::kSequenceSegments), std::uint32_t(count) * kSndSegmentSize);
  if (!segments) return;

  m_uFlags |= kSequenceRunning;
  const std::uint8_t repeat = sequence[snd::kSequenceRepeat];
  if (!(m_uFlags & kRepeating) && repeat != 0) {
    m_uFlags |= kLooping;
    SetRepeat(repeat);
  }
  const bool backwards = (m_uFlags & kBackwards) != 0;
  const float played = float(engine->Now() - m_lStartTime) * (1.0f / 1024.0f) + m_fStartOffset;
  const std::uint8_t volume = sequence[snd::kSequenceVolume];
  const std::uint32_t self = m_uHandle;
  ZGEOM* target = GetGeomFromRef(m_Target);
  ZCharacterSoundHooks& characters = GetCharacterSoundHooks();
  const bool character = target && characters.IsCharacter(target);
  auto madeNothing = [this] {
    if (m_nLiveChildren > 0) --m_nLiveChildren;
  };

  for (int position = m_nSegment; position < count; ++position) {
    std::uint8_t* segment = segments + kSndSegmentSize * (backwards ? count - 1 - position : position);
    const std::uint32_t type = LoadLE32(segment);
    ZSoundDefinitionId sound = LoadLE32(segment + 8);
    if (type == kOnRequest) {
      if (!(m_uFlags & kNextSegment)) continue;
      m_uFlags &= ~std::uint32_t(kNextSegment);
    } else {
      float at = float(LoadLE32(segment + 4)) * 0.001f;
      const bool skipped = backwards ? at > m_fStartOffset : at < m_fStartOffset;
      if (skipped) {
        ++m_nSegment;
        madeNothing();
        continue;
      }
      if (backwards) at = 2.0f * m_fStartOffset - at;
      if (played < at) continue;
    }
    ++m_nSegment;
    if (type == kFootstep && character) {
      characters.PlayFootstep(target, 2);
      madeNothing();
      continue;
    }
    if (character && (type == kTimed || type == kSpeech)) {
      const ZGEOMREF ref = GetRefFromGeom(target);
      if (!engine->NodePool().Contains(m_uStartNotify, ref)) AddStartNotify(ref);
      if (!engine->NodePool().Contains(m_uStopNotify, ref)) AddStopNotify(ref);
    }
    if (type == kSpeech) {
      StoreLE32(segment + 8, 0);
      madeNothing();
      if (character && sound != 0 && std::uint32_t(characters.GetSpeechVariationCount(target)) >= sound) {
        const std::uint32_t speech = characters.Speak(target, std::int32_t(sound - 1));
        // The sequence may itself have been the speech the character stopped for the new one.
        if (engine->GetInstance(self) != this) return;
        if (ZSoundInstance* spoken = engine->GetInstance(speech)) spoken->SetVolume(float(volume) * 0.01f, 0);
      }
      continue;
    }
    ZSoundInstance* child = engine->AllocInstance();
    if (!child) {
      madeNothing();
      continue;
    }
    child->SetSound(sound);
    child->m_Owner = m_Owner;
    child->m_Target = m_Target;
    child->m_vLocalPosition = m_vLocalPosition;
    child->m_vLocalDirection = m_vLocalDirection;
    child->m_uGroup = m_uGroup;
    if (!child->Play()) {
      // Play may already have given the record back (a group that refused it).
      if (child->GetHandle() != 0) {
        child->Release();
        engine->FreeInstance(child);
      }
      madeNothing();
      continue;
    }
    // Starting applies the sound's definition, which sets the volume to full: the sequence's
    // volume goes on after it.
    if (volume != 0) child->m_afVolume[0] = float(volume) * 0.01f;
    child->m_uFlags |= kSegment;
    child->m_fStartDelay = m_fStartDelay;
    AddChild(child->GetHandle());
    child->m_uParent = m_uHandle;
    if (nesting < kMaxNesting) child->StepSequenceAt(collected, nesting + 1);
    collected.push_back(child->GetHandle());
  }
}

void ZSoundInstance::EndSequence() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine || !(m_uFlags & kSequenceRunning) || m_nLiveChildren != 0) return;
  const bool freeOnStop = (m_uFlags & kFreeOnStop) != 0;
  if (m_uFlags & kLooping) {
    if (m_uFlags & kRepeating) {
      if (m_nRepeat <= 1) {
        if (freeOnStop) {
          Release();
          engine->FreeInstance(this);
        } else {
          ReleaseChildren();
          m_fRemaining = 0.0f;
        }
        return;
      }
      --m_nRepeat;
    }
    // Go round again with a fresh choice of the requested sound.
    std::uint8_t* record = engine->GetSoundRecord(m_uRequestedSound);
    for (int depth = 0; record && ZSoundDefinitions::Kind(record) == kSndKindList && depth < kMaxNesting; ++depth) {
      const ZSoundDefinitions& definitions = engine->Definitions();
      record = engine->GetSoundRecord(
          ZSoundList::ChooseVariation(ZSoundBlockView(definitions.Block(), definitions.Size()), record));
    }
    if (ZSoundDefinitions::Kind(record) != kSndKindSequence) return;
    ReleaseChildren();
    SetCurrentSound(engine->Definitions().IdOf(record));
    m_lStartTime = engine->Now();
    m_nLiveChildren = std::uint8_t(LoadLE16(record + snd::kSequenceCount));
    m_nSegment = 0;
    return;
  }
  if (freeOnStop) {
    Release();
    engine->FreeInstance(this);
  } else {
    ReleaseChildren();
  }
}

}  // namespace vq
