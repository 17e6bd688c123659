/*
 * Leads a paint request to OnPaint, either on the control's own surface or on a picture that is
 * then drawn into it. RaiseOpen runs Event_Open once, which settles mDoubleBuffer; later
 * paintEvent draws the backdrop and calls Event_Paint, which follows that flag.
 */
#include "itunes/ui/DoubleBufferCanvas.h"

#include "platform/desktop/Graphics.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Dispatch.h"

#include <QPainter>
#include <QPalette>

using platform::ui::Guarded;
using platform::ui::Raise;

DoubleBufferCanvas::DoubleBufferCanvas(QWidget* parent) : Canvas(parent) {}

DoubleBufferCanvas::~DoubleBufferCanvas() = default;

void DoubleBufferCanvas::RaiseOpen()
{
    if (IsOpened())
        return;
    Guarded([this] { Event_Open(); });
    // Marks the control opened even when the open steps failed, so they run only once.
    Canvas::RaiseOpen();
}

void DoubleBufferCanvas::Event_Open()
{
    // Without a version code the flag keeps its initial false. With one, 0x0FFF selects the back
    // buffer and 0x1000 paints directly.
    if (const auto code = SystemVersionCode())
        mDoubleBuffer = *code < kFirstDirectVersionCode;
    if (mDoubleBuffer)
        EraseBackground = false;
}

std::optional<int32_t> DoubleBufferCanvas::SystemVersionCode() const { return std::nullopt; }

void DoubleBufferCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const auto& backdrop = Backdrop())
        painter.drawImage(0, 0, backdrop->Image());
    platform::Graphics g(painter, width(), height());
    Guarded([&] { Event_Paint(g); });
}

void DoubleBufferCanvas::Event_Paint(platform::Graphics& g)
{
    if (!mDoubleBuffer) {
        OnPaint(g);
        return;
    }
    // Has to come before mBackBuffer is used, which is null until the first buffered paint.
    CheckBackBuffer();
    platform::Graphics& buffer = mBackBuffer->Graphics();
    const QColor fill = palette().color(QPalette::Window);
    buffer.ForeColor = platform::Color{static_cast<uint8_t>(fill.red()), static_cast<uint8_t>(fill.green()),
                                       static_cast<uint8_t>(fill.blue())};
    // The buffer is kept between paints, so the last drawing has to be painted over first.
    buffer.FillRect(0, 0, Width(), Height());
    // Lets OnPaint start with black rather than with the fill colour just used.
    buffer.ForeColor = platform::Color{0, 0, 0};
    OnPaint(buffer);
    g.DrawPicture(*mBackBuffer, 0, 0, Width(), Height(), 0, 0, mBackBuffer->Width(), mBackBuffer->Height());
}

void DoubleBufferCanvas::OnPaint(platform::Graphics& g) { Raise(Paint, g); }

void DoubleBufferCanvas::Redraw() { Refresh(false); }

void DoubleBufferCanvas::CheckBackBuffer()
{
    // Grown when the control outgrows it, never shrunk: a smaller control draws it scaled down.
    if (!mBackBuffer || mBackBuffer->Width() < Width() || mBackBuffer->Height() < Height())
        mBackBuffer = std::make_shared<platform::Picture>(Width(), Height(), 32);
}
