/*
 * Renders a widget as it looks at the moment into a PNG file named after the caller's choice,
 * creating the target folder first if needed.
 */
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace corvane::test {

void SaveScreenshot(QWidget& widget, const std::string& name)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QString::fromStdString(name) +
                       QStringLiteral(".png"));
}

} // namespace corvane::test
