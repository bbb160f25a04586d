/*
 * A tanh-knee soft clipper with first-order antiderivative anti-aliasing when oversampled.
 * runSoftClipper drives the input by preGain and averages the curve over the step from the
 * previous driven input. It then passes the result through the caller's correction filter and
 * applies the side scales. The per-channel state keeps the previous input and the last
 * antiderivative, so an unchanged shape reuses it.
 */
#include "SoftClipper.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double degenerateSpan = 1e-10;

    double antiderivativeAt (double x, double kp, double kn, double cn, const ClipperSlotState::Antiderivative& last) noexcept;
}

double logCosh (double x) noexcept
{
    const auto a = std::abs (x);
    // Above |x| = 20, ln cosh x equals |x| - ln 2 to double precision, and cosh is never evaluated
    // there.
    return a > 20.0 ? a - 0.6931471805599453 : std::log (std::cosh (x));
}

double softClip (double x, double kp, double kn, double cn) noexcept
{
    if (x >= 0.0)
    {
        if (x <= kp)
            return x;

        const auto e = 1.0 - kp;
        // Tanh over the span e = 1 - kp keeps slope 1 at the knee and tends to 1. A span under
        // 1e-10 clips hard instead.
        return e < degenerateSpan ? 1.0 : kp + e * std::tanh ((x - kp) / e);
    }

    if (-x <= kn)
        return x;

    const auto d = cn - kn;
    return d < degenerateSpan ? -cn : -(kn + d * std::tanh ((-x - kn) / d));
}

double softClipAntiderivative (double x, double kp, double kn, double cn) noexcept
{
    if ((x >= 0.0 && x <= kp) || (x < 0.0 && -x <= kn))
        return x * x * 0.5;

    if (x > kp)
    {
        const auto e = 1.0 - kp;

        if (e < degenerateSpan)
            return kp * kp * 0.5 + x - kp;

        // At x = kp, logCosh is 0 and this gives kp²/2, matching x²/2 inside the knee.
        return logCosh ((x - kp) / e) * e * e + x * kp - kp * kp * 0.5;
    }

    const auto d = cn - kn;

    if (d < degenerateSpan)
        return -x * cn + kn * kn * 0.5 - kn * cn;

    return logCosh ((-x - kn) / d) * d * d - x * kn - kn * kn * 0.5;
}

ClipperResult runSoftClipper (double x, int channel, const ClipperShapeValues& shape,
                              ClipperSlotState& state, int oversamplingPower,
                              const CorrectionFilterDesign& design) noexcept
{
    const auto kp = shape.positiveKnee, kn = shape.negativeKnee, cn = shape.negativeCeiling;
    const auto u = x * shape.preGain;
    const auto plain = softClip (u, kp, kn, cn);
    auto& previous = state.previousInput[channel];

    auto c = plain;

    if (oversamplingPower >= 1)
    {
        const auto p = previous;

        if (std::abs (u - p) > 1e-5)
        {
            auto& last = state.lastAntiderivative[channel];
            const auto atStart = antiderivativeAt (p, kp, kn, cn, last);
            const auto atEnd = softClipAntiderivative (u, kp, kn, cn);
            last = { u, kp, kn, cn, atEnd };
            // The divided difference of the antiderivative is the curve's mean over the step from
            // p to u. A step of 1e-5 or less uses the midpoint instead, which avoids dividing by
            // nearly zero.
            c = (atEnd - atStart) / (u - p);
        }
        else
            c = softClip ((u + p) * 0.5, kp, kn, cn);

        c = state.correction[channel].process (c, design);
    }

    ClipperResult result;
    const auto magnitude = std::abs (u);

    // The reduction uses the plain curve, not the averaged one: u = 2 with plain = 1 gives 0.5.
    if (magnitude > 1e-6)
        result.reduction = std::max (0.0, (magnitude - std::abs (plain)) / magnitude);

    previous = u;
    result.output = c * (c >= 0.0 ? shape.positiveScale : shape.negativeScale);
    return result;
}

namespace
{
    double antiderivativeAt (double x, double kp, double kn, double cn, const ClipperSlotState::Antiderivative& last) noexcept
    {
        const auto same = last.input == x && last.kp == kp && last.kn == kn && last.cn == cn;
        return same ? last.value : softClipAntiderivative (x, kp, kn, cn);
    }
}
