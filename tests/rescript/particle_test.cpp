// The particle description file and the emitter's maths, without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/helpers/oakParticleSystem.h"
#include "rescript_fixture.h"

namespace {

// Float pi. The seeded test's angle formula subtracts pi/2 from fDirection, so the pi/2 that Exact
// uses gives angle 0, which points along +x.
const float kPi = 3.14159265358979f;

// A description whose particles all behave alike: no ranges, no variation.
oakParticleSystemInfo Exact() {
    // Value-initialised, so every field not set below is zero: spread, gravity, both
    // accelerations, spin, all variations, bRelative and sprite.
    oakParticleSystemInfo info{};
    info.nEmission = 10;
    // A negative lifetime means endless emission. The endless case in
    // LifetimeStopsEmissionButNotTheParticles shows GetAge staying at -1 after Fire.
    info.fLifetime = -1.0f;
    // With min equal to max, every terminal age is exactly 2 s, so no particle dies in the short
    // runs below.
    info.fParticleLifeMin = info.fParticleLifeMax = 2.0f;
    info.fDirection = kPi / 2;  // along +x
    info.fSpeedMin = info.fSpeedMax = 100.0f;
    info.fSizeStart = info.fSizeEnd = 1.0f;
    info.colColorStart = oakColorRGB(1, 1, 1, 1);
    info.colColorEnd = oakColorRGB(1, 1, 1, 1);
    return info;
}

class ParticleTest : public rescript_tests::CoreFixture {
protected:
    // One particle emitted at the origin, with no further emission.
    oakParticleSystem One(const oakParticleSystemInfo& info) {
        // The caller's description stays as it was. At 10 per second, the single 0.1 s update
        // below owes exactly 10 * 0.1 = 1 particle.
        oakParticleSystemInfo i = info;
        i.nEmission = 10;
        oakParticleSystem ps(&i, nullptr);
        ps.FireAt(0, 0);
        ps.Update(0.1f);
        EXPECT_EQ(ps.GetParticlesAlive(), 1);
        // Stop without an argument ends emission but keeps the particle, so later updates in the
        // callers only move the one particle.
        ps.Stop();
        return ps;
    }
};

// Writes little-endian: byte i holds bits 8i to 8i+7. For example, 250 becomes FA 00 00 00.
void PutU32(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// memcpy copies the float's bit pattern into an integer without breaking aliasing rules, and then
// stores it little-endian like any other word.
void PutF32(std::vector<std::uint8_t>& b, size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, at, v);
}

TEST(ParticleFile, ReadsEachFieldAtItsOffset) {
    std::vector<std::uint8_t> file(128, 0);
    // A non-zero sprite word, so the null sprite checked below shows that the reader never takes a
    // pointer from the file.
    PutU32(file, 0, 0xDEADBEEF);  // a sprite address from elsewhere: ignored
    PutU32(file, 4, 250);
    // Byte 28 is bRelative. The 0xCC padding checks that the reader skips bytes 29 to 31 and that
    // the writer zeroes them.
    file[28] = 1;
    file[29] = file[30] = file[31] = 0xCC;  // padding
    // Every float field gets the value of its own offset, so a field read from the
    // wrong place shows.
    for (size_t off = 8; off < 128; off += 4)
        if (off != 28) PutF32(file, off, static_cast<float>(off) + 0.5f);

    oakParticleSystemInfo info;
    ASSERT_TRUE(oakReadParticleInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.sprite, nullptr);
    EXPECT_EQ(info.nEmission, 250);
    EXPECT_TRUE(info.bRelative);
    const std::vector<std::pair<float, float>> fields = {
        {info.fLifetime, 8},
        {info.fParticleLifeMin, 12},
        {info.fParticleLifeMax, 16},
        {info.fDirection, 20},
        {info.fSpread, 24},
        {info.fSpeedMin, 32},
        {info.fSpeedMax, 36},
        {info.fGravityMin, 40},
        {info.fGravityMax, 44},
        {info.fRadialAccelMin, 48},
        {info.fRadialAccelMax, 52},
        {info.fTangentialAccelMin, 56},
        {info.fTangentialAccelMax, 60},
        {info.fSizeStart, 64},
        {info.fSizeEnd, 68},
        {info.fSizeVar, 72},
        {info.fSpinStart, 76},
        {info.fSpinEnd, 80},
        {info.fSpinVar, 84},
        {info.colColorStart.r, 88},
        {info.colColorStart.g, 92},
        {info.colColorStart.b, 96},
        {info.colColorStart.a, 100},
        {info.colColorEnd.r, 104},
        {info.colColorEnd.g, 108},
        {info.colColorEnd.b, 112},
        {info.colColorEnd.a, 116},
        {info.fColorVar, 120},
        {info.fAlphaVar, 124},
    };
    // Each value is an offset plus 0.5, which is exactly representable. fSpeedMin at offset 32,
    // for example, must read back as exactly 32.5, so EXPECT_EQ can be exact.
    for (const auto& f : fields) EXPECT_EQ(f.first, f.second + 0.5f) << "offset " << f.second;

    // Written back, the record is the same apart from the sprite field and the padding.
    std::uint8_t out[128];
    oakWriteParticleInfo(info, out);
    std::vector<std::uint8_t> expected = file;
    // The writer stores zero where the sprite was, whatever the file held there.
    PutU32(expected, 0, 0);
    expected[29] = expected[30] = expected[31] = 0;
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 128), expected);

    // A negative emission count is a signed field.
    PutU32(file, 4, 0xFFFFFFF6u);
    // 0xFFFFFFF6 is the two's complement of 10, so a signed read gives -10.
    ASSERT_TRUE(oakReadParticleInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.nEmission, -10);
}

