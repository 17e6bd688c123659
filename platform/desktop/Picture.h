#pragma once
// A picture of the framework on a QImage: loaded from PNG files, made empty to draw into, scaled
// without smoothing. Windowless (QtGui only), so that the program's picture accessors and the
// application object can hold pictures without linking widgets; the widget layer draws them.

#include "platform/FolderItem.h"

#include <QImage>

#include <memory>

namespace platform {

class Graphics;

class Picture {
public:
    /// A new picture of width × height pixels, filled opaque white as the framework's are. Sizes below
    /// 1 are taken as 1. Only the 32-bit depth exists; other depths are drawn at 32 bits too.
    Picture(int width, int height, int depth = 32);
    explicit Picture(QImage image);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    /// The decoded picture file; null when the file is missing or cannot be decoded.
    static std::shared_ptr<Picture> Open(const FolderItem& file);

    int Width() const noexcept { return mImage.width(); }
    int Height() const noexcept { return mImage.height(); }

    /// A new picture of exactly width × height pixels, scaled by nearest neighbour (no smoothing,
    /// as the framework's scaling with anti-aliasing off); null for a size below 1.
    std::shared_ptr<Picture> Scaled(int width, int height) const;

    /// The drawing context of this picture; it lives as long as the picture.
    platform::Graphics& Graphics();

    const QImage& Image() const noexcept { return mImage; }

private:
    QImage mImage;
    std::unique_ptr<platform::Graphics> mGraphics;
};

} // namespace platform
