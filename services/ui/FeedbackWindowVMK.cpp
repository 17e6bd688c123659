/*
 * Collects a comment and an optional address, sends them as one log entry and closes once the
 * answer arrives. The constructor builds the controls and the logger; Event_Open then sets title,
 * picture and headline and does the layout last, because it depends on the picture's size and the
 * headline's text. Typing a comment enables sending, btnSubmit_Action hands the entry to the
 * logger, and the logger calls back into Client1_LogMessage, which records the feedback and closes
 * the window. Event_Close drops what is still under way.
 */
#include "services/ui/FeedbackWindowVMK.h"

#include "services/VenmarkLogger.h"
#include "services/ui/PictureLink.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "frame/ui/StaticTextHeight.h"
#include "platform/Numbers.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ProgressWheel.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"
#include "platform/ui/TextField.h"

using namespace platform::ui;

namespace {

const char* const kEndOfLine = "\n";

constexpr LockFlags kLockLeftRight{.Left = true, .Right = true};
// PositionPictureAndText relies on the bottom lock: growing the window shifts these controls down
// and so makes room for picture and headline. A control below the headline without this lock would
// stay put and could be overlapped.
constexpr LockFlags kLockLeftRightBottom{.Left = true, .Right = true, .Bottom = true};
constexpr LockFlags kLockRightBottom{.Right = true, .Bottom = true};
constexpr LockFlags kLockBottom{.Bottom = true};
constexpr LockFlags kLockLeft{.Left = true};

// The title stands only until Event_Open replaces it with one that includes the program's name.
const WindowSpec kWindowSpec{
    .Title = "Feedback",
    .Width = FeedbackWindowVMK::kWidth,
    .Height = FeedbackWindowVMK::kHeight,
    .MinWidth = 64,
    .MinHeight = 64,
    .MaxWidth = 32000,
    .MaxHeight = 32000,
    .Resizeable = true,
    .CloseButton = true,
    .MinimizeButton = true,
    .MaximizeButton = false,
    .MenuBarVisible = true,
    .HasBackColor = false,
};

} // namespace

FeedbackWindowVMK::FeedbackWindowVMK()
{
    Apply(kWindowSpec);

    // The tab indexes follow the order in which the form is filled in, not the order of creation:
    // address 0, comment 1, Submit 2, Ask Later 3.
    txtEmail = Build<TextField>(*this, {.Name = "txtEmail",
                                        .At = {20, 91, 389, 24},
                                        .Locks = kLockLeftRightBottom,
                                        .Text = "",
                                        .Font = {.Name = "System"},
                                        .Password = false,
                                        .Border = true,
                                        .LimitText = 0,
                                        .TabIndex = 0});
    // Starts disabled to match the empty comment; txtComment_TextChange takes over from there. Its
    // right edge, 329 + 80 = 409, lines up with that of the fields, 20 + 389.
    btnSubmit = Build<PushButtonCrossPlatform>(*this, {.Name = "btnSubmit",
                                                       .At = {329, 318, 80, 26},
                                                       .Locks = kLockRightBottom,
                                                       .Caption = "Submit",
                                                       .Font = {.Name = "System"},
                                                       .Default = false,
                                                       .Cancel = false,
                                                       .Enabled = false,
                                                       .TabIndex = 2,
                                                       .Action = [this] { btnSubmit_Action(); }});
    txtMessage = Build<StaticText>(*this, {.Name = "txtMessage",
                                           .At = {20, 10, 389, 20},
                                           .Locks = kLockLeftRight,
                                           .Text = kDefaultHeadline,
                                           .Font = {.Name = "System", .Bold = true},
                                           .TextAlign = kAlignCenter,
                                           .TextColor = {0, 0, 0},
                                           .Multiline = true});
    // Designed outside the window's width: it comes into view only when a picture is placed in it.
    canPicture = Build<Canvas>(*this, {.Name = "canPicture",
                                       .At = {479, 10, 128, 128},
                                       .Locks = kLockLeft,
                                       .DoubleBuffer = false,
                                       .EraseBackground = true,
                                       .AcceptFocus = false,
                                       .MouseDown = [this](int x, int y) { return canPicture_MouseDown(x, y); },
                                       .MouseEnter = [this] { canPicture_MouseEnter(); },
                                       .MouseExit = [this] { canPicture_MouseExit(); }});
    // Sits 12 to the left of Ask Later (209 + 16 = 225 against 237) and on the buttons' centre
    // line: 323 + 8 and 318 + 13 are both 331.
    ProgressWheel1 = Build<ProgressWheel>(*this, {.Name = "ProgressWheel1",
                                                  .At = {209, 323, 16, 16},
                                                  .Locks = kLockRightBottom,
                                                  .Visible = false});
    txtComment = Build<TextArea>(*this, {.Name = "txtComment",
                                         .At = {20, 159, 389, 145},
                                         .Locks = kLockBottom,
                                         .Text = "",
                                         .Font = {.Name = "System"},
                                         .TextColor = {0, 0, 0},
                                         .BackColor = {255, 255, 255},
                                         .Multiline = true,
                                         .ReadOnly = false,
                                         .ScrollbarVertical = true,
                                         .ScrollbarHorizontal = false,
                                         .Border = true,
                                         .LimitText = 0,
                                         .TabIndex = 1,
                                         .TextChange = [this] { txtComment_TextChange(); }});
    StaticText1 = Build<StaticText>(*this, {.Name = "StaticText1",
                                            .At = {20, 59, 173, 20},
                                            .Locks = kLockBottom,
                                            .Text = "Email Address:",
                                            .Font = {.Name = "System"},
                                            .TextAlign = kAlignLeft,
                                            .Multiline = false});
    StaticText2 = Build<StaticText>(*this, {.Name = "StaticText2",
                                            .At = {20, 127, 389, 20},
                                            .Locks = kLockBottom,
                                            .Text = "Comment:",
                                            .Font = {.Name = "System"},
                                            .TextAlign = kAlignLeft,
                                            .Multiline = false});

    // Created here and kept for the window's whole life, so btnSubmit_Action and Event_Close can
    // use it without a null check.
    Client1 = std::make_unique<VenmarkLogger>();
    Client1->ConnectionType = 0;
    Client1->Secure = false;
    Client1->IsCreateComputerInformationRequired = true;
    // The logger is a member, so it never outlives the window its handler points into.
    Client1->OnLogMessage = [this] { Client1_LogMessage(); };

    btnLater = Build<PushButtonCrossPlatform>(*this, {.Name = "btnLater",
                                                      .At = {237, 318, 80, 26},
                                                      .Locks = kLockRightBottom,
                                                      .Caption = "Ask Later",
                                                      .Font = {.Name = "System"},
                                                      .Default = false,
                                                      .Cancel = false,
                                                      .Enabled = true,
                                                      .TabIndex = 3,
                                                      .Action = [this] { btnLater_Action(); }});
}

