// What a reader reports while it walks a stream item by item without knowing its objects
// (VisitNext): one call per item. Keys are the stored key ids (-1 when the item has none).
#pragma once

#include <cstdint>

namespace vq {

class ISerializerVisitor {
 public:
  virtual ~ISerializerVisitor() = default;
  virtual void OnString(std::int32_t key, const char* text) = 0;
  virtual void OnDouble(std::int32_t key, double value) = 0;
  virtual void OnFloat(std::int32_t key, float value) = 0;
  virtual void OnInt32(std::int32_t key, std::int32_t value) = 0;
  virtual void Unused4() {}
  virtual void OnInt16(std::int32_t key, std::int16_t value) = 0;
  virtual void Unused6() {}
  virtual void OnInt8(std::int32_t key, std::int8_t value) = 0;
  virtual void OnBool(std::int32_t key, bool value) = 0;
  virtual void OnBlob(std::int32_t key, const void* data, std::uint32_t size) = 0;
  // Up to 32 names; the rest of the array is null.
  virtual void OnNames(std::int32_t key, const char* const names[32]) = 0;
  virtual void OnReserved(std::int32_t key, std::int32_t value) = 0;
  virtual void OnCount(std::int32_t key, std::int32_t value) = 0;
  virtual void OnObjectBegin(std::int32_t key) = 0;
  virtual void OnObjectEnd() = 0;
  virtual void OnArrayBegin(std::int32_t key, std::int32_t count) = 0;
  virtual void OnArrayEnd() = 0;
  virtual void OnMark() = 0;
  virtual void OnEndOfStream() = 0;
};

class ZSerializerVisitor_Skip : public ISerializerVisitor {
 public:
  void OnString(std::int32_t, const char*) override {}
  void OnDouble(std::int32_t, double) override {}
  void OnFloat(std::int32_t, float) override {}
  void OnInt32(std::int32_t, std::int32_t) override {}
  void OnInt16(std::int32_t, std::int16_t) override {}
  void OnInt8(std::int32_t, std::int8_t) override {}
  void OnBool(std::int32_t, bool) override {}
  void OnBlob(std::int32_t, const void*, std::uint32_t) override {}
  void OnNames(std::int32_t, const char* const[32]) override {}
  void OnReserved(std::int32_t, std::int32_t) override {}
  void OnCount(std::int32_t, std::int32_t) override {}
  void OnObjectBegin(std::int32_t) override {}
  void OnObjectEnd() override {}
  void OnArrayBegin(std::int32_t, std::int32_t) override {}
  void OnArrayEnd() override {}
  void OnMark() override {}
  void OnEndOfStream() override {}
};

// Counts object depth: begin +1, end -1.
class ZSerializerVisitor_SkipObject : public ZSerializerVisitor_Skip {
 public:
  void OnObjectBegin(std::int32_t) override { ++m_depth; }
  void OnObjectEnd() override { --m_depth; }
  int m_depth = 0;
};

// Notes when a mark went by.
class ZSerializerVisitor_SkipToNextMark : public ZSerializerVisitor_Skip {
 public:
  void OnMark() override { m_seen = true; }
  bool m_seen = false;
};

}  // namespace vq
