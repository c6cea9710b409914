// Composition elements and sequences: timing, end actions, parent links, ownership, the
// script classes, and the transforms through chains of parent elements drawn on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <luabind/luabind.hpp>
#include <memory>

#include "Tarrock/Composition/Composition.h"
#include "Tarrock/Render/RenderContext.h"
#include "backend/gfx/device.h"
#include "effectors/effectors_fixture.h"
#include "platform/oak/oak_impl.h"

using PlinthFramework::CEntity;
using namespace Tarrock;

namespace {

// A picture without a texture: a plain quad in its blend colour.
CAnimation* Picture(float w, float h, int frames = 1) {
    // An empty texture handle gives a quad with no texture, drawn in the element's blend colour;
    // the frame count lets the frame-synchronisation tests step through a ten-frame film.
    return new CAnimation(CAnimation::TextureHandle(), frames, 10.0f, 0.0f, 0.0f, w, h);
}

// Each test gets a root entity registered with the manager, plus a script counter `ended` that the
// global `OnEnded` increases; tests name `OnEnded` as an end action and read the count back
// through `Ended()`.
class CompositionTest : public effectors_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = new CEntity();
        // The root is in the manager, so anything attached under it is updated and drawn by the
        // manager.
        manager->AddEntity(root);
        // The counter starts at zero in every test; tests that loop over cases reset it themselves
        // with `ended = 0`.
        Run("ended = 0 function OnEnded() ended = ended + 1 end");
    }

    // A registered sequence (attached to the root) with one element whose x runs through
    // the keys; both owned as they are in a game.
    CCompositionSequence* MakeSequence(float duration) {
        CCompositionSequence* s = CreateCompositionSequence();
        s->AttachTo(root);
        s->SetDuration(duration);
        // `element` is overwritten on each call, so in a loop over cases it always names the
        // element of the latest sequence.
        element = new CCompositionElement(Picture(4, 4));
        element->SetName("e");
        s->AddElement(element);
        // A zero-length update lets the manager take in the newly attached sequence without moving
        // any clock; the nested-sequence test depends on the sequence being held by the manager
        // after this.
        manager->Update(0.0f);
        return s;
    }
    void Keys(CCompositionElement* e, std::initializer_list<std::pair<float, float>> keys) {
        // Key channel 1 drives the element's x, as the `GetX` checks show; each pair is a (time,
        // value) key.
        for (const auto& k : keys) e->GetEffector()->SetKey(1, k.first, k.second);
    }
    // `Run` returns the script global `result` as text, so the counter is turned into a string in
    // Lua and parsed back here.
    int Ended() { return std::stoi(Run("result = tostring(ended)")); }

    CEntity* root = nullptr;
    CCompositionElement* element = nullptr;
};

TEST_F(CompositionTest, SpeedScalesTheClockAndTheRunEndsOnce) {
    // Speed 2 on a 2-second run: three frames of 0.3 s advance the clock by 3 × 0.3 × 2 = 1.8. The
    // fourth frame takes it to 2.4, past the end.
    CCompositionSequence* s = MakeSequence(2.0f);
    s->SetSpeed(2.0f);
    s->SetEndAction("OnEnded");
    s->Play();
    for (int i = 0; i < 3; ++i) manager->Update(0.3f);
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 1.8f);
    EXPECT_EQ(Ended(), 0);
    manager->Update(0.3f);
    EXPECT_TRUE(s->IsDestroyed()) << "a sequence destroys itself at its end by default";
    // Further frames after the end must not call the end action again, so the count is checked
    // only after them.
    for (int i = 0; i < 3; ++i) manager->Update(0.3f);
    EXPECT_EQ(Ended(), 1);
}

TEST_F(CompositionTest, SpeedOfOneLeavesTheTimeAlone) {
    CCompositionSequence* s = MakeSequence(2.0f);
    s->SetSpeed(1.0f);
    s->Play();
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 0.5f);
}

TEST_F(CompositionTest, ADelayedStartWaitsThenRunsTheWholeFrame) {
    CCompositionSequence* s = MakeSequence(2.0f);
    // Two frames of 0.2 use up 0.4 of the 0.5 delay. The third frame finishes the delay, yet the
    // clock advances by the whole 0.2, not by the 0.1 left over.
    s->PlayWithDelay(0.5f);
    manager->Update(0.2f);
    manager->Update(0.2f);
    EXPECT_EQ(s->GetCurrentTime(), 0.0f);
    manager->Update(0.2f);
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 0.2f);
}

