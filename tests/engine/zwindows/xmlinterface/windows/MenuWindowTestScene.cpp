/*
 * Builds the scene, the registry and the fake elements that menu window tests work on. The fixture
 * hands its factory to the registry, and the Make helpers then create elements, windows and groups
 * through that registry and feed them null-terminated attribute lists. When a fake element is
 * shown it puts one button into the given group and records where, so tests can compare positions
 * and links.
 */
#include "tests/engine/zwindows/xmlinterface/windows/MenuWindowTestScene.h"

#include <cstring>

#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"

namespace vq::test {

ZGUILayout* FakeElement::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* /*builder*/,
                                     ZWINGROUP* parent) {
  // Views have to be destroyed before they are created again; this check records a failure but
  // does not stop the call.
  EXPECT_EQ(button, nullptr) << GetName() << ": views created twice";
  ++creates;
  button = static_cast<ZBUTTON*>(parent->CreateChildGeom(GetName(), ZBUTTON::kClassConstant, 0));
  button->OnInitStage0();
  button->SetPosition(ZVec3{x, y, 0.0f});
  shownIn = parent;
  shownX = x;
  shownY = y;
  *out = ZGUILayout{};
  out->width = width;
  out->height = height;
  if (linkable) {
    // The single button stands for all four edges, so focus links from any side lead to it.
    out->top = out->bottom = out->left = out->right = button;
    out->linkable = true;
  }
  return out;
}

void FakeElement::DestroyViews(ZMenuViewBuilder* /*builder*/) {
  ++destroys;
  // Destroying an element that was not shown is counted but deletes nothing; clearing the pointer
  // lets CreateViews run again.
  if (button) ZGEOM::DeleteGeom(button);
  button = nullptr;
  shownIn = nullptr;
}

IGUIElement* FakeElementFactory::CreateElement(const char* type) {
  return std::strcmp(type, "Fake") == 0 ? new FakeElement : nullptr;
}

MenuWindowTest::MenuWindowTest() {
  LinkWindowClasses();
  root = MakeRoot();
  menu = static_cast<ZWINGROUP*>(root->CreateChildGeom("menu", ZWINGROUP::kClassConstant, 0));
  registry = std::make_unique<ZMenuElements>();
  registry->AddFactory(&factory);
}

// Resetting here destroys the registry before the base fixture's destructor runs, and while the
// factory it was given still exists.
MenuWindowTest::~MenuWindowTest() { registry.reset(); }

namespace {

// The attribute list with "Name" first; the strings must outlive the call.
std::vector<const char*> WithName(const char* name, std::vector<const char*> attributes) {
  std::vector<const char*> list = {"Name", name};
  list.insert(list.end(), attributes.begin(), attributes.end());
  list.push_back(nullptr);
  return list;
}

}  // namespace

FakeElement* MenuWindowTest::MakeElement(const char* name, std::vector<const char*> attributes) {
  auto* element = static_cast<FakeElement*>(registry->CreateElement("Fake"));
  EXPECT_NE(element, nullptr);
  // The temporary list lives until the end of this statement, so its array is valid only during
  // the ReadAttributes call.
  element->ReadAttributes(WithName(name, std::move(attributes)).data(), registry.get());
  return element;
}

IWindowInterface* MenuWindowTest::MakeWindowOf(const char* type, const char* name,
                                               std::vector<const char*> attributes) {
  IWindowInterface* window = registry->CreateWindow(type);
  EXPECT_NE(window, nullptr) << type;
  window->ReadAttributes(WithName(name, std::move(attributes)).data(), registry.get());
  return window;
}

ZGUIBase* MenuWindowTest::MakeGroup(const char* tag, std::vector<IGUIElement*> elements, const char* navigation) {
  ZGUIBase* group = registry->CreateNamedObject(tag);
  EXPECT_NE(group, nullptr) << tag;
  std::vector<const char*> list;
  if (navigation) list = {"Navigation", navigation};
  list.push_back(nullptr);
  group->ReadAttributes(list.data(), registry.get());
  // Children are added after the group's own attributes, in the order of the vector.
  for (IGUIElement* element : elements) group->ReadChild("GuiElement", element);
  return group;
}

}  // namespace vq::test
