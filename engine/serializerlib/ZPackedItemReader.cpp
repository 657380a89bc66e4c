/*
 * Turns the callbacks of one VisitNext call into a single ZPackedItem, so callers pull items
 * instead of being called back. Next points a short-lived Capture at m_item, lets the input fill
 * it and returns a reference to it, so the following Next or skip call overwrites what the caller
 * holds. The skip methods are loops over Next and move the same stream position.
 */
#include "engine/serializerlib/ZPackedItemReader.h"

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZSerializerVisitor.h"

namespace vq {

namespace {

class Capture final : public ISerializerVisitor {
 public:
  explicit Capture(ZPackedItem& item) : m_item(item) {}
  void OnString(std::int32_t k, const char* t) override { Set(ZPackedItem::kString, k).text = t; }
  void OnDouble(std::int32_t k, double v) override { Set(ZPackedItem::kDouble, k).real64 = v; }
  void OnFloat(std::int32_t k, float v) override { Set(ZPackedItem::kFloat, k).real = v; }
  void OnInt32(std::int32_t k, std::int32_t v) override { Set(ZPackedItem::kInt, k).integer = v; }
  void OnInt16(std::int32_t k, std::int16_t v) override { Set(ZPackedItem::kInt, k).integer = v; }
  void OnInt8(std::int32_t k, std::int8_t v) override { Set(ZPackedItem::kInt, k).integer = v; }
  void OnBool(std::int32_t k, bool v) override { Set(ZPackedItem::kBool, k).boolean = v; }
  // The size goes to `integer` and the bytes to `text`; assigning with an explicit size keeps zero
  // bytes inside the blob.
  void OnBlob(std::int32_t k, const void* data, std::uint32_t size) override {
    ZPackedItem& item = Set(ZPackedItem::kBlob, k);
    item.integer = static_cast<std::int32_t>(size);
    item.text.assign(static_cast<const char*>(data), size);
  }
  // Only the kind and key are kept; the names themselves are dropped.
  void OnNames(std::int32_t k, const char* const[32]) override { Set(ZPackedItem::kNames, k); }
  void OnReserved(std::int32_t k, std::int32_t v) override { Set(ZPackedItem::kReserved, k).integer = v; }
  void OnCount(std::int32_t k, std::int32_t v) override { Set(ZPackedItem::kCount, k).integer = v; }
  void OnObjectBegin(std::int32_t k) override { Set(ZPackedItem::kObjectBegin, k); }
  void OnObjectEnd() override { Set(ZPackedItem::kObjectEnd, -1); }
  void OnArrayBegin(std::int32_t k, std::int32_t count) override {
    Set(ZPackedItem::kArrayBegin, k).integer = count;
  }
  void OnArrayEnd() override { Set(ZPackedItem::kArrayEnd, -1); }
  void OnMark() override { Set(ZPackedItem::kMark, -1); }
  void OnEndOfStream() override { Set(ZPackedItem::kEnd, -1); }

 private:
  ZPackedItem& Set(ZPackedItem::Kind kind, std::int32_t key) {
    m_item.kind = kind;
    m_item.key = key;
    return m_item;
  }
  ZPackedItem& m_item;
};

}  // namespace

const ZPackedItem& ZPackedItemReader::Next() {
  // Once the stream has ended or failed, the same final item is returned again and the input is no
  // longer touched.
  if (m_done) return m_item;
  // The reset clears values of the previous item and sets the kind to kError, so a VisitNext that
  // fails before any callback already reads as an error.
  m_item = ZPackedItem{};
  Capture capture(m_item);
  const bool more = m_input.VisitNext(capture);
  if (!more) {
    // VisitNext answers false after the end marker too; anything else is a fault.
    if (m_item.kind != ZPackedItem::kEnd || m_input.HasError()) m_item.kind = ZPackedItem::kError;
    m_done = true;
  }
  return m_item;
}

bool ZPackedItemReader::SkipObjectBody() {
  return SkipBody(ZPackedItem::kObjectBegin, ZPackedItem::kObjectEnd);
}

bool ZPackedItemReader::SkipArrayBody() { return SkipBody(ZPackedItem::kArrayBegin, ZPackedItem::kArrayEnd); }

// Counts nested begins and ends of one kind; a well-formed stream nests the other kind inside.
bool ZPackedItemReader::SkipBody(ZPackedItem::Kind begin, ZPackedItem::Kind end) {
  // Starts at 1 because the caller has already consumed the begin item. With one nested object
  // inside, the depth runs 1, 2, 1, 0 and the loop stops on the outer end.
  int depth = 1;
  while (depth > 0) {
    const ZPackedItem& item = Next();
    // Next repeats its final item forever, so without this exit a cut stream would keep the loop
    // running.
    if (item.kind == ZPackedItem::kError || item.kind == ZPackedItem::kEnd) return false;
    if (item.kind == begin) ++depth;
    if (item.kind == end) --depth;
  }
  return true;
}

}  // namespace vq