TEST_F(CompositionTest, ACyclicSequenceStartsOverAndNeverEnds) {
    // Twenty frames of 0.3 come to 6 s on a 1-second cycle, so the clock wraps several times but
    // never goes past the duration.
    CCompositionSequence* s = MakeSequence(1.0f);
    Keys(element, {{0.0f, 0.0f}, {1.0f, 10.0f}});
    s->SetCyclic(true);
    s->SetEndAction("OnEnded");
    s->Play();
    for (int i = 0; i < 20; ++i) manager->Update(0.3f);
    EXPECT_FALSE(s->IsDestroyed());
    EXPECT_EQ(Ended(), 0);
    EXPECT_LE(s->GetCurrentTime(), 1.0f);
}

TEST_F(CompositionTest, StopAtFreezesAndResumeGoesOn) {
    CCompositionSequence* s = MakeSequence(3.0f);
    // Keys x: 0 at t0, 10 at t1, 0 at t2, 10 at t3. Between keys x moves linearly, so each 0.25 s
    // step between 1 and 2 lowers x by 2.5.
    Keys(element, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}, {3.0f, 10.0f}});
    // `PlayFrom` applies the start time at once: at t = 1, x is already 10 before any frame runs.
    s->PlayFrom(1.0f, 1.5f);
    EXPECT_FLOAT_EQ(element->GetX(), 10.0f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 7.5f);
    manager->Update(0.25f);
    EXPECT_TRUE(s->IsFrozen());
    EXPECT_FLOAT_EQ(element->GetX(), 5.0f) << "the update that reaches the stop-at time still runs";
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 5.0f);
    // After `Resume`, the next frame goes on from the frozen time: t = 1.75 gives x = 2.5.
    s->Resume();
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 2.5f);
}

// A script's jump past a pending stop-at time runs the sequence's own update on the clock
// from before the jump: the sequence freezes in the next frame, which still runs.
TEST_F(CompositionTest, ARewindPastAPendingStopAtFreezesInTheNextFrame) {
    CCompositionSequence* s = MakeSequence(3.0f);
    Keys(element, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}, {3.0f, 10.0f}});
    s->PlayFrom(0.0f, 1.5f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 0.25f);
    // The jump to t = 2 moves x to its key value 0 at once. The stop-at time 1.5 is already behind
    // the clock, yet nothing freezes until the next frame.
    s->Rewind(2.0f);
    EXPECT_FALSE(s->IsFrozen());
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 2.0f);
    EXPECT_FLOAT_EQ(element->GetX(), 0.0f);
    // That frame still advances the clock to 2.25, where x = 0 + 0.25 × 10 = 2.5, and only then
    // freezes.
    manager->Update(0.25f);
    EXPECT_TRUE(s->IsFrozen());
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 2.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 2.5f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 2.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 2.5f);
}

// A stop-at time that is not ahead of the start freezes the sequence where it starts: the
// first frame after PlayFrom does not move it on.
TEST_F(CompositionTest, AStopAtNotAheadOfTheStartFreezesAtTheStart) {
    // Each case has a stop-at time equal to or earlier than the start time 1, so `PlayFrom`
    // freezes at once.
    const struct {
        float from, stopAt;
    } cases[] = {{1.0f, 1.0f}, {1.0f, 0.5f}, {1.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " stop at " + std::to_string(c.stopAt));
        CCompositionSequence* s = MakeSequence(3.0f);
        Keys(element, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}, {3.0f, 10.0f}});
        s->PlayFrom(c.from, c.stopAt);
        EXPECT_TRUE(s->IsFrozen());
        manager->Update(0.25f);
        // The frozen frame keeps t = 1 and x = 10. After `Resume`, t = 1.25 gives x = 7.5.
        EXPECT_FLOAT_EQ(s->GetCurrentTime(), 1.0f);
        EXPECT_FLOAT_EQ(element->GetX(), 10.0f);
        s->Resume();
        manager->Update(0.25f);
        EXPECT_FLOAT_EQ(element->GetX(), 7.5f) << "Resume goes on from there";
        // Each case destroys its sequence, so the next `MakeSequence` starts clean; `element` now
        // points at the new one.
        s->Destroy();
    }

    // Started beyond its end, a sequence that stops at its end ends once, in the next frame.
    CCompositionSequence* s = MakeSequence(3.0f);
    // The sequence is kept after its end, so it can be rewound afterwards.
    s->SetDestroysOnEnd(false);
    s->SetEndAction("OnEnded");
    // Starting at 4 on a 3-second run calls no end action during `PlayFrom` itself; the action
    // fires during the frames that follow.
    s->PlayFrom(4.0f);
    EXPECT_EQ(Ended(), 0);
    for (int i = 0; i < 3; ++i) manager->Update(0.25f);
    EXPECT_EQ(Ended(), 1);
    s->Rewind(0.5f);
    manager->Update(0.0f);
    EXPECT_EQ(Ended(), 1) << "a rewound sequence does not end again on the way";
}

