// A sprite that steps through frames of equal size laid out in rows of one
// texture image, at a fixed rate, forwards or backwards, once, looping or ping-pong.
#pragma once

#include "platform/helpers/oakSprite.h"

// Mode bits
#define OAKANIM_FWD 0
#define OAKANIM_REV 1
#define OAKANIM_PINGPONG 2
#define OAKANIM_NOPINGPONG 0
#define OAKANIM_LOOP 4
#define OAKANIM_NOLOOP 0

class oakAnimation : public oakSprite {
public:
    // The rectangle (x, y, w, h) is the first frame; frames follow it to the right and
    // continue on the next rows of the texture's image.
    oakAnimation(HTEXTURE tex, int nframes, float fps, float x, float y, float w, float h);

    void Play();
    void Stop() { bPlaying = false; }
    void Resume() { bPlaying = true; }
    bool IsPlaying() const { return bPlaying; }
    void Update(float deltaTime);

    void SetMode(int mode);
    int GetMode() const { return nMode; }
    void SetSpeed(float fps) { fSpeed = 1.0f / fps; }
    float GetSpeed() const { return 1.0f / fSpeed; }
    void SetFrame(int n);
    int GetFrame() const { return nCurFrame; }
    void SetFrames(int n) { nFrames = n; }
    int GetFrames() const { return nFrames; }
    // To the last frame with the flag, else to the first.
    void Rewind(bool toLast);

    // The sprite's texture; frames are then laid out over that texture's image width.
    void SetTexture(HTEXTURE tex);
    // The sprite's rectangle, then the current frame again within it.
    void SetTextureRect(float x, float y, float w, float h);
    // Width of the image in which the frames are laid out in rows.
    void SetOrigWidth(int width) { nOrigWidth = width; }

protected:
    int FrameCount() const { return nFrames < 1 ? 1 : nFrames; }

    int nOrigWidth;
    bool bPlaying;
    float fSpeed;           // seconds per frame
    float fSinceLastFrame;  // -1: the next update starts the count
    int nMode;
    int nDelta;
    int nFrames;
    int nCurFrame;
};
