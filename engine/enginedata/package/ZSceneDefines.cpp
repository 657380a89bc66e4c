/*
 * Writes a scene's named values to a serializer stream and reads them back, refusing input that
 * does not match the layout. The writer emits the fields of one entry after another; the reader
 * pulls items in the same order and compares them with what must come next. Expect makes that
 * comparison and words the error, while ReadSceneDefines checks types, sizes and counts. Reading
 * stops at the first fault, and the entries completed before it stay in the output.
 */
#include "engine/enginedata/package/ZSceneDefines.h"

#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedInput.h"

namespace vq {

bool IsSceneDefineType(std::int32_t type) {
  switch (type) {
    case kDefineInts:
    case kDefineFloats:
    case kDefineText:
    case kDefineText14:
    case kDefineGeomPath:
    case kDefineGeomPaths:
      return true;
    default:
      return false;
  }
}

static void WriteText(ISerializerStream& out, std::int32_t key, const std::string& text) {
  // The stream is handed a local copy, so the caller's const text is not exposed to the serializer
  // call.
  std::string copy = text;
  out.BeginField(key, kFieldString);
  out.SerializeString(copy);
  out.EndField(kFieldString);
}

static void WriteInt(ISerializerStream& out, std::int32_t key, std::int32_t value) {
  out.BeginField(key, kFieldInt);
  out.SerializeInt(value);
  out.EndField(kFieldInt);
}

void WriteSceneDefines(ISerializerStream& out, const std::vector<ZSceneDefine>& defines) {
  const std::int32_t kName = out.GetKeyId("Name");
  const std::int32_t kType = out.GetKeyId("Type");
  const std::int32_t kSize = out.GetKeyId("Size");
  const std::int32_t kData = out.GetKeyId("Data");
  out.BeginArray(out.GetKeyId("ZDefines"), static_cast<std::int32_t>(defines.size()));
  for (const ZSceneDefine& d : defines) {
    WriteText(out, kName, d.name);
    WriteInt(out, kType, d.type);
    switch (d.type) {
      case kDefineInts:
        // For ints the element count goes out twice, as "Size" and as the array's own count.
        // ReadSceneDefines compares the two, so both must come from the same vector.
        WriteInt(out, kSize, static_cast<std::int32_t>(d.ints.size()));
        out.BeginArray(kData, static_cast<std::int32_t>(d.ints.size()));
        for (std::int32_t v : d.ints) WriteInt(out, kData, v);
        out.EndArray();
        break;
      case kDefineFloats: {
        WriteInt(out, kSize, static_cast<std::int32_t>(d.floats.size()));
        std::vector<float> copy = d.floats;
        out.SerializeFloatArray(kData, copy.data(), static_cast<int>(copy.size()));
        break;
      }
      // Geom paths carry no "Size" field; the count of the array alone tells how many follow.
      // Adding one here would make the reader fail, as it expects the array right after "Type".
      case kDefineGeomPaths:
        out.BeginArray(kData, static_cast<std::int32_t>(d.paths.size()));
        for (const std::string& p : d.paths) WriteText(out, kData, p);
        out.EndArray();
        break;
      // Types 12, 14 and 16 end up here. The type is not checked on writing, so the caller must
      // supply one that IsSceneDefineType accepts, or ReadSceneDefines will refuse the entry.
      default:
        WriteText(out, kData, d.text);
        break;
    }
  }
  out.EndArray();
}

namespace {

// Pulls items and checks their kind and key; the first fault is kept in `what`.
struct Expect {
  ZPackedItemReader& in;
  std::string& what;
  std::size_t entry;

