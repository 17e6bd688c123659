#pragma once
// Design-time property tables of windows, pages and controls. A page or window describes each
// control once with designated initializers, in the member order below, and builds it with
// Build<Kind>(surface, {...}) (Build.h); handlers are bound in the same table:
//
//     btnRestore = Build<PushButton>(*this, {.Name = "btnRestore", .At = {221, 598, 169, 44},
//                                           .Caption = "Restore", .TabIndex = 15,
//                                           .Action = [this] { btnRestore_Action(); }});
//
// Members left out keep the framework's defaults given here.

#include "platform/Color.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Graphics;
class Picture;
} // namespace platform

namespace platform::ui {

class ToolItem;

struct Bounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

/// Which edges of its container a control keeps its distance to when the container is resized.
/// Left and right together stretch the control; right alone moves it (the same vertically). No lock
/// at all keeps the control where it is.
struct LockFlags {
    bool Left = false, Top = false, Right = false, Bottom = false;
    friend bool operator==(const LockFlags&, const LockFlags&) = default;
};
inline constexpr LockFlags kLockNone{};
inline constexpr LockFlags kLockAll{true, true, true, true};
inline constexpr LockFlags kLockLeftTop{true, true, false, false};
inline constexpr LockFlags kLockLeftTopRight{true, true, true, false};

/// The framework's text style: "System" is the application's font, Size 0 its default size, other
/// sizes are pixels.
struct FontSpec {
    std::string Name = "System";
    double Size = 0;
    bool Bold = false, Italic = false, Underline = false;
};

/// TextAlign values.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCenter = 1;
inline constexpr int kAlignRight = 2;

struct WindowSpec {
    std::string Title = "Untitled";
    int Width = 300, Height = 300;
    int MinWidth = 64, MinHeight = 64;
    int MaxWidth = 32000, MaxHeight = 32000;
    bool Resizeable = true;
    bool CloseButton = true, MinimizeButton = true, MaximizeButton = true;
    bool MenuBarVisible = true;
    /// Only painted when HasBackColor is on.
    bool HasBackColor = false;
    Color BackColor{255, 255, 255};
};

struct ContainerSpec {
    int Width = 300, Height = 300;
    LockFlags Locks{};
    bool EraseBackground = true;
    bool HasBackColor = false;
    Color BackColor{255, 255, 255};
};

struct PushButtonSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    std::string Caption;
    FontSpec Font{};
    /// Default answers the Return key, Cancel the Escape key.
    bool Default = false, Cancel = false;
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Action{};
    std::function<void()> Open{};
};

struct StaticTextSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    std::string Text;
    FontSpec Font{};
    int TextAlign = kAlignLeft;
    Color TextColor{0, 0, 0};
    /// Off: one line, cut at the edge; on: wrapped at the label's width.
    bool Multiline = false;
    bool Selectable = false;
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Open{};
    /// Answers true to claim the mouse (the framework then tracks it); the answer is kept for
    /// compatibility and changes nothing here.
    std::function<bool(int x, int y)> MouseDown{};
    std::function<void()> MouseEnter{};
    std::function<void()> MouseExit{};
};

struct CanvasSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    std::shared_ptr<Picture> Backdrop{};
    bool DoubleBuffer = false;
    bool EraseBackground = true;
    bool AcceptFocus = false;
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Open{};
    std::function<void(Graphics& g)> Paint{};
    std::function<bool(int x, int y)> MouseDown{};
    std::function<void()> MouseEnter{};
    std::function<void()> MouseExit{};
};

struct TextAreaSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    std::string Text;
    FontSpec Font{};
    Color TextColor{0, 0, 0};
    Color BackColor{255, 255, 255};
    int Alignment = kAlignLeft;
    bool Multiline = true;
    bool ReadOnly = false;
    bool ScrollbarVertical = true, ScrollbarHorizontal = false;
    bool Border = true;
    bool AcceptTabs = false;
    bool HideSelection = true;
    /// Maximum number of characters; 0 for no limit.
    int LimitText = 0;
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Open{};
    std::function<void()> TextChange{};
};

struct TextFieldSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    std::string Text;
    FontSpec Font{};
    bool Password = false;
    bool Border = true;
    int LimitText = 0;
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Open{};
    std::function<void()> TextChange{};
};

struct CheckBoxSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    std::string Caption;
    FontSpec Font{};
    bool Value = false;
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Open{};
    std::function<void()> Action{};
};

struct ProgressBarSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    int Maximum = 100;
    int Value = 0;
    bool Visible = true, Enabled = true;
    std::function<void()> Open{};
};

struct ProgressWheelSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    bool Visible = true, Enabled = true;
    std::function<void()> Open{};
};

struct ListboxSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    int ColumnCount = 1;
    bool HasHeading = false;
    bool Border = true;
    /// A scroll bar that is on shows only while the rows need it.
    bool ScrollbarVertical = true, ScrollbarHorizontal = false;
    FontSpec Font{};
    bool Visible = true, Enabled = true;
    int TabIndex = 0;
    std::function<void()> Open{};
    std::function<void()> Change{};
};

struct SeparatorSpec {
    std::string Name;
    Bounds At;
    LockFlags Locks{};
    bool Visible = true, Enabled = true;
    std::function<void()> Open{};
};

struct ToolbarSpec {
    std::string Name;
    bool Visible = true, Enabled = true;
    std::function<void(ToolItem& item)> Action{};
    std::function<void()> Open{};
};

} // namespace platform::ui
