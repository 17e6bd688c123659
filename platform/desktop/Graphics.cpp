/*
 * Carries out drawing operations with QPainter on one of two targets, an image or a painter that
 * the caller has begun. The drawing calls go through paint(), which supplies a painter for
 * whichever target was set at construction. Colour and text style are read from the public fields
 * during a call, so a change to them affects later operations and not what is already drawn.
 * Measuring and drawing build their font in the same way, so measured sizes fit the drawn text as
 * long as the style fields stay unchanged in between.
 */
#include "platform/desktop/Graphics.h"

#include "platform/desktop/Picture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>

namespace platform {

namespace {

// With no application object at all, instance() is null and so is the cast, which also counts as
// having no fonts.
bool haveFonts() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QColor toQColor(Color c) { return QColor(c.Red, c.Green, c.Blue); }

} // namespace

QFont MakeFont(const std::string& name, double size, bool bold, bool italic, bool underline)
{
    QFont font = haveFonts() ? QGuiApplication::font() : QFont();
    if (!name.empty() && name != "System")
        font.setFamily(QString::fromStdString(name));
    // Qt refuses pixel sizes below 1, hence the floor: 12.5 becomes 13, while 0.3 rounds to 0 and
    // is raised to 1.
    if (size > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

Graphics::Graphics(QImage& target) : mImage(&target), mWidth(target.width()), mHeight(target.height()) {}

Graphics::Graphics(QPainter& painter, int width, int height) : mPainter(&painter), mWidth(width), mHeight(height) {}

template <class Fn>
void Graphics::paint(Fn&& fn)
{
    // This painter belongs to the caller and is used again afterwards; save and restore keep a
    // pen, font or render hint set by one operation from leaking into the next.
    if (mPainter) {
        mPainter->save();
        fn(*mPainter);
        mPainter->restore();
        return;
    }
    // One painter per operation: the picture's image stays free to be read between operations.
    QPainter p(mImage);
    fn(p);
}

void Graphics::FillRect(int x, int y, int width, int height)
{
    paint([&](QPainter& p) { p.fillRect(x, y, width, height, toQColor(ForeColor)); });
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    paint([&](QPainter& p) {
        p.setPen(toQColor(ForeColor));
        p.drawLine(x1, y1, x2, y2);
    });
}

void Graphics::DrawPicture(const Picture& picture, int x, int y)
{
    paint([&](QPainter& p) { p.drawImage(x, y, picture.Image()); });
}

void Graphics::DrawPicture(const Picture& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight)
{
    paint([&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(x, y, width, height), picture.Image(), QRect(sourceX, sourceY, sourceWidth, sourceHeight));
    });
}

void Graphics::DrawString(const std::string& text, int x, int y, int wrapWidth)
{
    if (!haveFonts())
        return;
    paint([&](QPainter& p) {
        p.setPen(toQColor(ForeColor));
        p.setFont(Font());
        const QString s = QString::fromStdString(text);
        if (wrapWidth > 0) {
            // Drawing into a rectangle places text from its top, but y is the baseline. With y 20
            // and an ascent of 9 the box starts at 11, which puts the first line's baseline at 20.
            const QFontMetrics fm(p.font());
            p.drawText(QRect(x, y - fm.ascent(), wrapWidth, INT_MAX / 2), Qt::TextWordWrap, s);
        } else {
            p.drawText(x, y, s);
        }
    });
}

int Graphics::StringHeight(const std::string& text, int wrapWidth) const
{
    if (!haveFonts())
        return 0;
    const QFontMetrics fm(Font());
    const QString s = QString::fromStdString(text);
    // The huge rectangle imposes no practical limit, so lines end only at line breaks in the text
    // itself.
    if (wrapWidth <= 0)
        return fm.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), 0, s).height();
    return fm.boundingRect(QRect(0, 0, wrapWidth, INT_MAX / 2), Qt::TextWordWrap, s).height();
}

int Graphics::StringWidth(const std::string& text) const
{
    if (!haveFonts())
        return 0;
    return QFontMetrics(Font()).horizontalAdvance(QString::fromStdString(text));
}

} // namespace platform
