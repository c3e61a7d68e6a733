/*
 * Runs four one-shot envelopes off demoTime. A start call records the trigger time, and for A, B
 * and C also a rate. updateEnvelopes then sets each active value to 1 - sin((demoTime - start) *
 * rate) until the phase passes pi/2, where the value becomes 0 and the envelope stops.
 */
#include "director/envelopes.h"

#include <cmath>

#include "director/demo_clock.h"

Envelope envelopeA;
Envelope envelopeB;
Envelope envelopeC;
Envelope flashEnvelope;

static void start(Envelope& e, float rate) {
    e.active = true;
    e.start = demoClock.demoTime;
    e.rate = rate;
}

void startEnvelopeA(float rate) { start(envelopeA, rate); }
void startEnvelopeB(float rate) { start(envelopeB, rate); }
void startEnvelopeC(float rate) { start(envelopeC, rate); }

// The rate field is left alone; updateEnvelopes drives this envelope with flashRate.
void startFlash() {
    flashEnvelope.active = true;
    flashEnvelope.start = demoClock.demoTime;
}

static constexpr float halfPi = 1.5707964f;

// At phase 0 the value is 1. With rate 2.0 the envelope ends about 0.785 demoTime units after its
// start.
static void update(Envelope& e, float rate) {
    if (!e.active) return;
    float phase = (demoClock.demoTime - e.start) * rate;
    e.value = 1.0f - std::sin(phase);
    if (phase > halfPi) {
        e.value = 0.0f;
        e.active = false;
    }
}

void updateEnvelopes() {
    update(envelopeA, envelopeA.rate);
    update(envelopeB, envelopeB.rate);
    update(envelopeC, envelopeC.rate);
    update(flashEnvelope, flashRate);
}
