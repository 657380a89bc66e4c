// CEaseInOut: a value that ramps between a minimum and a maximum. While active it climbs
// towards the maximum at `rate` a second; while inactive it falls towards the minimum twice
// as fast. The controller schemes scale their turning by it, so a stick turns gently at
// first and the turn dies away quickly once the stick is let go.
//
// The value always lies in [minimum, maximum]. Nothing of it is saved: a loaded game starts
// the ramp afresh from the value the constructor gave.
#pragma once

namespace vq {

class ISerializerStream;

class CEaseInOut {
 public:
  static constexpr float kEpsilon = 1.0f / 8192.0f;

  CEaseInOut(float maximum, float minimum, float ratePerSecond, float value, bool active)
      : m_fMaximum(maximum), m_fMinimum(minimum), m_fRate(ratePerSecond), m_fValue(value), m_bActive(active) {}
  virtual ~CEaseInOut() = default;

  // Store nothing.
  virtual void Load(ISerializerStream*) {}
  virtual void Save(ISerializerStream*) {}

  // One frame of `frameSeconds` towards the target of the current activity.
  void Update(float frameSeconds);
  void SetActive(bool active) { m_bActive = active; }
  bool IsActive() const { return m_bActive; }
  float GetValue() const { return m_fValue; }

  float m_fMaximum;
  float m_fMinimum;
  float m_fRate;   // per second, rising; falling is twice as fast
  float m_fValue;  // minimum .. maximum
  bool m_bActive;
};

}  // namespace vq
