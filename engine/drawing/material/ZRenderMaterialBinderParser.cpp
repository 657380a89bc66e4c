/*
 * Turns a material's parameter tree into two ordered binder lists. Parse first walks the BIND
 * definitions and then the constant table, gathering binders in a temporary Collection that is
 * moved into the caller's pair only when both steps succeed. For a definition, DefinitionReader
 * fetches the typed items and holds the first error, a derived class's Add operation makes the
 * binder, and Collect applies the limit per list. Bad data ends in Invalid, whose false travels
 * back up to Parse.
 */
#include "engine/drawing/material/ZRenderMaterialBinderParser.h"

#include <type_traits>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"

namespace vq {

namespace {

// These keys are spelled again in ZMaterialKeys.h; a changed name has to be changed in both
// places.
constexpr std::uint32_t kBIND = MakeFourCC("BIND");
constexpr std::uint32_t kENAB = MakeFourCC("ENAB");
constexpr std::uint32_t kNAME = MakeFourCC("NAME");
constexpr std::uint32_t kVALU = MakeFourCC("VALU");
constexpr std::uint32_t kFLTV = MakeFourCC("FLTV");
constexpr std::uint32_t kBOOL = MakeFourCC("BOOL");
constexpr std::uint32_t kENUM = MakeFourCC("ENUM");
constexpr std::uint32_t kCOLO = MakeFourCC("COLO");
constexpr std::uint32_t kSPRI = MakeFourCC("SPRI");
constexpr std::uint32_t kRSTA = MakeFourCC("RSTA");
constexpr std::uint32_t kSCRL = MakeFourCC("SCRL");
constexpr std::uint32_t kTEXT = MakeFourCC("TEXT");
constexpr std::uint32_t kDMAP = MakeFourCC("DMAP");

// The items a definition reads, each as a result or the reason it is invalid.
class DefinitionReader {
 public:
  // The first error sticks: after it every read returns null, zero or false without replacing the
  // message. A caller can therefore read several items in a row and test Failed once.
  explicit DefinitionReader(const ZRenderMaterialParam& def) : m_Def(def) {}
  const std::string& Error() const { return m_Error; }
  bool Failed() const { return !m_Error.empty(); }

  // A missing optional item returns false but leaves no error, so false alone does not mean
  // invalid data.
  bool Find(std::uint32_t key, ZRenderMaterialParam& item, bool required) {
    if (Failed()) return false;
    if (m_Def.FindListItem(key, item)) return true;
    if (required) m_Error = "missing item " + FourCCToText(key);
    return false;
  }
  // An optional string that is absent gives null without an error; one that is present but
  // unreadable is an error all the same.
  const char* String(std::uint32_t key, bool required = true) {
    ZRenderMaterialParam item;
    if (!Find(key, item, required)) return nullptr;
    const char* text = item.GetString();
    if (!text) m_Error = FourCCToText(key) + " is not a string inside the material data";
    return text;
  }
  // Returns 0 on failure as well, so a caller for whom 0 has a meaning must also ask Failed.
  std::uint32_t UInt(std::uint32_t key) {
    ZRenderMaterialParam item;
    std::uint32_t value = 0;
    if (Find(key, item, true) && !item.GetUInt(0, value))
      m_Error = FourCCToText(key) + " is not a uint32 value";
    return value;
  }
  float Float(std::uint32_t key) {
    ZRenderMaterialParam item;
    float value = 0;
    if (Find(key, item, true) && !item.GetFloat(0, value))
      m_Error = FourCCToText(key) + " is not a float value";
    return value;
  }
  // Every element of a float or uint32 item, copied out of the block.
  template <class T>
  bool Values(std::uint32_t key, ZMaterialParamType type, std::vector<T>& values) {
    ZRenderMaterialParam item;
    if (!Find(key, item, true)) return false;
    // Checked before the resize, so the item's count sizes the vector only once the array is known
    // to lie inside the data.
    if (!item.HasValues(type)) {
      m_Error = FourCCToText(key) + " is not a " + MaterialParamTypeName(std::uint32_t(type)) +
                " array inside the material data";
      return false;
    }
    values.resize(item.GetCount());
    for (std::uint32_t i = 0; i < item.GetCount(); ++i) {
      // Chosen at compile time, so only the call that fits T is compiled.
      if constexpr (sizeof(T) == 4 && std::is_floating_point_v<T>)
        item.GetFloat(i, values[i]);
      else
        item.GetUInt(i, values[i]);
    }
    return true;
  }

