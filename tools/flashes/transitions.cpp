/*
 * Counts transitions for one cell, one frame at a time. Each tracker keeps the lowest and highest
 * value since its last counted transition and that transition's direction, and it restarts both
 * extremes at the current value whenever it counts one.
 */
#include "tools/flashes/transitions.h"

bool LuminanceTransitions::next(float luminance) {
    if (!started_) {
        // The first frame only seeds the extremes, because a transition needs an earlier state.
        started_ = true;
        low_ = high_ = luminance;
        return false;
    }
    if (luminance < low_) low_ = luminance;
    if (luminance > high_) high_ = luminance;
    // On a rise the low is the darker state. For example, 0.50 followed by 0.62 counts, since the
    // rise is 0.12 and the low is below 0.8.
    if (direction_ != +1 && luminance - low_ >= luminanceChange && low_ < darkerStateBelow) {
        direction_ = +1;
        low_ = high_ = luminance;
        return true;
    }
    // On a fall the current value is the darker state, so that value is the one tested against
    // 0.8.
    if (direction_ != -1 && high_ - luminance >= luminanceChange && luminance < darkerStateBelow) {
        direction_ = -1;
        low_ = high_ = luminance;
        return true;
    }
    return false;
}

bool RedTransitions::next(float redness, bool saturatedRed) {
    if (!started_) {
        started_ = true;
        low_ = high_ = redness;
        highSaturated_ = saturatedRed;
        return false;
    }
    if (redness < low_) low_ = redness;
    if (redness > high_) {
        high_ = redness;
        highSaturated_ = saturatedRed;
    }
    // On a rise the current value is the redder state, so it must be saturated. On a fall the
    // redder state is the stored high, so highSaturated_ decides.
    if (direction_ != +1 && redness - low_ > rednessChange && saturatedRed) {
        direction_ = +1;
        low_ = high_ = redness;
        highSaturated_ = saturatedRed;
        return true;
    }
    if (direction_ != -1 && high_ - redness > rednessChange && highSaturated_) {
        direction_ = -1;
        low_ = high_ = redness;
        highSaturated_ = saturatedRed;
        return true;
    }
    return false;
}