// Defined here, where VenmarkLogger is a complete type: the header only declares it forward, and
// the unique_ptr needs the full class to delete it.
FeedbackWindowVMK::~FeedbackWindowVMK() = default;

void FeedbackWindowVMK::Event_Open()
{
    const AppVMK& app = App();
    SetTitle(AppHelper::Name(app) + " Feedback");
    // Without a picture the canvas stays at its designed left edge of 479, beyond the window's
    // width of 429. With one it takes the picture's own size, which the layout later reads back
    // from the canvas.
    if (const auto& picture = app.FeedbackPicture) {
        canPicture->SetWidth(picture->Width());
        canPicture->SetHeight(picture->Height());
        canPicture->SetBackdrop(picture);
    }
    // The headline has to be final before the layout measures it; a text set afterwards would keep
    // the height worked out for the old one.
    if (!Message.empty())
        txtMessage->SetText(Message);
    PositionPictureAndText();
}

// Must run only once per window, since both SetHeight calls on the window add to its current
// height: a second run would add the picture's height again. For a picture of 200 by 100 the left
// edge is (429 - 200) / 2 = 114.5, cut to 114, the window grows from 360 to 460 and the headline
// moves to 10 + 100 + 10 = 120.
void FeedbackWindowVMK::PositionPictureAndText()
{
    if (const auto& picture = App().FeedbackPicture) {
        canPicture->SetTop(10);
        // An odd difference leaves the extra pixel on the right.
        canPicture->SetLeft(platform::ToInt32((Width() - picture->Width()) / 2.0));
        // Every control below the headline is locked to the bottom edge and moves down with it.
        SetHeight(Height() + picture->Height());
        txtMessage->SetTop(canPicture->Top() + canPicture->Height() + 10);
    }
    const int needed = StaticTextHeight::ReturnStaticTextHeight(*txtMessage);
    // This test needs the label's old height, so the label is resized only afterwards. Without a
    // picture, a headline that needs 40 in the designed 20 takes the window from 360 to 400; one
    // that needs 20 or less leaves the window alone.
    if (txtMessage->Height() < needed)
        SetHeight(Height() + needed);
    txtMessage->SetHeight(needed);
}

// Any character counts, a single space included, and emptying the field disables the button again.
void FeedbackWindowVMK::txtComment_TextChange() { btnSubmit->SetEnabled(!txtComment->Text().empty()); }

// The entry is the address, a line end, then the comment, so an empty address still leaves its
// line: "" and "Great" give "\nGreat". The call only starts the sending; the wheel marks the wait
// until Client1_LogMessage hides it.
void FeedbackWindowVMK::btnSubmit_Action()
{
    // The address is neither required nor checked. A second press sends again on the same logger,
    // which gives up the request still under way.
    Client1->LogMessage(RemoteLogCategory::Feedback, txtEmail->Text() + kEndOfLine + txtComment->Text());
    ProgressWheel1->SetVisible(true);
}

// Runs when the logger reports the answer. The feedback is marked before Close, so it is recorded
// by the time the window goes away.
void FeedbackWindowVMK::Client1_LogMessage()
{
    ProgressWheel1->SetVisible(false);
    // A failed save still counts for this run; the store has nothing to tell the user.
    VMKPrefs::MarkFeedbackSent();
    Close();
}

void FeedbackWindowVMK::btnLater_Action() { Close(); }

void FeedbackWindowVMK::Event_Close()
{
    // Failures are never reported and a late answer must not record feedback for a window the
    // user has left: the entry is dropped here.
    Client1->Close();
}

// Picture and address are separate settings: a picture without an address is still shown, but a
// click on it does nothing.
bool FeedbackWindowVMK::canPicture_MouseDown(int, int) { return PictureLink::MouseDown(App().FeedbackPictureUrl); }

void FeedbackWindowVMK::canPicture_MouseEnter() { PictureLink::MouseEnter(*canPicture, App().FeedbackPictureUrl); }

void FeedbackWindowVMK::canPicture_MouseExit() { PictureLink::MouseExit(*canPicture, App().FeedbackPictureUrl); }
