// The key-frame effector with its start delay and life-time window, the auto-registering
// effector, the frames effector and their script classes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Effectors/AnimationEffectorEx.h"
#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "Tarrock/Effectors/FramesEffector.h"
#include "Tarrock/Entity/MediaEntities.h"
#include "effectors/effectors_fixture.h"
#include "platform/helpers/oakAnimation.h"

using PlinthFramework::CAnimationEffector;
using PlinthFramework::CEntity;
using namespace Tarrock;

namespace {

// Each test in this fixture calls Build itself, so a test can first set up a parent or other
// entities before the target and its effector exist.
class EffectorTest : public effectors_test::EngineTest {
protected:
    // A target in the manager with a registered effector attached; both admitted.
    void Build() {
        target = new CEntity();
        target->SetName("hero");
        manager->AddEntity(target);
        effector = new CAutoRegisterAnimationEffector();
        // The qualified call uses the base entity's AttachTo directly and skips any AttachTo the
        // effector class declares, such as the name-taking form used further down.
        effector->CEntity::AttachTo(target);
        // A zero step admits the new target and effector without moving any clock, because nothing
        // has been played yet.
        manager->Update(0.0f);
    }
    // These are reset by every Build; the looping test destroys the previous target before it
    // builds again.
    CEntity* target = nullptr;
    CAutoRegisterAnimationEffector* effector = nullptr;
};

// What each channel writes, read back from the target.
float ChannelValue(const CEntity& e, int channel) {
    switch (channel) {
    case 1: return e.GetX();
    case 2: return e.GetY();
    case 3: return e.GetAngle();
    case 4: return e.GetOpacity();
    // Returning -1 when the two axes differ makes the uniform channel fail its expectation if it
    // moved only one axis.
    case 5: return e.GetScaleX() == e.GetScaleY() ? e.GetScaleX() : -1.0f;
    case 6: return e.GetScaleX();
    default: return e.GetScaleY();
    }
}

TEST_F(EffectorTest, EveryChannelInterpolatesInEveryPlayMode) {
    struct Case {
        const char* what;
        int mode;
        bool smooth;
        std::vector<float> values;  // after Play, then after each update of 0.25 s
    };
    // With keys (0 s, 0.2) and (1 s, 0.6), each 0.25 s step adds 0.1 in linear mode, and step mode
    // holds 0.2 until the clock lands on 1 s. A loop restarts at 0.2 on the step after 1 s instead
    // of carrying the extra 0.25 s over. A ping-pong holds 0.6 for one step while it turns, then
    // runs back down.
    const Case cases[] = {
        {"forward, linear", 2, true, {.2f, .3f, .4f, .5f, .6f, .6f, .6f, .6f}},
        {"forward, step", 2, false, {.2f, .2f, .2f, .2f, .6f, .6f, .6f, .6f}},
        {"reverse, linear", 1, true, {.6f, .5f, .4f, .3f, .2f, .2f, .2f, .2f}},
        {"reverse, step", 1, false, {.6f, .6f, .6f, .6f, .2f, .2f, .2f, .2f}},
        {"loop, linear", 4, true, {.2f, .3f, .4f, .5f, .6f, .2f, .3f, .4f}},
        {"loop, step", 4, false, {.2f, .2f, .2f, .2f, .6f, .2f, .2f, .2f}},
        {"loop reversed", 5, true, {.6f, .5f, .4f, .3f, .2f, .6f, .5f, .4f}},
        {"ping-pong", 8, true, {.2f, .3f, .4f, .5f, .6f, .6f, .5f, .4f, .3f, .2f, .2f, .3f}},
    };
    // The seven channels times eight cases make 56 runs against the one manager, so each run must
    // clean up after itself.
    for (int channel = 1; channel <= 7; ++channel) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", channel " + std::to_string(channel));
            Build();
            effector->SetKey(channel, 1.0f, 0.6f);
            effector->SetKey(channel, 0.0f, 0.2f);  // out of order: sorted at Play
            effector->SetSmoothMode(channel, c.smooth);
            effector->SetMode(c.mode);
            effector->Play();
            // The first sample is read straight after Play, which shows that Play writes the start
            // value at once.
            std::vector<float> seen{ChannelValue(*target, channel)};
            while (seen.size() < c.values.size()) {
                manager->Update(0.25f);
                seen.push_back(ChannelValue(*target, channel));
            }
            for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.values[i], 1e-5f) << "step " << i;
            // The target is destroyed and removed by a zero update so that the next Build starts
            // from an empty manager.
            target->Destroy();
            manager->Update(0.0f);
        }
    }
}