TEST(ParticleFile, FewerThan128BytesGiveAnEmptyDescription) {
    // 127 bytes, one short of a record.
    std::vector<std::uint8_t> file(127, 0x41);
    // The description is filled with non-zero values first, so the checks below show that a failed
    // read zeroes it rather than leaving it alone.
    oakParticleSystemInfo info{};
    info.nEmission = 99;
    info.fLifetime = 3.0f;
    info.colColorEnd.a = 0.7f;
    EXPECT_FALSE(oakReadParticleInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.nEmission, 0);
    EXPECT_EQ(info.fLifetime, 0.0f);
    EXPECT_EQ(info.colColorEnd.a, 0.0f);
    // A null buffer fails even when the size it claims is large enough.
    EXPECT_FALSE(oakReadParticleInfo(nullptr, 128, &info));
    // Longer files are read up to their 128th byte.
    file.resize(200, 0);
    EXPECT_TRUE(oakReadParticleInfo(file.data(), file.size(), &info));
}

TEST_F(ParticleTest, LoadsFromAFileWithTheGivenSprite) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 77;
    std::uint8_t bytes[128];
    oakWriteParticleInfo(info, bytes);
    // The file is written under a lower-case path with a forward slash. The load below uses a
    // different case and a backslash and still expects nEmission 77, so the loader's lookup must
    // map that name to this file.
    Write("fx/spark.psi", std::string(reinterpret_cast<char*>(bytes), 128));

    // The pointer is only stored and compared, never dereferenced, here.
    auto* fakeSprite = reinterpret_cast<oakSprite*>(0x1234);
    oakParticleSystem ps("FX\\Spark.psi", fakeSprite);
    EXPECT_EQ(ps.info.nEmission, 77);
    EXPECT_EQ(ps.info.sprite, fakeSprite);
    // -2 is the age of a system that is not emitting; it also appears once a finite lifetime has
    // run out.
    EXPECT_EQ(ps.GetAge(), -2.0f);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
    EXPECT_EQ(ps.GetScale(), 1.0f);
    float x = 1, y = 1;
    ps.GetPosition(&x, &y);
    // Both outputs start at 1, so a sum of zero shows that each getter wrote its values.
    EXPECT_EQ(x + y, 0.0f);
    ps.GetTransposition(&x, &y);
    EXPECT_EQ(x + y, 0.0f);
    oakRect box;
    // With no particles, the box stays clean (empty).
    EXPECT_TRUE(ps.GetBoundingBox(&box)->IsClean());
}

TEST_F(ParticleTest, AShortOrMissingFileGivesASystemThatNeverEmits) {
    Write("short.psi", std::string(100, '\x7F'));
    for (const char* name : {"short.psi", "missing.psi"}) {
        // This call skips the lines logged so far, so the check below sees only what the
        // constructor logged.
        NewLogLines();
        oakParticleSystem ps(name, nullptr);
        auto log = NewLogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::string("Particle description ") + name +
                                  " is not 128 bytes long: the system emits nothing.");
        // Firing a system with no description neither starts it nor emits: the age stays -2.
        ps.Fire();
        for (int i = 0; i < 10; ++i) ps.Update(0.5f);
        EXPECT_EQ(ps.GetParticlesAlive(), 0) << name;
        EXPECT_EQ(ps.GetAge(), -2.0f) << name;
    }
}

