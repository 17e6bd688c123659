#pragma once
// Complex numbers of the audio comparison: the FFT's points and rotation factors, and a general
// complex arithmetic around them. A plain value (two Doubles, trivially copyable): every operation
// answers a new value and leaves its operands alone; only the constructors, SetReal, SetImag and
// Pol2Rect change a value.
//
// The arithmetic is IEEE 754 double precision in exactly the order written below, one rounding per
// step (the build never fuses a multiply and an add), so results are reproducible bit for bit; the
// FFT kernel relies on that. Nothing is checked: division by zero, logarithms of 0 and overflow give
// infinities and NaN. Squares of a part are pow(part, 2); pi is 3.141592653589793.

#include <string>
#include <string_view>

class Complex {
public:
    /// 0 + 0i.
    constexpr Complex() noexcept = default;
    constexpr Complex(double re, double im) noexcept : mReal(re), mImag(im) {}
    /// Reads a text such as "3+4j" or " -2.5-1.5i ": the text is cut before every "+" and "-"
    /// (the sign of an exponent too, so "2.5e-3" reads as 2.5 plus -3), each piece's leading number
    /// is added to the imaginary part when the piece ends in j, J, i or I and to the real part
    /// otherwise. A piece without a number adds 0; nothing is ever rejected.
    explicit Complex(std::string_view text);

    constexpr double Real() const noexcept { return mReal; }
    constexpr void SetReal(double v) noexcept { mReal = v; }
    constexpr double Imag() const noexcept { return mImag; }
    constexpr void SetImag(double v) noexcept { mImag = v; }

    /// The real part's text, "+" unless the imaginary part is below 0 (so NaN and -0 get it, and
    /// -0 shows as "+-0"), the imaginary part's text, "j". Texts as platform::Str gives them.
    std::string ToString() const;
    explicit operator std::string() const { return ToString(); }
    /// The same layout with each part formatted by platform::Format under `pattern`; "NaN" alone
    /// when the joined text contains "NaN".
    std::string Format(std::string_view pattern) const;

    constexpr Complex operator+(const Complex& w) const noexcept { return {mReal + w.Real(), mImag + w.Imag()}; }
    constexpr Complex operator-(const Complex& w) const noexcept { return {mReal - w.Real(), mImag - w.Imag()}; }
    constexpr Complex operator+(double x) const noexcept { return {x + mReal, mImag}; }
    constexpr Complex operator-(double x) const noexcept { return {mReal - x, mImag}; }
    constexpr Complex operator*(const Complex& w) const noexcept
    {
        const double c = w.Real(), d = w.Imag();
        return {mReal * c - mImag * d, mReal * d + mImag * c};
    }
    constexpr Complex operator*(double x) const noexcept { return {x * mReal, x * mImag}; }
    Complex operator/(const Complex& w) const noexcept;
    constexpr Complex operator/(double x) const noexcept { return {mReal / x, mImag / x}; }
    constexpr Complex operator-() const noexcept { return {-mReal, -mImag}; }

    // The forms whose left operand is a Double (x op z); the operators below call them.
    constexpr Complex AddRight(double x) const noexcept { return {x + mReal, mImag}; }
    constexpr Complex SubtractRight(double x) const noexcept { return {x - mReal, -mImag}; }
    /// x ÷ z = (x·a / (a² + b²), (−x)·b / (a² + b²)).
    Complex DivideRight(double x) const noexcept;
    constexpr Complex MultiplyRight(double x) const noexcept { return {x * mReal, x * mImag}; }
    /// w ÷ z, with this value as the divisor.
    Complex DivideRight(const Complex& w) const noexcept;

    /// z to the power w: m = pow(r, c)·e^(−d·θ), φ = c·θ + d·ln r, (m·cos φ, m·sin φ), with r = Abs
    /// and θ = Arg. No case for a zero base: (0, 0) to any complex power is NaN.
    Complex Power(const Complex& w) const noexcept;
    /// z to the power x: (pow(r, x)·cos(x·θ), pow(r, x)·sin(x·θ)).
    Complex Power(double x) const noexcept;
    /// x to the power z: (pow(x, a)·cos(b·ln x), pow(x, a)·sin(b·ln x)); NaN for x ≤ 0.
    Complex PowerRight(double x) const noexcept;

    /// The angle in (−π, π] from the one-argument arc tangent: 0 for (0, 0); b / a is formed also
    /// for a = 0 (±π/2); a NaN real part takes the plain atan, -0 counts as 0.
    double Arg() const noexcept;
    /// sqrt(Norm): infinite once a part's square overflows.
    double Abs() const noexcept;
    /// a² + b².
    double Norm() const noexcept;
    Complex Exp() const noexcept;
    Complex Log() const noexcept;
    /// The principal root, through Abs and Arg unless the imaginary part is 0.
    Complex Sqrt() const noexcept;
    constexpr Complex Conj() const noexcept { return {mReal, -mImag}; }
    Complex Inv() const noexcept;

    // Circular and hyperbolic functions and their inverses, each built from the members above
    // (Exp, Log, Sqrt and the operators) so that they carry those members' rounding.
    Complex Cos() const noexcept;
    Complex Sin() const noexcept;
    Complex Tan() const noexcept;
    Complex Cosec() const noexcept;
    Complex Sec() const noexcept;
    Complex Cot() const noexcept;
    Complex Asin() const noexcept;
    Complex Acos() const noexcept;
    Complex Atan() const noexcept;
    Complex Sinh() const noexcept;
    Complex Cosh() const noexcept;
    Complex Tanh() const noexcept;
    Complex Asinh() const noexcept;
    Complex Acosh() const noexcept;
    Complex Atanh() const noexcept;

    /// Sets the value from a modulus and an angle in radians.
    void Pol2Rect(double r, double theta) noexcept;

private:
    double mReal = 0.0;
    double mImag = 0.0;
};

constexpr Complex operator+(double x, const Complex& z) noexcept { return z.AddRight(x); }
constexpr Complex operator-(double x, const Complex& z) noexcept { return z.SubtractRight(x); }
constexpr Complex operator*(double x, const Complex& z) noexcept { return z.MultiplyRight(x); }
inline Complex operator/(double x, const Complex& z) noexcept { return z.DivideRight(x); }
