/*
 * Keeps a linked list of component records and creates or destroys their instances one level at a
 * time. Constructing a record parses its text into names and pushes it on the list. CreateLevel
 * sorts the list by dependency and creates the level's instances in that order; the ReleaseLevel
 * call that balances the last CreateLevel destroys them in reverse. Dependency names stay pointers
 * into the registration text, so they are compared and printed up to the end of the word, not to a
 * NUL.
 */
#include "common/basic/ZComponent.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/basic/ZLog.h"

namespace vq {

static bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
static bool EndsName(char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)) != 0; }

// Compares one word, ignoring case, and lets either side run on after white space, since stored
// names point into longer texts: "foo" equals "Foo Bar", but not "FooBar" or "foo,". Null equals
// nothing, not even null.
bool ComponentNameEquals(const char* a, const char* b) {
  if (!a || !b) return false;
  while (IsWordChar(*a)) {
    if (!IsWordChar(*b)) return false;
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    ++a;
    ++b;
  }
  return EndsName(*a) && EndsName(*b);
}

// Reads the next word of a registration text: skips white space, takes the run of letters
// and digits, then steps over one more character unless at the end. The word is returned
// as a pointer into the text; an empty word (pointing at a NUL or a non-word character)
// marks the end.
static const char* NextWord(const char*& cursor, bool& empty) {
  while (*cursor && std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
  const char* word = cursor;
  while (IsWordChar(*cursor)) ++cursor;
  empty = (cursor == word);
  // Steps past the separator. On "depends Foo Bar" the calls return words starting at d, F and B,
  // and the fourth comes back empty at the NUL.
  if (*cursor) ++cursor;
  return word;
}

// ---------------------------------------------------------------------------------------

ZComponentRegistration::ZComponentRegistration(const char* name, std::uint16_t level, CreateFn create,
                                               DestroyFn destroy, SetGlobalFn setGlobal, const char* text,
                                               ZComponentRegistry* registry)
    : m_pName(name), m_uLevel(level), m_pCreate(create), m_pDestroy(destroy), m_pSetGlobal(setGlobal) {
  VQ_ASSERT_MSG(name && IsWordChar(name[0]), "component name must be letters and digits");
  if (text) {
    // A first word other than "depends" or "parent" leaves the record without names. The kept
    // pointers reach into text, so it has to outlive the record.
    const char* cursor = text;
    bool empty = false;
    const char* first = NextWord(cursor, empty);
    if (!empty) {
      if (ComponentNameEquals(first, "depends")) {
        for (;;) {
          const char* word = NextWord(cursor, empty);
          if (empty) break;
          AddDependency(word);
        }
      } else if (ComponentNameEquals(first, "parent")) {
        m_uKind = kParent;
        const char* parent = NextWord(cursor, empty);
        VQ_ASSERT_MSG(!empty, "parent component record without a parent name");
        m_apNames[0] = parent;
        m_uNameCount = 1;
      }
    }
  }
  (registry ? *registry : ZComponentRegistry::Get()).Add(this);
}

void ZComponentRegistration::AddDependency(const char* name) {
  VQ_ASSERT_MSG(m_uKind == kDepends, "dependency added to a parent component record");
  VQ_ASSERT_MSG(m_uNameCount < kMaxNames, "a component names more than five dependencies");
  m_apNames[m_uNameCount++] = name;
}

// ---------------------------------------------------------------------------------------

ZComponentRegistry& ZComponentRegistry::Get() {
  // Built on the first call, so records that are static objects in other source files find it
  // ready whatever the order of initialisation.
  static ZComponentRegistry registry;
  return registry;
}

const ZComponentRegistration* ZComponentRegistry::Find(const char* name) const {
  for (ZComponentRegistration* r = m_pHead; r; r = r->m_pNext)
    if (ComponentNameEquals(r->m_pName, name)) return r;
  return nullptr;
}

void ZComponentRegistry::Add(ZComponentRegistration* record) {
  // Find returns the first match, so of two records with one name the older could never be
  // reached. Checking before linking means a handler that throws leaves the list as it was.
  if (Find(record->m_pName)) {
    char message[256];
    std::snprintf(message, sizeof message, "component \"%s\" is registered twice", record->m_pName);
    Log("Component registry: %s", message);
    AssertFailed("unique component name", message, __FILE__, __LINE__);
  }
  record->m_pNext = m_pHead;
  m_pHead = record;
}

std::vector<const ZComponentRegistration*> ZComponentRegistry::Records() const {
  std::vector<const ZComponentRegistration*> out;
  for (ZComponentRegistration* r = m_pHead; r; r = r->m_pNext) out.push_back(r);
  return out;
}

std::vector<std::string> ZComponentRegistry::Describe() const {
  std::vector<std::string> lines;
  for (ZComponentRegistration* r = m_pHead; r; r = r->m_pNext) {
    std::string line = r->m_pName;
    line += " level " + std::to_string(r->m_uLevel);
    if (r->m_bCreated) line += " created";
    if (r->m_uNameCount) {
      line += r->m_uKind == ZComponentRegistration::kParent ? " parent " : " depends ";
      for (int i = 0; i < r->m_uNameCount; ++i) {
        if (i) line += ", ";
        const char* n = r->m_apNames[i];
        while (IsWordChar(*n)) line += *n++;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

namespace {

// The list as a vector, head first, while sorting.
using RecordList = std::vector<ZComponentRegistration*>;

std::string WordText(const char* n) {
  std::string s;
  while (IsWordChar(*n)) s += *n++;
  return s;
}

ZComponentRegistration* FindIn(const RecordList& list, const char* name) {
  for (ZComponentRegistration* r : list)
    if (ComponentNameEquals(r->Name(), name)) return r;
  return nullptr;
}

}  // namespace

// Works on local vectors and changes no m_pNext until the checks have passed, so an assertion
// handler that throws leaves the old list intact.
void ZComponentRegistry::SortByDependencies() {
  RecordList main;
  RecordList side;  // parent records, each pushed on the head
  for (ZComponentRegistration* r = m_pHead; r; r = r->m_pNext) {
    if (r->m_uKind == ZComponentRegistration::kParent)
      side.insert(side.begin(), r);
    else
      main.push_back(r);
  }
  const RecordList all = [&] {
    RecordList a = main;
    a.insert(a.end(), side.begin(), side.end());
    return a;
  }();

  // Refuse names nobody registered before ordering anything.
  for (ZComponentRegistration* r : main) {
    for (int i = 0; i < r->m_uNameCount; ++i) {
      const char* dep = r->m_apNames[i];
      VQ_ASSERT_MSG(IsWordChar(*dep), "empty component dependency name");
      if (!FindIn(all, dep)) {
        std::string message = "component \"" + std::string(r->m_pName) + "\" depends on \"" + WordText(dep) +
                              "\", which is not registered";
        Log("Component registry: %s", message.c_str());
        AssertFailed("known component dependency", message.c_str(), __FILE__, __LINE__);
      }
    }
  }

  // Depth-first: a record is placed after everything it names. A name that leads back to a
  // record still being visited closes a cycle, which no creation order can satisfy.
  RecordList finished;
  std::vector<ZComponentRegistration*> path;
  auto visit = [&](auto&& self, ZComponentRegistration* r) -> void {
    // Leaving main marks r as started: FindIn(main, dep) then yields just records not visited yet,
    // and each is visited once.
    main.erase(std::find(main.begin(), main.end(), r));
    r->m_bVisiting = true;
    path.push_back(r);
    for (int i = 0; i < r->m_uNameCount; ++i) {
      const char* dep = r->m_apNames[i];
      // A record naming itself is ignored; it is on the path by now and would otherwise count as a
      // cycle.
      if (ComponentNameEquals(r->m_pName, dep)) continue;
      if (ZComponentRegistration* next = FindIn(main, dep)) {
        self(self, next);
        continue;
      }
      // A name no longer in main is finished, a parent record, or still on the path; only the last
      // is an error. If A needs B and B needs A, the path is A, B when B asks for A, and the
      // message reads "A" -> "B" -> "A".
      for (ZComponentRegistration* p : path) {
        if (p->m_bVisiting && ComponentNameEquals(p->m_pName, dep)) {
          std::string message = "components form a dependency cycle:";
          bool inCycle = false;
          for (ZComponentRegistration* q : path) {
            if (q == p) inCycle = true;
            if (inCycle) message += std::string(" \"") + q->m_pName + "\" ->";
          }
          message += std::string(" \"") + p->m_pName + "\"";
          // Cleared before the assertion, because the handler may throw and the flags live in the
          // records, where a later sort would still see them.
          for (ZComponentRegistration* q : path) q->m_bVisiting = false;
          Log("Component registry: %s", message.c_str());
          AssertFailed("acyclic component dependencies", message.c_str(), __FILE__, __LINE__);
        }
      }
    }
    path.pop_back();
    r->m_bVisiting = false;
    finished.push_back(r);
  };
  while (!main.empty()) visit(visit, main.front());

  // Parent records go directly after their parent, in side-list order.
  for (ZComponentRegistration* child : side) {
    auto parent = std::find_if(finished.begin(), finished.end(), [&](ZComponentRegistration* r) {
      return ComponentNameEquals(r->m_pName, child->m_apNames[0]);
    });
    if (parent == finished.end()) {
      Log("Component registry: \"%s\" names the parent \"%s\", which is not registered; it is left out",
          child->m_pName, WordText(child->m_apNames[0]).c_str());
      continue;
    }
    // Side holds the list order reversed, and inserting right after the parent reverses it back:
    // children c1, c2 sit in side as c2, c1 and end up as parent, c1, c2.
    finished.insert(parent + 1, child);
  }

  m_pHead = nullptr;
  for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
    (*it)->m_pNext = m_pHead;
    m_pHead = *it;
  }
}

// Sorts on every call, so records added since the last one take part. The order holds within this
// level; a dependency on another level is not created here.
void ZComponentRegistry::CreateLevel(unsigned level) {
  VQ_ASSERT_MSG(level < kLevels, "component level above 3");
  SortByDependencies();
  ++m_aCounters[level];
  for (ZComponentRegistration* r = m_pHead; r; r = r->m_pNext) {
    if (r->m_uLevel != level || r->m_bCreated) continue;
    // Set before creation and kept when it fails, so a failed record is not tried again until its
    // level is released.
    r->m_bCreated = true;
    ZComponentBase* instance = r->m_pCreate ? r->m_pCreate() : nullptr;
    r->m_pOwnInstance = instance;
    if (!instance) {
      Log("Component registry: \"%s\" could not be created", r->m_pName);
      continue;
    }
    if (r->m_pSetGlobal) r->m_pSetGlobal(instance);
    instance->Register();
  }
}

void ZComponentRegistry::ReleaseLevel(unsigned level) {
  VQ_ASSERT_MSG(level < kLevels, "component level above 3");
  VQ_ASSERT_MSG(m_aCounters[level] > 0, "component level released more often than created");
  // Two creates need two releases: the first takes the count from 2 to 1 and returns, the second
  // destroys.
  if (--m_aCounters[level] > 0) return;
  std::vector<ZComponentRegistration*> order;
  for (ZComponentRegistration* r = m_pHead; r; r = r->m_pNext)
    if (r->m_uLevel == level && r->m_bCreated) order.push_back(r);
  // Backwards through the creation order, so users go before what they depend on.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    ZComponentRegistration* r = *it;
    if (r->m_pOwnInstance && r->m_pDestroy) r->m_pDestroy(r->m_pOwnInstance);
    r->m_bCreated = false;
    r->m_pOwnInstance = nullptr;
  }
}

// ---------------------------------------------------------------------------------------

void ZComponentManagerBase::AddComponent(ZComponentBase* component) {
  // Appends at the tail, so the list keeps the order of adding. The links live in the component,
  // which can therefore sit in one list at a time.
  component->m_pPrevComponent = m_pTail;
  component->m_pNextComponent = nullptr;
  if (m_pTail)
    m_pTail->m_pNextComponent = component;
  else
    m_pHead = component;
  m_pTail = component;
}

// The managers of the three component kinds. They have no dependency; every typed
// component of a kind depends on its manager by name.
namespace {

// Creation and destruction must go through the same Allocator, so each record below passes a pair
// with matching arguments.
template <class Manager, class Allocator>
ZComponentBase* CreateManager() {
  return Allocator::template Create<Manager>();
}
template <class Manager, class Allocator>
void DestroyManager(ZComponentBase* instance) {
  Allocator::template Destroy<Manager>(static_cast<Manager*>(instance));
}

using RuntimeManager = ZComponentManager<ZRuntimeComponentBase>;
using GlobalManager = ZComponentManager<ZGlobalComponentBase>;
using StandardManager = ZComponentManager<ZStandardComponentBase>;

// A null text gives these records no names, so the sort can place them without following anything;
// a null setGlobal means CreateLevel publishes no pointer for them.
ZComponentRegistration s_runtimeManagerRegistration(
    ZRuntimeComponentBase::ManagerName, 0, &CreateManager<RuntimeManager, ZComponentDefaultAllocator>,
    &DestroyManager<RuntimeManager, ZComponentDefaultAllocator>, nullptr, nullptr);
ZComponentRegistration s_globalManagerRegistration(
    ZGlobalComponentBase::ManagerName, 1, &CreateManager<GlobalManager, ZGlobalComponentAllocator>,
    &DestroyManager<GlobalManager, ZGlobalComponentAllocator>, nullptr, nullptr);
ZComponentRegistration s_standardManagerRegistration(
    ZStandardComponentBase::ManagerName, 0, &CreateManager<StandardManager, ZComponentDefaultAllocator>,
    &DestroyManager<StandardManager, ZComponentDefaultAllocator>, nullptr, nullptr);

}  // namespace

}  // namespace vq
