// Component registry: the engine's long-lived services are component singletons announced
// before the entry point by static `ZComponentRegistration` records. The registry orders the
// records so that every component follows the components it names, creates one level
// (0-3) at a time in that order and releases it in the reverse order.
//
// Rules:
//  - A registration text "depends A B" names up to five dependencies; "parent P" makes the
//    record follow its parent P directly. Names are letters and digits, compared without
//    regard to case (`ComponentNameEquals`).
//  - Names are unique: a second registration of a name is refused.
//  - `CreateLevel` refuses (programming error, with a message naming the culprits) a
//    dependency on a name nobody registered and a dependency cycle. A parent record whose
//    parent is missing is left out (logged) and never created.
//  - `CreateLevel`/`ReleaseLevel` come in matched pairs; only the last release destroys.
//  - Level 1 (global components, among them the memory system) is created with the C heap,
//    since it exists before the memory system and outlives it; other levels use the engine
//    allocator.
//
// A registration that lives in a static library is only linked when its object file is;
// keep it in a file the program references, or reference a symbol of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

class ZComponentRegistry;
class ZComponentBase;

// True when a names the same component as b: letters and digits compared without regard
// to case; a name ends at its end or at white space; any other character makes them differ.
bool ComponentNameEquals(const char* a, const char* b);

class ZComponentRegistration {
 public:
  // Create returns the new component (null when allocation failed); the registry then
  // calls its `Register`. Destroy destroys and frees it. SetGlobal publishes it.
  using CreateFn = ZComponentBase* (*)();
  using DestroyFn = void (*)(ZComponentBase* instance);
  using SetGlobalFn = void (*)(ZComponentBase* instance);

  static constexpr int kMaxNames = 5;
  enum Kind : std::uint8_t { kDepends = 1, kParent = 2 };

  // Parses `text` ("depends A B", "parent P", or anything else = no names) and adds the
  // record to `registry` (the program's registry when null). The text is not copied and
  // must outlive the record.
  ZComponentRegistration(const char* name, std::uint16_t level, CreateFn create, DestroyFn destroy,
                         SetGlobalFn setGlobal, const char* text, ZComponentRegistry* registry = nullptr);
  ZComponentRegistration(const ZComponentRegistration&) = delete;
  ZComponentRegistration& operator=(const ZComponentRegistration&) = delete;

  // Appends a dependency name (kind "depends" only, at most five names).
  void AddDependency(const char* name);

  const char* Name() const { return m_pName; }
  std::uint16_t Level() const { return m_uLevel; }
  Kind GetKind() const { return static_cast<Kind>(m_uKind); }
  int NameCount() const { return m_uNameCount; }
  const char* NameAt(int i) const { return m_apNames[i]; }
  bool IsCreated() const { return m_bCreated; }
  ZComponentBase* Instance() const { return m_pOwnInstance; }

 private:
  friend class ZComponentRegistry;

  const char* m_pName;
  std::uint16_t m_uLevel;
  std::uint8_t m_uKind = kDepends;
  std::uint8_t m_uNameCount = 0;
  const char* m_apNames[kMaxNames] = {};
  bool m_bCreated = false;
  ZComponentBase* m_pOwnInstance = nullptr;
  CreateFn m_pCreate;
  DestroyFn m_pDestroy;
  SetGlobalFn m_pSetGlobal;
  ZComponentRegistration* m_pNext = nullptr;  // registry list link
  bool m_bVisiting = false;                   // sort bookkeeping
};

class ZComponentRegistry {
 public:
  static constexpr int kLevels = 4;

  ZComponentRegistry() = default;
  ZComponentRegistry(const ZComponentRegistry&) = delete;
  ZComponentRegistry& operator=(const ZComponentRegistry&) = delete;

  // The program's registry, created empty on first use.
  static ZComponentRegistry& Get();

  // Puts the record at the head of the list. A name already registered is refused.
  void Add(ZComponentRegistration* record);

  // Orders the list so every record follows the records it depends on and parent records
  // follow their parent. Refuses unknown dependencies and cycles (see the file comment).
  void SortByDependencies();

  // Sorts, then creates every not-yet-created record of the level in list order.
  void CreateLevel(unsigned level);
  // The last matching release destroys the level's records in reverse list order.
  void ReleaseLevel(unsigned level);

  int LevelCount(unsigned level) const { return level < kLevels ? m_aCounters[level] : 0; }

  // One line per record in list order: "name level N [created] [depends a, b | parent p]".
  std::vector<std::string> Describe() const;
  // Records in list order (after a sort: creation order).
  std::vector<const ZComponentRegistration*> Records() const;
  const ZComponentRegistration* Find(const char* name) const;

 private:
  ZComponentRegistration* m_pHead = nullptr;
  int m_aCounters[kLevels] = {};
};

// ---------------------------------------------------------------------------------------
// Component classes.

class ZComponentBase {
 public:
  ZComponentBase() = default;
  ZComponentBase(const ZComponentBase&) = delete;
  ZComponentBase& operator=(const ZComponentBase&) = delete;
  virtual ~ZComponentBase() = default;
  virtual void OnHookA() {}
  virtual void OnHookB() {}
  // Joins the manager of the component's kind.
  virtual void Register() = 0;

