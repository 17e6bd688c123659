#include "audio/FFT_Suite.h"

#include "platform/Yield.h"

#include <array>
#include <bit>
#include <mutex>

namespace FFT_Suite {

namespace {

constexpr double kMinusTwoPi = -6.283185307179586;
// Larger transforms would not fit a 32-bit size.
constexpr unsigned kMaxLevel = 30;

// The rotation factors of one level: for a combining step of 2L points, p = 0 .. L-1,
// Exp((0 + 1i) * -2pi / 2L * p) exactly as the Complex operations round it.
struct Twiddles {
    std::vector<double> re, im;
};

const Twiddles& twiddlesFor(unsigned level)
{
    static std::array<std::once_flag, kMaxLevel> once;
    static std::array<Twiddles, kMaxLevel> tables;
    std::call_once(once[level], [level] {
        const size_t half = size_t{1} << level;
        Twiddles& t = tables[level];
        t.re.resize(half);
        t.im.resize(half);
        const Complex step = Complex(0, 1).MultiplyRight(kMinusTwoPi) / static_cast<double>(2 * half);
        for (size_t p = 0; p < half; ++p) {
            const Complex w = (step * static_cast<double>(p)).Exp();
            t.re[p] = w.Real();
            t.im[p] = w.Imag();
        }
    });
    return tables[level];
}

// Where input j stands before the first combining step: each split sends the odd elements to the
// front half, so the position is the bit reversal of the complement of j.
const std::vector<uint32_t>& leafOrder(unsigned log2n)
{
    static std::array<std::once_flag, kMaxLevel + 1> once;
    static std::array<std::vector<uint32_t>, kMaxLevel + 1> tables;
    std::call_once(once[log2n], [log2n] {
        const uint32_t n = uint32_t{1} << log2n;
        std::vector<uint32_t>& source = tables[log2n];
        source.resize(n);
        // source[position] = the input index that lands there.
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t c = (n - 1) - j, r = 0;
            for (unsigned b = 0; b < log2n; ++b, c >>= 1)
                r = (r << 1) | (c & 1);
            source[r] = j;
        }
    });
    return tables[log2n];
}

// Transforms up to this size keep their planes per thread between calls.
constexpr size_t kScratchLimit = size_t{1} << 16;

struct Scratch {
    std::vector<double> Planes;
    bool Busy = false;
};

struct ScratchRelease {
    Scratch* Held;
    ~ScratchRelease()
    {
        if (Held)
            Held->Busy = false;
    }
};

// One butterfly, in the order of the Complex operations: t = E * W, then D + t and D - t.
template <class T>
[[gnu::always_inline]] inline void butterfly(T& dr, T& di, T& er, T& ei, const T& wr, const T& wi)
{
    const T tr = er * wr - ei * wi;
    const T ti = er * wi + ei * wr;
    er = dr - tr;
    ei = di - ti;
    dr = dr + tr;
    di = di + ti;
}

// Four lanes; without AVX the compiler splits each operation in two. Passed by reference only, so
// that no function takes or answers one by value.
using v4d = double __attribute__((vector_size(32)));

#define LOAD4(name, address) \
    v4d name;                \
    __builtin_memcpy(&name, (address), sizeof(v4d))
#define STORE4(address, value) __builtin_memcpy((address), &(value), sizeof(v4d))

// The source values in leaf order, through the first two combining steps (2 and 4 points).
// `Source` answers the real and imaginary part of input j.
template <class Source>
[[gnu::always_inline]] inline void firstSteps(const Source& source, const uint32_t* order, size_t n, double* re,
                                              double* im)
{
    const Twiddles& w1 = twiddlesFor(0);
    const Twiddles& w2 = twiddlesFor(1);
    for (size_t g = 0; g < n; g += 4) {
        double r[4], i[4];
        for (size_t k = 0; k < 4; ++k)
            source(order[g + k], r[k], i[k]);
        butterfly(r[0], i[0], r[1], i[1], w1.re[0], w1.im[0]);
        butterfly(r[2], i[2], r[3], i[3], w1.re[0], w1.im[0]);
        butterfly(r[0], i[0], r[2], i[2], w2.re[0], w2.im[0]);
        butterfly(r[1], i[1], r[3], i[3], w2.re[1], w2.im[1]);
        for (size_t k = 0; k < 4; ++k) {
            re[g + k] = r[k];
            im[g + k] = i[k];
        }
    }
}

// One combining step of 2L points (L a multiple of 4) over the whole array.
[[gnu::always_inline]] inline void singleStep(double* re, double* im, size_t n, unsigned level)
{
    const size_t half = size_t{1} << level;
    const Twiddles& w = twiddlesFor(level);
    for (size_t b = 0; b < n; b += 2 * half) {
        double *r0 = re + b, *i0 = im + b, *r1 = r0 + half, *i1 = i0 + half;
        for (size_t p = 0; p < half; p += 4) {
            LOAD4(dr, r0 + p);
            LOAD4(di, i0 + p);
            LOAD4(er, r1 + p);
            LOAD4(ei, i1 + p);
            LOAD4(wr, &w.re[p]);
            LOAD4(wi, &w.im[p]);
            butterfly(dr, di, er, ei, wr, wi);
            STORE4(r0 + p, dr);
            STORE4(i0 + p, di);
            STORE4(r1 + p, er);
            STORE4(i1 + p, ei);
        }
    }
}

// Two combining steps at once (2L, then 4L points), keeping the four quarters in registers.
[[gnu::always_inline]] inline void doubleStep(double* re, double* im, size_t n, unsigned level)
{
    const size_t q = size_t{1} << level;
    const Twiddles& w1 = twiddlesFor(level);
    const Twiddles& w2 = twiddlesFor(level + 1);
    for (size_t b = 0; b < n; b += 4 * q) {
        double* r = re + b;
        double* i = im + b;
        for (size_t p = 0; p < q; p += 4) {
            LOAD4(r0, r + p);
            LOAD4(i0, i + p);
            LOAD4(r1, r + q + p);
            LOAD4(i1, i + q + p);
            LOAD4(r2, r + 2 * q + p);
            LOAD4(i2, i + 2 * q + p);
            LOAD4(r3, r + 3 * q + p);
            LOAD4(i3, i + 3 * q + p);
            LOAD4(ar, &w1.re[p]);
            LOAD4(ai, &w1.im[p]);
            LOAD4(br, &w2.re[p]);
            LOAD4(bi, &w2.im[p]);
            LOAD4(cr, &w2.re[q + p]);
            LOAD4(ci, &w2.im[q + p]);
            butterfly(r0, i0, r1, i1, ar, ai);
            butterfly(r2, i2, r3, i3, ar, ai);
            butterfly(r0, i0, r2, i2, br, bi);
            butterfly(r1, i1, r3, i3, cr, ci);
            STORE4(r + p, r0);
            STORE4(i + p, i0);
            STORE4(r + q + p, r1);
            STORE4(i + q + p, i1);
            STORE4(r + 2 * q + p, r2);
            STORE4(i + 2 * q + p, i2);
            STORE4(r + 3 * q + p, r3);
            STORE4(i + 3 * q + p, i3);
        }
    }
}

// The transform of n >= 4 points (a power of two) from the source into out.
template <class Source>
[[gnu::always_inline]] inline void transform(const Source& source, unsigned log2n, std::vector<Complex>& out)
{
    const size_t n = size_t{1} << log2n;
    // Planes of real and imaginary parts. The thread's scratch serves unless another cooperative
    // thread holds it (reading real samples yields); then, and for very large sizes, a buffer of
    // this call's own.
    thread_local Scratch scratch;
    std::vector<double> own;
    std::vector<double>* planes = &own;
    const bool shared = !scratch.Busy && n <= kScratchLimit;
    if (shared) {
        scratch.Busy = true;
        planes = &scratch.Planes;
    }
    const ScratchRelease release{shared ? &scratch : nullptr};
    if (planes->size() < 2 * n)
        planes->resize(2 * n);
    double* re = planes->data();
    double* im = re + n;

    firstSteps(source, leafOrder(log2n).data(), n, re, im);
    unsigned level = 2;
    if ((log2n - level) % 2 == 1)
        singleStep(re, im, n, level++);
    for (; level < log2n; level += 2)
        doubleStep(re, im, n, level);
    // Made in one pass from the planes, without zeroing the result first.
    out.reserve(n);
    for (size_t k = 0; k < n; ++k)
        out.emplace_back(re[k], im[k]);
}

struct ComplexSource {
    const Complex* values;
    void operator()(uint32_t j, double& r, double& i) const
    {
        r = values[j].Real();
        i = values[j].Imag();
    }
};

// Real samples, padded with zeros up to the transform's size.
struct RealSource {
    const double* samples;
    size_t count;
    void operator()(uint32_t j, double& r, double& i) const
    {
        i = 0.0;
        if (j < count) {
            r = samples[j];
            platform::yieldPoint(); // once per converted sample
        } else {
            r = 0.0;
        }
    }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVANE_FFT_DISPATCH 1
template <class Source>
__attribute__((target("avx"))) void transformAvx(const Source& source, unsigned log2n, std::vector<Complex>& out)
{
    transform(source, log2n, out);
}
#endif

template <class Source>
void transformGeneric(const Source& source, unsigned log2n, std::vector<Complex>& out)
{
    transform(source, log2n, out);
}

template <class Source>
void run(const Source& source, unsigned log2n, std::vector<Complex>& out)
{
#ifdef CORVANE_FFT_DISPATCH
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        return transformAvx(source, log2n, out);
#endif
    transformGeneric(source, log2n, out);
}

// The plain recursive split, for sizes that are no power of two (only FFT_int can be given them).
std::vector<Complex> splitRecursively(const std::vector<Complex>& x)
{
    const size_t n = x.size();
    if (n <= 1)
        return x;
    if (std::has_single_bit(n))
        return FFT_int(x);
    const size_t half = n / 2;
    std::vector<Complex> odd(half), even(half);
    for (size_t p = 0; p < half; ++p) {
        odd[p] = x[2 * p + 1];
        even[p] = x[2 * p];
    }
    const std::vector<Complex> d = splitRecursively(odd);
    std::vector<Complex> e = splitRecursively(even);
    const Complex step = Complex(0, 1).MultiplyRight(kMinusTwoPi) / static_cast<double>(n);
    for (size_t p = 0; p < half; ++p)
        e[p] = e[p] * (step * static_cast<double>(p)).Exp();
    std::vector<Complex> b(n);
    for (size_t p = 0; p < half; ++p) {
        b[p] = d[p] + e[p];
        b[half + p] = d[p] - e[p];
    }
    return b;
}

// The transform of a power-of-two count of points.
template <class Source>
std::vector<Complex> powerOfTwo(const Source& source, size_t n)
{
    std::vector<Complex> out;
    const unsigned log2n = static_cast<unsigned>(std::countr_zero(n));
    if (n >= 4) {
        run(source, log2n, out);
        return out;
    }
    out.resize(n);
    if (n == 2) {
        double dr, di, er, ei;
        source(1, dr, di); // the odd element is the base
        source(0, er, ei);
        const Twiddles& w = twiddlesFor(0);
        butterfly(dr, di, er, ei, w.re[0], w.im[0]);
        out[0] = Complex(dr, di);
        out[1] = Complex(er, ei);
    } else if (n == 1) {
        double r, i;
        source(0, r, i);
        out[0] = Complex(r, i);
    }
    return out;
}

} // namespace

bool IsPowerOf2(int32_t n) noexcept
{
    // In unsigned arithmetic, so that -2^31 - 1 does not overflow.
    const auto u = static_cast<uint32_t>(n);
    return (u & (u - 1)) == 0;
}

std::vector<Complex>& ZeroPad(std::vector<Complex>& values, int32_t n)
{
    for (int64_t k = static_cast<int64_t>(values.size()); k < n; ++k) {
        values.emplace_back();
        platform::yieldPoint();
    }
    return values;
}

std::vector<Complex> FFT_int(const std::vector<Complex>& values)
{
    if (values.size() > (size_t{1} << kMaxLevel))
        return {};
    if (!std::has_single_bit(values.size()))
        return splitRecursively(values);
    return powerOfTwo(ComplexSource{values.data()}, values.size());
}

std::vector<Complex> FFT(std::vector<Complex>& values, int32_t n)
{
    const auto m = static_cast<int64_t>(values.size());
    if (m < n) {
        if (!IsPowerOf2(n))
            return {};
        ZeroPad(values, n);
    } else if (!std::has_single_bit(static_cast<uint64_t>(m)) && m != 0) {
        return {};
    }
    return FFT_int(values);
}

std::vector<Complex> FFT(const std::vector<double>& samples, int32_t n)
{
    const auto m = static_cast<int64_t>(samples.size());
    if (n == -1) {
        int64_t size = 2;
        while (size < m) {
            size *= 2;
            platform::yieldPoint();
        }
        if (size > (int64_t{1} << kMaxLevel))
            return {};
        n = static_cast<int32_t>(size);
    }
    // The same rules as the complex entry, without making the complex copy first.
    size_t points = static_cast<size_t>(m);
    if (m < n) {
        if (!IsPowerOf2(n))
            return {};
        points = static_cast<size_t>(n);
    } else if (!std::has_single_bit(static_cast<uint64_t>(m))) {
        return {};
    }
    return powerOfTwo(RealSource{samples.data(), samples.size()}, points);
}

} // namespace FFT_Suite