 private:
  ZRenderMaterialParam m_Def;
  std::string m_Error;
};

}  // namespace

bool ZRenderMaterialBinderParser::Parse(ZRenderBinderListPair& pair, ZRenderMaterialInstance& instance) {
  VQ_ASSERT_MSG(pair.material.IsEmpty() && pair.object.IsEmpty(), "the binder lists are filled already");
  m_Error.clear();
  // Binders gather here, so a failure halfway destroys them with the collection and leaves the
  // pair empty.
  Collection collection;
  // Definitions come before constants, which fixes the order within each list; a failed definition
  // keeps the constants from being added at all.
  if (!ParseMaterialBinders(collection, instance) || !AddEngineConstants(collection, instance)) return false;
  pair.material.Assign(std::move(collection.lists[int(List::Material)]));
  pair.object.Assign(std::move(collection.lists[int(List::Object)]));
  return true;
}

bool ZRenderMaterialBinderParser::Collect(Collection& collection, List list, BinderPtr binder) {
  // A declined binder is a success and takes no place in the list.
  if (!binder) return true;
  std::vector<BinderPtr>& target = collection.lists[int(list)];
  // Tested before the push: the 256th binder fits, the 257th fails.
  if (target.size() >= std::size_t(kMaxBinders)) return false;
  target.push_back(std::move(binder));
  return true;
}

// The result is false in every case, so that callers can log and leave in one return statement.
bool ZRenderMaterialBinderParser::Invalid(const ZRenderMaterialInstance& instance,
                                          const ZRenderMaterialParam& where, const std::string& what) {
  m_Error = what;
  Log("Material data: material \"%s\" is invalid: %s\n%s", instance.GetName() ? instance.GetName() : "",
      what.c_str(), where.Describe().c_str());
  return false;
}

bool ZRenderMaterialBinderParser::ParseMaterialBinders(Collection& collection,
                                                       ZRenderMaterialInstance& instance) {
  const ZRenderMaterialParam& root = instance.GetRootParam();
  if (!root.HasItems())
    return Invalid(instance, root, "the root parameter is not a list inside the material data");
  for (std::uint32_t i = 0; i < root.GetCount(); ++i) {
    const ZRenderMaterialParam item = root.GetItem(i);
    // Other root items are passed over, and several BIND lists add their binders in the order they
    // stand.
    if (item.GetName() != kBIND) continue;
    if (!item.HasItems()) return Invalid(instance, item, "BIND is not a list inside the material data");
    for (std::uint32_t j = 0; j < item.GetCount(); ++j)
      if (!ParseDefinition(collection, instance, item.GetItem(j))) return false;
  }
  return true;
}

bool ZRenderMaterialBinderParser::ParseDefinition(Collection& collection, ZRenderMaterialInstance& instance,
                                                  const ZRenderMaterialParam& def) {
  if (!def.HasItems())
    return Invalid(instance, def, "a binder definition is not a list inside the material data");
  DefinitionReader read(def);
  // Zero means either switched off or unreadable, and Failed tells them apart. A switched-off
  // definition is accepted without a look at its other items, so even a DMAP passes here.
  if (read.UInt(kENAB) == 0) return read.Failed() ? Invalid(instance, def, read.Error()) : true;

  const std::uint32_t kind = def.GetName();
  List list = List::Material;
  BinderPtr binder;
  if (kind == kFLTV) {
    std::vector<float> values;
    // If the name is missing, the sticky error makes Values fail too, so no binder is made with a
    // null name. The values vector ends with this branch; the binder must copy what it needs from
    // it.
    const char* name = read.String(kNAME);
    if (read.Values(kVALU, ZMaterialParamType::Float, values))
      binder = AddFloatBinder(name, values.data(), std::uint32_t(values.size()));
  } else if (kind == kBOOL) {
    std::vector<std::uint32_t> values;
    const char* name = read.String(kNAME);
    if (read.Values(kVALU, ZMaterialParamType::UInt32, values))
      binder = AddIntBinder(name, values.data(), std::uint32_t(values.size()));
  } else if (kind == kENUM) {
    const char* name = read.String(kNAME);
    const char* value = read.String(kVALU);
    if (!read.Failed()) binder = AddEnumBinder(name, value);
  } else if (kind == kCOLO) {
    const char* name = read.String(kNAME);
    ZRenderMaterialParam value;
    // A value that is not a float array adds nothing; a float one must hold a whole colour.
    if (read.Find(kVALU, value, true) && value.Is(ZMaterialParamType::Float)) {
      std::vector<float> rgba;
      // AddColourBinder gets a bare pointer without a count, so exactly four floats must be
      // assured here.
      if (value.GetCount() != 4) return Invalid(instance, def, "COLO does not hold 4 floats");
      if (read.Values(kVALU, ZMaterialParamType::Float, rgba)) binder = AddColourBinder(name, rgba.data());
    }
  } else if (kind == kSPRI) {
    binder = AddSpriteBinder();
  } else if (kind == kRSTA) {
    // The blend mode and opacity are read only when blending is on; a definition with BENA 0 may
    // lack both.
    const bool blend = read.UInt(MakeFourCC("BENA")) != 0;
    const char* mode = nullptr;
    float opacity = 1.0f;
    if (blend) {
      mode = read.String(MakeFourCC("BMOD"));
      opacity = read.Float(MakeFourCC("OPAC"));
    }
    const bool alphaTest = read.UInt(MakeFourCC("ATST")) != 0;
    const std::uint32_t alphaReference = read.UInt(MakeFourCC("AREF"));
    const bool fog = read.UInt(MakeFourCC("FENA")) != 0;
    const char* cull = read.String(MakeFourCC("CULL"));
    const std::uint32_t zBias = read.UInt(MakeFourCC("ZBIA"));
    const float zOffset = read.Float(MakeFourCC("ZOFF"));
    // One test covers all the reads above, since the first failure is kept.
    if (!read.Failed())
      binder =
          AddRenderStateBinder(blend, mode, opacity, alphaTest, alphaReference, fog, cull, zBias, zOffset);
  } else if (kind == kSCRL) {
    std::vector<float> speeds;
    if (read.Values(MakeFourCC("SPED"), ZMaterialParamType::Float, speeds))
      binder = AddScrollBinder(speeds.data(), std::uint32_t(speeds.size()));
  } else if (kind == kTEXT) {
    const char* name = read.String(kNAME);
    const std::int32_t id = std::int32_t(read.UInt(MakeFourCC("TXID")));
    const char* minFilter = read.String(MakeFourCC("FMIN"), false);
    const char* magFilter = read.String(MakeFourCC("FMAG"), false);
    const char* mipFilter = read.String(MakeFourCC("FMIP"), false);
    const char* addressU = read.String(MakeFourCC("TILU"), false);
    const char* addressV = read.String(MakeFourCC("TILV"), false);
    const char* addressW = read.String(MakeFourCC("TILW"), false);
    if (!read.Failed()) {
      // Ids from 0x80000000 up turn negative in the cast. The top bit is masked off and the rest
      // counts from 34: 0x80000002 gives constant 36.
      if (id < 0) {
        // A built-in texture: the engine constants from 34 on.
        binder = AddEngineConstantBinder(List::Material, name, (std::uint32_t(id) & 0x7FFFFFFFu) + 34);
      } else {
        // Collect below uses the same variable, so the list the binder is told about is the one it
        // lands in.
        list = IsTextureAnimated(id) ? List::Object : List::Material;
        binder =
            AddTextureBinder(list, name, id, minFilter, magFilter, mipFilter, addressU, addressV, addressW);
      }
    }
  } else if (kind == kDMAP) {
    return Invalid(instance, def, "DMAP binders are not supported");
  }
  // Errors of all the branches meet here. An unknown kind arrives with no error and a null binder,
  // which Collect accepts, so it is ignored.
  if (read.Failed()) return Invalid(instance, def, FourCCToText(kind) + ": " + read.Error());
  if (!Collect(collection, list, std::move(binder)))
    return Invalid(instance, def, "more than " + std::to_string(kMaxBinders) + " binders in one list");
  return true;
}

bool ZRenderMaterialBinderParser::AddEngineConstants(Collection& collection,
                                                     ZRenderMaterialInstance& instance) {
  // A row of kind 0 ends the table, so a custom table needs one; a null table adds nothing.
  for (const ZShaderConstantRow* row = m_pTable; row && row->kind != 0; ++row) {
    const List list = row->kind == 1 ? List::Material : List::Object;
    // Constants share the limit with the definitions' binders: 250 already in a list leave room
    // for six.
    if (!Collect(collection, list, AddEngineConstantBinder(list, row->name, row->id)))
      return Invalid(instance, instance.GetRootParam(),
                     "more than " + std::to_string(kMaxBinders) + " binders in one list");
  }
  return true;
}

}  // namespace vq
