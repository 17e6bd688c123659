/*
 * Draws twelve spokes whose fading tail moves on by one spoke per timer tick. The timer runs only
 * between the show and hide events, so a hidden wheel costs no ticks and goes on from the same
 * phase when shown again.
 */
#include "platform/ui/ProgressWheel.h"

#include <QPainter>

#include <algorithm>

namespace platform::ui {

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 83; // one turn per second
} // namespace

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent), Control(static_cast<QWidget&>(*this))
{
    mTimer.setInterval(kStepMs);
    connect(&mTimer, &QTimer::timeout, this, [this] {
        mPhase = (mPhase + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::Apply(const Spec& spec) { ApplyCommon(spec); }

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const double outer = side / 2.0;
    const double inner = outer * 0.45;
    QPen pen;
    pen.setWidthF(std::max(1.5, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is darkest; the ones behind it fade out.
        const int age = (mPhase - i + kSpokes) % kSpokes;
        // With mPhase 3, spoke 3 has age 0 and alpha 255, spoke 2 age 1 and 237, and spoke 4 age
        // 11 and 57.
        pen.setColor(QColor(60, 60, 60, 255 - age * 18));
        p.setPen(pen);
        p.save();
        p.rotate(i * 360.0 / kSpokes);
        // Half the pen's width is left for the round cap: at side 36 the line stops at 16 and the
        // cap reaches 18.
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        p.restore();
    }
}

void ProgressWheel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mTimer.start();
}

void ProgressWheel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    mTimer.stop();
}

} // namespace platform::ui
