/*
 * Checks a Fourier transform whose sign and index order differ from the usual one, both by its
 * mathematics and bit for bit. Small worked results and a direct long double sum settle what the
 * transform means, while Recursive, a slow model of the same arithmetic, settles the exact
 * rounding. SameBits compares the two, so a change in the order of operations can fail here even
 * when the result stays accurate. The other tests fix the length rules: when input is padded and
 * when the answer is empty.
 */
#include "audio/FFT_Suite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

using FFT_Suite::FFT;
using FFT_Suite::FFT_int;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The transform written as the plain recursion: new half arrays at every level, the odd half as the
// base, the even half rotated by Exp(f * p) with f = (0 + 1i) * -2pi / N, every step a Complex
// operation. The kernel must give these very bits.
std::vector<Complex> Recursive(const std::vector<Complex>& x)
{
    const size_t n = x.size();
    if (n <= 1)
        return x;
    // Integer division drops the last value of an odd-sized array: for n = 3, half is 1, so x[2]
    // is never read and b[2] keeps its initial value.
    const size_t half = n / 2;
    std::vector<Complex> odd, even;
    for (size_t p = 0; p < half; ++p) {
        odd.push_back(x[2 * p + 1]);
        even.push_back(x[2 * p]);
    }
    const std::vector<Complex> d = Recursive(odd);
    std::vector<Complex> e = Recursive(even);
    // The order is part of the expected bits: multiply by -2pi first, then divide by N. Each step
    // rounds, so dividing first could change the last bit of f and of the rotations built on it.
    const Complex f = Complex(0, 1).MultiplyRight(-6.283185307179586) / static_cast<double>(n);
    for (size_t p = 0; p < half; ++p)
        e[p] = e[p] * (f * static_cast<double>(p)).Exp();
    std::vector<Complex> b(n);
    // The upper half needs no rotation of its own: half a turn further on, the factor only changes
    // sign, so the rotated even term is added at p and subtracted at half + p.
    for (size_t p = 0; p < half; ++p) {
        b[p] = d[p] + e[p];
        b[half + p] = d[p] - e[p];
    }
    return b;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal, and looser for NaN: two NaNs match whatever
// their sign and payload bits.
bool SameBits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

::testing::AssertionResult SameBits(const std::vector<Complex>& got, const std::vector<Complex>& want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.size() << ", want " << want.size();
    for (size_t k = 0; k < got.size(); ++k) {
        if (!SameBits(got[k].Real(), want[k].Real()) || !SameBits(got[k].Imag(), want[k].Imag()))
            return ::testing::AssertionFailure() << "point " << k << " of " << got.size() << ": " << got[k].ToString()
                                                 << ", want " << want[k].ToString();
    }
    return ::testing::AssertionSuccess();
}

std::vector<Complex> RandomValues(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-32768.0, 32767.0);
    std::vector<Complex> v;
    for (size_t k = 0; k < n; ++k)
        v.emplace_back(dist(rng), dist(rng));
    return v;
}

std::vector<Complex> FromReals(const std::vector<double>& x)
{
    std::vector<Complex> v;
    for (double d : x)
        v.emplace_back(d, 0);
    return v;
}

} // namespace

TEST(FFT_Suite, SmallTransformsAsDefined)
{
    const auto two = FFT_int({Complex(3, 1), Complex(5, -2)});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].Real(), 8);
    EXPECT_EQ(two[0].Imag(), -1);
    EXPECT_EQ(two[1].Real(), 2); // x(1) - x(0)
    EXPECT_EQ(two[1].Imag(), -3);

    struct Case { std::vector<double> in; std::vector<std::complex<double>> out; };
    // A single 1 at position j shows the factor e^(2 pi i k (j + 1) / 4) by itself. At j = 0 it
    // makes a quarter turn per point: 1, i, -1, -i. At j = 3 it makes whole turns, so each point
    // is 1.
    const Case cases[] = {
        {{1, 0, 0, 0}, {1.0, {0, 1}, -1.0, {0, -1}}},
        {{0, 1, 0, 0}, {1.0, -1.0, 1.0, -1.0}},
        {{0, 0, 0, 1}, {1.0, 1.0, 1.0, 1.0}},
    };
    for (const auto& c : cases) {
        const auto b = FFT(c.in, 4);
        ASSERT_EQ(b.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_LT(std::abs(std::complex<double>(b[k].Real(), b[k].Imag()) - c.out[k]), 1e-15) << k;
    }
}

