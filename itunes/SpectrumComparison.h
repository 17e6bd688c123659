#pragma once
// The two rules by which the iTunes object's spectrum comparisons judge a pair of spectra, each
// with the series it draws. Both walk only the bins that the two spectra both have; they yield to
// the cooperative scheduler once per bin.

#include "audio/Complex.h"

#include <cstdint>
#include <vector>

namespace SpectrumComparison {

struct Outcome {
    /// The chart's line series, one point per compared bin (or pair of bins), in drawing order.
    std::vector<std::vector<double>> Series;
    int32_t Hits = 0;
    int32_t Misses = 0;

    /// Hits / (hits + misses); not a number when nothing was compared.
    double Ratio() const noexcept;
};

/// Neighbouring bins compared by the slope of their real parts, each spectrum normalised by its
/// largest magnitude (not its largest real part), over the whole transform, both halves. A pair is
/// a miss when |db - da| / (|da| + |db|) exceeds 0.25; a ratio that is not a number (flat in both,
/// or a silent spectrum) is a hit. Series: both normalised real parts, the slope ratio, 0.25, 0.0.
Outcome Slope(const std::vector<Complex>& first, const std::vector<Complex>& second);

/// The lowest hundredth of the bins (0 to K, K = last index / 100 as an integer), magnitudes
/// normalised by their largest value over those bins. A bin is a hit when the second value lies
/// strictly inside the band from 0 to twice the first; a first value of 0 gives an empty band (a
/// miss), and so does a value that is not a number. Series: both normalised magnitudes.
Outcome Band(const std::vector<Complex>& first, const std::vector<Complex>& second);

/// The verdict on a ratio: 0.95 or more, or a ratio that is not a number because nothing was
/// compared, is a match.
bool IsMatch(double ratio) noexcept;

} // namespace SpectrumComparison
