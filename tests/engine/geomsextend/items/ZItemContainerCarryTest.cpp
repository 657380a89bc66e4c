// A container in a character's hand: it leaves the hand for an insertion and comes back to the
// same hand; an item taken from a hand into it leaves that hand.
#include <gtest/gtest.h>

#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace container_carry_test {

// Gives each test a character with hands, a pen template and an empty container that accepts pens.
class ZItemContainerCarryTest : public test::LinkedTest {
 protected:
  void SetUp() override {
    LinkCharacterRegistrations();
    scene->SetInitStageCount(5);
    scene->SetEventStage(5);
    scene->SetSceneLoaded(true);
    character = static_cast<ZLNKWHANDS*>(MakeCharacter(5, "Body", ZLNKWHANDS::kClassConstant));
    // The pen template has to exist before the bag, whose accepted list refers to it.
    pen = Template<ZItemTemplate>("Pen");
    pen->m_CarryKind = IH_ONEHANDED;
    auto* bag = Template<ZItemTemplateContainer>("Bag");
    bag->m_CarryKind = IH_ONEHANDED;
    // Items stay inside between the two passes of the test, so at least 2 places are needed.
    bag->m_Capacity = 3;
    bag->m_bClosed = true;
    // Without this entry the unforced insertion below would be refused.
    bag->m_pAccepted->Add(RefWord(Ref(pen)));
    container = static_cast<ZItemContainer*>(bag->CreateItem(root, kItemCreateTag, false, false));
  }
  // The object is made from T's own class constant, which is what makes the cast to T valid.
  template <class T>
  T* Template(const char* name) {
    auto* templ = static_cast<T*>(MakeGeomOf(T::kClassConstant, name));
    EXPECT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    // The hand box must be there before an item is made. An item without an attach box is not
    // inserted at once but waits for the container's next frame, and the checks right after Insert
    // would fail.
    MakeChild("PosBox_Hand", templ);
    templ->GetBaseGeom()->Disable();
    templ->RunInitStages();
    return templ;
  }

  ZLNKWHANDS* character = nullptr;
  ZItemTemplate* pen = nullptr;
  ZItemContainer* container = nullptr;
};

TEST_F(ZItemContainerCarryTest, ContainerGoesBackToTheHandItCameFrom) {
  ASSERT_TRUE(character && container);
  // Both hands are tried, so a container that returned to a fixed hand would fail one pass.
  for (bool right : {true, false}) {
    if (right) {
      character->AttachToRightHand(Ref(container));
    } else {
      character->AttachToLeftHand(Ref(container));
    }
    ZItem* item = pen->CreateItem(root, kItemCreateTag, false, false);
    // The item comes from the other hand.
    if (right) {
      character->AttachToLeftHand(Ref(item));
    } else {
      character->AttachToRightHand(Ref(item));
    }
    container->Insert(Ref(item), false);
    EXPECT_TRUE(container->Contains(Ref(item))) << right;
    EXPECT_EQ(item->GetHolderRef(), Ref(container));
    // The container must be back in its first hand as soon as Insert returns, with no frame update
    // between.
    EXPECT_EQ(right ? character->GetRightHandItem() : character->GetLeftHandItem(), container) << right;
    EXPECT_EQ(right ? character->GetLeftHandItem() : character->GetRightHandItem(), nullptr) << "out of its hand";
    EXPECT_EQ(container->GetHolderRef(), Ref(character));
    // A reference of 0 empties the hand, so the next pass can swap container and item between free
    // hands.
    character->AttachToRightHand(0);
    character->AttachToLeftHand(0);
  }
}

}  // namespace container_carry_test
}  // namespace vq