// Started past its end, a sequence ends once in the next frame whatever its stop-at time:
// the run is over before a stop-at is looked at, so it neither freezes at its end nor
// misses its end action.
TEST_F(CompositionTest, StartedPastItsEndItEndsOnceWhateverItsStopAt) {
    const struct {
        // A stop-at of -1 selects the `PlayFrom` overload with no stop-at argument.
        float stopAt;  // -1: the form without one
        bool destroys;
    } cases[] = {{-1.0f, true}, {1.0f, true}, {3.0f, true}, {4.0f, true}, {1.0f, false}, {3.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("from 5 stop at " + std::to_string(c.stopAt) + (c.destroys ? ", destroys" : ", stops"));
        // The counter is reset for each case because one fixture serves every case.
        Run("ended = 0");
        CCompositionSequence* s = MakeSequence(3.0f);
        s->SetDestroysOnEnd(c.destroys);
        s->SetEndAction("OnEnded");
        if (c.stopAt == -1.0f) s->PlayFrom(5.0f);
        else s->PlayFrom(5.0f, c.stopAt);
        // Even a stop-at time behind the start does not freeze a sequence started past its end.
        EXPECT_FALSE(s->IsFrozen());
        EXPECT_EQ(Ended(), 0);
        manager->Update(0.25f);
        EXPECT_EQ(Ended(), 1) << "the run ends in the first frame";
        EXPECT_FALSE(s->IsFrozen());
        if (c.destroys) {
            EXPECT_TRUE(s->IsDestroyed());
        } else {
            EXPECT_TRUE(s->IsPaused());
            EXPECT_FALSE(s->IsDestroyed());
            // A sequence that only pauses at its end is destroyed here, so later cases start with
            // no leftover sequence.
            s->Destroy();
        }
        for (int i = 0; i < 3; ++i) manager->Update(0.25f);
        EXPECT_EQ(Ended(), 1);
    }

    // A cyclic one starts its next round and stops at the stop-at time in it.
    Run("ended = 0");
    CCompositionSequence* s = MakeSequence(3.0f);
    // A cyclic sequence started at 5 wraps to 0 in its first frame instead of ending, so the end
    // action is never called.
    s->SetCyclic(true);
    s->SetEndAction("OnEnded");
    s->PlayFrom(5.0f, 1.0f);
    EXPECT_FALSE(s->IsFrozen());
    manager->Update(0.25f);
    EXPECT_EQ(s->GetCurrentTime(), 0.0f);
    // Four frames of 0.25 reach the stop-at time 1.0 and freeze the sequence there; the last two
    // frames leave the clock at 1.0.
    for (int i = 0; i < 6; ++i) manager->Update(0.25f);
    EXPECT_TRUE(s->IsFrozen());
    EXPECT_FLOAT_EQ(s->GetCurrentTime(), 1.0f);
    EXPECT_FALSE(s->IsDestroyed());
    EXPECT_EQ(Ended(), 0);
}

TEST_F(CompositionTest, PlayOnAPausedSequenceRewindsButStaysFrozen) {
    CCompositionSequence* s = MakeSequence(2.0f);
    // Keys x: 0 at t0, 20 at t2, so x = 10 × t.
    Keys(element, {{0.0f, 0.0f}, {2.0f, 20.0f}});
    s->Play();
    manager->Update(0.5f);
    s->Pause();
    // `Play` on a paused sequence moves it back to t = 0 but leaves it paused, so the next frame
    // does not move x.
    s->Play();
    EXPECT_EQ(element->GetX(), 0.0f);
    manager->Update(0.5f);
    EXPECT_EQ(element->GetX(), 0.0f);
    s->Resume();
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(element->GetX(), 5.0f);
    // `Resume` on a sequence that is playing restarts it: x goes back to 0 at once.
    s->Resume();  // not paused: a restart
    EXPECT_EQ(element->GetX(), 0.0f);
}

TEST_F(CompositionTest, AJumpInTimeShowsTheStateAtTheNewTime) {
    CCompositionSequence* s = MakeSequence(3.0f);
    Keys(element, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}, {3.0f, 10.0f}});
    s->Play();
    manager->Update(0.25f);
    // The jump to 2.5 lies halfway between keys 0 and 10, so x is 5 with no frame run.
    s->PlayFrom(2.5f);
    EXPECT_FLOAT_EQ(element->GetX(), 5.0f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 7.5f);
    // The rewind to 0.5 lies halfway between keys 0 and 10, so x = 5; a 0.25 frame then gives 7.5.
    s->Rewind(0.5f);
    EXPECT_FLOAT_EQ(element->GetX(), 5.0f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(element->GetX(), 7.5f);
}

