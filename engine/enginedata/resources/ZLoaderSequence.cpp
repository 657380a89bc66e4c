/*
 * Turns a loading-screen script into a grid of key frames by pictures and samples that grid at a
 * given time. Loading parses the text twice, because the grid can be sized only once keys and
 * pictures are counted; Complete then fills the fields the script left out. The four getters share
 * Sample, which finds the two keys around the moment and blends them. Sample and IsFinished both
 * move one time offset, which holds the sequence at its full-progress time until the progress
 * reaches 1.
 */
#include "engine/enginedata/resources/ZLoaderSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/SimpleXML.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

// All bits set is a NaN when read as a float, and ParseNumber rejects NaN, so a number from the
// script cannot be mistaken for an unset field.
constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

// Compares bits because a NaN is unequal even to itself; a plain == against UnsetFloat() would be
// false for an unset field.
bool IsUnset(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits == kUnset;
}

bool IsUnset(std::int32_t v) { return static_cast<std::uint32_t>(v) == kUnset; }

float UnsetFloat() {
  float v;
  std::memcpy(&v, &kUnset, 4);
  return v;
}

// A finite number at the start of `text` (after blanks); `end` receives the rest.
bool ParseNumber(const char* text, float& value, const char** end = nullptr) {
  if (!text) return false;
  char* stop = nullptr;
  const float v = std::strtof(text, &stop);
  // strtof leaves stop at text when it finds no number, and it also accepts "inf" and "nan", which
  // the finite test turns away. On failure value keeps what it had.
  if (stop == text || !std::isfinite(v)) return false;
  value = v;
  if (end) *end = stop;
  return true;
}

// "a,b" with blanks allowed around the numbers.
bool ParsePair(const char* text, float& a, float& b) {
  const char* rest = nullptr;
  // The first number is already written to a when the second one fails, so callers use the pair
  // only after true.
  if (!ParseNumber(text, a, &rest)) return false;
  while (*rest == ' ' || *rest == '\t') ++rest;
  if (*rest != ',') return false;
  return ParseNumber(rest + 1, b);
}

}  // namespace

// Reads a loading-screen script in two passes over the same text: the first counts the key
// frames and collects the picture names, the second fills the sequence.
class ZLoader_Sequence_Script_Reader final : public SimpleXML {
 public:
  explicit ZLoader_Sequence_Script_Reader(ZLoaderSequence& sequence) : m_sequence(sequence) {}

  bool Read(const char* text, std::size_t length);

 private:
  void OnStartElement(const char* name, const char** attributes) override;
  void OnEndElement(const char* name) override;
  int FindPicture(const char* name) const;
  bool KeyTime(const char** attributes, float& time) const;

  ZLoaderSequence& m_sequence;
  int m_pass = 1;
  int m_keyCount = 0;                 // key frames counted in pass 1
  std::vector<std::string> m_names;   // picture names in first-use order
  float m_keyTime = -1.0f;            // the current key frame's time; -1 none
  int m_keysStored = 0;               // key frames stored in pass 2
  bool m_hasFullProgressTime = false;
  bool m_overflow = false;
};

// A missing, unreadable or negative Time fails, which leaves -1 free to mean that no key frame is
// current.
bool ZLoader_Sequence_Script_Reader::KeyTime(const char** attributes, float& time) const {
  return ParseNumber(FindAttribute(attributes, "Time"), time) && time >= 0.0f;
}

