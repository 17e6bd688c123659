#pragma once
// The licence-agreement page, shown at start-up while the agreement was never given: the program
// icon over the agreement text, "Disagree" and "Agree". Agreeing stores "Eula" and pushes the
// update-check page on top (this page stays beneath it); disagreeing quits the program with exit
// code 0. The text is the application's EulaText when it has one, else the standard agreement
// assembled from fixed sections and the company's and program's names.

#include "frame/ui/HelperWindowVMK.h"

#include <string>

class PushButtonCrossPlatform;
namespace platform::ui {
class Canvas;
class TextArea;
} // namespace platform::ui

class EulaWindowVMK : public HelperWindowVMK {
public:
    static constexpr int kWidth = 455;
    static constexpr int kHeight = 477;

    EulaWindowVMK();

    /// The standard agreement for these names: ten sections of lines ending in "\n", one empty
    /// line between two sections, none after the last.
    static std::string StandardText(const std::string& companyName, const std::string& displayUrl,
                                    const std::string& programName);

    // Controls.
    platform::ui::TextArea* txtEula = nullptr;
    PushButtonCrossPlatform* btnCancel = nullptr;
    PushButtonCrossPlatform* btnOk = nullptr;
    platform::ui::Canvas* canPicture = nullptr;

    // Handlers.
    void btnCancel_Action();
    void btnOk_Action();
    bool canPicture_MouseDown(int x, int y);
    void canPicture_MouseEnter();
    void canPicture_MouseExit();
    void canPicture_Open();

protected:
    void PageOpen() override;

private:
    void SetEulaText();
};