TEST_F(CompositionTest, KeysAddedOutOfOrderAreSorted) {
    CCompositionSequence* s = MakeSequence(1.0f);
    // Keys are given later-first; the checks at t = 0 and t = 0.5 only pass if the effector sorts
    // them by time.
    Keys(element, {{1.0f, 10.0f}, {0.0f, 0.0f}});
    s->Play();
    EXPECT_EQ(element->GetX(), 0.0f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(element->GetX(), 5.0f);
}

TEST_F(CompositionTest, EndActionsGoToAGlobalOrToAnObjectsMethod) {
    // `holder:Done` records its receiver's name and the number of extra arguments, so "holder0"
    // shows a method call on `holder` with no arguments. The global `Done` records "global".
    Run("calls = '' holder = { name = 'holder' }\n"
        "function holder:Done(...) calls = calls .. self.name .. select('#', ...) end\n"
        "function Done() calls = calls .. 'global' end");
    CCompositionSequence* s = MakeSequence(0.5f);
    // Kept after its end, so the same sequence can be played a second time with another end
    // action.
    s->SetDestroysOnEnd(false);
    lua_State* L = CScriptManager::Instance()->GetState();
    s->SetEndAction("Done", luabind::globals(L)["holder"]);
    s->Play();
    manager->Update(1.0f);
    EXPECT_TRUE(s->IsPaused());
    EXPECT_FALSE(s->IsDestroyed());
    EXPECT_EQ(Run("result = calls"), "holder0");
    // A `false` object in place of a receiver makes the end action call the global function of
    // that name.
    s->SetEndAction("Done", luabind::object(L, false));
    s->Play();
    manager->Update(1.0f);
    EXPECT_EQ(Run("result = calls"), "holder0global");
}

TEST_F(CompositionTest, ANestedSequenceHasOneOwnerAndEndsOnce) {
    CCompositionSequence* outer = MakeSequence(10.0f);
    CCompositionSequence* inner = CreateCompositionSequence();
    // The inner sequence must be held by the manager before `AddElement`, so the test can show
    // that `AddElement` takes it away from the manager.
    inner->AttachTo(root);  // registered with the manager first
    manager->Update(0.0f);
    ASSERT_TRUE(manager->Holds(inner));
    ASSERT_TRUE(outer->AddElement(inner));
    EXPECT_FALSE(manager->Holds(inner)) << "the outer sequence is its only owner";
    // A nested sequence is left out of the manager's render list; only its outer sequence draws
    // it.
    EXPECT_FALSE(inner->mInRenderList);
    inner->SetDuration(0.5f);
    inner->SetEndAction("OnEnded");
    inner->Play();
    outer->Play();
    manager->Update(0.25f);
    // After one 0.25 frame the inner clock is 0.25, not 0.5: the inner sequence is stepped once
    // per frame, either by the outer sequence or by the manager.
    EXPECT_FLOAT_EQ(inner->GetCurrentTime(), 0.25f) << "updated once per frame";
    for (int i = 0; i < 8; ++i) manager->Update(0.25f);
    EXPECT_EQ(Ended(), 1);
    // The inner sequence destroys itself at its end by default. The outer sequence then drops it,
    // leaving only the element `e`.
    EXPECT_EQ(outer->GetElements().size(), 1u) << "the ended inner sequence was freed";
    // A sequence refuses itself as an element. It also refuses any sequence that already holds it,
    // directly or further up.
    EXPECT_FALSE(outer->AddElement(outer));
    CCompositionSequence* holder = CreateCompositionSequence();
    ASSERT_TRUE(holder->AddElement(outer));
    EXPECT_FALSE(outer->AddElement(holder)) << "a sequence cannot hold one that holds it";
}

TEST_F(CompositionTest, ElementsAreDrawnOnlyByTheirSequence) {
    CCompositionSequence* s = MakeSequence(1.0f);
    // Attaching an element to its sequence does not put it in the manager's render list; the
    // sequence is drawn instead.
    element->AttachTo(s);
    EXPECT_FALSE(element->mInRenderList);
    EXPECT_TRUE(s->mInRenderList);
    CCompositionElement* other = new CCompositionElement(Picture(2, 2));
    s->AddElement(other);
    other->AttachTo(root);
    // `RemoveElement` returns the element to the manager but leaves it out of the render list.
    s->RemoveElement(other);
    EXPECT_TRUE(manager->Holds(other)) << "a removed element goes back to the manager";
    EXPECT_FALSE(other->mInRenderList);
    ASSERT_TRUE(s->AddElement(other));
    // An element destroyed while inside the sequence is dropped from the sequence at the next
    // update and never reaches the render list.
    other->Destroy();
    s->Play();
    manager->Update(0.1f);
    EXPECT_EQ(s->GetElements().size(), 1u);
    for (CEntity* e : manager->GetRenderList()) EXPECT_NE(e, static_cast<CEntity*>(other));
}

TEST_F(CompositionTest, ParentLinksWaitForBothElementsAndRefuseCycles) {
    CCompositionSequence* s = MakeSequence(1.0f);
    // The link is recorded by name before either element exists; it is resolved at an update once
    // both names are present.
    s->RegisterParentInfo("child", "parent");
    CCompositionElement* child = new CCompositionElement(Picture(2, 2));
    child->SetName("child");
    s->AddElement(child);
    s->Play();
    manager->Update(0.1f);
    EXPECT_TRUE(s->HasPendingParentInfo()) << "the parent is not there yet";
    CCompositionElement* parent = new CCompositionElement(Picture(2, 2));
    parent->SetName("parent");
    s->AddElement(parent);
    manager->Update(0.1f);
    EXPECT_EQ(child->GetParentElement(), parent);
    // Both calls are refused: the first would make a cycle with the existing link, and the second
    // would make the element its own parent.
    EXPECT_FALSE(parent->SetParentElement(child));
    EXPECT_FALSE(parent->SetParentElement(parent));
    // A registered link that would close a cycle is discarded when it is resolved, not kept
    // waiting; so nothing is pending afterwards.
    s->RegisterParentInfo("parent", "child");
    manager->Update(0.1f);
    EXPECT_EQ(parent->GetParentElement(), nullptr) << "a link that closes a cycle is refused";
    EXPECT_FALSE(s->HasPendingParentInfo());

    CCompositionElement* twin = new CCompositionElement(Picture(2, 2));
    twin->SetName("child");
    s->AddElement(twin);
    // With two elements of one name, the lookup gives the one added first; the other is found only
    // once the first is destroyed and freed.
    EXPECT_EQ(s->GetElementByName("child"), child);
    child->Destroy();
    manager->Update(0.1f);
    EXPECT_EQ(s->GetElementByName("child"), twin);
}

TEST_F(CompositionTest, TheLifeTimeWindowAndFrameSynchronisationFollowTheClock) {
    CCompositionSequence* s = MakeSequence(3.0f);
    // A ten-frame film whose frame follows the sequence clock across its life-time window of 0 to
    // 2 s.
    CCompositionElement* film = new CCompositionElement(Picture(4, 4, 10));
    film->GetTexture()->SetMode(OAKANIM_FWD);
    film->SetFrameSynchronizationActive(true);
    film->GetEffector()->SetLifeTime(0.0f, 2.0f);
    // This element is visible only from 1 s to 2 s of the clock.
    element->GetEffector()->SetLifeTime(1.0f, 2.0f);
    s->AddElement(film);
    s->Play();
    EXPECT_FALSE(element->IsVisibleInComposition());
    manager->Update(1.0f);
    EXPECT_TRUE(element->IsVisibleInComposition());
    // At t = 1, halfway through the film's 0-2 window, the film shows frame 5 of its ten.
    EXPECT_EQ(film->GetTexture()->GetFrame(), 5);
    // This frame takes the clock to 2.5, past the element's window, so the element is no longer
    // visible.
    manager->Update(1.5f);
    EXPECT_FALSE(element->IsVisibleInComposition());
}

TEST_F(CompositionTest, AScriptUsingAFreedElementGetsAnError) {
    CCompositionSequence* s = MakeSequence(1.0f);
    lua_State* L = CScriptManager::Instance()->GetState();
    // The script gets handles to the same C++ objects; the equality check below shows the lookup
    // returns the very handle given here.
    luabind::globals(L)["el"] = element;
    luabind::globals(L)["seq"] = s;
    EXPECT_EQ(Run("result = seq:GetElementByName('e') == el and el:GetEffector() ~= nil and 'same' or 'other'"), "same");
    // A key of 3 at t = 0 sets x to 3 as soon as the sequence plays.
    EXPECT_EQ(Run("fx = el:GetEffector() fx:SetKey(1, 0, 3) seq:Play() result = tostring(el:GetX())"), "3");
    Run("el:Destroy()");
    manager->Update(0.1f);
    // Once the element is freed, a call on it or on its effector raises a Lua error whose message
    // contains "attempt to use a destroyed", instead of reaching the freed object.
    EXPECT_EQ(Run("ok, err = pcall(function() el:SetHotSpot(1, 1) end)\n"
                  "ok2, err2 = pcall(function() fx:SetKey(1, 0, 0) end)\n"
                  "result = tostring(ok) .. tostring(ok2) .. ' ' ..\n"
                  "  tostring(err:find('attempt to use a destroyed', 1, true) ~= nil and\n"
                  "           err2:find('attempt to use a destroyed', 1, true) ~= nil)"),
              "falsefalse true");
    // A sequence made in the script can be nested and driven there. The result "2 2" shows that
    // `Rewind(true)` leaves the clock at the duration, 2.
    EXPECT_EQ(Run("s2 = CreateCompositionSequence() s2:SetDuration(2) s2:SetEndAction('OnEnded')\n"
                  "seq:AddElement(s2) s2:Play() s2:SetVisibleRect(4, 4) s2:PlayFrom(0.5, 1) s2:Rewind(true)\n"
                  "result = tostring(s2:GetDuration()) .. ' ' .. tostring(s2:GetCurrentTime())"),
              "2 2");
    Run("s2:Destroy()");
    manager->Update(0.1f);
    EXPECT_EQ(Run("ok, err = pcall(function() s2:Play() end)\n"
                  "result = tostring(ok) .. ' ' .. tostring(err:find('attempt to use a destroyed', 1, true) ~= nil)"),
              "false true");
    // The globals are cleared so that no script value still refers to these objects when the test
    // ends.
    Run("el = nil fx = nil seq = nil s2 = nil");
}

// ---------------------------------------------------------------- drawn

class CompositionDrawTest : public ::testing::Test {
protected:
    // A small screen keeps full-frame pixel reads in `Box` cheap.
    static constexpr int kW = 64, kH = 48;
    void SetUp() override {
        engine.reset(new PlinthFramework::CEngine());
        oak = static_cast<OAK_Impl*>(engine->mOak);
        // The log goes to the test's own temporary folder, and the window is small and silent so
        // the device can start in a test run.
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, kW);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, kH);
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        // The draw tests use their own manager on a real engine, with no script fixture.
        engine->mEntityManager = new EntityManager();
        manager = engine->mEntityManager;
        // `CRenderContext` is made the default and moved to its first frame before anything is
        // drawn; `Frame` moves it on after each scene.
        CRenderContext::SetDefault(&context);
        context.NextFrame();
    }
    void TearDown() override {
        // Teardown runs in the reverse order: the engine is released before the default render
        // context is cleared.
        engine.reset();
        CRenderContext::SetDefault(nullptr);
    }
    void Frame() {
        ASSERT_TRUE(oak->Gfx_BeginScene());
        // Each frame starts from opaque black, so any pixel of another colour was drawn in that
        // frame.
        oak->Gfx_Clear(0xFF000000u);
        manager->Render();
        oak->Gfx_EndScene();
        context.NextFrame();
    }
    std::uint32_t Pixel(int x, int y) {
        std::uint32_t p = 0;
        EXPECT_TRUE(oak->pD3DDevice->ReadPixels(x, y, 1, 1, &p));
        return p;
    }
    // The bounding box of the pixels of one colour: left, top, right, bottom (exclusive).
    std::vector<int> Box(std::uint32_t color) {
        std::vector<std::uint32_t> px(static_cast<size_t>(kW) * kH);
        EXPECT_TRUE(oak->pD3DDevice->ReadPixels(0, 0, kW, kH, px.data()));
        int l = kW, t = kH, r = 0, b = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (px[static_cast<size_t>(y) * kW + x] == color) {
                    l = std::min(l, x);
                    t = std::min(t, y);
                    r = std::max(r, x + 1);
                    b = std::max(b, y + 1);
                }
        return {l, t, r, b};
    }
    // A sequence under an entity of the manager's, so that the manager draws it.
    CCompositionSequence* DrawnSequence() {
        CEntity* root = new CEntity();
        manager->AddEntity(root);
        CCompositionSequence* s = CreateCompositionSequence();
        s->AttachTo(root);
        return s;
    }
    CCompositionElement* Element(float w, float h, std::uint32_t color, float x, float y) {
        CCompositionElement* e = new CCompositionElement(Picture(w, h));
        e->SetBlendColor(color);
        e->SetXY(x, y);
        // With the hot spot at 0,0 the position is the picture's top-left corner: the parent at
        // 10,10 and child offset 2,2 put the child's box at 12,12.
        e->SetHotSpot(0.0f, 0.0f);
        return e;
    }

    testing_support::TempDir dir;
    std::unique_ptr<PlinthFramework::CEngine> engine;
    OAK_Impl* oak = nullptr;
    EntityManager* manager = nullptr;
    CRenderContext context;
};

