// The per-sample signal chain: board pedals in packed order, engage smoothing, then the amp.
//
// What the chain expects of each themed kernel (Quartz, Soak, Caravan, Lighthouse, Hourglass,
// Wireless), in namespace k72, one header + source each in src/dsp/ named after the type:
//   - default construction gives the documented initial values and allocates nothing rate-dependent;
//   - void prepare(float sampleRate): sets every rate-dependent value, (re)allocates any delay line
//     whose length depends on the rate, and ends with reset();
//   - void reset(): clears the signal state, keeps coefficients and knob targets;
//   - Stereo process(float l, float r) for Quartz, Caravan, Lighthouse and Wireless (blended by the
//     chain with the engage amount; not called while that amount is <= 0.0005);
//     Stereo process(float l, float r, float engage) for Soak and Hourglass (called every sample
//     while on the board; the result is used as is). Stereo is the pair in src/dsp/DspMath.h;
//   - public knob targets that the chain's control update writes, already clamped to 0..1 and finite:
//       Quartz:     stepSamples, mix, lapLevel, swing, pattern (int, 0..127); lap reset sets
//                   lapWrite = lapFilled = lapPos = 0 directly
//       Soak:       temp, feedback, steamDepth, lpCoef, mix, bubbleAmt; gestures: holdActive (bool),
//                   geyser (float, set to 1 on release), stirTarget
//       Caravan:    pace, sway, mirage, bells, drone; gesture: tapPending (bool)
//       Lighthouse: beam, lens, fog, mix; gesture: hornOn (int samples), read with sr
//       Hourglass:  grain, pour, turn, sift, mix; gesture: flipRemain (int samples), read with sr
//       Wireless:   dial, drift, hiss, glow, mix
//     and a public float sr (the rate last given to prepare) on Lighthouse and Hourglass.
// Nothing in process may allocate, lock, log or call the system.
#pragma once
