#pragma once
// An XY line chart drawn into a picture: a plot area with horizontal grid lines, one line per data
// series (point i of every series at the i-th of equal slots across the plot area), a y axis scaled
// to the data, an x axis labelled by point index, and a title. Windowless (QtGui painting only).
//
// Colours are 32-bit values 0xTTRRGGBB where TT is the transparency (0x00 opaque, 0xFF invisible,
// so kTransparent draws nothing). 0xFFFF0000 + n names entry n of the chart's palette: 0 the
// background (white), 1 lines (black), 2 text (black), 8 and up the series colours. -1 means the
// default of the argument: the next series colour for a line, nothing for the others.
//
// Non-finite values (NaN, infinities) are gaps in their line. Drawing runs on the calling thread.

#include "platform/desktop/Picture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ChartAxis {
public:
    /// Labels every majorStep-th point from majorOffset, widened to a multiple of majorStep where the
    /// labels would overlap; tick marks between labels every minorStep-th point (0: none) from
    /// minorOffset (-2147483647: the same start as the labels).
    void setLabelStep(int32_t majorStep, int32_t minorStep = 0, int32_t majorOffset = 0,
                      int32_t minorOffset = -2147483647);

private:
    friend class XYChart;
    int32_t mMajorStep = 1;
    int32_t mMinorStep = 0;
    int32_t mMajorOffset = 0;
    int32_t mMinorOffset = -2147483647;
};

class XYChart {
public:
    static constexpr int32_t kTransparent = static_cast<int32_t>(0xFF000000u);
    static constexpr int32_t kBackgroundColor = static_cast<int32_t>(0xFFFF0000u);
    static constexpr int32_t kLineColor = static_cast<int32_t>(0xFFFF0001u);
    static constexpr int32_t kTextColor = static_cast<int32_t>(0xFFFF0002u);

    /// A chart of width x height pixels; `raisedEffect` > 0 draws a raised border that wide.
    XYChart(int32_t width, int32_t height, int32_t bgColor = kBackgroundColor, int32_t edgeColor = kTransparent,
            int32_t raisedEffect = 0);

    /// Where the data is drawn, its colours and its grid; the axes stand on its left and bottom
    /// edges. Without this call the plot area is the whole chart less a margin.
    void setPlotArea(int32_t x, int32_t y, int32_t width, int32_t height, int32_t bgColor = kTransparent,
                     int32_t altBgColor = -1, int32_t edgeColor = -1, int32_t hGridColor = 0xC0C0C0,
                     int32_t vGridColor = kTransparent);
    /// One line through the values; `depth` > 0 shifts it right and up by that many pixels. A
    /// non-empty name is shown in a legend in the top-right corner of the plot area.
    void addLineLayer(const std::vector<double>& data, int32_t color = -1, const std::string& name = "",
                      int32_t depth = 0);
    /// A title centred at the top of the chart; an empty font name is the application's font, the
    /// size is in points.
    void addTitle(const std::string& text, const std::string& font = "", double fontSize = 12.0,
                  int32_t fontColor = kTextColor, int32_t bgColor = kTransparent, int32_t edgeColor = kTransparent);
    ChartAxis& xAxis() noexcept { return mXAxis; }

    /// Draws the chart as it stands into a new picture.
    std::shared_ptr<Picture> makeChartPicture() const;

private:
    struct Layer {
        std::vector<double> Data;
        int32_t Color;
        std::string Name;
        int32_t Depth;
    };
    struct Title {
        std::string Text, Font;
        double Size;
        int32_t FontColor, BgColor, EdgeColor;
    };

    int32_t mWidth, mHeight, mBgColor, mEdgeColor, mRaised;
    int32_t mPlotX, mPlotY, mPlotW, mPlotH;
    int32_t mPlotBg = kTransparent, mPlotAltBg = -1, mPlotEdge = -1, mHGrid = 0xC0C0C0, mVGrid = kTransparent;
    std::vector<Layer> mLayers;
    std::vector<Title> mTitles;
    ChartAxis mXAxis;
};

} // namespace platform
