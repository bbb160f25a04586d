/*
 * Checks levelToColour against fixed ARGB anchors, including levels below, above and outside the
 * finite range. It also checks how colour moves inside the lowest band, and that
 * levelProportionToColour maps proportions 0..1 onto −36..0 dB. The anchors run as a parameterised
 * suite, with readable names built from each level.
 */
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// One expected colour, given as packed ARGB, at one level in decibels.
struct Anchor
{
    float decibels;
    juce::uint32 argb;
};

class LevelColourAnchors : public testing::TestWithParam<Anchor> {};

TEST_P (LevelColourAnchors, HitTheirColourExactly)
{
    EXPECT_EQ (levelToColour (GetParam().decibels).getARGB(), GetParam().argb) << GetParam().decibels << " dB";
}

// Values at −100 dB, −infinity and NaN expect the same colour as −36 dB. Values at +10 dB and
// +infinity expect the same colour as 0 dB.
INSTANTIATE_TEST_SUITE_P (Scale, LevelColourAnchors,
                          testing::Values (Anchor { -36.0f, 0xff4fc3f7 }, Anchor { -100.0f, 0xff4fc3f7 },
                                           Anchor { -std::numeric_limits<float>::infinity(), 0xff4fc3f7 },
                                           Anchor { std::numeric_limits<float>::quiet_NaN(), 0xff4fc3f7 },
                                           Anchor { -12.0f, 0xfffdd835 }, Anchor { -6.0f, 0xffe53935 },
                                           Anchor { 0.0f, 0xffff4444 }, Anchor { 10.0f, 0xffff4444 },
                                           Anchor { std::numeric_limits<float>::infinity(), 0xffff4444 }),
                          [] (const testing::TestParamInfo<Anchor>& info)
                          {
                              // GoogleTest parameter names may hold only letters, digits and
                              // underscores. So signs, infinities and NaN are spelled as words:
                              // for example −36 becomes Minus36dB and 0 becomes Plus0dB.
                              const float db = info.param.decibels;
                              if (std::isnan (db))
                                  return std::string ("NaN");
                              if (std::isinf (db))
                                  return std::string (db < 0 ? "MinusInfinity" : "PlusInfinity");
                              return (db < 0 ? "Minus" : "Plus") + std::to_string ((int) std::abs (db)) + "dB";
                          });

TEST (LevelColours, TurnLateWithinEachBand)
{
    // Half-way through the lowest band the colour has moved only 0.5^2.5 of the way.
    const auto mid = levelToColour (-24.0f);
    // 0.5^2.5 ≈ 0.177, so at −24 dB the colour has moved about 18 % of the way to levelMid.
    const auto expected = Palette::accent.interpolatedWith (Palette::levelMid, std::pow (0.5f, 2.5f));
    EXPECT_EQ (mid.getARGB(), expected.getARGB());

    // The red channel is stored in 8 bits, so the recovered share is only near 0.177, not equal to
    // it.
    const float share = (float) (mid.getRed() - Palette::accent.getRed())
                        / (float) (Palette::levelMid.getRed() - Palette::accent.getRed());
    EXPECT_NEAR (share, 0.177f, 0.01f);
}

TEST (LevelColours, ChangeOnlyForwardAlongTheRedChannelInTheLowBand)
{
    int lastRed = -1;
    // 96 samples in 0.25 dB steps across −36..−12 dB. Red may stay level between samples but never
    // falls.
    for (float db = -36.0f; db < -12.0f; db += 0.25f)
    {
        const int red = levelToColour (db).getRed();
        EXPECT_GE (red, lastRed) << db;
        lastRed = red;
    }
}

TEST (LevelColours, ProportionCoversMinus36To0)
{
    EXPECT_EQ (levelProportionToColour (0.0f), Palette::accent);
    EXPECT_EQ (levelProportionToColour (-2.0f), Palette::accent);
    EXPECT_EQ (levelProportionToColour (1.0f), Palette::levelClip);
    EXPECT_EQ (levelProportionToColour (5.0f), Palette::levelClip);
    // Proportion 0.5 maps to 0.5 × 36 − 36 = −18 dB.
    EXPECT_EQ (levelProportionToColour (0.5f), levelToColour (-18.0f));
}
} // namespace
