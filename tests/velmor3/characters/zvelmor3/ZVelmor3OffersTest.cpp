// The player's offered actions: the choice of the best offer among the objects in reach and
// the offer kept for the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq::test {
namespace {

// Counts the requests for an object's list of offers.
class ListRequests final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t) override {
    if (actionmsg::Is(message, actionmsg::Action_GetActionList)) ++count;
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override { return ZEventBase::GetPropertyDescriptor(); }
  int count = 0;
};

VQ_ROUTINE_CLASS(ListRequests, ZGEOM, OffersTestListRequests, 0, kEventKindMessage);

// A player whose sends go through his own SendMessageTo: it notes every object asked for its
// offers and keeps the question from `withheld`.
class AskingVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(AskingVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A1D4;
  bool SendMessageTo(ZGEOM* target, std::uint32_t message, std::uint32_t data) override {
    if (!actionmsg::Is(std::uint16_t(message), actionmsg::Action_GetActionList))
      return ZVelmor3::SendMessageTo(target, message, data);
    asked.push_back(target);
    return target == withheld || ZVelmor3::SendMessageTo(target, message, data);
  }
  std::vector<ZGEOM*> asked;
  ZGEOM* withheld = nullptr;
};
ZGeomClassEntry s_AskingVelmor3(AskingVelmor3::kClassConstant,
                                ZGeomClassInfo("OffersTestAskingVelmor3", sizeof(AskingVelmor3), "ZVelmor3",
                                               AskingVelmor3::kClassConstant),
                                &CreateGeomOfClass<AskingVelmor3>);
ZGeomClassEntry& AskingVelmor3::StaticClassEntry() { return s_AskingVelmor3; }

// An object whose own handler answers the question for its offers with `answer` (0: leaves
// it to its offers).
class AnsweringObject final : public ZSTDOBJ {
  VQ_GEOM_CLASS(AnsweringObject)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A1D5;
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    if (!answer || !actionmsg::Is(std::uint16_t(message), actionmsg::Action_GetActionList)) return 0;
    ZEVENTREF* const* out = ZMessagePayload<ZEVENTREF*>::Resolve(data);
    if (out && *out) **out = answer;
    return 0;
  }
  ZEVENTREF answer = 0;
};
ZGeomClassEntry s_AnsweringObject(AnsweringObject::kClassConstant,
                                  ZGeomClassInfo("OffersTestAnsweringObject", sizeof(AnsweringObject),
                                                 "ZSTDOBJ", AnsweringObject::kClassConstant),
                                  &CreateGeomOfClass<AnsweringObject>);
ZGeomClassEntry& AnsweringObject::StaticClassEntry() { return s_AnsweringObject; }

// One object with one offer: where it stands (x and z at the eye's height), its priority, kind
// and state bits.
struct PlacedOffer {
  float x;
  float z;
  std::int32_t priority;
  std::int32_t kind = AT_GENERIC;
  std::int32_t state = 0;
  bool hidden = false;
};

class OffersTest : public PlayerTestScene {
 protected:
  // `playerClass`: ZVelmor3 or a class derived from it.
  explicit OffersTest(std::int32_t playerClass = ZVelmor3::kClassConstant) {
    LinkObjectActions();
    scene->SetEventStage(5);
    PlayerSetup setup;
    setup.classConstant = playerClass;
    player = MakePlayerOf(setup);
    ZMat3 rotation;
    player->GetEyeTransform(rotation, eye);
  }

  // Makes the object `placed` describes in the player's reach, its offer set up as the level's controller
  // leaves a usable one.
  ZAction* Offer(const PlacedOffer& placed) {
    const std::string name = "Object" + std::to_string(m_nMade++);
    ZGEOM* geom = MakeChild(name.c_str(), root);
    geom->GetBaseGeom()->SetPosition(ZVec3{eye.x + placed.x, eye.y, eye.z + placed.z});
    if (placed.hidden) geom->GetBaseGeom()->ChangeFlags(kGeomHidden, 0);
    ZAction* offer = SetupGeomAction(geom, "Use", nullptr, placed.kind, 0, 0, std::uint32_t(placed.priority), 0);
    EXPECT_NE(offer, nullptr);
    if (!offer) return nullptr;
    offer->m_Flags = placed.state;
    player->AddActionInReach(GetRefFromGeom(geom));
    return offer;
  }

