/*
 * Does complex arithmetic on a pair of doubles: reads and writes text such as 3-4j, and computes
 * quotients, powers and the exponential, trigonometric and hyperbolic functions. Abs and Arg give
 * the polar form on which Log, Sqrt and Power rest; Exp, Log and Sqrt in turn carry the
 * trigonometric and hyperbolic functions and their inverses. A change to the angle range of Arg
 * therefore shows in all the inverse functions. DivideRight and PowerRight take their argument as
 * the left operand, the numerator or the base.
 */
#include "audio/Complex.h"

#include "platform/Numbers.h"
#include "platform/Yield.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

double square(double part) noexcept { return std::pow(part, 2.0); }

bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A negative imaginary part brings its own minus sign: 1 and -2 give 1-2j, while 1 and 2 need the
// plus added to give 1+2j.
std::string joinParts(std::string re, double imag, const std::string& im)
{
    // An ordered comparison: NaN and -0 are not below 0, so they get the "+".
    if (!(imag < 0))
        re += '+';
    re += im;
    re += 'j';
    return re;
}

} // namespace

Complex::Complex(std::string_view text)
{
    text = trimmed(text);
    // Cut before every sign; the first piece is whatever stands before the first sign.
    std::vector<size_t> cuts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' || text[i] == '-')
            cuts.push_back(i);
        // Other cooperative threads may run here, so the characters behind the view must stay
        // alive and unchanged until the constructor ends.
        platform::yieldPoint();
    }
    // The end of the text closes the last piece: 3-4j has the cuts 0, 1 and 4, hence the pieces 3
    // and -4j.
    cuts.push_back(text.size());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::string_view piece = trimmed(text.substr(cuts[k], cuts[k + 1] - cuts[k]));
        const double value = platform::Val(piece);
        // A text that starts with a sign has the cut 0 twice and so an empty first piece, on which
        // back() would be undefined.
        const char last = piece.empty() ? '\0' : piece.back();
        // Pieces of one kind add up: 1+2+3j adds both 1 and 2 to the real part.
        if (last == 'j' || last == 'J' || last == 'i' || last == 'I')
            mImag = mImag + value;
        else
            mReal = mReal + value;
        platform::yieldPoint();
    }
}

std::string Complex::ToString() const { return joinParts(platform::Str(mReal), mImag, platform::Str(mImag)); }

std::string Complex::Format(std::string_view pattern) const
{
    std::string text = joinParts(platform::Format(mReal, pattern), mImag, platform::Format(mImag, pattern));
    // One part that is not a number makes the whole text NaN, without a sign or a j.
    if (text.find("NaN") != std::string::npos)
        return "NaN";
    return text;
}

Complex Complex::operator/(const Complex& w) const noexcept
{
    // Multiplies by the conjugate of w and divides by its squared modulus: (1+2i)/(1+i) gives 3/2
    // and 1/2. A zero divisor is not caught and leaves NaN in both parts.
    const double c = w.Real(), d = w.Imag();
    return {(mReal * c + mImag * d) / (square(c) + square(d)), (mImag * c - mReal * d) / (square(c) + square(d))};
}

Complex Complex::DivideRight(double x) const noexcept
{
    const double a = mReal, b = mImag;
    return {x * a / (square(a) + square(b)), (-x) * b / (square(a) + square(b))};
}

Complex Complex::DivideRight(const Complex& w) const noexcept
{
    // Here this object is the divisor: the result is w divided by it.
    const double a = mReal, b = mImag, c = w.Real(), d = w.Imag();
    return {(c * a + d * b) / (square(a) + square(b)), (d * a - c * b) / (square(a) + square(b))};
}

Complex Complex::Power(const Complex& w) const noexcept
{
    const double c = w.Real(), d = w.Imag();
    const double r = Abs(), theta = Arg();
    // Computes exp(w * log z) in polar form: m is the modulus of the result and phi its angle.
    const double m = std::pow(r, c) * std::exp(-d * theta);
    const double phi = c * theta + d * std::log(r);
    return {m * std::cos(phi), m * std::sin(phi)};
}

Complex Complex::Power(double x) const noexcept
{
    const double r = Abs(), theta = Arg();
    return {std::pow(r, x) * std::cos(x * theta), std::pow(r, x) * std::sin(x * theta)};
}

// Raises the real base x to this power. The base must be positive, since the logarithm of a
// negative one is NaN.
Complex Complex::PowerRight(double x) const noexcept
{
    const double a = mReal, b = mImag;
    return {std::pow(x, a) * std::cos(b * std::log(x)), std::pow(x, a) * std::sin(b * std::log(x))};
}