TEST_F(CompositionDrawTest, TransformsComposeThroughAChainOfParentElements) {
    CCompositionSequence* s = DrawnSequence();
    // The parent is 8×8 at 20,10, scaled 2 to 16×16. Turned a quarter turn about its corner, its
    // local x runs down the screen and its local y runs left, giving the box x 4-20, y 10-26.
    CCompositionElement* parent = Element(8, 8, 0xFFFF0000u, 20, 10);
    parent->SetScale(2.0f);
    parent->SetAngle(1.5707963268f);
    // The child's offset 2,1 becomes 4 down and 2 left at the parent's scale, so its corner is
    // 18,14. Its 4×4 picture becomes 8×8 turned the same way, giving the box x 10-18, y 14-22.
    CCompositionElement* child = Element(4, 4, 0xFF00FF00u, 2, 1);
    // The grandchild sits on the child's corner, 18,14; its 2×2 picture at scale 2 gives the box
    // 14-18 by 14-18.
    CCompositionElement* grandchild = Element(2, 2, 0xFF0000FFu, 0, 0);
    s->AddElement(parent);
    s->AddElement(child);
    s->AddElement(grandchild);
    child->SetParentElement(parent);
    grandchild->SetParentElement(child);
    manager->Update(0.0f);
    Frame();
    EXPECT_EQ(Box(0xFFFF0000u), (std::vector<int>{4, 10, 20, 26}));
    EXPECT_EQ(Box(0xFF00FF00u), (std::vector<int>{10, 14, 18, 22}));
    EXPECT_EQ(Box(0xFF0000FFu), (std::vector<int>{14, 14, 18, 18}));
    // This pixel lies in both the red and the green boxes but outside the blue one; green shows
    // there, so the child is drawn over its parent.
    EXPECT_EQ(Pixel(11, 20), 0xFF00FF00u);
    EXPECT_EQ(grandchild->GetRenderStatus(), CCompositionElement::STATUS_DRAWN);

    // Moving the parent moves the chain in the next frame; an element outside its
    // life-time window is left out.
    parent->SetXY(30.0f, 10.0f);
    grandchild->SetVisible(false);
    Frame();
    // Moving the parent 10 to the right moves the child's box by the same 10 in the next frame,
    // with no update in between.
    EXPECT_EQ(Box(0xFF00FF00u), (std::vector<int>{20, 14, 28, 22}));
    EXPECT_EQ(Box(0xFF0000FFu), (std::vector<int>{kW, kH, 0, 0}));
    EXPECT_EQ(grandchild->GetRenderStatus(), CCompositionElement::STATUS_HIDDEN);
}

