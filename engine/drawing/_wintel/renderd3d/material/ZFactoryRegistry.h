// ZFactoryRegistry: the material classes by their registered name (the name a class record of
// the material data gives, "Standard", "Sprites", ...). Sixteen buckets, each a chain of
// registration records; the records are static and the registry only links them, so
// registering allocates nothing and may run during static initialisation.
//
// Bucket of a name: h = 0; h = h * 5 + c for each byte c (taken as signed); the low 4 bits.
// Names compare exactly (case counts). A second record of a registered name is refused and
// the first stays; ZMaterialClassRegistrar treats that as a programming error.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

class ZRenderMaterialClassD3D;
struct ZMaterialClassRegistration;

// Makes the class object of a class record (made with new, owned by the material buffer), or null.
using ZMaterialClassCreate = ZRenderMaterialClassD3D* (*)(const ZMaterialClassRegistration& record);

struct ZMaterialClassRegistration {
  const char* name;                     // the registered name; static text
  ZMaterialClassCreate create;
  ZMaterialClassRegistration* next = nullptr;  // linked by the registry
};

class ZFactoryRegistry {
 public:
  static constexpr int kBuckets = 16;
  static int Bucket(const char* name);

  // False (nothing linked) when a record of that name is registered already; else the record
  // goes to the head of its bucket's chain.
  bool Register(ZMaterialClassRegistration& record);
  // The record of exactly `name`, or null.
  const ZMaterialClassRegistration* Find(const char* name) const;
  // Every registered name, bucket by bucket in chain order.
  std::vector<const char*> Names() const;

 private:
  ZMaterialClassRegistration* m_pBuckets[kBuckets] = {};
};

// The process's registry, set up on first use.
ZFactoryRegistry& GetMaterialFactoryRegistry();

// Registers `record` where it is defined (a static object next to the class):
//   static ZMaterialClassRegistration s_Record{"Standard", &CreateStandard};
//   static ZMaterialClassRegistrar s_Registrar(s_Record);
// A duplicate name is an assertion.
struct ZMaterialClassRegistrar {
  explicit ZMaterialClassRegistrar(ZMaterialClassRegistration& record);
};

}  // namespace vq