TEST_F(EffectorTest, RunsEndPauseTurnOrDestroyAsTheModeSays) {
    Build();
    effector->SetKey(1, 0.0f, 0.0f);
    effector->SetKey(1, 1.0f, 100.0f);
    effector->Play();
    // Four steps of 0.25 s bring the clock exactly to the last key at 1 s.
    for (int i = 0; i < 4; ++i) manager->Update(0.25f);
    EXPECT_EQ(target->GetX(), 100.0f);
    EXPECT_FALSE(effector->IsPaused()) << "the key is reached, the run not yet over";
    // Only the step after reaching the last key ends the run, and the clock stays at 1 s instead
    // of going past the animation time.
    manager->Update(0.25f);
    EXPECT_TRUE(effector->IsPaused());
    EXPECT_EQ(effector->GetCurrentTime(), 1.0f);

    // Five steps take a ping-pong from 0 to 1 s and through its turn; the next five bring it back
    // again.
    effector->SetMode(8);
    effector->Play();
    for (int i = 0; i < 5; ++i) manager->Update(0.25f);
    EXPECT_EQ(effector->GetMode(), 9) << "a ping-pong turns back reversed";
    for (int i = 0; i < 5; ++i) manager->Update(0.25f);
    EXPECT_EQ(effector->GetMode(), 8);

    effector->SetMode(4);
    effector->SetDestroysOnEnd(true);
    effector->Play();
    // Twenty steps are 5 s, five full loops, and a loop never reaches an end that could destroy
    // it.
    for (int i = 0; i < 20; ++i) manager->Update(0.25f);
    EXPECT_FALSE(effector->IsDestroyed()) << "a loop never ends";
    effector->SetMode(2);
    effector->Play();
    // As in the forward run above, the fifth step ends the run, and because SetDestroysOnEnd is
    // on, the effector destroys itself.
    for (int i = 0; i < 5; ++i) manager->Update(0.25f);
    EXPECT_TRUE(effector->IsDestroyed());
}

TEST_F(EffectorTest, KeysAreSortedCutAtZeroAndReplacedAtTheSameTime) {
    Build();
    // Keys at -1 s and 1 s are cut at zero, where their interpolation gives 0 + (100 - 0) × 1/2 =
    // 50, so the first key becomes (0 s, 50).
    effector->SetKey(1, -1.0f, 0.0f);
    effector->SetKey(1, 1.0f, 100.0f);
    // An opacity key of 2 is written to the target as 1.
    effector->SetKey(4, 0.0f, 2.0f);
    effector->SetKey(2, 0.5f, 1.0f);
    // A second key at the same time on the same channel replaces the value of the first instead of
    // adding a key.
    effector->SetKey(2, 0.5f, 7.0f);
    effector->Play();
    const CAnimationEffector::SChannel* x = effector->GetChannel(1);
    ASSERT_EQ(x->keys.size(), 2u);
    EXPECT_EQ(x->keys[0].time, 0.0f);
    EXPECT_EQ(x->keys[0].value, 50.0f);
    EXPECT_EQ(target->GetX(), 50.0f);
    EXPECT_EQ(target->GetOpacity(), 1.0f) << "opacity is clamped";
    ASSERT_EQ(effector->GetChannel(2)->keys.size(), 1u);
    EXPECT_EQ(effector->GetChannel(2)->keys[0].value, 7.0f);
    // Channel numbers start at 1, so channel 0 has no channel object.
    EXPECT_EQ(effector->GetChannel(0), nullptr);
    effector->SetKey(9, 1.0f, 1.0f);  // no such channel: ignored
    effector->SetKey(1, std::nanf(""), 1.0f);  // a time a script computed as 0/0: ignored
    effector->SetKey(1, INFINITY, 1.0f);
    EXPECT_EQ(effector->GetChannel(1)->keys.size(), 2u);
    // The animation time is the latest valid key time, 1 s; the rejected infinite and NaN keys did
    // not extend it.
    EXPECT_EQ(effector->GetAnimationTime(), 1.0f);
}

TEST_F(EffectorTest, ALongFrameMovesOneKeyAndCatchesUpAfterwards) {
    Build();
    // The keys put X at 0, 10, 20 and 30 at 0, 1, 2 and 3 s.
    for (int t = 0; t <= 3; ++t) effector->SetKey(1, static_cast<float>(t), t * 10.0f);
    effector->Play();
    // A single 3 s step moves on by only one key, so X is 10 rather than 30.
    manager->Update(3.0f);
    EXPECT_EQ(target->GetX(), 10.0f);
    // The next step of only 0.5 s catches up to the last key and ends the run.
    manager->Update(0.5f);
    EXPECT_EQ(target->GetX(), 30.0f);
    EXPECT_TRUE(effector->IsPaused());
}

