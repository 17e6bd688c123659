// Draws the program's pictures into a folder (normally resources/): the program icon, the
// spinner's idle, working and done pictures and the two toolbar icons. Run it once after changing
// the artwork and commit the PNG files:  build/tools/DrawPictures resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kSpinnerSize = 320; // the spinner canvas of the worker pages
constexpr int kToolIconSize = 32;
// Both the number of spinner pictures and the number of blades in each, so every blade leads in
// exactly one picture.
constexpr int kFrames = 12;

QImage blank(int size)
{
    // A new QImage has uninitialised pixels, so it must be filled before anything is painted on
    // it.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Reports a failed write and returns false instead of ending the program, so the caller can go on
// with the other pictures.
bool save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// Two arrows chasing each other round a circle: the sync symbol.
void drawSyncArrows(QPainter& p, QPointF centre, double radius, double width, const QColor& colour)
{
    // The flat cap ends the line exactly at the arc's end, where the base of the arrow head sits.
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    for (int half = 0; half < 2; ++half) {
        // The arcs run from 20 to 150 and from 200 to 330 degrees, which leaves two gaps of 50
        // degrees for the heads.
        const double start = 20 + half * 180; // degrees, counter-clockwise from 3 o'clock
        const double span = 130;
        // drawArc counts in sixteenths of a degree, so the span of 130 is passed as 2080.
        p.drawArc(box, static_cast<int>(start * 16), static_cast<int>(span * 16));
        // Arrow head at the end of the arc, pointing along it.
        const double end = (start + span) * std::numbers::pi / 180.0;
        // Sine is subtracted because y grows downwards on screen while the angles run
        // counter-clockwise. With centre (64, 64) and radius 34, the first arc ends at 150
        // degrees, near (34.6, 47).
        const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
        const QPointF along(-std::sin(end), -std::cos(end)); // direction of travel on screen
        const QPointF out(std::cos(end), -std::sin(end));
        // The head reaches h beyond the arc's end and h to either side: for a width of 10 it is 16
        // long and 32 across.
        const double h = width * 1.6;
        QPainterPath head;
        head.moveTo(tip + along * h);
        head.lineTo(tip + out * h);
        head.lineTo(tip - out * h);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(head);
        // The head was filled without an outline, so the pen and empty brush are put back for the
        // second arc.
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
}

QImage programIcon()
{
    QImage image = blank(128);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 128);
    sky.setColorAt(0, QColor(52, 120, 200));
    sky.setColorAt(1, QColor(20, 56, 120));
    p.setPen(QPen(QColor(12, 36, 80), 2));
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    drawSyncArrows(p, QPointF(64, 64), 34, 10, QColor(245, 248, 255));
    // The slash across: syncing is held back.
    p.setPen(QPen(QColor(230, 60, 50), 12, Qt::SolidLine, Qt::RoundCap));
    // Drawn last so that it lies over the arrows.
    p.drawLine(QPointF(30, 98), QPointF(98, 30));
    return image;
}

QImage spinnerFrame(int frame)
{
    QImage image = blank(kSpinnerSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, each rotation below turns a blade about the middle of the
    // canvas.
    p.translate(kSpinnerSize / 2.0, kSpinnerSize / 2.0);
    for (int blade = 0; blade < kFrames; ++blade) {
        // The blade at `frame` leads; those behind it fade from blue to grey.
        const int age = (frame - blade + kFrames) % kFrames;
        // Runs from 0 for the leading blade to 1 for the oldest, so the colour goes from (40, 110,
        // 220) at full opacity to (200, 200, 200) at alpha 105.
        const double t = age / double(kFrames - 1);
        const QColor colour(static_cast<int>(40 + t * 160), static_cast<int>(110 + t * 90),
                            static_cast<int>(220 - t * 20), static_cast<int>(255 - t * 150));
        p.save();
        // Steps of 30 degrees clockwise from 12 o'clock, so the lead moves clockwise as the frame
        // number rises.
        p.rotate(blade * 360.0 / kFrames);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Negative y is up: the blade spans 68 to 140 units from the centre, within the 160
        // available.
        p.drawRoundedRect(QRectF(-13, -140, 26, 72), 13, 13);
        p.restore();
    }
    return image;
}

QImage stopSign()
{
    QImage image = blank(kSpinnerSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = kSpinnerSize / 2.0;
    auto octagon = [c](double r) {
        QPolygonF poly;
        for (int i = 0; i < 8; ++i) {
            // The half step of 22.5 degrees puts flat sides, not corners, at the top, bottom, left
            // and right.
            const double a = (22.5 + 45.0 * i) * std::numbers::pi / 180.0;
            poly << QPointF(c + r * std::cos(a), c + r * std::sin(a));
        }
        return poly;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // The red octagon drawn next is smaller, so the edge of this one stays visible as a white rim
    // about 11 pixels wide.
    p.drawPolygon(octagon(140));
    p.setBrush(QColor(200, 30, 30));
    p.drawPolygon(octagon(128));
    // A white bar instead of a word: the sign reads the same in every language.
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(QRectF(c - 85, c - 20, 170, 40), 8, 8);
    return image;
}

QImage checkMark()
{
    QImage image = blank(kSpinnerSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = kSpinnerSize / 2.0;
    // The light spot sits up and left of the centre. The far edge of the disc lies about 195 from
    // it, past the radius of 180, and simply keeps the last colour.
    QRadialGradient shade(QPointF(c - 40, c - 40), 180);
    shade.setColorAt(0, QColor(110, 200, 90));
    shade.setColorAt(1, QColor(40, 140, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QPointF(c, c), 138, 138);
    QPainterPath tick;
    tick.moveTo(c - 70, c + 5);
    tick.lineTo(c - 20, c + 55);
    tick.lineTo(c + 75, c - 50);
    // The round join and caps soften the corner and ends of the 30 pixel wide stroke.
    p.setPen(QPen(Qt::white, 30, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return image;
}

QImage closeIcon()
{
    QImage image = blank(kToolIconSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(140, 20, 20), 1.5));
    p.setBrush(QColor(215, 50, 45));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    return image;
}

QImage homeIcon()
{
    QImage image = blank(kToolIconSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath house;
    house.moveTo(16, 3);
    house.lineTo(30, 16);
    house.lineTo(26, 16);
    house.lineTo(26, 29);
    house.lineTo(19, 29);
    // The outline steps in around the doorway, x 13 to 19 and up to y 21, so the door stays
    // transparent. The shape is symmetrical about x = 16.
    house.lineTo(19, 21);
    house.lineTo(13, 21);
    house.lineTo(13, 29);
    house.lineTo(6, 29);
    house.lineTo(6, 16);
    house.lineTo(2, 16);
    house.closeSubpath();
    p.setPen(QPen(QColor(20, 56, 120), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(52, 120, 200));
    p.drawPath(house);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // QGuiApplication takes argc by reference and removes the Qt options it recognises, so the
    // check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: DrawPictures <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // An existing folder is fine here. One that cannot be created shows up as failed saves below.
    QDir().mkpath(folder);
    bool ok = save(programIcon(), folder, "Corvane_128x128.png");
    // save() stands before "&& ok" so that an earlier failure does not short-circuit it: every
    // picture is still attempted, and one failure is enough to make ok false.
    ok = save(checkMark(), folder, "Check.png") && ok;
    ok = save(stopSign(), folder, "stop_sign.png") && ok;
    ok = save(closeIcon(), folder, "close.png") && ok;
    ok = save(homeIcon(), folder, "home.png") && ok;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Names run from PinWheel0.png to PinWheel11.png, without zero padding.
        const QByteArray name = "PinWheel" + QByteArray::number(frame) + ".png";
        ok = save(spinnerFrame(frame), folder, name.constData()) && ok;
    }
    return ok ? 0 : 1;
}