TEST_F(ParticleTest, EmitsTheRateWithTheRemainderCarriedOver) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 100;
    oakParticleSystem ps(&info, nullptr);
    ps.Fire();
    ps.Update(0.016f);
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
    // 100 * 0.016 = 1.6 owed. The first update emitted 1 and kept 0.6. Here 1.6 + 0.6 = 2.2 gives
    // 2 more, for 3, with 0.2 kept.
    ps.Update(0.016f);
    EXPECT_EQ(ps.GetParticlesAlive(), 3);
    ps.Update(0.016f);  // 1.6 + 0.2
    EXPECT_EQ(ps.GetParticlesAlive(), 4);

    // Over one second of frames, the rate.
    oakParticleSystem second(&info, nullptr);
    second.Fire();
    // 1/64 is an exact binary fraction, so 64 updates of 1.5625 particles each add up to exactly
    // 100. With a life of 2 s, none die.
    for (int i = 0; i < 64; ++i) second.Update(1.0f / 64);
    EXPECT_EQ(second.GetParticlesAlive(), 100);
}

TEST_F(ParticleTest, NoMoreThan500LiveParticlesAndTheRemainderStillCounts) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 1024;
    // A life of 100 s, so no particle dies and the count only reflects the cap.
    info.fParticleLifeMin = info.fParticleLifeMax = 100.0f;
    oakParticleSystem ps(&info, nullptr);
    ps.Fire();
    ps.Update(0.5f + 1.0f / 2048);  // 512.5 needed
    EXPECT_EQ(ps.GetParticlesAlive(), 500);
    // A zero step owes nothing, and the system is already full.
    ps.Update(0.0f);
    EXPECT_EQ(ps.GetParticlesAlive(), 500);
    // Stop(true) kills every live particle.
    ps.Stop(true);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
    ps.Fire();
    // 1024 / 2048 = 0.5 owed now, plus the 0.5 left from the capped update, makes exactly 1. So
    // the remainder survives both Stop(true) and Fire.
    ps.Update(1.0f / 2048);  // 0.5 + the 0.5 left over
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
}

TEST_F(ParticleTest, NegativeRatesEmitNothing) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = -100;
    oakParticleSystem ps(&info, nullptr);
    ps.Fire();
    for (int i = 0; i < 10; ++i) ps.Update(0.1f);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
    // A rate that turns positive again starts from nothing owed.
    ps.info.nEmission = 10;
    ps.Update(0.1f);
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
}

TEST_F(ParticleTest, AParticleDiesWhenItsAgeReachesItsTerminalAge) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 4;
    info.fParticleLifeMin = info.fParticleLifeMax = 0.5f;
    oakParticleSystem ps(&info, nullptr);
    ps.Fire();
    // 4 * 0.25 = 1 particle, born at age 0; it is not aged in the update that creates it.
    ps.Update(0.25f);
    ps.Stop();
    ASSERT_EQ(ps.GetParticlesAlive(), 1);
    ps.Update(0.25f);
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
    EXPECT_FLOAT_EQ(ps.GetParticle(0)->fAge, 0.25f);
    // The age reaches 0.5, equal to the terminal age, and that is enough to kill the particle.
    ps.Update(0.25f);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
}

TEST_F(ParticleTest, ADyingParticleIsReplacedByTheLastAndThatOneIsProcessed) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 1;
    oakParticleSystem ps(&info, nullptr);
    ps.Fire();
    // 1 per second for 1 s: one particle, with the 2 s life of the description.
    ps.Update(1.0f);  // A: life 2
    // Only particles emitted from now on get the 5 s life; A keeps 2.
    ps.info.fParticleLifeMin = ps.info.fParticleLifeMax = 5.0f;
    ps.Update(1.0f);  // A at 1; B: life 5
    ASSERT_EQ(ps.GetParticlesAlive(), 2);
    ps.Stop();
    // This follows the comment above: A reaches 2 s and is removed, B is moved into slot 0, and B
    // is aged once in the same pass, not skipped.
    ps.Update(1.0f);  // A dies, B takes its slot and is aged in the same update
    ASSERT_EQ(ps.GetParticlesAlive(), 1);
    EXPECT_FLOAT_EQ(ps.GetParticle(0)->fTerminalAge, 5.0f);
    EXPECT_FLOAT_EQ(ps.GetParticle(0)->fAge, 1.0f);
    // An index past the live count gives nullptr.
    EXPECT_EQ(ps.GetParticle(1), nullptr);
}

