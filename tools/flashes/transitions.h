// Transitions of one cell over time: a change that runs between a peak and
// a valley. A change continues as long as the value keeps its direction; it
// counts once it is large enough, and the next one counts only in the other
// direction, so two transitions in a row always make a pair of opposing
// changes, a flash.
#pragma once

// The general flash: relative luminance changes by at least 0.1 and the
// darker of the two states is below 0.8.
class LuminanceTransitions {
public:
    // The cell's luminance in the next frame; true when a transition
    // completes in it.
    bool next(float luminance);

private:
    int direction_ = 0;  // of the last transition counted: +1 up, -1 down, 0 none yet
    bool started_ = false;
    float low_ = 0.0f, high_ = 0.0f;  // since the last transition counted
};

// The red flash: the redness, (R - G - B) × 320, changes by more than 20,
// and the redder of the two states is a saturated red.
class RedTransitions {
public:
    bool next(float redness, bool saturatedRed);

private:
    int direction_ = 0;
    bool started_ = false;
    float low_ = 0.0f, high_ = 0.0f;
    bool highSaturated_ = false;  // whether the state at `high_` was a saturated red
};

constexpr float luminanceChange = 0.1f;
constexpr float darkerStateBelow = 0.8f;
constexpr float rednessChange = 20.0f;
