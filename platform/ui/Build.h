#pragma once
// The one helper that makes a control from its design table (Specs.h) on a window or a page:
//
//     auto* label = Build<StaticText>(*this, {.Name = "StaticText1", .At = {20, 14, 717, 102},
//                                             .Locks = kLockAll, .Text = "Untitled"});
//
// Any control class with a (QWidget* parent) constructor, a Spec type and Apply(Spec) works,
// subclasses of the framework's controls included (Build<PushButtonCrossPlatform>(...)).

#include "platform/ui/ContainerControl.h"
#include "platform/ui/Window.h"

namespace platform::ui {

template <class T>
T* Build(Surface& surface, const typename T::Spec& spec)
{
    auto* control = new T(&surface);
    control->Apply(spec);
    return control;
}

template <class T>
T* Build(Window& window, const typename T::Spec& spec)
{
    return Build<T>(window.Content(), spec);
}

} // namespace platform::ui
