/*
 * Offers a newer version and lets the user fetch it or put it off. The constructor does nearly all
 * the work: it builds the controls with design texts, some holding #...# markers, then fills in or
 * overwrites those texts from its arguments and the application object. The address and the force
 * flag are kept in fields because they are needed only when the download button is pressed. The
 * icon is set later, when its canvas opens.
 */
#include "services/ui/UpdateAvailiableWindowVMK.h"

#include "services/ui/DownloadUpdateWindowVMK.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/ByteString.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"

using namespace platform::ui;

namespace {

constexpr LockFlags kLockLeftBottom{.Left = true, .Bottom = true};
constexpr LockFlags kLockRightBottom{.Right = true, .Bottom = true};

/// The labels of the page share everything but their place, text and weight.
StaticTextSpec label(const char* name, Bounds at, const char* text, int tabIndex, bool bold = false)
{
    // Left, top and right are locked, so a label widens with the page but stays a single line.
    return {.Name = name,
            .At = at,
            .Locks = kLockLeftTopRight,
            .Text = text,
            .Font = {.Name = "System", .Bold = bold},
            .TextAlign = kAlignLeft,
            .TextColor = {0, 0, 0},
            .Multiline = false,
            .Selectable = false,
            .TabIndex = tabIndex};
}

} // namespace

UpdateAvailiableWindowVMK::UpdateAvailiableWindowVMK(bool isFree, const std::string& version,
                                                     const std::string& description, const std::string& downloadUrl,
                                                     bool forceUpdate)
{
    Apply({.Width = kWidth,
           .Height = kHeight,
           .Locks = kLockAll,
           .EraseBackground = true,
           .HasBackColor = false,
           .BackColor = {255, 255, 255}});

    // The icon takes the column from 20 to 84. After a gap of 12, the labels, the notes and
    // btnSkip share the left edge at 96; the notes and btnDownload end together at 573 (96 + 477
    // and 430 + 143).
    Canvas2 = Build<Canvas>(*this, {.Name = "Canvas2",
                                    .At = {20, 14, 64, 64},
                                    .Locks = kLockLeftTop,
                                    .DoubleBuffer = false,
                                    .EraseBackground = true,
                                    .AcceptFocus = false,
                                    .TabIndex = 3,
                                    .Open = [this] { Canvas2_Open(); }});
    txtNewVersion = Build<StaticText>(*this, label("txtNewVersion", {96, 41, 477, 20}, "Version x.y", 4));
    btnDownload = Build<PushButtonCrossPlatform>(*this, {.Name = "btnDownload",
                                                         .At = {430, 365, 143, 26},
                                                         .Locks = kLockRightBottom,
                                                         .Caption = "Download Update",
                                                         .Font = {.Name = "System"},
                                                         .Default = false,
                                                         .Cancel = false,
                                                         .TabIndex = 5,
                                                         .Action = [this] { btnDownload_Action(); }});
    btnSkip = Build<PushButtonCrossPlatform>(*this, {.Name = "btnSkip",
                                                     .At = {96, 365, 144, 26},
                                                     .Locks = kLockLeftBottom,
                                                     .Caption = "Remind Me Later",
                                                     .Font = {.Name = "System"},
                                                     .Default = false,
                                                     .Cancel = false,
                                                     .TabIndex = 6,
                                                     .Action = [this] { btnSkip_Action(); }});
    // The release notes come from the server: the text area shows them as plain text only.
    txtDescription = Build<TextArea>(*this, {.Name = "txtDescription",
                                             .At = {96, 158, 477, 195},
                                             .Locks = kLockAll,
                                             .Text = "",
                                             .Font = {.Name = "System"},
                                             .TextColor = {0, 0, 0},
                                             .BackColor = {255, 255, 255},
                                             .Alignment = kAlignLeft,
                                             .Multiline = true,
                                             .ReadOnly = false,
                                             .ScrollbarVertical = true,
                                             .ScrollbarHorizontal = false,
                                             .Border = true,
                                             .AcceptTabs = false,
                                             .HideSelection = true,
                                             .LimitText = 0,
                                             .TabIndex = 7});
    StaticText4 = Build<StaticText>(*this, label("StaticText4", {96, 138, 477, 20}, "Release notes:", 8));
    // The markers in this text and in the headline are replaced further down by code that searches
    // the label's own text. The spelling must match in both places, or the user would see the
    // marker.
    txtFreeOrPaid =
        Build<StaticText>(*this, label("txtFreeOrPaid", {96, 96, 477, 20}, "This is a #FreeOrPaid# update.", 9));
    // Creation order is not screen order: by their top edges the headline (14) comes first, then
    // the new version (41), the current one (68), free or paid (96) and the notes' heading (138).
    txtHeadline = Build<StaticText>(
        *this, label("txtHeadline", {96, 14, 477, 20}, "A new version of #Program# is available!", 10, true));
    txtCurrentVersion =
        Build<StaticText>(*this, label("txtCurrentVersion", {96, 68, 477, 20}, "You have version a.b", 11));

    mDownloadUrl = downloadUrl;
    mForceUpdate = forceUpdate;
    // With this button hidden, no control on the page leads to OpenMainWindow any more.
    if (forceUpdate)
        btnSkip->SetVisible(false);
    const AppVMK& app = App();
    // Needs the label to exist and still hold its marker. For a program named Demo the headline
    // reads "A new version of Demo is available!".
    txtHeadline->SetText(platform::Replace(txtHeadline->Text(), "#Program#", AppHelper::Name(app)));
    // This label and the next are overwritten whole, so their design texts "x.y" and "a.b" never
    // show. The version comes as the bare number: "2.1" gives "Version 2.1".
    txtNewVersion->SetText("Version " + version);
    txtCurrentVersion->SetText("You have version " + app.VersionNumber);
    txtDescription->SetText(description);
    // isFree decides this wording and nothing else: true gives "This is a free update.", and the
    // flag is not passed on to the download page.
    txtFreeOrPaid->SetText(platform::Replace(txtFreeOrPaid->Text(), "#FreeOrPaid#", isFree ? "free" : "paid"));
}

void UpdateAvailiableWindowVMK::Canvas2_Open()
{
    // Requested at the canvas's own size, 64 by 64 as designed, so the icon follows if the
    // canvas's bounds are changed.
    Canvas2->SetBackdrop(App().ReturnProgramIcon(Canvas2->Width(), Canvas2->Height()));
}

void UpdateAvailiableWindowVMK::btnDownload_Action()
{
    // The offer stays beneath the download page, so that its "Back" comes back here.
    (new DownloadUpdateWindowVMK(mDownloadUrl, mForceUpdate))->Show(true);
}

void UpdateAvailiableWindowVMK::btnSkip_Action()
{
    // Nothing is stored: the next start asks again.
    App().OpenMainWindow();
}