TEST(FFT_Suite, AgreesWithTheSumThatDefinesIt)
{
    // B(k) = sum of x(j) * e^(+2 pi i k (j + 1) / N): the usual kernel's sign reversed, index shifted.
    for (size_t n : {8u, 64u, 1024u}) {
        const auto x = RandomValues(n, static_cast<uint32_t>(n));
        const auto b = FFT_int(x);
        double worst = 0, largest = 0;
        for (size_t k = 0; k < n; ++k) {
            std::complex<long double> sum = 0;
            for (size_t j = 0; j < n; ++j) {
                const long double angle = 2 * 3.141592653589793238462643383279L * static_cast<long double>(k)
                    * static_cast<long double>((j + 1) % n) / static_cast<long double>(n);
                sum += std::complex<long double>(x[j].Real(), x[j].Imag())
                    * std::complex<long double>(std::cos(angle), std::sin(angle));
            }
            const std::complex<double> want(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
            worst = std::max(worst, std::abs(std::complex<double>(b[k].Real(), b[k].Imag()) - want));
            largest = std::max(largest, std::abs(want));
        }
        // The error is measured against the largest point, because a point near zero would make
        // its own relative error meaningless.
        EXPECT_LT(worst / largest, 1e-12) << n;
    }
}

TEST(FFT_Suite, KernelGivesTheBitsOfThePlainRecursion)
{
    for (unsigned log2n = 0; log2n <= 14; ++log2n) {
        const auto x = RandomValues(size_t{1} << log2n, log2n);
        EXPECT_TRUE(SameBits(FFT_int(x), Recursive(x))) << "N = " << x.size();
    }
    // Infinities, NaN, signed zeros and subnormals follow the same IEEE steps.
    auto special = RandomValues(64, 99);
    special[3] = Complex(kInf, 0);
    special[10] = Complex(-0.0, -0.0);
    special[17] = Complex(kNaN, 1);
    special[40] = Complex(5e-324, -1e308);
    EXPECT_TRUE(SameBits(FFT_int(special), Recursive(special)));
    // -0.0 + -0.0 is -0.0, but -0.0 - -0.0 is +0.0, so the signs in the result depend on which
    // operations were done.
    std::vector<Complex> zeros(16, Complex(-0.0, -0.0));
    EXPECT_TRUE(SameBits(FFT_int(zeros), Recursive(zeros)));

    // Real input through the real entry, padded as the complex entry pads.
    std::vector<double> samples;
    for (const auto& c : RandomValues(16000, 5))
        samples.push_back(std::round(c.Real()));
    auto padded = FromReals(samples);
    padded.resize(16384);
    EXPECT_TRUE(SameBits(FFT(samples, -1), Recursive(padded)));
}

TEST(FFT_Suite, RealInputHasMirroredModuliEqualToTheUsualTransform)
{
    std::vector<double> samples;
    for (const auto& c : RandomValues(256, 7))
        samples.push_back(c.Real());
    const auto b = FFT(samples, -1);
    ASSERT_EQ(b.size(), 256u);
    for (size_t k = 1; k < 256; ++k)
        EXPECT_NEAR(b[k].Abs(), b[256 - k].Abs(), 1e-9 * b[k].Abs()) << k;
    // Only the moduli agree: the index shift multiplies point k by a factor of modulus 1, and for
    // real input the reversed sign gives the conjugate. Steps of 17 test 16 points, from 0 to 255.
    for (size_t k = 0; k < 256; k += 17) {
        std::complex<double> usual = 0;
        for (size_t j = 0; j < 256; ++j)
            usual += samples[j] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * j) / 256);
        EXPECT_NEAR(b[k].Abs(), std::abs(usual), 1e-9 * std::abs(usual)) << k;
    }
}

