/*
 * Steps an animated sprite through its frames. Update accumulates elapsed time and moves nCurFrame
 * by nDelta once every fSpeed seconds. SetFrame maps a frame index to a texture rectangle by
 * laying frames left to right across nOrigWidth and wrapping onto later rows. Mode bits choose the
 * direction and what happens at each end: stop, reverse, or wrap through SetFrame's modulo. The
 * first Update after construction or Play only starts the clock.
 */
#include "platform/helpers/oakAnimation.h"

#include <cmath>

oakAnimation::oakAnimation(HTEXTURE tex, int nframes, float fps, float x, float y, float w, float h)
    : oakSprite(tex, x, y, w, h) {
    nOrigWidth = oak->Texture_GetWidth(tex, true);
    bPlaying = false;
    // fps 0 gives infinity and a negative fps gives a negative period; Update never advances with
    // either.
    fSpeed = 1.0f / fps;
    fSinceLastFrame = -1.0f;
    nMode = OAKANIM_FWD | OAKANIM_LOOP;
    nDelta = 1;
    nFrames = nframes;
    nCurFrame = 0;
    SetFrame(0);
}

void oakAnimation::SetMode(int mode) {
    nMode = mode;
    if (mode & OAKANIM_REV) {
        nDelta = -1;
        SetFrame(FrameCount() - 1);
    } else {
        nDelta = 1;
        SetFrame(0);
    }
}

void oakAnimation::Play() {
    bPlaying = true;
    fSinceLastFrame = -1.0f;
    SetMode(nMode);
}

void oakAnimation::Update(float deltaTime) {
    if (!bPlaying) return;
    // The -1 marker makes the first update after Play start from zero, discarding that call's
    // deltaTime.
    if (fSinceLastFrame == -1.0f) fSinceLastFrame = 0.0f;
    else fSinceLastFrame += deltaTime;
    // A rate at or below zero never advances (and would never leave the loop).
    if (!(fSpeed > 0.0f) || std::isinf(fSpeed)) return;

    const int frames = FrameCount();
    // Several frames can pass in one update: fSpeed 0.1 with 0.35 s elapsed steps three frames and
    // leaves about 0.05.
    while (fSinceLastFrame >= fSpeed) {
        float left = fSinceLastFrame - fSpeed;
        // A frame time too small to take off the total changes nothing: stop here.
        if (left == fSinceLastFrame) break;
        fSinceLastFrame = left;
        // At the end, forward no-loop and reverse ping-pong stop, while forward ping-pong turns
        // back. Unlisted modes such as plain forward loop (4) fall through, and SetFrame's modulo
        // wraps them to frame 0.
        if (nCurFrame + nDelta == frames) {
            switch (nMode) {
            case OAKANIM_FWD | OAKANIM_NOLOOP:
            case OAKANIM_REV | OAKANIM_PINGPONG: bPlaying = false; break;
            case OAKANIM_FWD | OAKANIM_PINGPONG:
            case OAKANIM_FWD | OAKANIM_PINGPONG | OAKANIM_LOOP:
            case OAKANIM_REV | OAKANIM_PINGPONG | OAKANIM_LOOP: nDelta = -nDelta; break;
            }
        } else if (nCurFrame + nDelta < 0) {
            switch (nMode) {
            case OAKANIM_REV | OAKANIM_NOLOOP:
            case OAKANIM_FWD | OAKANIM_PINGPONG: bPlaying = false; break;
            case OAKANIM_REV | OAKANIM_PINGPONG:
            case OAKANIM_FWD | OAKANIM_PINGPONG | OAKANIM_LOOP:
            case OAKANIM_REV | OAKANIM_PINGPONG | OAKANIM_LOOP: nDelta = -nDelta; break;
            }
        }
        // Once stopped, the frame stays put while the loop drains the remaining time.
        if (bPlaying) SetFrame(nCurFrame + nDelta);
    }
}

// Indices wrap: with 8 frames, n = -1 becomes 7 and n = 9 becomes 1.
void oakAnimation::SetFrame(int n) {
    // A frame narrower than a pixel cannot be laid out in columns.
    const int w = static_cast<int>(width);
    if (w < 1) return;
    const int frames = FrameCount();
    const int columns = nOrigWidth / w;
    n %= frames;
    if (n < 0) n += frames;
    nCurFrame = n;

    float offX = n * width;
    float top = ty;
    // A frame wider than the image gets a column of its own, each frame one row further down.
    if (width > nOrigWidth) {
        offX = 0.0f;
        top = ty + n * height;
    } else if (offX > nOrigWidth - width) {
        int m = n - columns;
        top = ty + (m / columns + 1) * height;
        offX = static_cast<float>(m % columns) * width;
    }
    SetCoords(tx + offX, top, width, height);
    ReapplyFlip();
}

void oakAnimation::Rewind(bool toLast) { SetFrame(toLast ? FrameCount() - 1 : 0); }

// The rectangle is not recomputed here; the new image width only takes effect at the next
// SetFrame.
void oakAnimation::SetTexture(HTEXTURE tex) {
    oakSprite::SetTexture(tex);
    nOrigWidth = oak->Texture_GetWidth(tex, true);
}

void oakAnimation::SetTextureRect(float x, float y, float w, float h) {
    oakSprite::SetTextureRect(x, y, w, h);
    SetFrame(nCurFrame);
}
