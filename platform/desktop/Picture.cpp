/*
 * Keeps pictures as premultiplied ARGB images when they are made empty or loaded from a file, the
 * format Qt paints into fastest. Drawing goes through a context made on first use, which writes
 * straight into the picture's own image.
 */
#include "platform/desktop/Picture.h"

#include "platform/desktop/Graphics.h"

#include <QImageReader>

#include <algorithm>

namespace platform {

Picture::Picture(int width, int height, int /*depth*/)
    : mImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied)
{
    // A new QImage has uninitialized pixels, so it must be filled before anything reads it.
    mImage.fill(Qt::white);
}

Picture::Picture(QImage image) : mImage(std::move(image)) {}

Picture::~Picture() = default;

std::shared_ptr<Picture> Picture::Open(const FolderItem& file)
{
    if (!file.Exists() || file.Directory())
        return nullptr;
    QImageReader reader(QString::fromStdString(file.NativePath()));
    // A picture file is small; a header claiming a huge size is a broken file, not a picture.
    reader.setAllocationLimit(256);
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    return std::make_shared<Picture>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

std::shared_ptr<Picture> Picture::Scaled(int width, int height) const
{
    if (width < 1 || height < 1)
        return nullptr;
    return std::make_shared<Picture>(mImage.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

platform::Graphics& Picture::Graphics()
{
    // The context keeps a pointer to mImage and its size from this moment, so mImage must not be
    // replaced by one of another size later.
    if (!mGraphics)
        mGraphics = std::make_unique<platform::Graphics>(mImage);
    return *mGraphics;
}

} // namespace platform