TEST(FFT_Suite, SizeRulesOfTheRealEntry)
{
    struct Case { size_t m; int32_t n; size_t points; };
    // n = -1 asks for the next power of two, at least 2. Otherwise the length is the larger of m
    // and n, and the answer is empty unless that is a power of two: 5 samples with n = 8 give 8
    // points, 32 with n = 16 give 32, 24 with n = 16 give none.
    const Case cases[] = {
        {16000, -1, 16384}, {16384, -1, 16384}, {16385, -1, 32768}, {0, -1, 2}, {1, -1, 2}, {2, -1, 2},
        {3, -1, 4},         {5, 8, 8},          {5, 6, 0},          {5, 4, 0},  {32, 16, 32}, {32, -7, 32},
        {24, 16, 0},        {0, 0, 0},          {0, 4, 4},          {1, 1, 1},
    };
    for (const auto& c : cases) {
        const std::vector<double> samples(c.m, 1.0);
        EXPECT_EQ(FFT(samples, c.n).size(), c.points) << c.m << " samples, n = " << c.n;
    }
    // The padding is zeros: 16,000 values transform like 16,384 with 384 zeros after them.
    std::vector<double> samples(16000);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<double>(static_cast<int>(k * 7919 % 65536) - 32768);
    std::vector<double> padded = samples;
    padded.resize(16384, 0.0);
    EXPECT_TRUE(SameBits(FFT(samples, -1), FFT(padded, 16384)));
    const auto empty = FFT(std::vector<double>{}, -1);
    EXPECT_TRUE(SameBits(empty, {Complex(0, 0), Complex(0, 0)}));
}

TEST(FFT_Suite, ComplexEntryPadsTheCallersArrayAndNeverCuts)
{
    std::vector<Complex> three{Complex(1, 0), Complex(2, 0), Complex(3, 0)};
    EXPECT_EQ(FFT(three, 4).size(), 4u);
    ASSERT_EQ(three.size(), 4u);
    EXPECT_EQ(three[3].Real(), 0);
    EXPECT_EQ(three[3].Imag(), 0);

    std::vector<Complex> one{Complex(2, -3)};
    // -1 does not round up to two points here: one value stays one point, while the real entry
    // makes two of it.
    for (int32_t n : {1, 0, -1, -100})
        EXPECT_TRUE(SameBits(FFT(one, n), one)) << n;

    std::vector<Complex> six(6, Complex(1, 1));
    EXPECT_TRUE(FFT(six, 4).empty());  // longer than n, but no power of two
    EXPECT_TRUE(FFT(six, 12).empty()); // n no power of two
    // Both refused calls leave the array unpadded, even the one whose n = 12 is longer than the
    // array.
    EXPECT_EQ(six.size(), 6u);
    auto thirtyTwo = RandomValues(32, 1);
    EXPECT_TRUE(SameBits(FFT(thirtyTwo, 16), Recursive(thirtyTwo)));

    // An empty array with a size of 0 or below answers empty instead of splitting without end.
    std::vector<Complex> none;
    EXPECT_TRUE(FFT(none, 0).empty());
    EXPECT_TRUE(FFT(none, -8).empty());
    EXPECT_TRUE(FFT_int({}).empty());
}

TEST(FFT_Suite, OtherSizesSplitLikeTheRecursion)
{
    for (size_t n : {3u, 5u, 6u, 12u, 100u}) {
        const auto x = RandomValues(n, static_cast<uint32_t>(n));
        const auto b = FFT_int(x);
        EXPECT_TRUE(SameBits(b, Recursive(x))) << n;
    }
    // The split reads only x[1] = 2 and x[0] = 1, giving 3 and 1. The third input, 4, is dropped
    // and the third output stays zero.
    const auto b = FFT_int({Complex(1, 0), Complex(2, 0), Complex(4, 0)});
    EXPECT_EQ(b[2].Real(), 0);
    EXPECT_EQ(b[2].Imag(), 0);
}

TEST(FFT_Suite, PowerOfTwoTestIsTheBitTest)
{
    struct Case { int32_t n; bool power; };
    // The answers are those of n & (n - 1) == 0 taken on the 32 bits. So 0, with no bit set, and
    // INT32_MIN, with one, both count as powers, while -1 & -2 leaves -2 and fails.
    const Case cases[] = {{0, true},           {1, true},       {2, true},      {3, false},
                          {6, false},          {1 << 30, true}, {INT32_MIN, true}, {-1, false},
                          {INT32_MAX, false},  {-2, false},     {16384, true},  {16000, false}};
    for (const auto& c : cases)
        EXPECT_EQ(FFT_Suite::IsPowerOf2(c.n), c.power) << c.n;
    std::vector<Complex> v(2);
    EXPECT_EQ(&FFT_Suite::ZeroPad(v, 5), &v);
    EXPECT_EQ(v.size(), 5u);
    FFT_Suite::ZeroPad(v, 3);
    EXPECT_EQ(v.size(), 5u);
}