TEST_F(EffectorTest, WithoutATargetNothingHappens) {
    // This effector is built on the stack outside the manager and is never attached, so Play
    // leaves it paused.
    CAnimationEffectorEx loose;
    loose.SetKey(1, 0.0f, 5.0f);
    loose.Play();
    EXPECT_TRUE(loose.IsPaused());
    loose.Update(1.0f);
    loose.SetToStart();
    loose.SetToFinish();
    // Update, SetToStart and SetToFinish all leave the clock at zero when there is no target.
    EXPECT_EQ(loose.GetCurrentTime(), 0.0f);
}

TEST_F(EffectorTest, ScreenKeysMoveAlongTheScreenUnderARotatedParent) {
    CEntity* parent = new CEntity();
    manager->AddEntity(parent);
    parent->SetXY(100.0f, 100.0f);
    // The parent is turned by about a quarter turn, so the child's local axes do not line up with
    // the screen.
    parent->SetAngle(1.5707963f);
    Build();
    target->AttachTo(parent);
    target->SetXY(10.0f, 0.0f);
    // The screen Y is taken before the effector runs, to check that a screen-X key does not move
    // the target along screen Y.
    const float y = target->GetScrY();
    // In this keys mode the X key is read as a screen position, so the effector moves the target
    // through its rotated parent.
    effector->SetKeysMode(1);
    effector->SetKey(1, 0.0f, 150.0f);
    effector->Play();
    EXPECT_NEAR(target->GetScrX(), 150.0f, 1e-3f);
    EXPECT_NEAR(target->GetScrY(), y, 1e-3f);
}

TEST_F(EffectorTest, ADelayedStartWaitsAndThenRunsTheWholeFrame) {
    Build();
    effector->SetKey(1, 0.0f, 0.0f);
    effector->SetKey(1, 1.0f, 100.0f);
    // The start is delayed by 0.5 s.
    effector->PlayAt(0.5f);
    manager->Update(0.2f);
    manager->Update(0.2f);
    // The first two steps add up to 0.4 s, which is still inside the delay, so the clock has not
    // started.
    EXPECT_EQ(effector->GetCurrentTime(), 0.0f);
    manager->Update(0.2f);
    // The step that crosses the delay (0.4 to 0.6 s) advances the clock by its whole 0.2 s, not by
    // the 0.1 s left over, so X is 0.2 × 100 = 20.
    EXPECT_FLOAT_EQ(effector->GetCurrentTime(), 0.2f);
    EXPECT_NEAR(target->GetX(), 20.0f, 1e-4f);
}

TEST_F(EffectorTest, TheLifeTimeWindowShowsTheTarget) {
    Build();
    effector->SetKey(1, 0.0f, 0.0f);
    // The only key is at 0 s, so the run is stretched to 3 s to give the window room.
    effector->SetAnimationTime(3.0f);
    effector->SetLifeTime(1.0f, 2.0f);
    effector->Play();
    EXPECT_FALSE(target->IsVisible()) << "SetToStart hides it at once";
    // Sampled at 0.5, 1.0, 1.5, 2.0, 2.5 and 3.0 s (the last step stays at 3 s), the target is
    // visible from 1 s through 2 s, both ends included.
    const bool expected[] = {false, true, true, true, false, false, false};
    for (size_t i = 0; i < sizeof(expected); ++i) {
        manager->Update(0.5f);
        EXPECT_EQ(target->IsVisible(), expected[i]) << "clock " << effector->GetCurrentTime();
    }
}

TEST_F(EffectorTest, AttachByNameFindsTheEntityOrWarnsAndStays) {
    Build();
    CEntity* other = new CEntity();
    other->SetName("villain");
    manager->AddEntity(other);
    // The second entity is admitted before the effector looks it up by name.
    manager->Update(0.0f);
    effector->AttachTo(std::string("villain"));
    EXPECT_EQ(effector->GetParent(), other);
    // An unknown name leaves the effector on its current parent and logs a warning instead.
    effector->AttachTo(std::string("nobody"));
    EXPECT_EQ(effector->GetParent(), other);
    EXPECT_NE(Log().find("Attaching to a NULL object"), std::string::npos);
}

