// Tone stack design: the analog transfer function of the passive network, bilinear-transformed.
#include "src/dsp/ToneStack.h"

#include <cmath>

#include "src/dsp/DspMath.h"

namespace k72 {

// Turns the two knob positions and the sample rate into seven coefficients of a third-order
// digital filter. The knobs become pot fractions, those and the part values give the polynomials
// of an analog transfer function in s, and the bilinear transform maps them to z. Only
// coefficients are written here, so a knob or rate change needs another call.
void ToneStack::update(float treble, float bass, float sampleRate) {
  // Fixed components of the network (farads and ohms); the mid control is fixed at its maximum.
  const double C1 = 250e-12, C2 = 100e-9, C3 = 47e-9;
  const double RT = 250e3, RB = 250e3, RM = 6.8e3, RS = 100e3;
  // At 1 the m and m * m terms built from the same products cancel; they matter again for any
  // other value.
  const double m = 1.0;
  const double t = clampf(treble, 0.02f, 0.98f);
  const double b = clampf(bass, 0.02f, 0.98f);
  // Exponential taper: b = 0.5 gives l = exp(-1.7), about 0.18, and b = 0.98 about 0.93.
  const double l = std::exp(3.4 * (b - 1.0));
  const double RM2 = RM * RM;
  const double C123 = C1 * C2 * C3;

  // The numerator has no constant term, so the filter blocks DC.
  const double nb1 = t * C1 * RT + m * C3 * RM + l * (C1 * RB + C2 * RB) + (C1 * RM + C2 * RM);
  const double nb2 = t * (C1 * C2 * RT * RS + C1 * C3 * RT * RS) - m * m * (C1 * C3 * RM2 + C2 * C3 * RM2) +
                     m * (C1 * C3 * RT * RM + C1 * C3 * RM2 + C2 * C3 * RM2) +
                     l * (C1 * C2 * RT * RB + C1 * C2 * RB * RS + C1 * C3 * RB * RS) +
                     l * m * (C1 * C3 * RB * RM + C2 * C3 * RB * RM) +
                     (C1 * C2 * RT * RM + C1 * C2 * RM * RS + C1 * C3 * RM * RS);
  const double nb3 = l * m * (C123 * RT * RB * RM + C123 * RB * RM * RS) - m * m * (C123 * RT * RM2 + C123 * RM2 * RS) +
                     m * (C123 * RT * RM2 + C123 * RM2 * RS) + t * C123 * RT * RM * RS - t * m * C123 * RT * RM * RS +
                     t * l * C123 * RT * RB * RS;
  // No denominator term contains t: treble moves only the zeros, while bass also moves the poles.
  const double na1 = (C1 * RT + C1 * RM + C2 * RM + C2 * RS + C3 * RS) + m * C3 * RM + l * (C1 * RB + C2 * RB);
  const double na2 = m * (C1 * C3 * RT * RM - C2 * C3 * RM * RS + C1 * C3 * RM2 + C2 * C3 * RM2) +
                     l * m * (C1 * C3 * RB * RM + C2 * C3 * RB * RM) - m * m * (C1 * C3 * RM2 + C2 * C3 * RM2) +
                     l * (C1 * C2 * RB * RS + C1 * C2 * RT * RB + C1 * C3 * RB * RS + C2 * C3 * RB * RS) +
                     (C1 * C2 * RT * RS + C1 * C3 * RT * RS + C1 * C2 * RM * RS + C1 * C2 * RT * RM +
                      C1 * C3 * RM * RS + C2 * C3 * RM * RS);
  const double na3 = l * m * (C123 * RT * RB * RM + C123 * RB * RM * RS) - m * m * (C123 * RT * RM2 + C123 * RM2 * RS) +
                     m * (C123 * RM2 * RS + C123 * RT * RM2 - C123 * RT * RM * RS) + l * C123 * RT * RB * RS +
                     C123 * RT * RM * RS;

  // Bilinear transform without pre-warping.
  const double k = 2.0 * static_cast<double>(sampleRate);
  const double k2 = k * k, k3 = k2 * k;
  // Numerator and denominator are both negated throughout; the signs cancel in the division by A0.
  const double B0 = -nb1 * k - nb2 * k2 - nb3 * k3;
  const double B1 = -nb1 * k + nb2 * k2 + 3.0 * nb3 * k3;
  const double B2 = nb1 * k + nb2 * k2 - 3.0 * nb3 * k3;
  const double B3 = nb1 * k - nb2 * k2 + nb3 * k3;
  const double A0 = -1.0 - na1 * k - na2 * k2 - na3 * k3;
  const double A1 = -3.0 - na1 * k + na2 * k2 + 3.0 * na3 * k3;
  const double A2 = -3.0 + na1 * k + na2 * k2 - 3.0 * na3 * k3;
  const double A3 = -1.0 + na1 * k - na2 * k2 + na3 * k3;

  // With a positive rate A0 is below -1, so the division is defined.
  b0 = B0 / A0;
  b1 = B1 / A0;
  b2 = B2 / A0;
  b3 = B3 / A0;
  // Normalized to a leading 1, so the recursion must subtract a1 to a3 times past outputs.
  a1 = A1 / A0;
  a2 = A2 / A0;
  a3 = A3 / A0;
}

}  // namespace k72