TEST_F(ParticleTest, MovesWithVelocityGravityAndAcceleration) {
    oakParticleSystemInfo info = Exact();
    info.fGravityMin = info.fGravityMax = 50.0f;
    oakParticleSystem ps = One(info);
    const oakParticle p0 = *ps.GetParticle(0);
    EXPECT_NEAR(p0.vecVelocity.x, 100.0f, 1e-3);
    EXPECT_NEAR(p0.vecVelocity.y, 0.0f, 1e-3);
    // The birth point is jittered by up to 2 in each axis around the emitter, like the rf(-2, 2)
    // draws in the seeded test.
    EXPECT_LE(std::fabs(p0.vecLocation.x), 2.0f);
    EXPECT_LE(std::fabs(p0.vecLocation.y), 2.0f);
    ps.Update(0.1f);
    ps.Update(0.1f);
    const oakParticle& p = *ps.GetParticle(0);
    EXPECT_NEAR(p.vecVelocity.y, 10.0f, 1e-4);
    EXPECT_NEAR(p.vecLocation.x, p0.vecLocation.x + 20.0f, 1e-4);
    // Velocity is updated before position. In the first step vy becomes 5 and y moves 0.5; in the
    // second vy becomes 10 and y moves 1.0. That makes 1.5, and x moves 100 * 0.2 = 20.
    EXPECT_NEAR(p.vecLocation.y, p0.vecLocation.y + 0.5f + 1.0f, 1e-4);

    // Radial acceleration pushes away from the emitter, tangential turns about it.
    oakParticleSystemInfo accel = Exact();
    // Zero speed, so only the radial and tangential accelerations move the particle.
    accel.fSpeedMin = accel.fSpeedMax = 0.0f;
    accel.fRadialAccelMin = accel.fRadialAccelMax = 30.0f;
    accel.fTangentialAccelMin = accel.fTangentialAccelMax = 40.0f;
    oakParticleSystem ra = One(accel);
    // The emitter is moved, but no particle is emitted since One stopped it. The radial direction
    // now runs from (-10, 5) to the particle.
    ra.MoveTo(-10.0f, 5.0f);
    const oakParticle before = *ra.GetParticle(0);
    ra.Update(0.5f);
    const oakParticle& after = *ra.GetParticle(0);
    float dx = before.vecLocation.x + 10.0f, dy = before.vecLocation.y - 5.0f;
    float len = std::sqrt(dx * dx + dy * dy);
    dx /= len;
    dy /= len;
    // The fast inverse square root is a little short of the true one.
    EXPECT_NEAR(after.vecVelocity.x, 0.5f * (30 * dx - 40 * dy), 0.05);
    EXPECT_NEAR(after.vecVelocity.y, 0.5f * (30 * dy + 40 * dx), 0.05);
    // The position moves by the new velocity times the step, as with gravity above.
    EXPECT_NEAR(after.vecLocation.x, before.vecLocation.x + 0.5f * after.vecVelocity.x, 1e-4);
}

