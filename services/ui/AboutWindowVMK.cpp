/*
 * Builds the About window with fixed design texts and positions, then fills it from the
 * application's data. The constructor creates the controls and binds their events to the methods
 * below. Event_Open puts in the title, icon, year and company, and places the window once its size
 * is final. The name and version labels fill themselves in their own Open events, and the link and
 * the icon react to the mouse.
 */
#include "services/ui/AboutWindowVMK.h"

#include "services/ui/PictureLink.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "platform/ByteString.h"
#include "platform/Numbers.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/StaticText.h"

#include <QApplication>
#include <QScreen>

using namespace platform::ui;

namespace {

// The labels keep their distance to the bottom edge, so they move down when the window grows
// taller, which makes room for the icon above them. The icon lacks this lock and stays at the top.
constexpr LockFlags kLockBottom{.Bottom = true};
constexpr LockFlags kLockLeft{.Left = true};

const WindowSpec kWindowSpec{
    .Title = "About",
    .Width = AboutWindowVMK::kWidth,
    .Height = AboutWindowVMK::kHeight,
    .Resizeable = false,
    .CloseButton = true,
    .MinimizeButton = false,
    .MaximizeButton = false,
    .MenuBarVisible = true,
    .HasBackColor = false,
    .BackColor = {255, 255, 255},
};

/// A centred label locked to the bottom edge only, as every label of the window is.
StaticTextSpec label(const char* name, Bounds at, const char* text, int tabIndex)
{
    return {.Name = name,
            .At = at,
            .Locks = kLockBottom,
            .Text = text,
            .Font = {.Name = "System"},
            .TextAlign = kAlignCenter,
            .TextColor = {0, 0, 0},
            .Selectable = false,
            .TabIndex = tabIndex};
}

} // namespace

AboutWindowVMK::AboutWindowVMK()
{
    Apply(kWindowSpec);

    StaticTextSpec programName = label("txtProgramName", {0, 14, 416, 22}, "Program Name", 0);
    programName.Font.Bold = true;
    programName.Multiline = true;
    // The handler uses the txtProgramName member, which is filled when Build returns, so it must
    // not run before that assignment. The same holds for the version label below.
    programName.Open = [this] { txtProgramName_Open(); };
    txtProgramName = Build<StaticText>(*this, programName);

    StaticTextSpec version = label("txtVersion", {0, 49, 416, 20}, "Version", 6);
    version.Multiline = false;
    version.Open = [this] { txtVersion_Open(); };
    txtVersion = Build<StaticText>(*this, version);

    // Between the version and the link, at the same spacing of 35 pixels.
    StaticTextSpec copyright = label("txtCopyright", {0, 84, 416, 20}, kCopyrightDesignText, 4);
    copyright.Multiline = false;
    txtCopyright = Build<StaticText>(*this, copyright);

    StaticTextSpec link = label("txtLink", {0, 119, 416, 21}, "#Company#", 5);
    link.Multiline = true;
    link.TextColor = {0, 0, 255};
    link.MouseDown = [this](int x, int y) { return txtLink_MouseDown(x, y); };
    link.MouseEnter = [this] { txtLink_MouseEnter(); };
    link.MouseExit = [this] { txtLink_MouseExit(); };
    txtLink = Build<StaticText>(*this, link);

    // Designed outside the window's width: it comes into view only when there is an icon.
    canProgramIcon = Build<Canvas>(*this, {.Name = "canProgramIcon",
                                           .At = {470, 10, 128, 128},
                                           .Locks = kLockLeft,
                                           .DoubleBuffer = false,
                                           .EraseBackground = true,
                                           .AcceptFocus = false,
                                           .TabIndex = 7,
                                           .MouseDown = [this](int x, int y) { return canProgramIcon_MouseDown(x, y); },
                                           .MouseEnter = [this] { canProgramIcon_MouseEnter(); },
                                           .MouseExit = [this] { canProgramIcon_MouseExit(); }});
}

void AboutWindowVMK::txtProgramName_Open() { txtProgramName->SetText(AppHelper::Name(App())); }

// A version number of "2.1" is shown as "v2.1".
void AboutWindowVMK::txtVersion_Open() { txtVersion->SetText("v" + App().VersionNumber); }

void AboutWindowVMK::txtLink_MouseEnter()
{
    txtLink->SetMouseCursor(Cursor::PointingFinger);
    txtLink->SetUnderline(true);
}

// Has to undo both changes of txtLink_MouseEnter, or the label would keep the look of a hovered
// link.
void AboutWindowVMK::txtLink_MouseExit()
{
    txtLink->SetMouseCursor(Cursor::Standard);
    txtLink->SetUnderline(false);
}

bool AboutWindowVMK::txtLink_MouseDown(int, int)
{
    // The page opens on the press, wherever in the label it falls, with the address the
    // application holds at that moment.
    platform::ShowURL(App().CompanyUrl);
    return false;
}

// The three icon handlers leave the behaviour to PictureLink and hand it the same address, read
// anew at each event.
bool AboutWindowVMK::canProgramIcon_MouseDown(int, int) { return PictureLink::MouseDown(App().FeedbackPictureUrl); }

void AboutWindowVMK::canProgramIcon_MouseEnter()
{
    PictureLink::MouseEnter(*canProgramIcon, App().FeedbackPictureUrl);
}

void AboutWindowVMK::canProgramIcon_MouseExit()
{
    PictureLink::MouseExit(*canProgramIcon, App().FeedbackPictureUrl);
}

// Meant to run once per window: a second run with an icon would add the icon's height again, and
// the placeholders would already be gone.
void AboutWindowVMK::Event_Open()
{
    const AppVMK& app = App();
    SetTitle("About " + AppHelper::Name(app));
    if (app.ProgramIcon)
        PositionPictureAndWindow();
    // First occurrences only, in this order: a year that itself holds "#Company#" gets the name.
    txtCopyright->SetText(platform::Replace(txtCopyright->Text(), "#Year#", app.ProgramYear));
    txtCopyright->SetText(platform::Replace(txtCopyright->Text(), "#Company#", app.CompanyName));
    txtLink->SetText(platform::Replace(txtLink->Text(), "#Company#", app.CompanyName));
    // Comes last because centring needs the height that the icon may have changed.
    placeOnScreen();
}

// Needs an icon, which Event_Open checks first. The canvas takes the icon's size before it is
// centred, since the left position is worked out from the canvas width.
void AboutWindowVMK::PositionPictureAndWindow()
{
    const auto& icon = App().ProgramIcon;
    canProgramIcon->SetWidth(icon->Width());
    canProgramIcon->SetHeight(icon->Height());
    canProgramIcon->SetBackdrop(icon);
    canProgramIcon->SetTop(10);
    // An odd difference leaves the extra pixel on the right.
    canProgramIcon->SetLeft(platform::ToInt32((Width() - canProgramIcon->Width()) / 2.0));
    // With an icon 128 pixels high, the name label moves from 14 to 142, just below the icon,
    // which covers 10 to 138.
    SetHeight(Height() + canProgramIcon->Height());
}

void AboutWindowVMK::placeOnScreen()
{
    QRect area;
    // This window may already be the active one, and centring it on itself would be pointless, so
    // the primary screen is used then, as it is when no window is active.
    if (QWidget* parent = QApplication::activeWindow(); parent && parent != this)
        area = parent->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Without a usable area the window stays where it is.
    if (area.isEmpty())
        return;
    // On a screen area 1920 pixels wide starting at 0, the centre is 959, so a window 416 wide
    // gets its left edge at 751.
    move(area.center().x() - width() / 2, area.center().y() - height() / 2);
}
