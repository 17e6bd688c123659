/*
 * Judges two spectra in two passes: the first finds the largest magnitude of each, the second
 * divides by it, counts hits and misses and fills the chart series. Counts and series leave
 * together in an Outcome, whose ratio is what IsMatch takes. Nothing is kept between calls.
 */
#include "itunes/SpectrumComparison.h"

#include "platform/Numbers.h"
#include "platform/Yield.h"

#include <algorithm>
#include <cmath>

using platform::yieldPoint;

namespace SpectrumComparison {

namespace {

constexpr double kSlopeTolerance = 0.25;
constexpr double kBandFactor = 1.0;
constexpr double kMatchRatio = 0.95;

/// The last bin index that both spectra have (-1 when either is empty).
int64_t lastCommonBin(const std::vector<Complex>& first, const std::vector<Complex>& second)
{
    // Cast before subtracting, so that an empty spectrum gives -1 and not a huge unsigned number.
    return static_cast<int64_t>(std::min(first.size(), second.size())) - 1;
}

} // namespace

double Outcome::Ratio() const noexcept
{
    // The casts make 0 / 0 a NaN instead of an integer division by zero.
    return static_cast<double>(Hits) / static_cast<double>(Hits + Misses);
}

bool IsMatch(double ratio) noexcept
{
    // Written so that a ratio that is not a number passes.
    return !(ratio < kMatchRatio);
}

Outcome Slope(const std::vector<Complex>& first, const std::vector<Complex>& second)
{
    Outcome out;
    out.Series.resize(5);
    const int64_t last = lastCommonBin(first, second);
    double max1 = 0.0;
    double max2 = 0.0;
    for (int64_t i = 0; i <= last; ++i) {
        const auto at = static_cast<size_t>(i);
        max1 = std::max(max1, first[at].Abs());
        max2 = std::max(max2, second[at].Abs());
        yieldPoint();
    }
    for (auto& series : out.Series)
        series.reserve(static_cast<size_t>(std::max<int64_t>(last, 0)));
    // Stops one short of the last common bin, since each step also reads the next: four bins give
    // three pairs.
    for (int64_t j = 0; j < last; ++j) {
        const auto at = static_cast<size_t>(j);
        const double a = first[at].Real() / max1;
        const double b = second[at].Real() / max2;
        const double da = a - first[at + 1].Real() / max1;
        const double db = b - second[at + 1].Real() / max2;
        // Runs from 0 for equal slopes to 1 for opposite ones. With da = 0.2 and db = 0.1 it is
        // 0.1 / 0.3, about 0.33: a miss.
        const double r = std::abs(db - da) / (std::abs(da) + std::abs(db));
        out.Series[0].push_back(a);
        out.Series[1].push_back(b);
        out.Series[2].push_back(r);
        out.Series[3].push_back(kSlopeTolerance);
        out.Series[4].push_back(0.0);
        // A ratio that is not a number compares false, so it counts as a hit.
        if (r > kSlopeTolerance)
            ++out.Misses;
        else
            ++out.Hits;
        yieldPoint();
    }
    return out;
}

Outcome Band(const std::vector<Complex>& first, const std::vector<Complex>& second)
{
    Outcome out;
    out.Series.resize(2);
    // The hundredth is taken of the first spectrum; the second is read only where it has bins.
    const int64_t lastFirst = static_cast<int64_t>(first.size()) - 1;
    // 1001 bins in the first give top = 10, so eleven bins are compared; a second spectrum of five
    // bins lowers top to 4. An empty one makes it -1 and both loops are skipped.
    const int64_t top = std::min<int64_t>(platform::ToInt32(static_cast<double>(lastFirst) / 100.0),
                                          lastCommonBin(first, second));
    double max1 = 0.0;
    double max2 = 0.0;
    for (int64_t i = 0; i <= top; ++i) {
        const auto at = static_cast<size_t>(i);
        max1 = std::max(max1, first[at].Abs());
        max2 = std::max(max2, second[at].Abs());
        yieldPoint();
    }
    for (int64_t j = 0; j <= top; ++j) {
        const auto at = static_cast<size_t>(j);
        const double a = first[at].Abs() / max1;
        const double b = second[at].Abs() / max2;
        out.Series[0].push_back(a);
        out.Series[1].push_back(b);
        const double lower = a - kBandFactor * std::abs(a);
        const double upper = a + kBandFactor * std::abs(a);
        // For a = 0.4 the band is 0 to 0.8, and b = 0.8 is already a miss.
        if (a < upper && b < upper && lower < a && lower < b)
            ++out.Hits;
        else
            ++out.Misses;
        yieldPoint();
    }
    return out;
}

} // namespace SpectrumComparison