TEST_F(ParticleTest, SizeSpinAndColourRunFromStartToEndOverTheLife) {
    oakParticleSystemInfo info = Exact();
    info.fSizeStart = 1.0f;
    info.fSizeEnd = 3.0f;
    info.fSpinStart = 0.0f;
    info.fSpinEnd = 4.0f;
    info.colColorStart = oakColorRGB(1.0f, 0.0f, 0.5f, 1.0f);
    info.colColorEnd = oakColorRGB(0.0f, 1.0f, 0.5f, 0.0f);
    oakParticleSystem ps = One(info);
    const oakParticle& p = *ps.GetParticle(0);
    // Size goes from 1 to 3 over a 2 s life, a delta of 1 per second. Spin goes from 0 to 4, a
    // delta of 2 per second. Red goes from 1 to 0, a delta of -0.5 per second.
    EXPECT_FLOAT_EQ(p.fSize, 1.0f);
    EXPECT_FLOAT_EQ(p.fSizeDelta, 1.0f);
    EXPECT_FLOAT_EQ(p.fSpinDelta, 2.0f);
    EXPECT_FLOAT_EQ(p.colColorDelta.r, -0.5f);
    ps.Update(1.0f);
    // p is a reference into slot 0, which still holds the same particle after the update. One
    // second is half the life, so each value sits halfway.
    EXPECT_NEAR(p.fSize, 2.0f, 1e-6);
    EXPECT_NEAR(p.fSpin, 2.0f, 1e-6);
    EXPECT_NEAR(p.colColor.r, 0.5f, 1e-6);
    EXPECT_NEAR(p.colColor.g, 0.5f, 1e-6);
    EXPECT_NEAR(p.colColor.b, 0.5f, 1e-6);
    EXPECT_NEAR(p.colColor.a, 0.5f, 1e-6);

    // With full variation each value starts anywhere between start and end, and
    // still arrives at the end at the end of the life.
    info.fSizeVar = info.fSpinVar = info.fColorVar = info.fAlphaVar = 1.0f;
    info.fParticleLifeMin = 1.0f;
    info.fParticleLifeMax = 3.0f;
    oakParticleSystem var(&info, nullptr);
    var.Fire();
    // 10 per second for 2 s makes 20 particles. None is aged in the update that creates it, so all
    // of them are still alive, even those with a 1 s life.
    var.Update(2.0f);
    var.Stop();
    ASSERT_EQ(var.GetParticlesAlive(), 20);
    std::vector<oakParticle> start;
    for (int i = 0; i < 20; ++i) start.push_back(*var.GetParticle(i));
    for (const oakParticle& s : start) {
        EXPECT_GE(s.fTerminalAge, 1.0f);
        EXPECT_LE(s.fTerminalAge, 3.0f);
        EXPECT_GE(s.fSize, 1.0f);
        EXPECT_LE(s.fSize, 3.0f);
        EXPECT_GE(s.colColor.r, 0.0f);
        EXPECT_LE(s.colColor.r, 1.0f);
        // Each delta is worked out from the particle's own drawn start and terminal age, so start
        // plus delta times life lands on the end value whatever the variation drew.
        EXPECT_NEAR(s.fSize + s.fSizeDelta * s.fTerminalAge, 3.0f, 1e-5);
        EXPECT_NEAR(s.fSpin + s.fSpinDelta * s.fTerminalAge, 4.0f, 1e-5);
        EXPECT_NEAR(s.colColor.g + s.colColorDelta.g * s.fTerminalAge, 1.0f, 1e-5);
        EXPECT_NEAR(s.colColor.a + s.colColorDelta.a * s.fTerminalAge, 0.0f, 1e-5);
    }
}

