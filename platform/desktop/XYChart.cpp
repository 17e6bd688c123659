/*
 * Paints line series as a chart into a new image. The setters and add methods only store settings;
 * makeChartPicture() reads them and does the work, so it can be called again after a change. It
 * paints from back to front: background and frame, plot area, bands and grid, series, axes,
 * legend, titles. One y scale and one slot width are derived from the layers together and shared
 * by grid, series and labels, which is what keeps these aligned.
 */
#include "platform/desktop/XYChart.h"

#include "platform/Numbers.h"
#include "platform/desktop/Graphics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// A value whose upper 16 bits are all set is a palette reference with the entry in its lower 16
// bits: 0xFFFF0008 is entry 8, the first series colour.
constexpr uint32_t kPaletteMark = 0xFFFF0000u;
// As bits this is 0xFFFFFFFF, which also carries the palette mark, so toColor() would answer entry
// 1 for it. Callers therefore have to test for kDefault themselves.
constexpr int32_t kDefault = -1;
/// Space left around the plot area when the caller never places it.
constexpr int32_t kMargin = 40;
/// Pixels between horizontal grid lines that the y scale aims at.
constexpr double kGridSpacing = 40.0;
constexpr int kLabelPixels = 10;

/// Entries 0 to 7: background, lines, text and greys; 8 on: the series colours in turn.
constexpr std::array<QRgb, 16> kPalette{
    0xFFFFFF, 0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xE0E0E0, 0x404040, 0xA0A0A0,
    0xE6194B, 0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4, 0x42D4F4, 0xF032E6, 0x9A6324,
};
constexpr size_t kFirstSeriesColor = 8;

/// A chart colour value as a Qt colour; transparent stands for "draw nothing".
QColor toColor(int32_t value)
{
    // Unsigned, so that the shift by 24 below brings in zeros and not copies of the sign bit.
    const auto bits = static_cast<uint32_t>(value);
    if ((bits & 0xFFFF0000u) == kPaletteMark) {
        const uint32_t entry = bits & 0xFFFFu;
        return QColor::fromRgb(entry < kPalette.size() ? kPalette[entry] : kPalette[1]);
    }
    QColor color = QColor::fromRgb(bits & 0xFFFFFFu);
    // The top byte is transparency, the reverse of Qt's alpha: 0x80FF0000 gives alpha 127, and
    // 0xFF000000 gives 0, which is not drawn.
    color.setAlpha(255 - static_cast<int>(bits >> 24));
    return color;
}

bool visible(const QColor& color) { return color.alpha() > 0; }

QColor seriesColor(size_t index)
{
    // Eight colours are available, so series 8 gets the colour of series 0 again.
    constexpr size_t count = kPalette.size() - kFirstSeriesColor;
    return QColor::fromRgb(kPalette[kFirstSeriesColor + index % count]);
}

/// A round step (1, 2 or 5 times a power of ten) that cuts `span` into about `parts` pieces.
double niceStep(double span, double parts)
{
    // The span must be above 0 for the logarithm. For a span of 84 in 5 parts, raw is 16.8 and
    // power 10; 10 is too small, so the step is 20.
    const double raw = span / std::max(parts, 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power)
            return factor * power;
    }
    // Reached when raw lies between 5 and 10 times the power: 70 gives 100.
    return 10.0 * power;
}

/// Axis text in the program's number format, without the noise of binary fractions.
std::string axisNumber(double value, double step)
{
    // Snaps the value to a whole multiple of the step, then drops digits past the ninth decimal,
    // so 0.30000000000000004 is written as 0.3. Results next to zero become plain 0.0, which also
    // removes a negative zero.
    const double rounded = std::round(value / step) * step;
    return Str(std::abs(rounded) < step / 1e6 ? 0.0 : std::round(rounded * 1e9) / 1e9);
}

QFont labelFont() { return MakeFont("System", kLabelPixels, false, false, false); }

} // namespace

// Values are stored unchecked and interpreted when drawing: a major step below 1 counts as 1, and
// a minor step of 0 or less draws no minor ticks.
void ChartAxis::setLabelStep(int32_t majorStep, int32_t minorStep, int32_t majorOffset, int32_t minorOffset)
{
    mMajorStep = majorStep;
    mMinorStep = minorStep;
    mMajorOffset = majorOffset;
    mMinorOffset = minorOffset;
}