  ZComponentBase* m_pNextComponent = nullptr;
  ZComponentBase* m_pPrevComponent = nullptr;
};

class ZComponentManagerBase : public ZComponentBase {
 public:
  // Appends in creation order.
  void AddComponent(ZComponentBase* component);
  void Register() override {}
  ZComponentBase* Head() const { return m_pHead; }
  ZComponentBase* Tail() const { return m_pTail; }

 private:
  ZComponentBase* m_pHead = nullptr;
  ZComponentBase* m_pTail = nullptr;
};

// Creates with the engine allocator (tagged with this file and line).
struct ZComponentDefaultAllocator {
  template <class T>
  static T* Create() {
    return ZNEW T();
  }
  template <class T>
  static void Destroy(T* object) {
    ZDelete(object);
  }
};

// Creates with the C heap: level-1 components exist before the memory system.
struct ZGlobalComponentAllocator {
  template <class T>
  static T* Create() {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* block = std::malloc(sizeof(T));
    if (!block) return nullptr;
    return new (block) T();
  }
  template <class T>
  static void Destroy(T* object) {
    if (!object) return;
    object->~T();
    std::free(object);
  }
};

template <unsigned L, class Allocator>
struct ZComponentDescription {
  static constexpr unsigned kLevel = L;
  using AllocatorType = Allocator;
};

class ZGlobalComponentBase : public ZComponentBase {
 public:
  static constexpr const char* ManagerName = "ZGlobalComponentBase";
  using Description = ZComponentDescription<1, ZGlobalComponentAllocator>;
};

class ZStandardComponentBase : public ZComponentBase {
 public:
  static constexpr const char* ManagerName = "StandardComponent";
  using Description = ZComponentDescription<0, ZComponentDefaultAllocator>;
};

class ZRuntimeComponentBase : public ZComponentBase {
 public:
  static constexpr const char* ManagerName = "ZRuntimeComponentBase";
  using Description = ZComponentDescription<0, ZComponentDefaultAllocator>;
  virtual void RuntimeHook() {}
};

// The one manager of a component kind; a second one is a programming error.
template <class KindBase>
class ZComponentManager : public ZComponentManagerBase {
 public:
  ZComponentManager() {
    VQ_ASSERT_MSG(s_pInstance == nullptr, "second component manager of one kind");
    s_pInstance = this;
  }
  ~ZComponentManager() override {
    if (s_pInstance == this) s_pInstance = nullptr;
  }
  static ZComponentManager* Instance() { return s_pInstance; }

 private:
  inline static ZComponentManager* s_pInstance = nullptr;
};

// Binds a component kind to its level and allocator; `Register` joins the kind's manager.
template <class KindBase, class Description = typename KindBase::Description>
class ZComponent : public KindBase {
 public:
  static constexpr unsigned kLevel = Description::kLevel;
  using Allocator = typename Description::AllocatorType;
  using Kind = KindBase;

  void Register() override {
    ZComponentManager<KindBase>* manager = ZComponentManager<KindBase>::Instance();
    VQ_ASSERT_MSG(manager != nullptr, "component registered before its kind's manager exists");
    manager->AddComponent(this);
  }
};

// A component that is at the same time the single instance of T, published in T's global
// pointer from construction to destruction.
template <class T, class KindBase>
class ZComponentSingleton : public ZComponent<KindBase> {
 public:
  ZComponentSingleton() {
    VQ_ASSERT_MSG(s_pSelf == nullptr, "second instance of a component singleton");
    s_pSelf = this;
  }
  ~ZComponentSingleton() override {
    if (s_pSelf == this) s_pSelf = nullptr;
  }
  // The published instance; cast only here, once the object is complete.
  static T* Instance() { return static_cast<T*>(s_pSelf); }

 private:
  inline static ZComponentSingleton* s_pSelf = nullptr;
};

// Typed registration of a component class T (a `ZComponentSingleton` or any `ZComponent`):
// creates at T's level with T's allocator and depends on the manager of T's kind.
//
//   static ZComponentRegistrationOf<ZSysMem> s_sysMemRegistration("ZSysMem");
template <class T>
class ZComponentRegistrationOf : public ZComponentRegistration {
 public:
  explicit ZComponentRegistrationOf(const char* name, const char* text = nullptr,
                                    ZComponentRegistry* registry = nullptr)
      : ZComponentRegistration(name, static_cast<std::uint16_t>(T::kLevel), &CreateInstance, &DestroyInstance,
                               &SetGlobal, text, registry) {
    if (GetKind() == kDepends) AddDependency(T::Kind::ManagerName);
  }

 private:
  static ZComponentBase* CreateInstance() { return T::Allocator::template Create<T>(); }
  static void DestroyInstance(ZComponentBase* instance) {
    T::Allocator::template Destroy<T>(static_cast<T*>(instance));
  }
  static void SetGlobal(ZComponentBase*) {}  // T's constructor publishes itself
};

}  // namespace vq
