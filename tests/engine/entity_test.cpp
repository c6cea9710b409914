/*
 * Tests the entity tree and its manager through a Probe entity that writes each callback into
 * gEvents, so a test can compare the exact sequence of updates, renders, activations,
 * notifications and deletions. Each test gets a fresh engine with a new EntityManager from the
 * fixture. Entities added through Add wait as pending until an update pass admits them, and
 * destroyed ones are deleted at the start of a later pass. The rules covered are screen values
 * composed through parents and their inverse setters, layer and opacity inheritance, refusal of
 * cycles, propagation of hiding, stopping and visibility, and the order of each update pass. The
 * stable render order, the focus stack, lookup by dotted full name, the hierarchy dump and the
 * instance counter are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/Effectors/Effector.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/temp_dir.h"

using PlinthFramework::CEntity;

namespace {

// Shared by every Probe. SetUp and TearDown clear it, and Take empties it between checks.
std::vector<std::string> gEvents;

// An entity that writes what happens to it into gEvents.
class Probe : public CEntity {
public:
    explicit Probe(const std::string& name) { SetName(name); }
    // Deletion is logged, so a test can see when the manager actually frees an entity and in what
    // order.
    ~Probe() override { gEvents.push_back("delete " + GetName()); }
    void Update(float dt) override {
        gEvents.push_back("update " + GetName());
        // The hook runs after the update is logged, letting a test add or destroy entities in the
        // middle of an update pass.
        if (onUpdate) onUpdate();
    }
    void Render() override { gEvents.push_back("render " + GetName()); }
    void OnActivate() override { gEvents.push_back("activate " + GetName()); }
    void OnDeactivate() override { gEvents.push_back("deactivate " + GetName()); }
    void OnRegistered() override { gEvents.push_back("registered " + GetName()); }
    void OnChildDestroyed(CEntity* e) override {
        gEvents.push_back(GetName() + " hears " + e->GetName());
        CEntity::OnChildDestroyed(e);
    }
    std::function<void()> onUpdate;
};

// An effector with nothing added, so DestroyEffectors has children of both kinds to tell apart.
class TestEffector : public PlinthFramework::CEffector {};

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        engine = new PlinthFramework::CEngine();
        // The manager is made by hand on an engine that is never initialised.
        engine->mEntityManager = new EntityManager();
        mgr = engine->mEntityManager;
    }
    void TearDown() override {
        delete engine;
        gEvents.clear();
    }
    Probe* Add(const std::string& name) {
        Probe* p = new Probe(name);
        mgr->AddEntity(p);
        return p;
    }
    // Swapping the events out returns only those since the previous Take and leaves the log empty.
    std::vector<std::string> Take() {
        std::vector<std::string> e;
        e.swap(gEvents);
        return e;
    }
    std::vector<std::string> RenderListNames() const {
        std::vector<std::string> names;
        for (CEntity* e : mgr->GetRenderList()) names.push_back(e->GetName());
        return names;
    }

    PlinthFramework::CEngine* engine = nullptr;
    EntityManager* mgr = nullptr;
};

using Names = std::vector<std::string>;

// In the "rotated and scaled parent" case, the child's (10, 0) is scaled by (2, 3) to (20, 0),
// turned a quarter turn to (0, 20) and moved by (100, 100) to (100, 120). In the next case (0, 10)
// becomes (0, 30), then (-30, 0), then (70, 100). Depth and angle add, while scales and opacity
// multiply, as in 0.5 * 0.5 = 0.25.
TEST_F(EntityTest, ScreenValuesComposeThroughTheParents) {
    const float kPi = 3.14159265f;
    struct Case {
        const char* what;
        float px, py, pz, pangle, psx, psy, popacity;
        float x, y, z, angle, sx, sy, opacity;
        float scrX, scrY, scrZ, scrAngle, scrSX, scrSY, scrOpacity;
    } cases[] = {
        {"root values pass through", 0, 0, 0, 0, 1, 1, 1, 10, 20, 3, 0.5f, 2, 3, 0.5f, 10, 20, 3, 0.5f, 2, 3, 0.5f},
        {"rotated and scaled parent", 100, 100, 1, kPi / 2, 2, 3, 1, 10, 0, 2, 0, 1, 1, 1, 100, 120, 3, kPi / 2, 2, 3, 1},
        {"y axis under the same parent", 100, 100, 0, kPi / 2, 2, 3, 1, 0, 10, 0, 0, 1, 1, 1, 70, 100, 0, kPi / 2, 2, 3, 1},
        {"translation only", 5, 7, -2, 0, 1, 1, 0.5f, 1, 2, 4, 0.25f, 0.5f, 4, 0.5f, 6, 9, 2, 0.25f, 0.5f, 4, 0.25f},
        {"scale without rotation", 0, 0, 0, 0, 2, 0.5f, 1, 10, 10, 0, 0, 3, 3, 1, 20, 5, 0, 0, 6, 1.5f, 1},
    };
    for (const auto& c : cases) {
        Probe* parent = Add("parent");
        Probe* child = Add("child");
        parent->SetXY(c.px, c.py);
        parent->SetZ(c.pz);
        parent->SetAngle(c.pangle);
        parent->SetScaleX(c.psx);
        parent->SetScaleY(c.psy);
        parent->SetOpacity(c.popacity);
        child->SetXY(c.x, c.y);
        child->SetZ(c.z);
        child->SetAngle(c.angle);
        child->SetScaleX(c.sx);
        child->SetScaleY(c.sy);
        child->SetOpacity(c.opacity);
        child->AttachTo(parent);
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(child->GetScrX(), c.scrX, 1e-4);
        EXPECT_NEAR(child->GetScrY(), c.scrY, 1e-4);
        EXPECT_FLOAT_EQ(child->GetScrZ(), c.scrZ);
        EXPECT_FLOAT_EQ(child->GetScrAngle(), c.scrAngle);
        EXPECT_FLOAT_EQ(child->GetScrScaleX(), c.scrSX);
        EXPECT_FLOAT_EQ(child->GetScrScaleY(), c.scrSY);
        EXPECT_FLOAT_EQ(child->GetScrOpacity(), c.scrOpacity);
        // The inverse setters bring back the local values.
        child->SetScrXY(c.scrX, c.scrY);
        EXPECT_NEAR(child->GetX(), c.x, 1e-3);
        EXPECT_NEAR(child->GetY(), c.y, 1e-3);
        child->SetScrZ(c.scrZ + 1);
        EXPECT_FLOAT_EQ(child->GetZ(), c.z + 1);
        child->SetScrAngle(c.scrAngle);
        EXPECT_NEAR(child->GetAngle(), c.angle, 1e-6);
        // SetScrScale sets both screen scales, whatever the parent's two scales are.
        child->SetScrScale(6);
        EXPECT_FLOAT_EQ(child->GetScrScaleX(), 6);
        EXPECT_FLOAT_EQ(child->GetScrScaleY(), 6);
        // Destroying the parent takes the child with it, and the update passes let the manager
        // delete both before the next case adds new ones.
        parent->Destroy();
        mgr->Update(0);
        mgr->Update(0);
    }
}

TEST_F(EntityTest, LayerOpacityAndNamesFollowTheirRules) {
    Probe* menu = Add("menu");
    Probe* panel = Add("panel");
    Probe* button = Add("button");
    panel->AttachTo(menu);
    button->AttachTo(panel);
    EXPECT_EQ(button->GetFullName(), "menu.panel.button");
    // A layer of 0 takes the parent's value, up the chain, so setting menu to 5 lifts button; an
    // own non-zero layer wins.
    EXPECT_EQ(button->GetLayer(), 0.0f) << "a chain of zeros";
    menu->SetLayer(5);
    EXPECT_EQ(button->GetLayer(), 5.0f);
    button->SetLayer(2);
    EXPECT_EQ(button->GetLayer(), 2.0f);

    // SetOpacity clamps to the range 0 to 1.
    button->SetOpacity(1.5f);
    EXPECT_EQ(button->GetOpacity(), 1.0f);
    button->SetOpacity(-1);
    EXPECT_EQ(button->GetOpacity(), 0.0f);
    panel->SetOpacity(0.5f);
    // SetScrOpacity divides by the parent's screen opacity without clamping: 0.8 / 0.5 gives a
    // local opacity of 1.6.
    button->SetScrOpacity(0.8f);
    EXPECT_FLOAT_EQ(button->GetOpacity(), 1.6f);
    EXPECT_FLOAT_EQ(button->GetScrOpacity(), 0.8f);
    button->SetScaleX(2);
    button->SetScaleY(3);
    EXPECT_EQ(button->GetScale(), 3.0f);
    EXPECT_FLOAT_EQ(button->GetScrXNoRotation(), 0.0f);
}

// AttachTo leaves the tree unchanged when the new parent is the entity itself or one of its
// descendants, and it ignores null. An entity attached again is moved to the end of the children.
TEST_F(EntityTest, AttachingRefusesCyclesAndMovesToTheEnd) {
    Probe* a = Add("a");
    Probe* b = Add("b");
    Probe* c = Add("c");
    Probe* d = Add("d");
    b->AttachTo(a);
    c->AttachTo(b);
    a->AttachTo(c);  // a descendant
    EXPECT_EQ(a->GetParent(), nullptr);
    a->AttachTo(a);
    EXPECT_EQ(a->GetParent(), nullptr);
    c->AttachTo(nullptr);
    EXPECT_EQ(c->GetParent(), b) << "nil is ignored";
    d->AttachTo(a);
    b->AttachTo(a);  // re-attach: to the end of the list
    ASSERT_EQ(a->GetChildren().size(), 2u);
    EXPECT_EQ(a->GetChildren()[0], d);
    EXPECT_EQ(a->GetChildren()[1], b);
    b->Detach();
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetChildren().size(), 1u);
    // With the cycle refused, composing c's screen position along b and a comes to an end.
    EXPECT_NEAR(c->GetScrX(), 0.0f, 1e-6) << "no endless recursion";
}

TEST_F(EntityTest, HideStopAndVisibilityPropagateAsTheyShould) {
    Probe* parent = Add("parent");
    Probe* child = Add("child");
    Probe* grandchild = Add("grandchild");
    child->AttachTo(parent);
    grandchild->AttachTo(child);
    mgr->Update(0);
    EXPECT_EQ(mgr->GetRenderList().size(), 3u);

    // Hide reaches every descendant, while SetVisible(false) keeps out only that entity. The
    // grandchild of a hidden-flagged child stays drawn, and so do the children of an invisible
    // parent.
    parent->Hide();
    EXPECT_TRUE(grandchild->IsHidden());
    EXPECT_TRUE(mgr->GetRenderList().empty());
    child->SetVisible(false);
    parent->Show();
    EXPECT_EQ(RenderListNames(), (Names{"parent", "grandchild"})) << "only the child's own flag keeps it out";

    parent->SetVisible(false);
    EXPECT_EQ(RenderListNames(), (Names{"grandchild"})) << "an invisible parent leaves its children drawn";

    // Stop pauses the subtree: descendants report IsPaused and not active while their own paused
    // flag stays clear, and none are updated until Go.
    parent->Stop();
    EXPECT_TRUE(grandchild->IsPaused());
    EXPECT_FALSE(grandchild->GetPausedFlag());
    EXPECT_FALSE(grandchild->IsActive());
    Take();
    mgr->Update(0);
    EXPECT_TRUE(Take().empty()) << "paused subtrees are not updated";
    parent->Go();
    mgr->Update(0);
    EXPECT_EQ(Take(), (Names{"update parent", "update child", "update grandchild"}));

    // A parent with its own active flag off is not updated, but its children still are.
    parent->SetActive(false);
    mgr->Update(0);
    EXPECT_EQ(Take(), (Names{"update child", "update grandchild"})) << "only the own active flag counts";
}

TEST_F(EntityTest, DestroyMarksTheSubtreeAndEveryAncestorHearsOfIt) {
    Probe* root = Add("root");
    Probe* mid = Add("mid");
    Probe* leaf1 = Add("leaf1");
    Probe* leaf2 = Add("leaf2");
    mid->AttachTo(root);
    leaf1->AttachTo(mid);
    leaf2->AttachTo(mid);
    mgr->Update(0);
    Take();
    int before = PlinthFramework::CCountBase::GetCount();
    // Destroy marks mid and its leaves dead at once and tells every ancestor of each dead entity,
    // nearest first, walking the subtree depth first. Deletion waits for the next update, where
    // all three are freed in list order before any update runs.
    mid->Destroy();
    EXPECT_EQ(Take(), (Names{"root hears mid", "mid hears leaf1", "root hears leaf1", "mid hears leaf2",
                             "root hears leaf2"}));
    EXPECT_FALSE(leaf2->IsAlive());
    mgr->Render();
    EXPECT_EQ(Take(), (Names{"render root"})) << "destroyed entities are not drawn";
    mgr->Update(0);
    EXPECT_EQ(Take(), (Names{"delete mid", "delete leaf1", "delete leaf2", "update root"}));
    EXPECT_EQ(PlinthFramework::CCountBase::GetCount(), before - 3);
    EXPECT_FALSE(root->HasChilds());
}

TEST_F(EntityTest, DestroyEffectorsKeepsTheOtherChildrenInOrder) {
    Probe* owner = Add("owner");
    Probe* sprite = Add("sprite");
    TestEffector* e1 = new TestEffector();
    Probe* text = Add("text");
    TestEffector* e2 = new TestEffector();
    mgr->AddEntity(e1);
    mgr->AddEntity(e2);
    sprite->AttachTo(owner);
    e1->AttachTo(owner);
    text->AttachTo(owner);
    e2->AttachTo(owner);
    // Effector children are destroyed and removed, and the other children keep their relative
    // order. DestroyChildren then takes the rest.
    owner->DestroyEffectors();
    ASSERT_EQ(owner->GetChildren().size(), 2u);
    EXPECT_EQ(owner->GetChildren()[0], sprite);
    EXPECT_EQ(owner->GetChildren()[1], text);
    EXPECT_FALSE(e1->IsAlive());
    EXPECT_FALSE(e2->IsAlive());
    EXPECT_TRUE(sprite->IsAlive());

    owner->DestroyChildren();
    EXPECT_FALSE(owner->HasChilds());
    EXPECT_FALSE(text->IsAlive());
}

TEST_F(EntityTest, DeletingEitherEndKeepsTheTreeConsistent) {
    CEntity* parent = new CEntity();
    CEntity* child = new CEntity();
    child->AttachTo(parent);
    // Deleting an entity directly, not through Destroy, detaches it. The child of a deleted parent
    // becomes a root with only its own opacity, and a deleted child leaves its parent's list.
    delete parent;
    EXPECT_EQ(child->GetParent(), nullptr) << "the child becomes a root";
    EXPECT_FLOAT_EQ(child->GetScrOpacity(), 1.0f);

    parent = new CEntity();
    child->AttachTo(parent);
    delete child;
    EXPECT_FALSE(parent->HasChilds());
    delete parent;
}

// One update pass deletes the dead, updates the listed entities, and admits the pending ones at
// its end. So "new" hears OnRegistered when added, is not updated in that pass, yet is drawn in
// the same frame. c, destroyed before its turn, is skipped, then freed first in the next pass.
TEST_F(EntityTest, UpdatePassReapsThenUpdatesThenAdmits) {
    Probe* a = Add("a");
    Probe* b = Add("b");
    Probe* c = Add("c");
    mgr->Update(0);
    Take();

    // a creates "new" during its update; b destroys c (which comes later in the list).
    a->onUpdate = [&]() {
        // The guard and the cleared hook make each action happen only once.
        if (!mgr->FindByName("new")) Add("new");
        a->onUpdate = nullptr;
    };
    b->onUpdate = [&]() {
        c->Destroy();
        b->onUpdate = nullptr;
    };
    mgr->Update(0);
    EXPECT_EQ(Take(), (Names{"update a", "registered new", "update b"}));
    mgr->Render();
    EXPECT_EQ(Take(), (Names{"render a", "render b", "render new"})) << "drawn in the frame it was made";
    mgr->Update(0);
    EXPECT_EQ(Take(), (Names{"delete c", "update a", "update b", "update new"}));
}

// The draw order sorts by layer, then by screen depth. child takes parent10's layer 10 and has
// depth 0 + 1, so it follows parent10, while layer2, despite depth 100, comes before both.
TEST_F(EntityTest, RenderOrderIsLayerThenDepthAndStableForTies) {
    Probe* deep = Add("deep");
    Probe* shallow = Add("shallow");
    Probe* parent = Add("parent10");
    Probe* child = Add("child");
    Probe* two = Add("layer2");
    deep->SetZ(5);
    shallow->SetZ(1);
    parent->SetLayer(10);
    child->AttachTo(parent);
    child->SetZ(1);
    two->SetLayer(2);
    two->SetZ(100);
    mgr->Update(0);
    Take();
    mgr->Render();
    EXPECT_EQ(Take(), (Names{"render shallow", "render deep", "render layer2", "render parent10", "render child"}));

    // Equal layer and depth: the order of entry holds however often the list is re-sorted.
    std::vector<Probe*> ties;
    for (int i = 0; i < 100; ++i) ties.push_back(Add("tie" + std::to_string(i)));
    mgr->Update(0);
    for (int round = 0; round < 5; ++round) {
        // SetZ marks the order dirty even when the value, 0, is unchanged, so every round
        // re-sorts, and the ties must keep their entry order each time.
        ties[round]->SetZ(0);  // marks the order dirty
        Take();
        mgr->Render();
        Names order = Take();
        std::vector<std::string> tieOrder;
        for (const auto& e : order)
            if (e.rfind("render tie", 0) == 0) tieOrder.push_back(e.substr(7));
        ASSERT_EQ(tieOrder.size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(tieOrder[i], "tie" + std::to_string(i)) << "round " << round;
    }

    // Re-parenting does not mark the order dirty; the next SetZ does.
    EXPECT_FALSE(mgr->IsRenderOrderDirty());
    shallow->AttachTo(parent);
    EXPECT_FALSE(mgr->IsRenderOrderDirty());
    shallow->SetZ(1);
    EXPECT_TRUE(mgr->IsRenderOrderDirty());
}

TEST_F(EntityTest, FocusStackActivatesAndDeactivates) {
    Probe* a = Add("a");
    Probe* b = Add("b");
    mgr->Update(0);
    Take();
    mgr->PushFocus(a);
    mgr->PushFocus(b);
    // Pushing deactivates the old top before activating the new one. Removing the top deactivates
    // it and activates the entry below.
    EXPECT_EQ(Take(), (Names{"activate a", "deactivate a", "activate b"}));
    mgr->RemoveFocus(b);
    EXPECT_EQ(Take(), (Names{"deactivate b", "activate a"}));
    mgr->PushFocus(b);
    Take();
    mgr->RemoveFocus(a);
    EXPECT_EQ(Take(), (Names{"deactivate a"})) << "removing a lower entry leaves the top alone";
    EXPECT_EQ(mgr->GetFocusStack().size(), 1u);

    // A destroyed top is popped at the next update and the one below becomes active.
    mgr->PushFocus(a);
    Take();
    a->Destroy();
    mgr->Update(0);
    // The destroyed top is popped during the reap step, so b is activated before a is deleted.
    EXPECT_EQ(Take(), (Names{"activate b", "delete a", "update b"}));
}

TEST_F(EntityTest, ReapingRemovesEveryFocusEntryOfTheDeadEntity) {
    Probe* base = Add("base");
    Probe* twice = Add("twice");
    Probe* top = Add("top");
    mgr->Update(0);
    mgr->PushFocus(base);
    mgr->PushFocus(twice);
    mgr->PushFocus(top);
    mgr->PushFocus(twice);  // a second entry
    Take();
    twice->Destroy();
    mgr->Update(0);
    Names events = Take();
    // Both stack entries of the destroyed entity go in the reap, and top, on top again, is
    // activated first.
    ASSERT_EQ(mgr->GetFocusStack().size(), 2u);
    EXPECT_EQ(mgr->GetFocusStack().back(), top);
    EXPECT_EQ(events.front(), "activate top");
    // Removing the rest later never touches freed memory.
    mgr->RemoveFocus(top);
    mgr->RemoveFocus(base);
    EXPECT_TRUE(mgr->GetFocusStack().empty());
}

TEST_F(EntityTest, FindAndDestroyByFullName) {
    Probe* menu = Add("menu");
    Probe* play = Add("play");
    play->AttachTo(menu);
    // Lookup uses the full dotted name among admitted entities only, so "play" alone and "" find
    // nothing.
    EXPECT_EQ(mgr->FindByName("menu.play"), nullptr) << "pending entities are not found";
    mgr->Update(0);
    EXPECT_EQ(mgr->FindByName("menu.play"), play);
    EXPECT_EQ(mgr->FindByName("play"), nullptr);
    EXPECT_EQ(mgr->FindByName(""), nullptr);
    mgr->DestroyByName("menu.play");
    EXPECT_FALSE(play->IsAlive());
    // An unknown name does nothing, and DestroyEntity leaves alive an entity the manager does not
    // list.
    mgr->DestroyByName("nothing");
    CEntity outside;
    mgr->DestroyEntity(&outside);
    EXPECT_TRUE(outside.IsAlive()) << "only listed entities are destroyed";
}

// The dump writes a heading and one row per entity. Each row holds the name with its
// underscore-separated parts highlighted, the class name, the layer, the screen values, visibility
// and opacity. A nameless child shows a placeholder instead of a name.
TEST_F(EntityTest, DumpWritesOneRowPerEntity) {
    testing_support::TempDir dir;
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    Probe* zoom = Add("zoom_area");
    CEntity* anon = new CEntity();
    mgr->AddEntity(anon);
    anon->AttachTo(zoom);
    anon->SetZ(1);
    zoom->SetXY(1024, 0.5f);
    mgr->Update(0);
    mgr->DumpHierarchy();
    std::string log = testing_support::ReadFile(dir.file("Log.html"));
    EXPECT_NE(log.find("<STRONG>Entity Hierarchy:</STRONG>"), std::string::npos);
    EXPECT_NE(log.find("<em style=\"background-color:#ffaaff\">zoom</em>_<em style=\"background-color:#ffff88\">"
                       "area</em><FONT color=\"RoyalBlue\"> [(anonymous namespace)::Probe]</FONT>"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Layer: 0, scrZ: 0, scrX: 1024, scrY: 0.5 IsVisible: true, opacity: 1</FONT>"),
              std::string::npos);
    EXPECT_NE(log.find(". .  [anonimous]<FONT color=\"RoyalBlue\"> [PlinthFramework::CEntity]</FONT>"),
              std::string::npos);
}

TEST_F(EntityTest, ManagerDeletesWhatItStillHoldsAndTheCounterShowsIt) {
    int before = PlinthFramework::CCountBase::GetCount();
    Add("listed");
    mgr->Update(0);
    Add("pending");
    // Both the listed and the pending entity are counted. Deleting the manager frees both, in that
    // order, after their registration events.
    EXPECT_EQ(PlinthFramework::CCountBase::GetCount(), before + 2);
    delete engine->mEntityManager;
    engine->mEntityManager = nullptr;
    EXPECT_EQ(PlinthFramework::CCountBase::GetCount(), before);
    EXPECT_EQ(Take(), (Names{"registered listed", "registered pending", "delete listed", "delete pending"}));
}

}  // namespace