// The default plot size is computed from mWidth and mHeight, and members are initialized in the
// order the class declares them, so those two must stay declared ahead of mPlotW and mPlotH. A
// width of 300 leaves 220 for the plot; a width of 60 would leave -20 and is raised to 1.
XYChart::XYChart(int32_t width, int32_t height, int32_t bgColor, int32_t edgeColor, int32_t raisedEffect)
    : mWidth(std::max(width, 1)),
      mHeight(std::max(height, 1)),
      mBgColor(bgColor),
      mEdgeColor(edgeColor),
      mRaised(raisedEffect),
      mPlotX(kMargin),
      mPlotY(kMargin),
      mPlotW(std::max(mWidth - 2 * kMargin, 1)),
      mPlotH(std::max(mHeight - 2 * kMargin, 1))
{
}

// Only the size is limited, to at least 1. The position is taken as given, and whatever falls
// outside the picture is cut off at its edge.
void XYChart::setPlotArea(int32_t x, int32_t y, int32_t width, int32_t height, int32_t bgColor, int32_t altBgColor,
                          int32_t edgeColor, int32_t hGridColor, int32_t vGridColor)
{
    mPlotX = x;
    mPlotY = y;
    mPlotW = std::max(width, 1);
    mPlotH = std::max(height, 1);
    mPlotBg = bgColor;
    mPlotAltBg = altBgColor;
    mPlotEdge = edgeColor;
    mHGrid = hGridColor;
    mVGrid = vGridColor;
}

// The order of calls matters: it selects the default colour and the legend row, and later series
// are painted over earlier ones.
void XYChart::addLineLayer(const std::vector<double>& data, int32_t color, const std::string& name, int32_t depth)
{
    mLayers.push_back({data, color, name, depth});
}

void XYChart::addTitle(const std::string& text, const std::string& font, double fontSize, int32_t fontColor,
                       int32_t bgColor, int32_t edgeColor)
{
    mTitles.push_back({text, font, fontSize, fontColor, bgColor, edgeColor});
}

