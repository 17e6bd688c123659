// The two rules of the spectrum comparisons on spectra built by hand, so that each boundary is hit
// exactly: the slope tolerance, flat and silent spectra, the band's strict edges, the hundredth of
// the bins, the verdict's threshold and spectra of unequal length.

#include "itunes/SpectrumComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using SpectrumComparison::Band;
using SpectrumComparison::IsMatch;
using SpectrumComparison::Slope;

namespace {

std::vector<Complex> reals(std::initializer_list<double> values)
{
    std::vector<Complex> out;
    for (const double v : values)
        out.emplace_back(v, 0.0);
    return out;
}

} // namespace

TEST(SpectrumComparisonTest, SlopeRule)
{
    struct Case {
        const char* What;
        std::vector<Complex> First, Second;
        int32_t Hits, Misses;
    };
    const Case cases[] = {
        // a: 1, 0.625 (da 0.375); b: 1, 0.375 (db 0.625): r = 0.25 / 1.0 exactly.
        {"a slope ratio of exactly 0.25 is a hit", reals({8, 5}), reals({8, 3}), 1, 0},
        {"just above 0.25 is a miss", reals({8, 5}), reals({8, 2.9}), 0, 1},
        {"flat in both spectra (0 / 0) is a hit", reals({1, 1, 1}), reals({2, 2, 2}), 2, 0},
        {"a silent spectrum makes every pair a hit", reals({0, 0, 0, 0}), reals({1, -3, 2, 5}), 3, 0},
        // By the largest real part the two would be equal (1, 0.5, 0); by the largest magnitude
        // (the imaginary 10) the first becomes 0.4, 0.2, 0 and every slope differs.
        {"normalised by magnitude, not by the real part", {{4, 0}, {2, 0}, {0, 10}}, reals({8, 4, 0}), 0, 2},
        {"the second spectrum is read only where it has bins", reals({8, 5, 1, 1}), reals({8, 3}), 1, 0},
        {"nothing to compare", {}, reals({1, 2}), 0, 0},
    };
    for (const auto& c : cases) {
        const auto out = Slope(c.First, c.Second);
        EXPECT_EQ(out.Hits, c.Hits) << c.What;
        EXPECT_EQ(out.Misses, c.Misses) << c.What;
        ASSERT_EQ(out.Series.size(), 5u) << c.What;
        for (const auto& series : out.Series)
            EXPECT_EQ(series.size(), static_cast<size_t>(c.Hits + c.Misses)) << c.What;
    }

    const auto out = Slope(reals({8, 5, -4}), reals({8, 3, 0}));
    EXPECT_EQ(out.Series[0], (std::vector<double>{1.0, 0.625})) << "first track's normalised real parts";
    EXPECT_EQ(out.Series[1], (std::vector<double>{1.0, 0.375}));
    EXPECT_EQ(out.Series[2][0], 0.25);
    EXPECT_EQ(out.Series[3], (std::vector<double>{0.25, 0.25}));
    EXPECT_EQ(out.Series[4], (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(std::isnan(Slope(reals({0, 0}), reals({1, 2})).Series[0][0])) << "a silent track draws no line";
}

TEST(SpectrumComparisonTest, BandRuleTakesTheLowestHundredth)
{
    // 1,902 bins: the last index 1,901 gives K = 19, so bins 0 to 19 take part, also in the maxima:
    // the huge bin 20 must change nothing.
    std::vector<Complex> first(1902, Complex(1.0, 0.0));
    std::vector<Complex> second(1902, Complex(1.5, 0.0));
    first[20] = Complex(1e9, 0.0);
    second[20] = Complex(1e9, 0.0);
    first[0] = Complex(4.0, 0.0); // the maximum: every other first value is 0.25
    second[0] = Complex(6.0, 0.0); // every other second value is 0.25 as well
    struct Case {
        const char* What;
        double Second3;
        bool Hit;
    };
    const Case cases[] = {
        {"inside the band", 1.5, true},
        {"exactly twice the first is outside (strict)", 3.0, false},
        {"just under twice the first", 2.99, true},
        {"a zero second value is outside (strict)", 0.0, false},
    };
    for (const auto& c : cases) {
        auto s = second;
        s[3] = Complex(0.0, c.Second3); // magnitudes count, not real parts
        const auto out = Band(first, s);
        ASSERT_EQ(out.Series.size(), 2u);
        EXPECT_EQ(out.Series[0].size(), 20u) << c.What;
        EXPECT_EQ(out.Hits + out.Misses, 20) << c.What;
        EXPECT_EQ(out.Misses, c.Hit ? 0 : 1) << c.What;
    }

    // A bin where the first magnitude is 0 has an empty band, whatever the second says.
    auto zero = first;
    zero[5] = Complex(0.0, 0.0);
    const auto out = Band(zero, second);
    EXPECT_EQ(out.Hits, 19);
    EXPECT_DOUBLE_EQ(out.Ratio(), 0.95);
    EXPECT_TRUE(IsMatch(out.Ratio())) << "a ratio of exactly 0.95 is a match";

    // A silent first spectrum: every normalised value is not a number, so no bin is a hit.
    const auto silent = Band(std::vector<Complex>(512), second);
    EXPECT_EQ(silent.Hits, 0);
    EXPECT_EQ(silent.Misses, 6) << "511 / 100 gives K = 5";
    EXPECT_FALSE(IsMatch(silent.Ratio()));

    EXPECT_EQ(Band(first, reals({1, 1, 1})).Series[0].size(), 3u) << "a shorter second spectrum";
    EXPECT_EQ(Band({}, {}).Misses + Band({}, {}).Hits, 0);
}

TEST(SpectrumComparisonTest, Verdict)
{
    EXPECT_TRUE(IsMatch(0.95));
    EXPECT_TRUE(IsMatch(1.0));
    EXPECT_FALSE(IsMatch(std::nextafter(0.95, 0.0)));
    EXPECT_FALSE(IsMatch(0.0));
    EXPECT_TRUE(IsMatch(std::numeric_limits<double>::quiet_NaN())) << "nothing compared";
    EXPECT_TRUE(std::isnan(SpectrumComparison::Outcome{}.Ratio()));
}