// An element left out of the drawing (outside its life-time window) while its parent
// element moves comes back where the parent is now.
TEST_F(CompositionDrawTest, AHiddenElementShownAgainFollowsItsParentElement) {
    CCompositionSequence* s = DrawnSequence();
    CCompositionElement* parent = Element(8, 8, 0xFFFF0000u, 10, 10);
    CCompositionElement* child = Element(4, 4, 0xFF00FF00u, 2, 2);
    s->AddElement(parent);
    s->AddElement(child);
    child->SetParentElement(parent);
    manager->Update(0.0f);
    Frame();
    EXPECT_EQ(Box(0xFF00FF00u), (std::vector<int>{12, 12, 16, 16}));

    const struct {
        float x, y, scale;
        std::vector<int> box;
    } moves[] = {
        {20.0f, 10.0f, 1.0f, {22, 12, 26, 16}},
        {20.0f, 20.0f, 1.0f, {22, 22, 26, 26}},
        {20.0f, 20.0f, 2.0f, {24, 24, 32, 32}},
    };
    for (const auto& m : moves) {
        // Each move is made while the child is hidden. Two frames then pass before it is shown
        // again, so the position it comes back to cannot be left over from before it was hidden.
        child->SetVisible(false);
        Frame();
        parent->SetXY(m.x, m.y);
        parent->SetScale(m.scale);
        Frame();
        Frame();
        child->SetVisible(true);
        Frame();
        // At scale 2 the child's offset 2,2 becomes 4,4 and its size becomes 8, so with the parent
        // at 20,20 its box is 24-32.
        EXPECT_EQ(Box(0xFF00FF00u), m.box) << m.x << "," << m.y << " x" << m.scale;
    }
}

