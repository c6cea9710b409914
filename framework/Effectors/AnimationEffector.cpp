/*
 * Plays key frames onto the parent entity. Each of the seven channels holds keys of time and value
 * plus an index into them. Each update moves a clock forward, or back in reverse mode,
 * interpolates between the keys around it and writes the result through Apply. Keys are added in
 * any order; PrepareKeys, run by Play and Resume, sorts them and cuts what lies before time 0.
 * mDuration grows with each later key and marks where a forward run ends. The end of a run then
 * stops, loops or turns round, by mode. Every method that moves a value does nothing without a
 * parent.
 */
#include "framework/Effectors/AnimationEffector.h"

#include <algorithm>
#include <cmath>

namespace PlinthFramework {

// mChannels is sized once here. Channel and GetChannel index it by channel number minus one.
CAnimationEffector::CAnimationEffector() : mChannels(kChannels) {
    // Does nothing until it is played or resumed.
    Stop();
}

CAnimationEffector::~CAnimationEffector() { EraseAllKeys(); }

CAnimationEffector::SChannel* CAnimationEffector::Channel(int channel) {
    // Channel 1 maps to element 0 (x) and 7 to element 6 (scale y). Channel 0 or 8 returns null.
    if (channel < 1 || channel > kChannels) return nullptr;
    return &mChannels[static_cast<size_t>(channel - 1)];
}

const CAnimationEffector::SChannel* CAnimationEffector::GetChannel(int channel) const {
    if (channel < 1 || channel > kChannels) return nullptr;
    return &mChannels[static_cast<size_t>(channel - 1)];
}

void CAnimationEffector::SetKey(int channel, float time, float value) {
    SChannel* c = Channel(channel);
    // A time that is not a number cannot be put in order with the others.
    if (!c || !std::isfinite(time)) return;
    // A key at exactly the same time is replaced, so a channel holds one key per time. The new key
    // goes at the end and stays out of order until PrepareKeys.
    auto same = std::find_if(c->keys.begin(), c->keys.end(), [time](const SKey& k) { return k.time == time; });
    if (same != c->keys.end()) c->keys.erase(same);
    c->keys.push_back(SKey{time, value});
    // The duration only grows: erasing keys never shrinks it.
    if (time > mDuration) mDuration = time;
}

void CAnimationEffector::EraseKey(int channel, float time) {
    SChannel* c = Channel(channel);
    if (!c) return;
    // Exact float compare: only a key at this exact time is erased.
    auto it = std::find_if(c->keys.begin(), c->keys.end(), [time](const SKey& k) { return k.time == time; });
    if (it != c->keys.end()) c->keys.erase(it);
}

void CAnimationEffector::EraseAllKeys() {
    for (SChannel& c : mChannels) {
        // Index -1 means before the first key. The duration keeps its value.
        c.index = -1;
        c.keys.clear();
    }
}

const CAnimationEffector::SKey* CAnimationEffector::FindKey(int channel, float time) const {
    const SChannel* c = GetChannel(channel);
    if (!c) return nullptr;
    for (const SKey& k : c->keys)
        if (k.time == time) return &k;
    return nullptr;
}

void CAnimationEffector::SetSmoothMode(int channel, bool smooth) {
    if (SChannel* c = Channel(channel)) c->smooth = smooth;
}

bool CAnimationEffector::IsSmoothMode(int channel) const {
    const SChannel* c = GetChannel(channel);
    return c ? c->smooth : false;
}

void CAnimationEffector::PrepareKeys() {
    for (SChannel& c : mChannels) {
        std::vector<SKey>& keys = c.keys;
        if (keys.empty()) continue;
        // Sorted by time; equal times put the larger value first.
        std::sort(keys.begin(), keys.end(), [](const SKey& a, const SKey& b) {
            if (a.time != b.time) return a.time < b.time;
            return a.value > b.value;
        });
        // Only channels with a key before time 0 are cut. A channel whose keys are all negative is
        // left as it is.
        if (keys.front().time >= 0.0f) continue;
        auto k = std::find_if(keys.begin(), keys.end(), [](const SKey& key) { return key.time >= 0.0f; });
        if (k == keys.end()) continue;
        // With no key at exactly 0, the last negative key becomes a key at 0, valued on the line
        // to the first positive key. Keys (-1, 0) and (1, 10) give v = 0 + 10 × 1 / 2 = 5, leaving
        // (0, 5), (1, 10).
        if (k->time > 0.0f) {
            auto p = k - 1;
            double v = p->value + (static_cast<double>(k->value) - p->value) * (0.0 - p->time) / (k->time - p->time);
            *p = SKey{0.0f, static_cast<float>(v)};
            keys.erase(keys.begin(), p);
        } else {
            // A key at exactly 0 exists, so every key before it is dropped.
            keys.erase(keys.begin(), k);
        }
    }
}

void CAnimationEffector::Play() {
    if (!Target()) return;
    PrepareKeys();
    // Play restarts from one end; SetToStart and SetToFinish call Stop, so Go follows them. Resume
    // keeps the clock and indices.
    if (mMode & MODE_REVERSE) SetToFinish();
    else SetToStart();
    Go();
}

void CAnimationEffector::Resume() {
    if (!Target()) return;
    PrepareKeys();
    Go();
}

void CAnimationEffector::SetToStart() {
    if (!Target()) return;
    // Each keyed channel gets index -1 and its first value. Channels without keys are left alone.
    for (int i = 0; i < kChannels; ++i) {
        SChannel& c = mChannels[static_cast<size_t>(i)];
        c.index = -1;
        if (!c.keys.empty()) Apply(i, c.keys.front().value);
    }
    mClock = 0.0f;
    Stop();
}

void CAnimationEffector::SetToFinish() {
    if (!Target()) return;
    for (int i = 0; i < kChannels; ++i) {
        SChannel& c = mChannels[static_cast<size_t>(i)];
        // The index becomes the key count, one past the last key, which is where a reverse run
        // starts.
        c.index = static_cast<int>(c.keys.size());
        if (!c.keys.empty()) Apply(i, c.keys.back().value);
    }
    mClock = mDuration;
    Stop();
}

void CAnimationEffector::Apply(int channelIndex, float v) {
    CEntity* t = Target();
    if (!t) return;
    // Indexes 0 and 1 write screen coordinates when KEYS_SCREEN is set, keeping the other
    // coordinate. Indexes above 6 are ignored.
    switch (channelIndex) {
    case 0:
        if (mKeysMode & KEYS_SCREEN) t->SetScrXY(v, t->GetScrY());
        else t->SetX(v);
        break;
    case 1:
        if (mKeysMode & KEYS_SCREEN) t->SetScrXY(t->GetScrX(), v);
        else t->SetY(v);
        break;
    case 2: t->SetAngle(v); break;
    case 3: t->SetOpacity(v); break;
    case 4: t->SetScale(v); break;
    case 5: t->SetScaleX(v); break;
    case 6: t->SetScaleY(v); break;
    default: break;
    }
}

float CAnimationEffector::Interpolate(const SKey& a, const SKey& b, float clock, bool smooth) {
    // A channel that is not smooth holds a's value, a step. Equal times also return a's value, so
    // the division never has a zero divisor. With a (1, 10), b (3, 20) and clock 2: 10 + 1 × 10 /
    // 2 = 15.
    if (!smooth || b.time == a.time) return a.value;
    double v = a.value + (static_cast<double>(clock) - a.time) * (static_cast<double>(b.value) - a.value) /
                             (static_cast<double>(b.time) - a.time);
    return static_cast<float>(v);
}

void CAnimationEffector::SeekToCurrentTime() {
    if (!Target()) return;
    const bool reverse = (mMode & MODE_REVERSE) != 0;
    for (int i = 0; i < kChannels; ++i) {
        SChannel& c = mChannels[static_cast<size_t>(i)];
        const int n = static_cast<int>(c.keys.size());
        if (n == 0) {
            c.index = reverse ? 0 : -1;
            continue;
        }
        if (!reverse) {
            // Forward: the index is the last key at or before the clock, or -1 when the clock is
            // before every key.
            int index = -1;
            while (index + 1 < n && c.keys[static_cast<size_t>(index + 1)].time <= mClock) ++index;
            c.index = index;
            if (index < 0) Apply(i, c.keys.front().value);
            else if (index >= n - 1) Apply(i, c.keys.back().value);
            else
                Apply(i, Interpolate(c.keys[static_cast<size_t>(index)], c.keys[static_cast<size_t>(index + 1)], mClock,
                                     c.smooth));
        } else {
            // Reverse: the index is the first key at or after the clock, or n when the clock is
            // past every key.
            int index = n;
            while (index - 1 >= 0 && c.keys[static_cast<size_t>(index - 1)].time >= mClock) --index;
            c.index = index;
            if (index >= n) Apply(i, c.keys.back().value);
            else if (index <= 0) Apply(i, c.keys.front().value);
            else
                Apply(i, Interpolate(c.keys[static_cast<size_t>(index)], c.keys[static_cast<size_t>(index - 1)], mClock,
                                     c.smooth));
        }
    }
}

void CAnimationEffector::Update(float dt) {
    if (!Target()) return;
    if (!(mMode & MODE_REVERSE)) {
        mClock += dt;
        if (mClock <= mDuration) {
            for (int i = 0; i < kChannels; ++i) {
                SChannel& c = mChannels[static_cast<size_t>(i)];
                const int n = static_cast<int>(c.keys.size());
                // A channel joins once the clock reaches its first key. It interpolates toward the
                // next key, and once that key's time has passed it moves on one key and writes
                // that key's exact value. Only one key is passed per update, so a dt spanning
                // several keys catches up over the following updates.
                if (c.index == -1 && n > 0 && c.keys.front().time <= mClock) c.index = 0;
                if (c.index >= 0 && c.index < n - 1) {
                    const SKey& a = c.keys[static_cast<size_t>(c.index)];
                    const SKey& b = c.keys[static_cast<size_t>(c.index + 1)];
                    Apply(i, Interpolate(a, b, mClock, c.smooth));
                    if (b.time <= mClock) {
                        ++c.index;
                        Apply(i, b.value);
                    }
                }
            }
            return;
        }
        // The clock passed the duration. With duration 2, clock 1.95 and dt 0.1, it is 2.05.
        EndRun(true);
        return;
    }
    mClock -= dt;
    if (mClock >= 0.0f) {
        for (int i = 0; i < kChannels; ++i) {
            SChannel& c = mChannels[static_cast<size_t>(i)];
            const int n = static_cast<int>(c.keys.size());
            // A reverse run starts at index n and moves to the last key once the clock is at or
            // below that key's time.
            if (n >= 1 && c.index == n && c.keys.back().time >= mClock) c.index = n - 1;
            if (c.index > 0 && c.index < n) {
                const SKey& a = c.keys[static_cast<size_t>(c.index)];
                const SKey& b = c.keys[static_cast<size_t>(c.index - 1)];
                Apply(i, Interpolate(a, b, mClock, c.smooth));
                if (b.time >= mClock) {
                    --c.index;
                    Apply(i, b.value);
                }
            }
        }
        return;
    }
    EndRun(false);
}

void CAnimationEffector::EndRun(bool forward) {
    // Ping-pong replaces the whole mode, dropping any other flags, and starts again from the other
    // end.
    if (mMode & MODE_PINGPONG) {
        if (forward) {
            mMode = MODE_REVERSE | MODE_PINGPONG;
            SetToFinish();
        } else {
            mMode = MODE_PINGPONG;
            SetToStart();
        }
        Go();
        return;
    }
    if (mMode & MODE_LOOP) {
        // Loop restarts in the same direction.
        if (forward) SetToStart();
        else SetToFinish();
        Go();
        return;
    }
    // A once run writes the end values, stops and holds the clock at the end. Destroy is called
    // last, so nothing may use the effector after it.
    for (int i = 0; i < kChannels; ++i) {
        SChannel& c = mChannels[static_cast<size_t>(i)];
        if (!c.keys.empty()) Apply(i, forward ? c.keys.back().value : c.keys.front().value);
    }
    Stop();
    mClock = forward ? mDuration : 0.0f;
    if (mDestroysOnEnd) Destroy();
}

}  // namespace PlinthFramework