TEST_F(ParticleTest, AKnownSeedGivesKnownParticles) {
    oakParticleSystemInfo info{};
    info.nEmission = 1;
    info.fLifetime = -1.0f;
    info.fParticleLifeMin = 1.0f;
    info.fParticleLifeMax = 2.0f;
    info.fDirection = 0.3f;
    info.fSpread = 0.8f;
    info.fSpeedMin = 10.0f;
    info.fSpeedMax = 20.0f;
    info.fGravityMin = -1.0f;
    info.fGravityMax = 1.0f;
    info.fRadialAccelMin = 2.0f;
    info.fRadialAccelMax = 3.0f;
    info.fTangentialAccelMin = 4.0f;
    info.fTangentialAccelMax = 5.0f;
    info.fSizeStart = 1.0f;
    info.fSizeEnd = 2.0f;
    info.fSizeVar = 0.5f;
    info.fSpinStart = 1.0f;
    info.fSpinEnd = 3.0f;
    info.fSpinVar = 0.25f;
    info.colColorStart = oakColorRGB(0.2f, 0.4f, 0.6f, 1.0f);
    info.colColorEnd = oakColorRGB(1.0f, 0.0f, 0.0f, 0.5f);
    info.fColorVar = 0.5f;
    info.fAlphaVar = 1.0f;

    oakParticleSystem ps(&info, nullptr);
    ps.FireAt(100.0f, 50.0f);
    // The emitter moves from x 100 to 200 before the update, so each birth point is placed at a
    // drawn fraction t of that path.
    ps.MoveTo(200.0f, 50.0f);
    // Seeding after FireAt and MoveTo makes the update's draws the first ones after the seed.
    oak->Random_Seed(4242);
    ps.Update(1.0f);
    ASSERT_EQ(ps.GetParticlesAlive(), 1);
    const oakParticle& p = *ps.GetParticle(0);

    // The same numbers drawn in the documented order.
    oak->Random_Seed(4242);
    auto rf = [&](float a, float b) { return oak->Random_Float(a, b); };
    const float life = rf(1, 2);
    const float t = rf(0, 1);
    const float x = 100 + 100 * t + rf(-2, 2);
    const float y = 50 + rf(-2, 2);
    // The spread draw is centred with -0.4, giving direction ±0.4, and pi/2 is subtracted as in
    // Exact.
    const float ang = 0.3f - kPi / 2 + rf(0, 0.8f) - 0.4f;
    const float speed = rf(10, 20);
    const float gravity = rf(-1, 1), radial = rf(2, 3), tangential = rf(4, 5);
    // The varied start is start + (end - start) * var. For size that is 1 + 1 * 0.5 = 1.5, and for
    // spin 1 + 2 * 0.25 = 1.5.
    const float size = rf(1, 1.5f), spin = rf(1, 1.5f);
    // With fColorVar 0.5, the other end of each channel's range is its midpoint to the end colour:
    // r 0.2 + 0.8 * 0.5 = 0.6, g 0.2, b 0.3. Alpha uses fAlphaVar 1, so its range is 1 to 0.5.
    const float r = rf(0.2f, 0.6f), g = rf(0.4f, 0.2f), b = rf(0.6f, 0.3f), a = rf(1.0f, 0.5f);

    EXPECT_FLOAT_EQ(p.fTerminalAge, life);
    EXPECT_FLOAT_EQ(p.vecLocation.x, x);
    EXPECT_FLOAT_EQ(p.vecLocation.y, y);
    // A tolerance, because the emitter's sine and cosine need not match std's bit for bit.
    EXPECT_NEAR(p.vecVelocity.x, std::cos(ang) * speed, 1e-4);
    EXPECT_NEAR(p.vecVelocity.y, std::sin(ang) * speed, 1e-4);
    EXPECT_FLOAT_EQ(p.fGravity, gravity);
    EXPECT_FLOAT_EQ(p.fRadialAccel, radial);
    EXPECT_FLOAT_EQ(p.fTangentialAccel, tangential);
    EXPECT_FLOAT_EQ(p.fSize, size);
    EXPECT_FLOAT_EQ(p.fSizeDelta, (2 - size) / life);
    EXPECT_FLOAT_EQ(p.fSpin, spin);
    EXPECT_FLOAT_EQ(p.fSpinDelta, (3 - spin) / life);
    EXPECT_FLOAT_EQ(p.colColor.r, r);
    EXPECT_FLOAT_EQ(p.colColor.g, g);
    EXPECT_FLOAT_EQ(p.colColor.b, b);
    EXPECT_FLOAT_EQ(p.colColor.a, a);
    EXPECT_FLOAT_EQ(p.colColorDelta.a, (0.5f - a) / life);
}

TEST_F(ParticleTest, MovingWhileEmittingSpreadsAlongTheWay) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 400;
    info.fSpeedMin = info.fSpeedMax = 0.0f;
    oakParticleSystem ps(&info, nullptr);
    ps.FireAt(0, 0);
    ps.MoveTo(100, 0);
    ps.Update(0.5f);
    // 400 * 0.5 = 200 particles, spread along the path from 0 to 100.
    ASSERT_EQ(ps.GetParticlesAlive(), 200);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 200; ++i) {
        float x = ps.GetParticle(i)->vecLocation.x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -2.0f);
    EXPECT_LE(hi, 102.0f);
    EXPECT_LT(lo, 10.0f);
    EXPECT_GT(hi, 90.0f);
    // Stopped, the emitter jumps without a trail.
    ps.Stop(true);
    ps.MoveTo(500, 0);
    ps.Fire();
    ps.Update(0.5f);
    for (int i = 0; i < ps.GetParticlesAlive(); ++i) EXPECT_GE(ps.GetParticle(i)->vecLocation.x, 498.0f);
}

