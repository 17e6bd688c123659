#pragma once
// The radix-2 FFT of the audio comparison. Its kernel is this program's own: for N points it answers
//
//     B(k) = sum over j = 0 .. N-1 of x(j) * e^(+2*pi*i * k * (j + 1) / N)
//
// that is the usual forward transform with the kernel's sign reversed and the sample index shifted
// by one (each butterfly takes the odd half as its base and rotates the even half). The moduli equal
// those of the usual transform for real input; the real and imaginary parts do not, and callers read
// both, so no other FFT can stand in for it. Nothing is scaled.
//
// The results are bit for bit those of the plain recursive split (new half arrays at every level,
// rotation factors Exp((0 + 1i) * -2pi / N * p), every step rounded as a Complex operation); the
// kernel only does the same operations in a faster order. Runs on the calling thread and keeps no
// state beyond tables of rotation factors that depend on N alone.

#include "audio/Complex.h"

#include <cstdint>
#include <vector>

namespace FFT_Suite {

/// The transform of real samples. `n` = -1 chooses the smallest power of two that is at least the
/// number of samples and at least 2 (16,384 for 16,000 samples). Shorter input is padded with zeros
/// up to `n`; an input longer than `n` is never cut and must then itself be a power of two. Answers
/// an empty array when these size rules fail. The samples are not changed.
std::vector<Complex> FFT(const std::vector<double>& samples, int32_t n);

/// The transform of complex values under the same size rules, except that no size is chosen:
/// when `values` is shorter than a power of two `n`, `values` itself is padded to `n` (ZeroPad).
/// An empty input with `n` <= 0 answers an empty array.
std::vector<Complex> FFT(std::vector<Complex>& values, int32_t n);

/// The transform of exactly `values.size()` points, which should be a power of two (the entries
/// above make sure of that). Other sizes are split as the recursion would split them: each level
/// drops an odd last element and leaves its last result point 0. Empty input, and input of more
/// than 2^30 points, answers empty.
std::vector<Complex> FFT_int(const std::vector<Complex>& values);

/// Appends 0 + 0i to `values` until it holds `n` elements (nothing when it holds `n` or more);
/// answers `values`.
std::vector<Complex>& ZeroPad(std::vector<Complex>& values, int32_t n);

/// n AND (n - 1) = 0 in two's complement: true for 0, the powers of two and -2^31.
bool IsPowerOf2(int32_t n) noexcept;

} // namespace FFT_Suite