double Complex::Arg() const noexcept
{
    const double a = mReal, b = mImag;
    // Without this case 0/0 would make the angle NaN.
    if (a == 0 && b == 0)
        return 0;
    // atan alone covers only the right half plane, so the left half is shifted by pi towards the
    // sign of b: -1-i gives pi/4 - pi, or -3pi/4, and -1 gives pi.
    if (a < 0)
        return b < 0 ? std::atan(b / a) - kPi : std::atan(b / a) + kPi;
    return std::atan(b / a);
}

double Complex::Abs() const noexcept { return std::sqrt(Norm()); }

double Complex::Norm() const noexcept { return square(mReal) + square(mImag); }

Complex Complex::Exp() const noexcept { return {std::exp(mReal) * std::cos(mImag), std::exp(mReal) * std::sin(mImag)}; }

Complex Complex::Log() const noexcept { return {std::log(Abs()), Arg()}; }

Complex Complex::Sqrt() const noexcept
{
    if (mImag != 0) {
        // Takes the root of the modulus and halves the angle. As Arg stays within -pi and pi, the
        // real part does not come out negative.
        const double s = std::sqrt(Abs()), theta = Arg();
        return {s * std::cos(theta / 2), s * std::sin(theta / 2)};
    }
    // A negative real number has its root on the imaginary axis: -4 gives 2i with a real part of
    // exactly 0, which a rounded cosine of pi/2 would miss.
    if (mReal < 0)
        return {0, std::sqrt(std::fabs(mReal))};
    return {std::sqrt(mReal), 0};
}

Complex Complex::Inv() const noexcept { return DivideRight(1.0); }

Complex Complex::Cos() const noexcept
{
    const Complex i(0, 1);
    const Complex p = (*this * i).Exp();
    const Complex n = (*this * -i).Exp();
    return (p + n) / 2.0;
}

Complex Complex::Sin() const noexcept
{
    const Complex i(0, 1);
    const Complex p = (*this * i).Exp();
    const Complex n = (*this * -i).Exp();
    // The divisor is 2i, from sin z = (exp(iz) - exp(-iz)) / 2i.
    return (p - n) / i.MultiplyRight(2.0);
}

Complex Complex::Tan() const noexcept
{
    const Complex s = Sin();
    const Complex c = Cos();
    return s / c;
}

Complex Complex::Cosec() const noexcept { return Sin().DivideRight(1.0); }
Complex Complex::Sec() const noexcept { return Cos().DivideRight(1.0); }
Complex Complex::Cot() const noexcept { return Tan().DivideRight(1.0); }

// Uses asin z = -i log(iz + sqrt(1 - z*z)), so the branch follows from Sqrt and Log.
Complex Complex::Asin() const noexcept
{
    const Complex i(0, 1);
    const Complex minusI = -i;
    const Complex iz = i * *this;
    const Complex root = (*this * *this).SubtractRight(1.0).Sqrt();
    return minusI * (iz + root).Log();
}

Complex Complex::Acos() const noexcept
{
    const Complex i(0, 1);
    const Complex minusI = -i;
    const Complex root = (*this * *this).SubtractRight(1.0).Sqrt();
    const Complex iRoot = i * root;
    return minusI * (*this + iRoot).Log();
}

Complex Complex::Atan() const noexcept
{
    const Complex i(0, 1);
    const Complex minusHalfI = -i / 2.0;
    const Complex difference = i - *this;
    const Complex sum = i + *this;
    // For z = 1 the quotient (i-1)/(i+1) is i, its logarithm i*pi/2, and the result pi/4. At i and
    // -i the quotient has a zero above or below, and no finite result exists.
    return minusHalfI * (difference / sum).Log();
}

Complex Complex::Sinh() const noexcept
{
    const Complex p = Exp();
    const Complex n = (-*this).Exp();
    return (p - n) / 2.0;
}

Complex Complex::Cosh() const noexcept
{
    const Complex p = Exp();
    const Complex n = (-*this).Exp();
    return (p + n) / 2.0;
}

Complex Complex::Tanh() const noexcept
{
    const Complex s = Sinh();
    const Complex c = Cosh();
    return s / c;
}

Complex Complex::Asinh() const noexcept { return (*this + ((*this * *this) + 1.0).Sqrt()).Log(); }

Complex Complex::Acosh() const noexcept { return (*this + ((*this * *this) - 1.0).Sqrt()).Log(); }

Complex Complex::Atanh() const noexcept
{
    const Complex onePlus = AddRight(1.0);
    const Complex oneMinus = SubtractRight(1.0);
    // Half the logarithm of (1+z)/(1-z), which has no finite value at 1 and -1.
    return (onePlus / oneMinus).Log().MultiplyRight(0.5);
}

// Overwrites both parts of this object instead of returning a new value; theta is in radians.
void Complex::Pol2Rect(double r, double theta) noexcept
{
    mReal = r * std::cos(theta);
    mImag = r * std::sin(theta);
}