TEST_F(ParticleTest, RelativeDirectionFollowsTheEmittersMovement) {
    oakParticleSystemInfo info = Exact();
    info.fDirection = 0.0f;
    // Unlike Exact's absolute pi/2, the direction is now taken relative to the emitter's travel,
    // which is +x here.
    info.bRelative = true;
    oakParticleSystem ps(&info, nullptr);
    ps.FireAt(0, 0);
    ps.MoveTo(100, 0);
    ps.Update(0.1f);
    ASSERT_EQ(ps.GetParticlesAlive(), 1);
    // Direction 0 leaves against the movement: a trail.
    EXPECT_NEAR(ps.GetParticle(0)->vecVelocity.x, -100.0f, 1e-3);
    EXPECT_NEAR(ps.GetParticle(0)->vecVelocity.y, 0.0f, 1e-3);
}

TEST_F(ParticleTest, LifetimeStopsEmissionButNotTheParticles) {
    oakParticleSystemInfo info = Exact();
    info.nEmission = 4;
    info.fLifetime = 0.5f;
    oakParticleSystem ps(&info, nullptr);
    ps.Fire();
    // A finite lifetime makes Fire set the age to 0, where the endless system below gets -1.
    EXPECT_EQ(ps.GetAge(), 0.0f);
    ps.Update(0.25f);
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
    ps.Update(0.25f);
    // The update that brings the age to the 0.5 lifetime ends emission, sets the age to -2 and
    // adds no particle, even though 4 * 0.25 would owe one.
    EXPECT_EQ(ps.GetAge(), -2.0f);
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
    ps.Update(0.25f);
    EXPECT_EQ(ps.GetParticlesAlive(), 1);
    // The first particle keeps ageing: 0.25 + 0.25 since its birth update, still short of its 2 s
    // life.
    EXPECT_FLOAT_EQ(ps.GetParticle(0)->fAge, 0.5f);

    oakParticleSystemInfo endless = Exact();
    oakParticleSystem forever(&endless, nullptr);
    forever.Fire();
    EXPECT_EQ(forever.GetAge(), -1.0f);
    forever.Update(1000.0f);
    // Even a huge step leaves an endless system's age at -1.
    EXPECT_EQ(forever.GetAge(), -1.0f);
}

TEST_F(ParticleTest, StoppingKeepsOrKillsTheLiveParticles) {
    oakParticleSystemInfo info = Exact();
    oakParticleSystem ps(&info, nullptr);
    // Tracking is switched on before emission, so the box grows with each update.
    ps.TrackBoundingBox(true);
    ps.Fire();
    ps.Update(0.5f);
    // 10 per second for 0.5 s.
    ASSERT_EQ(ps.GetParticlesAlive(), 5);
    oakRect box;
    EXPECT_FALSE(ps.GetBoundingBox(&box)->IsClean());
    ps.Stop();
    ps.Update(0.5f);
    EXPECT_EQ(ps.GetParticlesAlive(), 5);
    ps.Stop(true);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
    // Killing the particles also cleans the box.
    EXPECT_TRUE(ps.GetBoundingBox(&box)->IsClean());
}

TEST_F(ParticleTest, TheBoundingBoxHoldsTheParticlesTimesTheScale) {
    oakParticleSystemInfo info = Exact();
    oakParticleSystem ps(&info, nullptr);
    ps.TrackBoundingBox(true);
    ps.FireAt(10, 20);
    ps.Update(0.3f);
    ps.Update(0.3f);
    // The scale is set after the updates, yet the box is expected doubled. So GetBoundingBox
    // applies the scale when read, while the particle locations stay unscaled.
    ps.SetScale(2.0f);
    oakRect box;
    ps.GetBoundingBox(&box);
    float x1 = 1e9f, x2 = -1e9f, y1 = 1e9f, y2 = -1e9f;
    for (int i = 0; i < ps.GetParticlesAlive(); ++i) {
        const oakVector& v = ps.GetParticle(i)->vecLocation;
        x1 = std::min(x1, v.x);
        x2 = std::max(x2, v.x);
        y1 = std::min(y1, v.y);
        y2 = std::max(y2, v.y);
    }
    EXPECT_FLOAT_EQ(box.x1, 2 * x1);
    EXPECT_FLOAT_EQ(box.x2, 2 * x2);
    EXPECT_FLOAT_EQ(box.y1, 2 * y1);
    EXPECT_FLOAT_EQ(box.y2, 2 * y2);
}

}  // namespace