  ZVelmor3* player = nullptr;
  ZVec3 eye;

 private:
  int m_nMade = 0;
};

// The score is priority x (1 / distance) x (cosine of the facing): the table's cases set the
// three against each other and the rules that keep an offer out. The player faces -z.
TEST_F(OffersTest, TheBestOfferByPriorityDistanceAndFacing) {
  const float kAside60 = 100.0f * std::sqrt(3.0f) / 2.0f;  // 100 away, 60 degrees off the facing
  struct Case {
    const char* what;
    std::vector<PlacedOffer> offers;
    int winner;  // index into offers, -1 for none
  };
  const Case kCases[] = {
      {"priority beats distance", {{0, -100, 100}, {0, -50, 40}}, 0},
      {"the nearer of equal priorities", {{0, -100, 50}, {0, -50, 50}}, 1},
      {"the one faced at equal distance", {{kAside60, -50, 50}, {0, -100, 50}}, 1},
      {"one behind wins alone, however low", {{0, 100, 50}}, 0},
      {"one behind loses to one ahead", {{0, 80, 90}, {0, -150, 1}}, 1},
      {"the lower negative score loses", {{0, 100, 10}, {0, 100, 90}}, 0},
      {"disabled (bit 0)", {{0, -50, 90, AT_GENERIC, ZAction::kFlagDisabled}, {0, -100, 10}}, 1},
      {"not usable now (bit 1)", {{0, -50, 90, AT_GENERIC, ZAction::kFlagNotUsable}, {0, -100, 10}}, 1},
      {"disabled by name (bit 2)", {{0, -50, 90, AT_GENERIC, ZAction::kFlagDisabledByName}, {0, -100, 10}}, 1},
      {"a higher state bit does not count", {{0, -50, 90, AT_GENERIC, 0x8}, {0, -100, 10}}, 0},
      {"pick-ups are never chosen", {{0, -50, 90, AT_PICKUP}, {0, -100, 10}}, 1},
      {"clothes are never chosen", {{0, -50, 90, AT_CLOTHES}, {0, -100, 10}}, 1},
      {"nothing but a pick-up: none", {{0, -50, 90, AT_PICKUP}}, -1},
      {"a hidden object is passed over", {{0, -50, 90, AT_OPERATEDOOR, 0, true}, {0, -100, 10}}, 1},
      {"other kinds count", {{0, -50, 90, AT_OPERATEDOOR}, {0, -100, 10, AT_USELIGHTSWITCH}}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_pActionsInReach.reset();
    std::vector<ZAction*> made;
    for (const PlacedOffer& placed : c.offers) made.push_back(Offer(placed));
    EXPECT_EQ(player->FindBestOfferedAction(), c.winner < 0 ? nullptr : made[std::size_t(c.winner)]);
  }
}

// Several offers of one object share its list; each is scored on its own.
TEST_F(OffersTest, EveryOfferOfAnObjectIsScored) {
  ZAction* low = Offer({0, -100, 20});
  ZAction* high = SetupGeomAction(low->GetOwnerGeom(), "Other", nullptr, AT_USESWITCH, 0, 0, 70, 0);
  ASSERT_NE(high, nullptr);
  high->m_Flags = 0;
  Offer({0, -100, 50});
  EXPECT_EQ(player->FindBestOfferedAction(), high);
}

// References from the level are held by handle: an object deleted while in reach and a hand
// item in reach are passed over.
TEST_F(OffersTest, ObjectsGoneOrInHandAreSkipped) {
  EXPECT_EQ(player->FindBestOfferedAction(), nullptr);
  ZItem* item = MakeItem("Wrench", IH_ONEHANDED, ITEMSIZE_SMALL);
  ZAction* itemOffer = SetupGeomAction(item, "Use", nullptr, AT_GENERIC, 0, 0, 1000, 0);
  ASSERT_NE(itemOffer, nullptr);
  itemOffer->m_Flags = 0;
  player->AddActionInReach(GetRefFromGeom(item));
  player->AttachToRightHand(GetRefFromGeom(item));
  ASSERT_EQ(player->GetRightHandItem(), item);
  EXPECT_EQ(player->FindBestOfferedAction(), nullptr);

  ZAction* gone = Offer({0, -50, 90});
  ZAction* kept = Offer({0, -100, 10});
  ASSERT_EQ(player->FindBestOfferedAction(), gone);
  ZGEOM::DeleteGeom(gone->GetOwnerGeom());
  EXPECT_EQ(player->FindBestOfferedAction(), kept);
}

// The answer names the offers that count, whoever gives it: an object whose own handler
// answers before its offer can is scored with the offers the answer names.
TEST_F(OffersTest, TheAnswerNamesTheOffersWhoeverGivesIt) {
  ZGEOM* far = MakeChild("Far", root);
  far->GetBaseGeom()->SetPosition(ZVec3{eye.x, eye.y, eye.z - 300.0f});
  ZAction* farOffer = SetupGeomAction(far, "Use", nullptr, AT_GENERIC, 0, 0, 10, 0);
  auto* near = static_cast<AnsweringObject*>(MakeGeomOf(AnsweringObject::kClassConstant, "Answering"));
  ASSERT_TRUE(farOffer && near && root->AddChild(near->GetBaseGeom(), 0));
  near->GetBaseGeom()->SetPosition(ZVec3{eye.x, eye.y, eye.z - 50.0f});
  ZAction* own = SetupGeomAction(near, "Use", nullptr, AT_GENERIC, 0, 0, 90, 0);
  ASSERT_NE(own, nullptr);
  farOffer->m_Flags = own->m_Flags = 0;
  player->AddActionInReach(GetRefFromGeom(near));

  EXPECT_EQ(player->FindBestOfferedAction(), own);
  near->answer = farOffer->GetRef();
  EXPECT_EQ(player->FindBestOfferedAction(), farOffer);
}

class OwnSendOffersTest : public OffersTest {
 protected:
  OwnSendOffersTest() : OffersTest(AskingVelmor3::kClassConstant) {}
};

// A player class with a SendMessageTo of its own asks every object in reach through it, and
// what it passes on is what counts.

TEST_F(OwnSendOffersTest, APlayerClassWithItsOwnSendAsksThroughIt) {
  auto* asker = static_cast<AskingVelmor3*>(player);
  ASSERT_TRUE(asker && asker->IsKindOf<AskingVelmor3>());
  ZAction* best = Offer({0, -50, 90});
  ZAction* second = Offer({0, -100, 50});
  ZAction* hidden = Offer({0, -40, 90, AT_GENERIC, 0, true});
  const std::vector<ZGEOM*> shown{best->GetOwnerGeom(), second->GetOwnerGeom()};

  EXPECT_EQ(player->FindBestOfferedAction(), best);
  EXPECT_EQ(asker->asked, shown) << "once each, in reach order, the hidden one not at all";
  asker->asked.clear();
  asker->withheld = best->GetOwnerGeom();
  EXPECT_EQ(player->FindBestOfferedAction(), second);
  EXPECT_EQ(asker->asked, shown);
  (void)hidden;
}

// The offer is found once a player frame however often it is asked for, and the frame update
// asks for it.
TEST_F(OffersTest, TheOfferIsFoundOncePerFrame) {
  ZAction* near = Offer({0, -50, 50});
  ZAction* far = Offer({0, -200, 50});
  auto* requests = static_cast<ListRequests*>(near->GetOwnerGeom()->AddEvent("ZGEOM_OffersTestListRequests"));
  ASSERT_NE(requests, nullptr);

  Frame(player);
  EXPECT_EQ(requests->count, 1);
  EXPECT_EQ(player->GetCachedBestAction(), near);
  EXPECT_EQ(player->GetCachedBestAction(), near);
  EXPECT_EQ(requests->count, 1);
  EXPECT_EQ(player->GetOperation(), near) << "the action control's choice begins with it";

  near->m_Flags = ZAction::kFlagNotUsable;  // the level changes within the frame
  EXPECT_EQ(player->GetCachedBestAction(), near);
  Frame(player);
  EXPECT_EQ(requests->count, 2);
  EXPECT_EQ(player->GetCachedBestAction(), far);

  // Not while he is down.
  near->m_Flags = 0;
  player->ChangeStateFlags(ZPlayer::kStateDown, 0);
  Frame(player);
  EXPECT_EQ(requests->count, 2);
}

// Without a HUD the pickup key takes the clothes offered as well as the items: of the pick-ups
// and take-clothes offers in reach, the one that scores best; the other kinds and disabled
// offers are left. The clothes are a bundle of a guard's outfit on the floor before him, he in
// his own suit.
TEST_F(OffersTest, ThePickupKeyTakesThePickupOrTheClothesThatScoreBest) {
  auto* suit = static_cast<ZWQ3WqAs*>(MakeGroup("Suit", root, ZWQ3WqAs::kClassConstant));
  auto* uniform = static_cast<ZWQ3WqAs*>(MakeGroup("Uniform", root, ZWQ3WqAs::kClassConstant));
  ASSERT_TRUE(suit && uniform);
  suit->m_eDressQuality = ZWQ3WqAs::kQualityVelmor;
  uniform->m_eDressQuality = ZWQ3WqAs::kQualityGood;
  player->m_rCurrentOutfit = GetRefFromGeom(suit);
  ZVec3 feet;
  player->GetWorldPosition(feet);
  int bundles = 0;
  auto placeClothes = [&](const PlacedOffer& placed) -> ZAction* {
    auto* bundle = static_cast<ZWQ3ClothBundle*>(
        MakeGeomOf(ZWQ3ClothBundle::kClassConstant, ("Bundle" + std::to_string(bundles++)).c_str()));
    EXPECT_TRUE(bundle && root->AddChild(bundle->GetBaseGeom(), 0));
    if (!bundle) return nullptr;
    bundle->GetBaseGeom()->SetPosition(ZVec3{eye.x + placed.x, feet.y, eye.z + placed.z});
    bundle->m_rOwner = GetRefFromGeom(uniform);
    ZAction* offer = SetupGeomAction(bundle, "TakeClothes", nullptr, AT_CLOTHES, 0, 0, std::uint32_t(placed.priority), 0);
    EXPECT_NE(offer, nullptr);
    if (!offer) return nullptr;
    offer->m_Flags = placed.state;
    player->AddActionInReach(GetRefFromGeom(bundle));
    return offer;
  };
  struct Case {
    const char* what;
    std::vector<PlacedOffer> offers;
    int winner;  // index into offers, -1 for none
  };
  const Case kCases[] = {
      {"clothes alone", {{0, -50, 50, AT_CLOTHES}}, 0},
      {"a pick-up alone", {{0, -50, 50, AT_PICKUP}}, 0},
      {"the clothes score better", {{0, -50, 10, AT_PICKUP}, {0, -50, 90, AT_CLOTHES}}, 1},
      {"the pick-up scores better", {{0, -50, 10, AT_CLOTHES}, {0, -50, 90, AT_PICKUP}}, 1},
      {"disabled clothes are left", {{0, -50, 90, AT_CLOTHES, ZAction::kFlagDisabled}, {0, -50, 10, AT_PICKUP}}, 1},
      {"other kinds are left", {{0, -50, 90, AT_GENERIC}, {0, -50, 10, AT_CLOTHES}}, 1},
      {"nothing to take", {{0, -50, 90, AT_OPERATEDOOR}}, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_pActionsInReach.reset();
    std::vector<ZAction*> made;
    for (const PlacedOffer& placed : c.offers)
      made.push_back(placed.kind == AT_CLOTHES ? placeClothes(placed) : Offer(placed));
    EXPECT_EQ(player->FindOfferedPickup(), c.winner < 0 ? nullptr : made[std::size_t(c.winner)]);
  }
}

}  // namespace
}  // namespace vq::test
