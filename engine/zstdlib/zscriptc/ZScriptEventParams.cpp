// Parameter decoding of a script event: the class's layout says how many values of which kind
// the scene data hold; they are packed into a block the class's reader copies from.
#include <cstring>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"

namespace vq {

namespace {

// The 4-byte default covers 32-bit integers, floats and geom references; a text takes the size of
// a pointer because only its address goes into the block.
std::size_t ParameterBytes(std::uint16_t kind) {
  switch (kind) {
    case kScriptParamInt8: return 1;
    case kScriptParamInt16: return 2;
    case kScriptParamText: return sizeof(char*);
    default: return 4;
  }
}

// Values are packed without padding: an 8-bit value followed by a 32-bit one puts the latter at
// offset 1. Hence the memcpy, as such an address is not aligned.
template <class T>
void Append(std::vector<std::uint8_t>& block, T value) {
  const std::size_t at = block.size();
  block.resize(at + sizeof value);
  std::memcpy(block.data() + at, &value, sizeof value);
}

// A layout ends at kind 6; a kind of 7 or a layout without an end is refused.
constexpr int kMaxLayoutWords = 4096;

// The layout is checked to its end before the source is read. With `store` false every read is
// still made, so a mismatch is found, but nothing is packed and no text is allocated.
bool DecodeBlock(const ScriptClassRecord& c, ZScriptParameterSource& source,
                 std::map<std::string, char*>& sharedTexts, bool store, std::vector<std::uint8_t>& block) {
  const std::uint16_t* layout = c.parameterLayout;
  if (!layout) return true;
  std::size_t capacity = 0;
  int words = 0;
  for (; words < kMaxLayoutWords && (layout[words] & 7) != kScriptParamEnd; ++words) {
    if ((layout[words] & 7) == 7) return false;
    // The low three bits are the kind, the rest the count: five 16-bit integers are the word 5 * 8
    // + kScriptParamInt16 and add 10 bytes.
    capacity += std::size_t(layout[words] >> 3) * ParameterBytes(layout[words] & 7);
  }
  if (words == kMaxLayoutWords) return false;
  block.reserve(capacity);
  for (int w = 0; w < words; ++w) {
    const std::uint16_t kind = layout[w] & 7;
    const int count = layout[w] >> 3;
    switch (kind) {
      case kScriptParamInt8:
      case kScriptParamInt16:
      case kScriptParamInt32: {
        std::vector<std::int32_t> values(count);
        if (!source.ReadInts(values.data(), count)) return false;
        for (std::int32_t v : values) {
          if (!store) continue;
          // Narrowing keeps the low bits: -1 is stored as 0xFF, and 300 as 44.
          if (kind == kScriptParamInt8) Append(block, std::uint8_t(v));
          else if (kind == kScriptParamInt16) Append(block, std::uint16_t(v));
          else Append(block, v);
        }
        break;
      }
      case kScriptParamFloat: {
        std::vector<float> values(count);
        if (!source.ReadFloats(values.data(), count)) return false;
        if (store) for (float v : values) Append(block, v);
        break;
      }
      case kScriptParamText: {
        std::vector<std::string> values(count);
        if (!source.ReadTexts(values.data(), count)) return false;
        if (!store) break;
        for (const std::string& text : values) {
          // The lookup makes a null entry for a new text, so only its first appearance allocates.
          char*& copy = sharedTexts[text];
          if (!copy) {
            copy = static_cast<char*>(ScriptAllocZeroed(text.size() + 1));
            if (!copy) {
              // Takes back the entry just made, so the map holds only texts that have a copy.
              sharedTexts.erase(text);
              return false;
            }
            std::memcpy(copy, text.c_str(), text.size() + 1);
          }
          Append(block, copy);
        }
        break;
      }
      case kScriptParamGeomPath: {
        std::vector<std::uint32_t> refs(count);
        if (!source.ReadGeomPaths(refs.data(), count)) return false;
        if (store) for (std::uint32_t r : refs) Append(block, r);
        break;
      }
    }
  }
  return block.size() <= capacity;
}

}  // namespace

bool ZScriptEventCore::DecodeParameters(ZScriptParameterSource& source, std::map<std::string, char*>& sharedTexts) {
  if (!m_pClass) return false;
  m_pFirstList = CreateInstance();
  std::vector<std::uint8_t> block;
  if (!DecodeBlock(*m_pClass, source, sharedTexts, m_pFirstList != nullptr, block)) {
    Log("Script %s: its parameters do not match the class's layout\n", m_pClass->name ? m_pClass->name : "");
    // Text copies made so far stay in `sharedTexts` for other events to use.
    FreeAll();
    return false;
  }
  if (!m_pFirstList) return false;
  ScriptInstance* first = m_pFirstList->first;
  // The reader pulls its values through SvcReadParameters, which moves a cursor over this local
  // block. The cursor is cleared afterwards because the block dies with this call; the initialiser
  // runs last, when the parameters are in place.
  SetScriptParameterBlock(block.data(), block.data() + block.size());
  if (m_pClass->parameterReader) m_pClass->parameterReader(first);
  SetScriptParameterBlock(nullptr, nullptr);
  if (m_pClass->initialiser) m_pClass->initialiser(first);
  return true;
}

}  // namespace vq