// Ignores case, so "Logo" and "logo" share one index, and the spelling met first is the one
// stored.
int ZLoader_Sequence_Script_Reader::FindPicture(const char* name) const {
  for (std::size_t i = 0; i < m_names.size(); ++i)
    if (CompareNoCase(m_names[i].c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

void ZLoader_Sequence_Script_Reader::OnStartElement(const char* name, const char** attributes) {
  ZLoaderSequence& seq = m_sequence;
  if (std::strcmp(name, "Key_Frame") == 0) {
    float time;
    if (!KeyTime(attributes, time)) {
      m_keyTime = -1.0f;
      return;
    }
    m_keyTime = time;
    if (m_pass == 1) {
      // A first key later than 0 counts twice, to make room for the key put in front of it: keys
      // at 2 and 5 need 3 slots, for 0, 2 and 5. Pass 2 must apply the same test, or the stored
      // keys would not match the count.
      m_keyCount += (m_keyCount == 0 && time != 0.0f) ? 2 : 1;
      return;
    }
    if (m_keysStored == 0 && time != 0.0f) seq.m_aKeyTimes[m_keysStored++] = 0.0f;
    VQ_ASSERT_MSG(m_keysStored < seq.m_lKeyCount, "loading-screen script: more key frames than counted");
    seq.m_aKeyTimes[static_cast<std::size_t>(m_keysStored++)] = time;
    seq.m_fLength = std::max(seq.m_fLength, time);
    return;
  }
  if (std::strcmp(name, "Picture_Settings") == 0) {
    const char* picture = FindAttribute(attributes, "Picture");
    if (m_keyTime < 0.0f || !picture) return;
    if (m_pass == 1) {
      if (FindPicture(picture) < 0) m_names.emplace_back(picture);
      return;
    }
    const int index = FindPicture(picture);
    VQ_ASSERT_MSG(index >= 0, "loading-screen script: picture not collected");
    // The key frame's start has already advanced m_keysStored, so the current key is one below it.
    // A picture named twice in one key updates the same entry, and only fields that parse are
    // overwritten.
    ZLoaderSequence::Entry& e = seq.At(m_keysStored - 1, index);
    e.picture = index;
    float a, b;
    if (ParsePair(FindAttribute(attributes, "Position"), a, b)) {
      e.x = a;
      e.y = b;
    }
    if (ParseNumber(FindAttribute(attributes, "Opacity"), a)) e.opacity = a;
    if (ParseNumber(FindAttribute(attributes, "Multiply"), a)) e.multiply = a;
    if (const char* mode = FindAttribute(attributes, "Position_Interpolation")) {
      // Another word leaves the mode unset, so Complete carries over the previous key's mode.
      if (std::strcmp(mode, "Time") == 0) e.mode = ZLoaderSequence::kByTime;
      else if (std::strcmp(mode, "Progress") == 0) e.mode = ZLoaderSequence::kByProgress;
    }
    return;
  }
  if (m_pass == 2 && std::strcmp(name, "Screen") == 0) {
    float a, b;
    if (ParsePair(FindAttribute(attributes, "Screen_Size"), a, b)) {
      seq.m_fScreenWidth = a;
      seq.m_fScreenHeight = b;
    }
    if (ParseNumber(FindAttribute(attributes, "Full_Progress_Time"), a)) {
      seq.m_fFullProgressTime = a;
      m_hasFullProgressTime = true;
    }
  }
}

void ZLoader_Sequence_Script_Reader::OnEndElement(const char* name) {
  // Picture settings that follow a closed key frame are ignored in both passes, instead of being
  // added to the key before them.
  if (std::strcmp(name, "Key_Frame") == 0) m_keyTime = -1.0f;
}

bool ZLoader_Sequence_Script_Reader::Read(const char* text, std::size_t length) {
  // Parse works on a zero-terminated copy, renewed for pass 2, so both passes start from the same
  // characters and the caller's text stays as it was.
  std::vector<char> copy(text, text + length);
  copy.push_back(0);
  if (!Parse(copy.data(), length)) return false;
  const std::size_t cells = static_cast<std::size_t>(m_keyCount) * m_names.size();
  // Tested before the grid is allocated. The limit is 1048576 cells, so 1024 keys by 1024 pictures
  // still pass.
  if (cells > ZLoaderSequence::kMaxEntries) {
    Log("loading-screen script: %d key frames x %zu pictures is too large", m_keyCount, m_names.size());
    return false;
  }
  ZLoaderSequence& seq = m_sequence;
  seq.m_lKeyCount = m_keyCount;
  seq.m_lPictureCount = static_cast<std::int32_t>(m_names.size());
  for (const std::string& n : m_names) {
    seq.m_aNameOffsets.push_back(static_cast<std::int32_t>(seq.m_aNames.size()));
    seq.m_aNames.insert(seq.m_aNames.end(), n.begin(), n.end());
    seq.m_aNames.push_back(0);
  }
  seq.m_aKeyTimes.assign(static_cast<std::size_t>(m_keyCount), UnsetFloat());
  ZLoaderSequence::Entry unset;
  // Filling with 0xFF bytes gives every field the unset pattern at once, the integer mode
  // included.
  std::memset(&unset, 0xFF, sizeof unset);
  seq.m_aEntries.assign(cells, unset);

  m_pass = 2;
  m_keyTime = -1.0f;
  copy.assign(text, text + length);
  copy.push_back(0);
  if (!Parse(copy.data(), length)) return false;
  // Without a time of its own in the script, the sequence waits for the load at its largest key
  // time.
  if (!m_hasFullProgressTime) seq.m_fFullProgressTime = seq.m_fLength;
  seq.Complete();
  return true;
}

// Starting from a fresh object also resets the progress and the time offset, so SetProgress has to
// be called again after loading.
bool ZLoaderSequence::LoadFromXml(const char* text, std::size_t length) {
  *this = ZLoaderSequence();
  if (!text) return false;
  ZLoader_Sequence_Script_Reader reader(*this);
  if (!reader.Read(text, length)) {
    Log("loading-screen script: could not be read");
    *this = ZLoaderSequence();
    return false;
  }
  return true;
}

// Each key has a row with one entry per picture: with 3 pictures, key 2 and picture 1 is entry 7.
// The range is the caller's duty.
ZLoaderSequence::Entry& ZLoaderSequence::At(int key, int picture) {
  return m_aEntries[static_cast<std::size_t>(key) * static_cast<std::size_t>(m_lPictureCount) +
                    static_cast<std::size_t>(picture)];
}

const ZLoaderSequence::Entry& ZLoaderSequence::GetEntry(int key, int picture) const {
  VQ_ASSERT(key >= 0 && key < m_lKeyCount && picture >= 0 && picture < m_lPictureCount);
  return const_cast<ZLoaderSequence*>(this)->At(key, picture);
}

// The pointer leads into the sequence's own name buffer and is good only until the next load.
const char* ZLoaderSequence::GetPictureName(int picture) const {
  VQ_ASSERT(picture >= 0 && picture < m_lPictureCount);
  return m_aNames.data() + m_aNameOffsets[static_cast<std::size_t>(picture)];
}

// A template, so that the reference is const or writable to match the entry. The cases must keep
// the order of Field, since Complete and Sample pass its values as numbers.
template <typename E>
static auto& FieldOf(E& e, int field) {
  switch (field) {
    case 0: return e.x;
    case 1: return e.y;
    case 2: return e.opacity;
    default: return e.multiply;
  }
}

// Visits each picture's keys in ascending order: the previous key is then already complete, while
// later keys still show which fields the script left out.
void ZLoaderSequence::Complete() {
  for (int p = 0; p < m_lPictureCount; ++p) {
    for (int k = 0; k < m_lKeyCount; ++k) {
      Entry& e = At(k, p);
      e.picture = p;
      if (k == 0) {
        if (IsUnset(e.x)) e.x = 0.0f;
        if (IsUnset(e.y)) e.y = 0.0f;
        if (IsUnset(e.opacity)) e.opacity = 1.0f;
        if (IsUnset(e.multiply)) e.multiply = 1.0f;
        if (IsUnset(e.mode)) e.mode = kByTime;
        continue;
      }
      const Entry& prev = At(k - 1, p);
      if (IsUnset(e.mode)) e.mode = prev.mode;
      for (int f = kX; f <= kMultiply; ++f) {
        float& v = FieldOf(e, f);
        if (!IsUnset(v)) continue;
        const float before = FieldOf(prev, f);
        v = before;
        for (int n = k + 1; n < m_lKeyCount; ++n) {
          const float next = FieldOf(At(n, p), f);
          if (IsUnset(next)) continue;
          const float t0 = m_aKeyTimes[static_cast<std::size_t>(k - 1)];
          const float t1 = m_aKeyTimes[static_cast<std::size_t>(n)];
          // Values 0, unset, unset, 8 at times 0, 1, 2, 4: the second becomes 0 + 8 * 1 / 4 = 2,
          // and the third, starting from that 2, becomes 2 + 6 * 1 / 3 = 4. Keys at equal times
          // hold the earlier value, which avoids a division by 0.
          if (t1 != t0) v = before + (next - before) * (m_aKeyTimes[static_cast<std::size_t>(k)] - t0) / (t1 - t0);
          break;
        }
      }
    }
  }
}

float ZLoaderSequence::Sample(int picture, float time, Field field) {
  if (m_lKeyCount == 0) return 0.0f;
  VQ_ASSERT(picture >= 0 && picture < m_lPictureCount);
  // While the load is unfinished the offset grows with time, so s stays at the full-progress time.
  // With that time at 3, a call at 5 sets the offset to 2; once progress is 1 the offset stays,
  // and a call at 6 samples second 4.
  if (time >= m_fFullProgressTime && m_fProgress < 1.0f) m_fTimeOffset = time - m_fFullProgressTime;
  float s = time - m_fTimeOffset;
  const float first = m_aKeyTimes.front();
  const float last = m_aKeyTimes.back();
  // Only x can follow the progress. The last of the leading keys at time 0 decides the mode for
  // the whole sequence. With keys from 0 to 8 and progress 0.25, s becomes 2.
  if (field == kX) {
    int k0 = 0;
    while (k0 + 1 < m_lKeyCount && m_aKeyTimes[static_cast<std::size_t>(k0 + 1)] <= 0.0f) ++k0;
    if (At(k0, picture).mode == kByProgress) s = last * m_fProgress + (1.0f - m_fProgress) * first;
  }
  s = std::clamp(s, 0.0f, std::max(last, 0.0f));
  // d becomes the first key later than s, or the last key when there is none, so the end of the
  // sequence gives the last key's value.
  int d = m_lKeyCount - 1;
  for (int k = 0; k < m_lKeyCount; ++k) {
    if (m_aKeyTimes[static_cast<std::size_t>(k)] > s) {
      d = k;
      break;
    }
  }
  const float g = d > 0 ? m_aKeyTimes[static_cast<std::size_t>(d - 1)] : 0.0f;
  const float f = d > 0 ? FieldOf(At(d - 1, picture), field) : 0.0f;
  const float l = m_aKeyTimes[static_cast<std::size_t>(d)];
  const float h = FieldOf(At(d, picture), field);
  // Two keys at one time (or a single key) hold the later key's value instead of dividing by 0.
  if (!(l > g)) return h;
  s = std::clamp(s, g, l);
  // Each value is weighted by the distance to the other key: x of 10 at time 0 and 30 at time 4,
  // sampled at 1, gives (30 * 1 + 10 * 3) / 4 = 15.
  return (h * (s - g) + f * (l - s)) / (l - g);
}

float ZLoaderSequence::GetX(int picture, float time) { return Sample(picture, time, kX); }
float ZLoaderSequence::GetY(int picture, float time) { return Sample(picture, time, kY); }
float ZLoaderSequence::GetOpacity(int picture, float time) { return Sample(picture, time, kOpacity); }
float ZLoaderSequence::GetMultiply(int picture, float time) { return Sample(picture, time, kMultiply); }

// Updates the offset by the same rule as Sample, so the answer does not depend on whether a
// picture was sampled first. The comparison is strict: a sequence exactly at its length is not
// finished.
bool ZLoaderSequence::IsFinished(float time) {
  if (time >= m_fFullProgressTime && m_fProgress < 1.0f) m_fTimeOffset = time - m_fFullProgressTime;
  return time - m_fTimeOffset > m_fLength;
}

}  // namespace vq