TEST_F(CompositionDrawTest, AFrameChosenByTheClockIsDrawnWithoutTheElementMoving) {
    CCompositionSequence* s = DrawnSequence();
    s->SetDuration(2.0f);
    CCompositionElement* film = new CCompositionElement(Picture(4, 4, 10));
    film->GetTexture()->SetMode(OAKANIM_FWD);
    film->SetFrameSynchronizationActive(true);
    film->GetEffector()->SetLifeTime(0.0f, 2.0f);
    s->AddElement(film);
    s->Play();
    manager->Update(0.0f);
    Frame();
    // Only the texture's v coordinate of the first vertex is compared, which changes with the
    // frame while the element keeps its place.
    const float first = film->GetQuad().v[0].ty;
    manager->Update(1.0f);
    ASSERT_EQ(film->GetTexture()->GetFrame(), 5);
    Frame();
    EXPECT_NE(film->GetQuad().v[0].ty, first);
    // The element's quad takes the texture coordinates of the frame the clock has chosen.
    EXPECT_EQ(film->GetQuad().v[0].ty, film->GetTexture()->GetQuad().v[0].ty);
}

TEST_F(CompositionDrawTest, TheSequenceHandsDownItsOpacityAndClipsToItsVisibleRect) {
    CEntity* root = new CEntity();
    manager->AddEntity(root);
    root->SetOpacity(0.5f);
    CCompositionSequence* s = CreateCompositionSequence();
    s->AttachTo(root);
    s->SetXY(16.0f, 16.0f);
    CCompositionElement* e = Element(32, 32, 0xFFFFFFFFu, 0, 0);
    s->AddElement(e);
    // The visible rect reaches 4 on each side of the sequence's position 16,16, so drawing is
    // clipped to 12-20 on both axes.
    s->SetVisibleRect(4.0f, 4.0f);
    manager->Update(0.0f);
    Frame();
    // The colour boxed is whatever was drawn at 14,14, because at half opacity the white element
    // no longer comes out as 0xFFFFFFFF.
    EXPECT_EQ(Box(Pixel(14, 14)), (std::vector<int>{12, 12, 20, 20})) << "clipped to 16 +- 4";
    const std::uint32_t grey = Pixel(14, 14);
    // White at half opacity over black gives about 128 in the low byte.
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 128, 2) << "half the opacity of its parent";
    root->SetOpacity(0.0f);
    Frame();
    // At zero inherited opacity the sequence is reported transparent and draws nothing, so the
    // pixel stays the opaque black it was cleared to.
    EXPECT_EQ(s->GetRenderStatus(), CCompositionElement::STATUS_TRANSPARENT);
    EXPECT_EQ(Pixel(14, 14), 0xFF000000u);
}

}  // namespace
