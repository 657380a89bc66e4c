// The loading screen's sequence: pictures placed by key frames over time, read from the
// scene's loading-screen script (XML) and sampled by the loading-screen player while a scene
// loads. A picture's x may follow the load progress instead of time.
//
// Script elements (names exact, first of two equal attributes wins):
//   <Loader_Sequence_Script>                               the root
//   <Key_Frame Time="s">                                   starts a key frame (no Time: its
//                                                          picture settings are ignored)
//   <Picture_Settings Picture="name" Position="x,y" Opacity="o" Multiply="m"
//                     Position_Interpolation="Time|Progress"/>
//   <Screen Screen_Size="w,h" Full_Progress_Time="s"/>
// A first key frame later than 0 gets a key at time 0 in front of it. Fields a key leaves
// out are completed: at the first key x, y = 0, opacity, multiply = 1, mode 0; later, the
// mode is carried over and values are interpolated in time towards the next key that has
// one (or held when none has).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

class ZLoaderSequence {
 public:
  enum PositionMode : std::int32_t { kByTime = 0, kByProgress = 1 };
  // Per key and picture. A field the script did not give holds the bit pattern 0xFFFFFFFF
  // until the sequence is completed.
  struct Entry {
    std::int32_t unused;
    std::int32_t picture;
    float x, y, opacity, multiply;
    std::int32_t mode;
  };
  // Key frames × pictures above this are refused (a hostile script could ask for gigabytes).
  static constexpr std::size_t kMaxEntries = 1u << 20;

  // Reads a script (the text is copied). False, with a log line, on a syntax error or a
  // sequence too large; the sequence is then empty.
  bool LoadFromXml(const char* text, std::size_t length);

  float GetX(int picture, float time);
  float GetY(int picture, float time);
  float GetOpacity(int picture, float time);
  float GetMultiply(int picture, float time);
  bool IsFinished(float time);

  float GetScreenWidth() const { return m_fScreenWidth; }
  float GetScreenHeight() const { return m_fScreenHeight; }
  void SetProgress(float progress) { m_fProgress = progress; }

  int GetKeyCount() const { return m_lKeyCount; }
  int GetPictureCount() const { return m_lPictureCount; }
  const char* GetPictureName(int picture) const;
  float GetKeyTime(int key) const { return m_aKeyTimes[static_cast<std::size_t>(key)]; }
  const Entry& GetEntry(int key, int picture) const;
  float GetLength() const { return m_fLength; }
  float GetFullProgressTime() const { return m_fFullProgressTime; }

 private:
  friend class ZLoader_Sequence_Script_Reader;
  enum Field { kX, kY, kOpacity, kMultiply };
  float Sample(int picture, float time, Field field);
  Entry& At(int key, int picture);
  void Complete();

  std::int32_t m_lKeyCount = 0;
  std::int32_t m_lPictureCount = 0;
  std::vector<char> m_aNames;                // zero-terminated names in first-use order
  std::vector<std::int32_t> m_aNameOffsets;  // one per picture
  std::vector<float> m_aKeyTimes;            // seconds, one per key
  std::vector<Entry> m_aEntries;             // key-major, K × P
  float m_fLength = 0.0f;                    // the largest key time
  float m_fScreenWidth = 640.0f;
  float m_fScreenHeight = 400.0f;
  float m_fFullProgressTime = 0.0f;
  float m_fProgress = 0.0f;    // load progress 0..1, set by the player
  float m_fTimeOffset = 0.0f;  // time the sequence stood still waiting for progress
};

}  // namespace vq