TEST_F(EffectorTest, ScriptsOwnWhatTheyConstructExceptWhatRegistersItself) {
    Build();
    // The bare constructors make objects owned by the script, while the Create functions and the
    // self-registering class put their objects into the manager. All three effectors get keys from
    // 0 to 10 over 1 s.
    EXPECT_EQ(Run("other = CreateAutoRegisterEntity()\n"
                  "plain = AnimationEffector() plain:AttachTo(other)\n"
                  "auto = AutoRegAnimationEffector() auto:AttachTo('hero')\n"
                  "made = CreateAnimationEffector() made:AttachTo('hero')\n"
                  "for _, e in ipairs({plain, auto, made}) do e:SetKey(1, 0, 0) e:SetKey(1, 1, 10) e:Play() end\n"
                  "result = 'ok'"),
              "ok");
    manager->Update(0.0f);
    // The manager's own two survive the script letting go of them; nothing updates the
    // script's own effector.
    Run("auto = nil made = nil collectgarbage('collect')");
    manager->Update(1.0f);
    // After 1 s the two effectors kept by the manager have moved the hero to X 10, even though the
    // script dropped them.
    EXPECT_EQ(target->GetX(), 10.0f);
    // The script-owned effector was played but never updated, so its entity is still at 0 and the
    // effector is still running.
    EXPECT_EQ(Run("result = tostring(other:GetX()) .. ' ' .. tostring(plain:IsPaused())"), "0 false");
    EXPECT_EQ(Run("plain = nil other = nil collectgarbage('collect') result = 'ok'"), "ok");
}

TEST_F(EffectorTest, AScriptUsingADestroyedEffectorGetsAnError) {
    Build();
    // Destroy only marks the effector; the two updates that follow let the manager remove it.
    Run("e = CreateAnimationEffector() e:AttachTo('hero') e:Destroy()");
    manager->Update(0.0f);
    manager->Update(0.0f);
    // Calling a method through the script's stale handle raises a script error instead of reaching
    // freed memory.
    EXPECT_EQ(Run("ok, err = pcall(function() e:SetKey(1, 0, 0) end)\n"
                  "result = tostring(ok) .. ' ' .. tostring(err:find('attempt to use a destroyed', 1, true) ~= nil)"),
              "false true");
    Run("e = nil");
}

// ---------------------------------------------------------------- frames effector

class FramesTest : public EffectorTest {
protected:
    // The key set later puts frame 10 at 1 s, so the step interval comes out as 1 s / 10 frames =
    // 0.1 s.
    void BuildFrames(int frames) {
        object = CreateAnimationEntity();
        object->SetAnimation(oakAnimation(0, frames, 10.0f, 0.0f, 0.0f, 8.0f, 8.0f));
        frames_ = CreateFramesEffector();
        // The effector is admitted before it is attached to the object.
        manager->Update(0.0f);
        frames_->AttachToGameObject(object);
    }
    // This reads the object's current animation on every call, so it follows a replacement
    // animation.
    int Frame() const { return object->GetAnimation()->GetFrame(); }

    CAnimExEntity* object = nullptr;
    CFramesEffector* frames_ = nullptr;
};

TEST_F(FramesTest, StepsFramesTowardTheKeysAndEndsAsTheModeSays) {
    struct Case {
        int mode;
        std::vector<int> frames;  // after each update of 0.1 s, the first only starting the clock
        bool pausedAtEnd;
    };
    // The first update only starts the clock, then each 0.1 s moves one frame until frame 10. Mode
    // 0 then holds and pauses, and mode 4 wraps round to frame 0.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, true},
        {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}, false},
        {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, true},  // one key: the turn stops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        BuildFrames(12);
        frames_->SetMode(c.mode);
        frames_->SetKey(1.0f, 10);
        ASSERT_TRUE(frames_->Play());
        EXPECT_FLOAT_EQ(frames_->GetStepInterval(), 0.1f);
        std::vector<int> seen;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            manager->Update(0.1f);
            seen.push_back(Frame());
        }
        EXPECT_EQ(seen, c.frames);
        EXPECT_EQ(frames_->IsPaused(), c.pausedAtEnd);
        object->Destroy();
        manager->Update(0.0f);
    }
}

