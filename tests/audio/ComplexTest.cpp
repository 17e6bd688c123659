/*
 * Pins down the exact numeric behaviour of Complex: arithmetic, elementary functions, formatting
 * and parsing, with signed zeros, NaN, infinities and overflow included. Results that must match
 * to the bit go through Is, which relies on same; results that carry rounding go through Near,
 * mostly against std::complex. Each test builds its own values, so no order between tests matters.
 * Several expectations differ on purpose from std::complex, so swapping in a standard function can
 * fail here.
 */
#include "audio/Complex.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

// A virtual function or a third data member in Complex stops the build here, so a value stays
// exactly two doubles that can be copied as raw bytes.
static_assert(std::is_trivially_copyable_v<Complex>);
static_assert(sizeof(Complex) == 2 * sizeof(double));

// Equal as values, NaN matching NaN and 0 told apart from -0.
bool same(double a, double b)
{
    // NaN compares unequal even to itself and has many bit patterns, so it needs its own test
    // before the bits are compared.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

::testing::AssertionResult Is(const Complex& z, double re, double im)
{
    if (same(z.Real(), re) && same(z.Imag(), im))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << z.Real() << ", " << z.Imag() << "), want (" << re << ", "
                                         << im << ")";
}

::testing::AssertionResult Near(const Complex& z, std::complex<double> want, double tolerance = 1e-12)
{
    // The tolerance is relative above magnitude 1 and absolute below it: a wanted value of
    // magnitude 5 allows an error of 5e-12, one of 0.01 still allows 1e-12. A NaN part fails
    // against a finite value, because the comparison is then false.
    const double scale = std::max(1.0, std::abs(want));
    if (std::abs(std::complex<double>(z.Real(), z.Imag()) - want) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << z.Real() << ", " << z.Imag() << "), want " << want;
}

} // namespace

TEST(Complex, ConstructorsAndPartsAndOperandsLeftAlone)
{
    EXPECT_TRUE(Is(Complex(), 0, 0));
    Complex z(1, 2);
    const Complex w(3, 4);
    EXPECT_TRUE(Is(z * w, -5, 10));
    EXPECT_TRUE(Is(z, 1, 2));
    EXPECT_TRUE(Is(w, 3, 4));
    z.SetReal(-7);
    z.SetImag(kNaN);
    EXPECT_TRUE(Is(z, -7, kNaN));
    // Takes modulus, then angle, and replaces both parts, the NaN included. The cosine of kPi / 2
    // is about 6e-17 rather than 0, so the expected real part is computed the same way.
    z.Pol2Rect(2, kPi / 2);
    EXPECT_TRUE(Is(z, 2 * std::cos(kPi / 2), 2.0));
    EXPECT_TRUE(Is(Complex(3, -4).Conj(), 3, 4));
}

TEST(Complex, ArithmeticWithComplexAndDoubleOperands)
{
    const Complex z(1, 2), w(3, 4);
    EXPECT_TRUE(Is(z + w, 4, 6));
    EXPECT_TRUE(Is(z - w, -2, -2));
    EXPECT_TRUE(Is(z * w, -5, 10));
    // (1+2j)(3-4j) / 25 = (11+2j) / 25, which gives 0.44 and 0.08.
    EXPECT_TRUE(Is(z / w, 0.44, 0.08));
    EXPECT_TRUE(Is(z + 2.5, 3.5, 2));
    EXPECT_TRUE(Is(z - 2.5, -1.5, 2));
    EXPECT_TRUE(Is(z * 3.0, 3, 6));
    EXPECT_TRUE(Is(z / 2.0, 0.5, 1));
    EXPECT_TRUE(Is(-z, -1, -2));
    // Double on the left.
    EXPECT_TRUE(Is(2.0 + Complex(1, 1), 3, 1));
    EXPECT_TRUE(Is(2.0 - Complex(1, 1), 1, -1));
    EXPECT_TRUE(Is(2.0 * Complex(1, 1), 2, 2));
    EXPECT_TRUE(Is(2.0 / Complex(1, 1), 1, -1));
    // The argument is the numerator and the object the divisor: 2 / (1+j) = 1-j.
    EXPECT_TRUE(Is(Complex(1, 1).DivideRight(Complex(2, 0)), 1, -1));
    EXPECT_TRUE(Is(Complex(3, 4).DivideRight(Complex(1, 2)), 0.44, 0.08));
    EXPECT_TRUE(Is(Complex(0, 1).MultiplyRight(2), 0, 2));
}

TEST(Complex, DivisionByZeroFollowsIEEE)
{
    EXPECT_TRUE(Is(Complex(1, 1) / Complex(0, 0), kNaN, kNaN));
    EXPECT_TRUE(Is(Complex(0, 0) / Complex(0, 0), kNaN, kNaN));
    // A double divisor divides each part by itself, so 1/0 gives infinity, while a complex zero
    // divisor ends in 0/0 and NaN.
    EXPECT_TRUE(Is(Complex(1, 1) / 0.0, kInf, kInf));
    EXPECT_TRUE(Is(Complex(0, 0).Inv(), kNaN, kNaN));
    EXPECT_TRUE(Is(Complex(0, 0).DivideRight(Complex(5, 5)), kNaN, kNaN));
    // The negative zero is part of the contract: conjugating (2, 0) gives -0, and -0/4 keeps the
    // sign.
    EXPECT_TRUE(Is(Complex(2, 0).Inv(), 0.5, -0.0));
}

TEST(Complex, ArgUsesTheOneArgumentArcTangent)
{
    struct Case { double re, im, arg; };
    // For (-1, -1) the arc tangent of 1 is pi/4, and subtracting pi gives -2.356. std::atan2 would
    // return -pi for (-1, -0.0) and pi for (-0.0, 0), so it cannot stand in here.
    const Case cases[] = {
        {0, 0, 0},
        {-1, 0, kPi},
        {-1, -1, -2.356194490192345},
        {0, 2, kPi / 2},
        {0, -2, -kPi / 2},
        {-1, -0.0, kPi},      // -0 is not below 0
        {-0.0, 0, 0},         // -0 equals 0
        {1, 1, kPi / 4},
        {kNaN, -1, kNaN},     // a NaN real part takes the plain atan
        {-1, kNaN, kNaN},
        {-kInf, 1, kPi},      // atan(1 / -inf) = -0, plus pi
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same(Complex(c.re, c.im).Arg(), c.arg)) << c.re << ", " << c.im;
}

TEST(Complex, AbsNormAndSquareRoot)
{
    EXPECT_EQ(Complex(3, 4).Abs(), 5);
    EXPECT_EQ(Complex(3, 4).Norm(), 25);
    // 1.4e154 squared is 1.96e308, above the largest double of about 1.8e308; 1.3e154 squared is
    // 1.69e308 and still fits. std::hypot would not overflow here.
    EXPECT_EQ(Complex(1.4e154, 0).Abs(), kInf); // the square overflows before the root is taken
    EXPECT_EQ(Complex(0, -1.4e154).Abs(), kInf);
    EXPECT_EQ(Complex(1.3e154, 0).Abs(), 1.3e154);

    // A zero imaginary part must give exact zeros; going through the angle would leave about
    // 1.2e-16 in the real part.
    EXPECT_TRUE(Is(Complex(-4, 0).Sqrt(), 0, 2));
    EXPECT_TRUE(Is(Complex(4, 0).Sqrt(), 2, 0));
    EXPECT_TRUE(Is(Complex(0, 0).Sqrt(), 0, 0));
    EXPECT_TRUE(Near(Complex(0, 2).Sqrt(), {1, 1}, 1e-15));
    EXPECT_TRUE(Near(Complex(-3, -4).Sqrt(), std::sqrt(std::complex<double>(-3, -4))));
    const Complex nanRoot = Complex(4, kNaN).Sqrt(); // NaN is not 0: the polar path
    EXPECT_TRUE(std::isnan(nanRoot.Real()) && std::isnan(nanRoot.Imag()));
}

TEST(Complex, PowersHaveNoCaseForAZeroBase)
{
    // The angle doubles to pi, whose sine in doubles is 1.22e-16, and that residue is expected,
    // not rounded away.
    EXPECT_TRUE(Is(Complex(0, 1).Power(2.0), -1, 1.2246467991473532e-16));
    EXPECT_TRUE(Is(Complex(0, 0).Power(2.0), 0, 0));
    EXPECT_TRUE(Is(Complex(0, 0).Power(0.0), 1, 0));
    // With a complex exponent the logarithm of the base comes in: ln 0 is minus infinity, and
    // multiplying it by a zero part gives NaN. The double overload above returns 0 for the same
    // power.
    EXPECT_TRUE(Is(Complex(0, 0).Power(Complex(2, 0)), kNaN, kNaN));
    EXPECT_TRUE(Is(Complex(0, 0).Power(Complex(1, 1)), kNaN, kNaN));
    // The argument is the base here. A negative base has no real logarithm, so -2 squared gives
    // NaN instead of 4.
    EXPECT_TRUE(Is(Complex(1, 0).PowerRight(0.0), kNaN, kNaN));
    EXPECT_TRUE(Is(Complex(2, 0).PowerRight(0.0), kNaN, kNaN));
    EXPECT_TRUE(Is(Complex(2, 0).PowerRight(-2.0), kNaN, kNaN));

    const std::complex<double> z(1.5, -0.5), w(0.75, 2.0);
    EXPECT_TRUE(Near(Complex(1.5, -0.5).Power(Complex(0.75, 2.0)), std::pow(z, w)));
    EXPECT_TRUE(Near(Complex(1.5, -0.5).Power(3.25), std::pow(z, 3.25)));
    EXPECT_TRUE(Near(Complex(0.75, 2.0).PowerRight(2.5), std::pow(2.5, w)));
}

TEST(Complex, FunctionsAgreeWithTheStandardLibrary)
{
    using C = std::complex<double>;
    // The points cover all four quadrants and stay off both axes, where these functions have their
    // branch cuts and poles.
    for (const C v : {C(0.5, 0.25), C(-1.25, 0.75), C(2, -3), C(-0.3, -0.6), C(1.5, 0.5)}) {
        const Complex z(v.real(), v.imag());
        SCOPED_TRACE(testing::Message() << v);
        EXPECT_TRUE(Near(z.Exp(), std::exp(v)));
        EXPECT_TRUE(Near(z.Log(), std::log(v)));
        EXPECT_TRUE(Near(z.Sqrt(), std::sqrt(v)));
        EXPECT_TRUE(Near(z.Cos(), std::cos(v)));
        EXPECT_TRUE(Near(z.Sin(), std::sin(v)));
        EXPECT_TRUE(Near(z.Tan(), std::tan(v)));
        EXPECT_TRUE(Near(z.Sec(), 1.0 / std::cos(v)));
        EXPECT_TRUE(Near(z.Cosec(), 1.0 / std::sin(v)));
        EXPECT_TRUE(Near(z.Cot(), 1.0 / std::tan(v)));
        EXPECT_TRUE(Near(z.Asin(), std::asin(v)));
        EXPECT_TRUE(Near(z.Acos(), std::acos(v)));
        EXPECT_TRUE(Near(z.Atan(), std::atan(v)));
        EXPECT_TRUE(Near(z.Sinh(), std::sinh(v)));
        EXPECT_TRUE(Near(z.Cosh(), std::cosh(v)));
        EXPECT_TRUE(Near(z.Tanh(), std::tanh(v)));
        EXPECT_TRUE(Near(z.Asinh(), std::asinh(v)));
        // ln(z + sqrt(z² - 1)): for a negative real part this is the other branch than std::acosh's.
        EXPECT_TRUE(Near(z.Acosh(), std::log(v + std::sqrt(v * v - 1.0))));
        EXPECT_TRUE(Near(z.Atanh(), std::atanh(v)));
        EXPECT_TRUE(Near(z.Inv(), 1.0 / v));
    }
    EXPECT_TRUE(Near(Complex(1.5, 0.5).Acosh(), std::acosh(C(1.5, 0.5))));
    // The exponential of (a, b) is e^a times the unit vector at b, NaN where a part is.
    EXPECT_TRUE(Is(Complex(0, 0).Exp(), 1, 0));
    EXPECT_TRUE(Is(Complex(-0.0, -0.0).Exp(), 1, -0.0));
    EXPECT_TRUE(Is(Complex(0, 0).Log(), -kInf, 0));
}

TEST(Complex, TextOutput)
{
    struct Case { Complex z; const char* text; };
    // A plus is inserted whenever the imaginary part is not below 0, which holds for NaN too; a
    // negative part brings its own minus.
    const Case cases[] = {
        {{3, -4}, "3-4j"},
        {{3, 4}, "3+4j"},
        {{-0.5, 0.25}, "-0.5+0.25j"},
        {{1, kNaN}, "1+NaNj"},
        {{kNaN, -1}, "NaN-1j"},
        {{kInf, -kInf}, "INF-INFj"},
        {{2, -0.0}, "2+-0j"}, // -0 is not below 0, and keeps its own sign
        {{1e-7, 1e21}, "1e-07+1e+21j"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.z.ToString(), c.text);
        EXPECT_EQ(static_cast<std::string>(c.z), c.text);
    }
}

TEST(Complex, FormatUsesOnePatternForBothPartsAndCollapsesNaN)
{
    EXPECT_EQ(Complex(3.14159, -2.5).Format("0.00"), "3.14-2.50j");
    EXPECT_EQ(Complex(1234.5, 0.5).Format("#,##0.#"), "1,234.5+0.5j");
    // The plus in the pattern is literal text, so it appears before each part in addition to the
    // joining plus.
    EXPECT_EQ(Complex(1, 2).Format("+0"), "+1++2j");
    EXPECT_EQ(Complex(kNaN, 1).Format("0.00"), "NaN");
    EXPECT_EQ(Complex(1, kNaN).Format("#"), "NaN");
}

TEST(Complex, TextInputCutsAtEverySign)
{
    struct Case { const char* text; double re, im; };
    // Each sign starts a new piece; pieces ending in i or j, in either case, add to the imaginary
    // part and the rest to the real part, so "1+2+3j" gives 3 and 3. A piece without a readable
    // number counts as 0, which makes "+j" zero rather than one.
    const Case cases[] = {
        {"3+4j", 3, 4},
        {"  -2.5-1.5i \t", -2.5, -1.5},
        {"7J", 0, 7},
        {"1+2+3j", 3, 3},
        {"", 0, 0},
        {"   ", 0, 0},
        {"2.5e-3+1j", 2.5 + -3, 1}, // the exponent's sign starts a piece of its own
        {"1e2+1I", 100, 1},
        {"-4j", 0, -4},
        {"+j", 0, 0},
        {"-", 0, 0},
        {"5 +6 i", 5, 6},
        {"abc+2j", 0, 2},
        {"1.5-+2j", 1.5, 2},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Is(Complex(std::string_view(c.text)), c.re, c.im)) << '"' << c.text << '"';
}

TEST(Complex, TextOutputReadsBackUnlessAnExponentIsSigned)
{
    for (const Complex z : {Complex(3, -4), Complex(-0.125, 1024), Complex(12345.5, 0.5)})
        EXPECT_TRUE(Is(Complex(z.ToString()), z.Real(), z.Imag())) << z.ToString();
    // The text is "1e-07+0j", which is cut into 1e, -07 and +0j and so reads back with a real part
    // of 1 - 7 = -6.
    const Complex small(1e-7, 0);
    EXPECT_FALSE(Is(Complex(small.ToString()), small.Real(), small.Imag()));
}
