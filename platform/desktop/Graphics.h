#pragma once
// The framework's drawing context: a foreground colour, a text style and a few drawing operations,
// either into a picture or, during a paint event, into a control through the painter Qt supplies.
// Text needs a QGuiApplication (the font database); without one, text operations draw nothing and
// measure 0.

#include "platform/Color.h"

#include <QFont>

#include <string>

class QImage;
class QPainter;

namespace platform {

class Picture;

/// The font that the framework's font settings stand for. "System" (or empty) is the application's
/// font; a size of 0 keeps its default size; other sizes are pixels, as the framework's points are
/// pixels on its 72-dpi screens.
QFont MakeFont(const std::string& name, double size, bool bold, bool italic, bool underline);

class Graphics {
public:
    /// Draws into an image (each operation paints and finishes at once).
    explicit Graphics(QImage& target);
    /// Draws through a painter that the caller has begun on a surface of width × height.
    Graphics(QPainter& painter, int width, int height);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const noexcept { return mWidth; }
    int Height() const noexcept { return mHeight; }

    Color ForeColor{0, 0, 0};
    std::string TextFont = "System";
    double TextSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;

    void FillRect(int x, int y, int width, int height);
    void DrawLine(int x1, int y1, int x2, int y2);
    /// The picture at its own size with its top-left corner at (x, y).
    void DrawPicture(const Picture& picture, int x, int y);
    /// The source rectangle of the picture scaled into the destination rectangle, without smoothing.
    void DrawPicture(const Picture& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight);
    /// Text in the current style with its baseline at y; wrapped at wrapWidth when that is above 0.
    void DrawString(const std::string& text, int x, int y, int wrapWidth = 0);

    /// Height in pixels of `text` in the current style, wrapped at `wrapWidth` (0: no wrapping).
    int StringHeight(const std::string& text, int wrapWidth) const;
    int StringWidth(const std::string& text) const;

    QFont Font() const { return MakeFont(TextFont, TextSize, Bold, Italic, Underline); }

private:
    template <class Fn>
    void paint(Fn&& fn);

    QImage* mImage = nullptr;
    QPainter* mPainter = nullptr;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace platform