std::shared_ptr<Picture> XYChart::makeChartPicture() const
{
    QImage image(mWidth, mHeight, QImage::Format_ARGB32_Premultiplied);
    const QColor background = mBgColor == kDefault ? QColor::fromRgb(kPalette[0]) : toColor(mBgColor);
    // The image's memory is uninitialized, so a fully transparent background still needs a fill
    // and gets white.
    image.fill(visible(background) ? background : QColor(Qt::white));

    QPainter p(&image);
    // Lines without smoothing: the picture is the same on every screen and easy to check.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Text needs the font database of a GUI application; without one the chart has no text.
    const bool canWrite = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;

    if (const QColor edge = toColor(mEdgeColor); mEdgeColor != kDefault && visible(edge)) {
        p.setPen(edge);
        // A one-pixel pen outlines a rectangle one pixel wider and higher than its size, hence the
        // -1 to stay inside the image.
        p.drawRect(0, 0, mWidth - 1, mHeight - 1);
    }
    // Each round draws a ring one pixel further in, light at the top and left, grey at the bottom
    // and right. Half the shorter side is the limit, so the rings never cross; zero or a negative
    // value draws none.
    for (int32_t i = 0; i < mRaised && i < std::min(mWidth, mHeight) / 2; ++i) {
        p.setPen(QColor(255, 255, 255));
        p.drawLine(i, i, mWidth - 1 - i, i);
        p.drawLine(i, i, i, mHeight - 1 - i);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(i, mHeight - 1 - i, mWidth - 1 - i, mHeight - 1 - i);
        p.drawLine(mWidth - 1 - i, i, mWidth - 1 - i, mHeight - 1 - i);
    }

    const QRect plot(mPlotX, mPlotY, mPlotW, mPlotH);
    if (const QColor bg = toColor(mPlotBg); mPlotBg != kDefault && visible(bg))
        p.fillRect(plot, bg);

    // The y scale: every finite value of every series, widened to whole grid steps.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    size_t points = 0;
    for (const auto& layer : mLayers) {
        points = std::max(points, layer.Data.size());
        for (const double v : layer.Data) {
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    // Still true when no finite value was found, as low is then plus and high minus infinity; the
    // scale becomes 0 to 1.
    if (!(low <= high)) {
        low = 0.0;
        high = 1.0;
    } else if (low == high) {
        // Equal values have no span, which niceStep() needs: a series of only 7s is scaled from
        // 6.5 to 7.5.
        low -= 0.5;
        high += 0.5;
    }
    // Values from 3 to 87 on a plot 200 pixels high aim at 5 parts, giving a step of 20 and a
    // scale from 0 to 100.
    const double step = niceStep(high - low, mPlotH / kGridSpacing);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    if (!(high > low) || !std::isfinite(high - low)) {
        low = -1.0;
        high = 1.0;
    }
    // Pixel rows grow downwards, so the value is subtracted from the bottom: with the plot at 40,
    // 200 high and a scale of 0 to 100, the value 50 lands on 140.
    const auto yOf = [&](double v) { return mPlotY + mPlotH - (v - low) / (high - low) * mPlotH; };
    // Points sit in the middle of equal slots: 5 points on 200 pixels have slots of 40 and stand
    // 20, 60, 100, 140 and 180 from the left. Without points the full width avoids a division by
    // zero.
    const double slot = points ? static_cast<double>(mPlotW) / static_cast<double>(points) : mPlotW;
    const auto xOf = [&](size_t i) { return mPlotX + (static_cast<double>(i) + 0.5) * slot; };

    // Alternate bands between the grid lines, then the grid.
    const int bands = static_cast<int>(std::lround((high - low) / step));
    if (const QColor alt = toColor(mPlotAltBg); mPlotAltBg != kDefault && visible(alt)) {
        // Fills every second band, starting with the second from the bottom. The rectangle's top
        // is the band's upper value, hence k + 1; with a step of 20 from 0, the first one covers
        // 20 to 40.
        for (int k = 1; k < bands; k += 2)
            p.fillRect(QRectF(mPlotX, yOf(low + (k + 1) * step), mPlotW, step / (high - low) * mPlotH), alt);
    }
    if (const QColor grid = toColor(mHGrid); mHGrid != kDefault && visible(grid)) {
        p.setPen(grid);
        for (int k = 0; k <= bands; ++k) {
            const int y = static_cast<int>(std::lround(yOf(low + k * step)));
            p.drawLine(mPlotX, y, mPlotX + mPlotW - 1, y);
        }
    }

    // Which points carry a label: every major step, widened while the labels would overlap.
    p.setFont(labelFont());
    const QFontMetrics metrics(p.font());
    int64_t labelStep = std::max<int32_t>(mXAxis.mMajorStep, 1);
    if (canWrite && points > 0) {
        // The last index has the most digits, so its width plus a gap of 6 pixels serves for all
        // labels.
        const double widest = metrics.horizontalAdvance(QString::number(points - 1)) + 6.0;
        const int64_t base = labelStep;
        // Grows by whole major steps, so labels stay on positions the caller chose. With a major
        // step of 5, slots of 4 pixels and 24 needed, 5 gives 20 and 10 gives 40, so every tenth
        // point is labelled. The second condition ends the search once the step reaches the point
        // count.
        while (static_cast<double>(labelStep) * slot < widest && labelStep < static_cast<int64_t>(points))
            labelStep += base;
    }
    const auto labelled = [&](size_t i, int64_t every, int64_t offset) {
        // Signed, so points before the offset come out negative and are left out. With an offset
        // of 2 and every 10, the points are 2, 12, 22 and so on; `every` must not be 0.
        const int64_t d = static_cast<int64_t>(i) - offset;
        return d >= 0 && d % every == 0;
    };
    if (const QColor grid = toColor(mVGrid); mVGrid != kDefault && visible(grid)) {
        p.setPen(grid);
        for (size_t i = 0; i < points; ++i) {
            // The same test and widened step as for the axis labels, so a grid line stands above
            // each labelled tick.
            if (labelled(i, labelStep, mXAxis.mMajorOffset)) {
                const int x = static_cast<int>(std::lround(xOf(i)));
                p.drawLine(x, mPlotY, x, mPlotY + mPlotH - 1);
            }
        }
    }

    if (const QColor edge = toColor(mPlotEdge); mPlotEdge != kDefault && visible(edge)) {
        p.setPen(edge);
        p.drawRect(plot.adjusted(0, 0, -1, -1));
    }

    // The series, clipped to the plot area; a value that is no number breaks its line.
    p.save();
    // Depth can push a line past the plot's edge. The clip has to be undone before the axis
    // labels, which lie outside this area.
    p.setClipRect(plot);
    for (size_t n = 0; n < mLayers.size(); ++n) {
        const Layer& layer = mLayers[n];
        // Indexed by the layer's position, skipped layers included; the legend uses the same rule,
        // so its colours match.
        const QColor color = layer.Color == kDefault ? seriesColor(n) : toColor(layer.Color);
        if (!visible(color))
            continue;
        QPainterPath path;
        bool open = false;
        for (size_t i = 0; i < layer.Data.size(); ++i) {
            const double v = layer.Data[i];
            // The point keeps its slot but is not drawn, and the next finite value starts a new
            // piece: 1, NaN, 3 shows two separate dots.
            if (!std::isfinite(v)) {
                open = false;
                continue;
            }
            // Depth moves the series right and up by the same number of pixels without touching
            // the scale, so a depth of 10 no longer lines up with the y labels.
            const QPointF at(xOf(i) + layer.Depth, yOf(v) - layer.Depth);
            if (open) {
                path.lineTo(at);
            } else {
                path.moveTo(at);
                // A lone point still shows.
                path.lineTo(at);
                open = true;
            }
        }
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();

    // Axes on the plot area's left and bottom edges, with their labels outside it.
    const QColor axisColor = QColor::fromRgb(kPalette[1]);
    p.setPen(axisColor);
    p.drawLine(mPlotX, mPlotY, mPlotX, mPlotY + mPlotH - 1);
    p.drawLine(mPlotX, mPlotY + mPlotH - 1, mPlotX + mPlotW - 1, mPlotY + mPlotH - 1);
    for (size_t i = 0; i < points; ++i) {
        const int x = static_cast<int>(std::lround(xOf(i)));
        // A labelled point gets the longer tick and its number. Others can still get a minor tick,
        // including those that lost their label when the step was widened.
        if (labelled(i, labelStep, mXAxis.mMajorOffset)) {
            p.drawLine(x, mPlotY + mPlotH, x, mPlotY + mPlotH + 3);
            if (canWrite) {
                const QString text = QString::number(i);
                p.drawText(x - metrics.horizontalAdvance(text) / 2, mPlotY + mPlotH + 4 + metrics.ascent(), text);
            }
        } else if (mXAxis.mMinorStep > 0) {
            // This one value of the minor offset means that the major offset applies to minor
            // ticks too.
            const int32_t offset = mXAxis.mMinorOffset == -2147483647 ? mXAxis.mMajorOffset : mXAxis.mMinorOffset;
            if (labelled(i, mXAxis.mMinorStep, offset))
                p.drawLine(x, mPlotY + mPlotH, x, mPlotY + mPlotH + 2);
        }
    }
    if (canWrite) {
        for (int k = 0; k <= bands; ++k) {
            const double value = low + k * step;
            const QString text = QString::fromStdString(axisNumber(value, step));
            const int y = static_cast<int>(std::lround(yOf(value)));
            p.drawLine(mPlotX - 3, y, mPlotX, y);
            // Right-aligned to end 4 pixels left of the axis, and lowered by half the ascent
            // because drawText takes a baseline; this centres the digits on their grid line.
            p.drawText(mPlotX - 4 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2, text);
        }
    }

    if (canWrite) {
        // Named series get a legend in the plot area's top-right corner.
        int legendY = mPlotY + 4;
        for (size_t n = 0; n < mLayers.size(); ++n) {
            const Layer& layer = mLayers[n];
            // An unnamed series takes no legend row but still counts in n, so the colours of those
            // after it do not shift.
            if (layer.Name.empty())
                continue;
            const QString text = QString::fromStdString(layer.Name);
            const int right = mPlotX + mPlotW - 4;
            // Names are aligned at their right end, so the colour sample to the left of each
            // starts at a different place depending on the name's length.
            const int textX = right - metrics.horizontalAdvance(text);
            p.setPen(layer.Color == kDefault ? seriesColor(n) : toColor(layer.Color));
            p.drawLine(textX - 16, legendY + metrics.ascent() / 2, textX - 4, legendY + metrics.ascent() / 2);
            p.setPen(axisColor);
            p.drawText(textX, legendY + metrics.ascent(), text);
            legendY += metrics.height();
        }

        // Titles stacked from the top, centred.
        int titleY = 1;
        // Titles do not move the plot area, so the caller has to leave room above it. With line
        // heights of 20 and 15, the first starts at row 1, the second at 21 and a third at 36.
        for (const Title& title : mTitles) {
            const QFont font = MakeFont(title.Font.empty() ? "System" : title.Font, title.Size, false, false, false);
            p.setFont(font);
            const QFontMetrics fm(font);
            const QString text = QString::fromStdString(title.Text);
            const QRect box(0, titleY, mWidth, fm.height());
            if (const QColor bg = toColor(title.BgColor); title.BgColor != kDefault && visible(bg))
                p.fillRect(box, bg);
            if (const QColor edge = toColor(title.EdgeColor); title.EdgeColor != kDefault && visible(edge)) {
                p.setPen(edge);
                p.drawRect(box.adjusted(0, 0, -1, -1));
            }
            const QColor ink = title.FontColor == kDefault ? QColor::fromRgb(kPalette[2]) : toColor(title.FontColor);
            p.setPen(ink);
            p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
            titleY += fm.height();
        }
    }
    // The painter must let go of the image before it is moved into the picture, since p itself is
    // destroyed only after the return value is built.
    p.end();
    return std::make_shared<Picture>(std::move(image));
}

} // namespace platform
