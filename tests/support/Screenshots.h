#pragma once
// Saves a widget's picture as PNG when CORVANE_SCREENSHOTS names a folder (for looking at layouts
// by eye); does nothing otherwise.

#include <string>

class QWidget;

namespace corvane::test {

void SaveScreenshot(QWidget& widget, const std::string& name);

} // namespace corvane::test