  // Takes one item from the stream whether or not it matches, so a failed call cannot be retried
  // with another kind. Callers copy the text or number out of the returned item before they ask
  // for the next one.
  const ZPackedItem* Item(ZPackedItem::Kind kind, std::int32_t key, const char* field) {
    const ZPackedItem& item = in.Next();
    if (item.kind == kind && item.key == key) return &item;
    what = "\"ZDefines\" entry " + std::to_string(entry) + ": expected the field \"" + field + "\"" +
           (item.kind == ZPackedItem::kError ? ", the stream is damaged or cut" : ", found another item");
    return nullptr;
  }
};

}  // namespace

bool ReadSceneDefines(ZPackedItemReader& in, std::vector<ZSceneDefine>& defines, std::string& what) {
  defines.clear();
  ZPackedInput& input = in.Input();
  const std::int32_t kName = input.GetKeyId("Name");
  const std::int32_t kType = input.GetKeyId("Type");
  const std::int32_t kSize = input.GetKeyId("Size");
  const std::int32_t kData = input.GetKeyId("Data");
  Expect expect{in, what, 0};
  const ZPackedItem* head = expect.Item(ZPackedItem::kArrayBegin, input.GetKeyId("ZDefines"), "ZDefines");
  if (!head) {
    // Replaces the message from Item, which would speak of entry 0 although no entry has been
    // reached yet.
    what = "the stream does not begin with the array \"ZDefines\"";
    return false;
  }
  const std::int32_t count = head->integer;
  if (count < 0) {
    what = "\"ZDefines\" has a negative count";
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    expect.entry = static_cast<std::size_t>(i);
    ZSceneDefine d;
    const ZPackedItem* item = expect.Item(ZPackedItem::kString, kName, "Name");
    if (!item) return false;
    d.name = item->text;
    if (!(item = expect.Item(ZPackedItem::kInt, kType, "Type"))) return false;
    d.type = item->integer;
    if (!IsSceneDefineType(d.type)) {
      what = "\"ZDefines\" entry \"" + d.name + "\" has the unknown type " + std::to_string(d.type);
      return false;
    }
    std::int32_t size = 0;
    // Only ints and floats store "Size"; for the other types `size` stays 0 and is not compared
    // with anything.
    if (d.type == kDefineInts || d.type == kDefineFloats) {
      if (!(item = expect.Item(ZPackedItem::kInt, kSize, "Size"))) return false;
      size = item->integer;
      if (size < 0) {
        what = "\"ZDefines\" entry \"" + d.name + "\" has the negative size " + std::to_string(size);
        return false;
      }
    }
    if (d.type == kDefineText || d.type == kDefineText14 || d.type == kDefineGeomPath) {
      if (!(item = expect.Item(ZPackedItem::kString, kData, "Data"))) return false;
      d.text = item->text;
      defines.push_back(std::move(d));
      continue;
    }
    if (!(item = expect.Item(ZPackedItem::kArrayBegin, kData, "Data"))) return false;
    const std::int32_t elements = item->integer;
    // Example: an ints entry with "Size" 3 whose array announces 4 elements is refused here,
    // before any element is read.
    if (d.type != kDefineGeomPaths && elements != size) {
      what = "\"ZDefines\" entry \"" + d.name + "\" declares " + std::to_string(size) +
             " elements and stores " + std::to_string(elements);
      return false;
    }
    // For ints and floats the checks above already rule out a negative count, so this one matters
    // for geom paths, which have no "Size" to compare with.
    if (elements < 0) {
      what = "\"ZDefines\" entry \"" + d.name + "\" has a negative element count";
      return false;
    }
    const ZPackedItem::Kind kind = d.type == kDefineInts     ? ZPackedItem::kInt
                                   : d.type == kDefineFloats ? ZPackedItem::kFloat
                                                             : ZPackedItem::kString;
    // Elements are taken as they arrive: a lying count runs into the end of the data, never
    // into an allocation.
    for (std::int32_t e = 0; e < elements; ++e) {
      if (!(item = expect.Item(kind, kData, "Data"))) return false;
      if (kind == ZPackedItem::kInt)
        d.ints.push_back(item->integer);
      else if (kind == ZPackedItem::kFloat)
        d.floats.push_back(item->real);
      else
        d.paths.push_back(item->text);
    }
    // An array holding more elements than it announced shows up here, because the next item is
    // then another element instead of the array's end. End items are expected with the key -1.
    if (!expect.Item(ZPackedItem::kArrayEnd, -1, "Data")) return false;
    // The entry is added only once its data has been read to the end, so a fault midway leaves no
    // half-filled define in the list.
    defines.push_back(std::move(d));
  }
  if (!expect.Item(ZPackedItem::kArrayEnd, -1, "ZDefines")) return false;
  return true;
}

}  // namespace vq
