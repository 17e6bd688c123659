/*
 * Builds a start-up page that asks for consent to an agreement and acts on the answer. The
 * constructor creates the controls and wires their handlers but leaves the text area empty;
 * PageOpen fills it through SetEulaText, which takes the application's own text or has
 * StandardText assemble one. One answer records the agreement and shows the update check, the
 * other quits. Names, texts, icon and link address are read from the application object when they
 * are needed, so the page has no fields for them.
 */
#include "services/ui/EulaWindowVMK.h"

#include "services/ui/CheckForUpdateVMK.h"
#include "services/ui/PictureLink.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextArea.h"

#include <QString>

#include <vector>

using namespace platform::ui;

namespace {

const char* const kEndOfLine = "\n";

constexpr LockFlags kLockLeftBottom{.Left = true, .Bottom = true};
constexpr LockFlags kLockRightBottom{.Right = true, .Bottom = true};

/// The company's name in capitals; Unicode-aware, so that accented letters are raised too.
std::string Uppercase(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

} // namespace

EulaWindowVMK::EulaWindowVMK()
{
    Apply({.Width = kWidth,
           .Height = kHeight,
           .Locks = kLockAll,
           .EraseBackground = false,
           .HasBackColor = false,
           .BackColor = {255, 255, 255}});

    // Stays empty until SetEulaText runs. The area spans 6 to 449 of the 455 wide page and ends at
    // 434, 9 above the buttons at 443.
    txtEula = Build<TextArea>(*this, {.Name = "txtEula",
                                      .At = {6, 154, 443, 280},
                                      .Locks = kLockAll,
                                      .Text = "",
                                      .Font = {.Name = "System", .Size = 12},
                                      .TextColor = {0, 0, 0},
                                      .BackColor = {255, 255, 255},
                                      .Alignment = kAlignLeft,
                                      .Multiline = true,
                                      .ReadOnly = true,
                                      .ScrollbarVertical = true,
                                      .ScrollbarHorizontal = false,
                                      .Border = true,
                                      .HideSelection = true,
                                      .LimitText = 0,
                                      .TabIndex = 0});
    btnCancel = Build<PushButtonCrossPlatform>(*this, {.Name = "btnCancel",
                                                       .At = {6, 443, 80, 26},
                                                       .Locks = kLockLeftBottom,
                                                       .Caption = "Disagree",
                                                       .Font = {.Name = "System"},
                                                       .Default = false,
                                                       .Cancel = false,
                                                       .Action = [this] { btnCancel_Action(); }});
    btnOk = Build<PushButtonCrossPlatform>(*this, {.Name = "btnOk",
                                                   .At = {369, 443, 80, 26},
                                                   .Locks = kLockRightBottom,
                                                   .Caption = "Agree",
                                                   .Font = {.Name = "System"},
                                                   .Default = false,
                                                   .Cancel = false,
                                                   .Action = [this] { btnOk_Action(); }});
    // The picture takes 128 of 455, which leaves 163 on the left and 164 on the right. The
    // handlers capture this, so they are valid only while the page lives.
    canPicture = Build<Canvas>(*this, {.Name = "canPicture",
                                       .At = {163, 14, 128, 128},
                                       .Locks = kLockNone,
                                       .DoubleBuffer = false,
                                       .EraseBackground = true,
                                       .AcceptFocus = false,
                                       .TabIndex = 3,
                                       .Open = [this] { canPicture_Open(); },
                                       .MouseDown = [this](int x, int y) { return canPicture_MouseDown(x, y); },
                                       .MouseEnter = [this] { canPicture_MouseEnter(); },
                                       .MouseExit = [this] { canPicture_MouseExit(); }});
}

// Filling the text here means it reflects what the application object holds when the page opens,
// not when it was built.
void EulaWindowVMK::PageOpen() { SetEulaText(); }

// Records nothing, so the agreement still counts as not given after this exit.
void EulaWindowVMK::btnCancel_Action() { App().Quit(0); }

// The agreement is marked before the next page is shown, so recording it does not depend on how
// the update check goes.
void EulaWindowVMK::btnOk_Action()
{
    // A failed save is the preferences store's to deal with; the agreement counts for this run
    // either way.
    VMKPrefs::MarkEulaAgreed();
    (new CheckForUpdateVMK())->Show(true);
}

bool EulaWindowVMK::canPicture_MouseDown(int, int) { return PictureLink::MouseDown(App().EulaPictureUrl); }

void EulaWindowVMK::canPicture_MouseEnter() { PictureLink::MouseEnter(*canPicture, App().EulaPictureUrl); }

// PictureLink puts the standard pointer back only while the address is not empty, so enter and
// exit must see the same address; if it were emptied in between, the pointing finger would stay.
void EulaWindowVMK::canPicture_MouseExit() { PictureLink::MouseExit(*canPicture, App().EulaPictureUrl); }

void EulaWindowVMK::canPicture_Open()
{
    // The icon is requested at the canvas's current size, 128 by 128 as designed, so new bounds
    // for the canvas change the request too.
    canPicture->SetBackdrop(App().ReturnProgramIcon(canPicture->Width(), canPicture->Height()));
}

void EulaWindowVMK::SetEulaText()
{
    const AppVMK& app = App();
    // The application's own text replaces the standard agreement completely; no names are filled
    // into it.
    if (!app.EulaText.empty()) {
        txtEula->SetText(app.EulaText);
        return;
    }
    txtEula->SetText(StandardText(app.CompanyName, app.DisplayCompanyUrl(), AppHelper::Name(app)));
}

// Works from its three arguments alone and reads neither the page nor the application object, so
// it can be called without a window.
std::string EulaWindowVMK::StandardText(const std::string& companyName, const std::string& displayUrl,
                                        const std::string& programName)
{
    using Lines = std::vector<std::string>;
    // Each inner list is one section and each string in it one line. Neighbouring literals without
    // a comma between them are joined into one string, so a comma added inside a paragraph would
    // break it into two lines.
    const std::vector<Lines> sections = {
        {"Non-Exclusive License"},
        {"Visit " + displayUrl + " for more information."},
        {"Hereinafter the (" + programName + ") is referred to as Software."},
        {"You may:", "- use the Software."},
        {"You may not:", "- modify, translate or reverse engineer the Software;",
         "- create derivative works based on the Software;", "- remove proprietary notices or labels on the Software."},
        {"TERMINATION",
         "This license terminates automatically if you fail to comply with its limitations. On termination you "
         "must destroy all copies of the Software, and you will be reported to the appropriate authorities."},
        {"FEEDBACK", "The Software reports error and log files so that the Software can be improved."},
        {"DISCLAIMER OF WARRANTY",
         "The Software is provided on an \"AS IS\" basis, without warranty of any kind, including without "
         "limitation the warranties of merchantability, fitness for a particular purpose and non-infringement. "
         "The entire risk as to the quality and performance of the Software lies with you. Should the Software "
         "prove defective, You and not " +
             companyName + " assume the entire cost of any service and repair."},
        {Uppercase(companyName) +
         " IS NOT RESPONSIBLE FOR ANY INDIRECT, SPECIAL, INCIDENTAL OR CONSEQUENTIAL DAMAGES OF ANY KIND, "
         "INCLUDING, WITHOUT LIMITATION, DAMAGES FOR LOSS OF GOODWILL, WORK STOPPAGE, COMPUTER FAILURE OR "
         "MALFUNCTION, OR ANY AND ALL OTHER COMMERCIAL DAMAGES OR LOSSES."},
        {"Title, ownership rights and intellectual property rights in and to the Software shall remain to " +
         companyName + ".  The Software is protected by international copyright treaties."},
    };

    // Every line ends with a line end and one more follows every section, then the very last line
    // end is dropped: the text ends with the last sentence.
    std::string text;
    for (const Lines& section : sections) {
        for (const std::string& line : section)
            text += line + kEndOfLine;
        // This extra line end shows as the empty line between sections: the fourth section becomes
        // "You may:\n- use the Software.\n\n".
        text += kEndOfLine;
    }
    // Two line ends go, the last line's own and the one after its section: "treaties.\n\n" becomes
    // "treaties.". The fixed list of sections guarantees that the text is long enough; with no
    // sections the unsigned subtraction would wrap round.
    text.resize(text.size() - 2 * std::char_traits<char>::length(kEndOfLine));
    return text;
}
