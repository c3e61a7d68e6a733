// Four one-shot envelopes: a trigger sets one to 1.0, from where it falls
// along 1 - sin(phase) until the phase passes pi/2, and then rests at 0.0.
#pragma once

struct Envelope {
    bool active = false;
    float start = 0.0f;  // demoTime at the trigger
    float rate = 0.0f;   // phase units per demoTime unit
    float value = 0.0f;
};

extern Envelope envelopeA;      // crash sync
extern Envelope envelopeB;      // terrain sync, star turn, credits depth
extern Envelope envelopeC;      // beat
extern Envelope flashEnvelope;  // flash; its rate is always 2.0

constexpr float flashRate = 2.0f;

void startEnvelopeA(float rate);
void startEnvelopeB(float rate);
void startEnvelopeC(float rate);
void startFlash();

// Once per frame, after the clock step and before anything is drawn.
void updateEnvelopes();