TEST_F(FramesTest, EqualFramesHoldForTheTimeBetweenTheirKeys) {
    BuildFrames(12);
    frames_->SetKey(0.0f, 0);
    frames_->SetKey(1.0f, 5);
    frames_->SetKey(2.0f, 5);
    ASSERT_TRUE(frames_->Play());
    // A zero update starts the clock, so the following five 0.2 s steps add up to exactly 1 s.
    manager->Update(0.0f);
    for (int i = 0; i < 5; ++i) manager->Update(0.2f);
    EXPECT_EQ(Frame(), 5);
    // Between two keys that show the same frame, the step is 0 and the interval becomes the whole
    // 1 s between those keys.
    EXPECT_EQ(frames_->GetFrameStep(), 0);
    EXPECT_FLOAT_EQ(frames_->GetStepInterval(), 1.0f);
    manager->Update(0.5f);
    EXPECT_EQ(Frame(), 5);
    EXPECT_FALSE(frames_->IsPaused());
    // The run ends only when the clock reaches the last key at 2 s.
    manager->Update(0.5f);
    EXPECT_TRUE(frames_->IsPaused());
}

TEST_F(FramesTest, PlayNeedsKeysAndAnObject) {
    CFramesEffector* lone = CreateFramesEffector();
    lone->SetKey(1.0f, 3);
    EXPECT_FALSE(lone->Play()) << "no object";
    BuildFrames(4);
    // A NaN time is rejected, so the effector has no keys.
    frames_->SetKey(std::nanf(""), 3);
    EXPECT_FALSE(frames_->Play()) << "no keys";
    CEntity plain;
    // A plain entity has no animation, so the attach is refused and the effector keeps its earlier
    // object.
    frames_->AttachToGameObject(&plain);  // shows no animation: refused
    EXPECT_EQ(frames_->GetParent(), object);
    EXPECT_NE(Log().find("needs an object with an animation"), std::string::npos);
}

TEST_F(FramesTest, StepsTheAnimationOfAGameObject) {
    auto* picture = new CAnimation(CAnimation::TextureHandle(), 12, 10.0f, 0.0f, 0.0f, 8.0f, 8.0f);
    auto* thing = new CGameObjectBase("thing", picture, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    frames_ = CreateFramesEffector();
    manager->Update(0.0f);
    // A game object is attached directly, with no animation entity around it.
    frames_->AttachToGameObject(thing);
    ASSERT_EQ(frames_->GetParent(), thing) << "a game object shows an animation of its own";
    frames_->SetKey(1.0f, 10);
    ASSERT_TRUE(frames_->Play());
    // Of the four steps, the first only starts the clock and the other three move three frames.
    for (int i = 0; i < 4; ++i) manager->Update(0.1f);
    EXPECT_EQ(thing->GetAnimation().GetFrame(), 3);
    thing->Destroy();
    manager->Update(0.0f);
}

TEST_F(FramesTest, ReadsTheAnimationTheObjectShowsNow) {
    BuildFrames(12);
    frames_->SetKey(1.0f, 10);
    ASSERT_TRUE(frames_->Play());
    manager->Update(0.1f);
    manager->Update(0.1f);
    // The object replaces (and frees) the animation the effector was stepping.
    object->SetAnimation(oakAnimation(0, 12, 10.0f, 0.0f, 0.0f, 8.0f, 8.0f));
    manager->Update(0.1f);
    EXPECT_EQ(Frame(), 1) << "the new animation is stepped on from its own frame";
    object->SetAnimation(static_cast<oakAnimation*>(nullptr));
    manager->Update(0.1f);  // nothing to step: nothing happens
}

TEST_F(FramesTest, AFrameTheAnimationNeverShowsDoesNotHoldTheUpdate) {
    BuildFrames(12);
    // With no time to step in, the effector would chase frame 50 without end; one update stops
    // after kMaxStepsPerUpdate steps, wrapping through the 12 frames.
    frames_->SetKey(0.0f, 50);  // no time to step in, and a frame beyond the animation's
    ASSERT_TRUE(frames_->Play());
    manager->Update(0.1f);
    EXPECT_EQ(Frame(), CFramesEffector::kMaxStepsPerUpdate % 12);
    manager->Update(0.1f);
}

TEST_F(FramesTest, ScriptsDriveItThroughAnAnimationEntity) {
    EXPECT_EQ(Run("obj = CreateAnimationEntity() fx = CreateFramesEffector()\n"
                  "fx:AttachToGameObject(obj)\n"
                  "result = tostring(fx:Play())"),
              "false");
    // The effector goes with its object.
    Run("obj:Destroy()");
    // Two updates let the manager remove the object and then the effector that was attached to it.
    manager->Update(0.0f);
    manager->Update(0.0f);
    EXPECT_EQ(Run("ok, err = pcall(function() fx:SetKey(1, 2) end)\n"
                  "result = tostring(ok) .. ' ' .. tostring(err:find('attempt to use a destroyed', 1, true) ~= nil)"),
              "false true");
    Run("fx = nil obj = nil");
}

}  // namespace
