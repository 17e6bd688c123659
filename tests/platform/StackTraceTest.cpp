/*
 * Checks how stack frames are turned into compact signature strings, first as pure text and then
 * on live stacks. A table feeds demangled C++ names to MangleSignature and compares the results.
 * The probe functions then give real frames with known parameter types: some store a capture in a
 * shared global, another throws so that the exception's own stack can be read. Tests that read the
 * global call a probe first, because each capture overwrites the last.
 */
#include "platform/Color.h"
#include "platform/Exceptions.h"
#include "platform/StackTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;

// Functions with external linkage, so that the dynamic symbol table names them.
namespace TraceProbe {

std::vector<std::string> gCaptured;

// Kept out of line because an inlined function would have no frame of its own to list. The int and
// the const string reference are there to appear as i4 and s.
[[gnu::noinline]] void Capture(int depth, const std::string& label)
{
    gCaptured = CaptureMangledStack();
    if (depth < 0) // never true; keeps the call from being folded away
        gCaptured.push_back(label);
}

[[gnu::noinline]] void Outer(double /*weight*/, std::vector<std::string>& names)
{
    Capture(1, "x");
    // Work after the call keeps Capture from becoming a tail call, which would drop Outer's frame
    // from the stack.
    names.push_back("done");
}

class Window {
public:
    virtual ~Window() = default;
    [[gnu::noinline]] virtual void Raise(bool& flag) const;
};

void Window::Raise(bool& flag) const
{
    // Set before the throw, so the test can tell that the body ran up to that point.
    flag = true;
    throw NilObjectException("raised");
}

[[gnu::noinline]] void StartupStep() { gCaptured = CaptureMangledStack(); }

} // namespace TraceProbe

TEST(StackTrace, MangleSignatureTable)
{
    struct Case {
        const char* demangled;
        // Tells whether the qualifier before the function name is a class, in which case the owner
        // is listed as the first parameter. It matters where the text cannot show it: a trailing
        // const, a constructor or a destructor yields the owner even when this is false.
        bool ownerIsClass;
        // The form is name%return%parameters, so int Ns::pick<int>(vector<int> const&) gives
        // Ns.pick%i4%A1i4. The return part stays empty when the text has none or says void. An &
        // marks non-const references to scalars and strings, but not to arrays or objects.
        // Parameter types without a code, such as void* or char, are dropped, and an empty result
        // means that the frame is not listed.
        const char* expected;
    };
    const Case cases[] = {
        {"AppHelper::Name(platform::Application const&)", false, "AppHelper.Name%%o<Application>"},
        {"AppVMK::Event_UnhandledException(platform::RuntimeException&)", true,
         "AppVMK.Event_UnhandledException%%o<AppVMK>o<RuntimeException>"},
        {"winMain::Thread1_Run(platform::Thread&)", true, "winMain.Thread1_Run%%o<winMain>o<Thread>"},
        {"Ns::f(signed char, short, int, long, long long)", false, "Ns.f%%i1i2i4i8i8"},
        {"Ns::f(unsigned char, unsigned short, unsigned int, unsigned long, unsigned long long)", false,
         "Ns.f%%u1u2u4u8u8"},
        {"Ns::f(float, double, bool, platform::Color)", false, "Ns.f%%f4f8bc"},
        {"Ns::f(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, "
         "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)",
         false, "Ns.f%%s&s"},
        {"Ns::f(int&, double&, int const&, platform::Color&, std::basic_string_view<char, std::char_traits<char> >)",
         false, "Ns.f%%&i4&f8i4&cs"},
        {"Ns::f(std::vector<int, std::allocator<int> > const&, std::vector<iTunesTrack*, "
         "std::allocator<iTunesTrack*> >&)",
         false, "Ns.f%%A1i4A1o<iTunesTrack>"},
        {"Ns::f(std::shared_ptr<XMLRPC::Client>, std::optional<platform::FolderItem> const&, Foo*, Foo const*)", false,
         "Ns.f%%o<XMLRPC.Client>o<FolderItem>o<Foo>o<Foo>"},
        {"Ns::f(char const*, void*, std::function<void ()>, char, long double, ...)", false, "Ns.f%%"},
        {"Ns::Owner::get() const", false, "Ns.Owner.get%%o<Ns.Owner>"},
        {"Ns::Owner::Owner(int)", false, "Ns.Owner.Owner%%o<Ns.Owner>i4"},
        {"Ns::Owner::~Owner()", false, "Ns.Owner.~Owner%%o<Ns.Owner>"},
        {"platform::FolderItem::Child(std::__cxx11::basic_string<char, std::char_traits<char>, "
         "std::allocator<char> > const&) const",
         false, "FolderItem.Child%%o<FolderItem>s"},
        {"Box<int>::put<double>(double)", true, "Box.put%%o<Box>f8"},
        {"int Ns::pick<int>(std::vector<int, std::allocator<int> > const&)", false, "Ns.pick%i4%A1i4"},
        {"void Ns::each<Foo>(Foo&)", false, "Ns.each%%o<Foo>"},
        {"Ns::Owner::operator()(int)", true, "Ns.Owner.operator()%%o<Ns.Owner>i4"},
        {"Ns::Owner::operator<(Ns::Owner const&) const", false, "Ns.Owner.operator<%%o<Ns.Owner>o<Ns.Owner>"},
        {"Ns::Owner::operator bool() const", false, "Ns.Owner.operator bool%%o<Ns.Owner>"},
        {"Ns::helper[abi:cxx11](int)", false, "Ns.helper%%i4"},
        {"Ns::work(int) [clone .cold]", false, "Ns.work%%i4"},
        {"outer(int)::Local::run()", true, "outer.Local.run%%o<outer.Local>"},
        {"free_function()", false, "free_function%%"},
        {"Ns::f(void)", false, "Ns.f%%"},
        // Library code and lambdas are not listed.
        {"std::_Function_handler<void (), Foo>::_M_invoke(std::_Any_data const&)", false, ""},
        {"Ns::f()::{lambda()#1}::operator()() const", false, ""},
        {"boost::context::detail::fiber_entry(boost::context::detail::transfer_t)", false, ""},
        {"QtPrivate::QFunctorSlotObject<Foo, 0, QtPrivate::List<>, void>::impl(int, QtPrivate::QSlotObjectBase*, "
         "QObject*, void**, bool*)",
         false, ""},
        {"platform::detail::yieldSlow()", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MangleSignature(c.demangled, c.ownerIsClass), c.expected) << c.demangled;

    // Cut anywhere, a signature reads as something or nothing, never as a failure.
    for (const Case& c : cases) {
        const std::string text = c.demangled;
        // The bound is inclusive, so the empty string and the whole text are both tried: the 11
        // characters of Ns::f(void) give 12 prefixes and 12 suffixes.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            EXPECT_NO_THROW(MangleSignature(text.substr(0, n), true)) << text.substr(0, n);
            EXPECT_NO_THROW(MangleSignature(text.substr(n), false)) << text.substr(n);
        }
    }
}

TEST(StackTrace, CaptureListsTheProgramsFramesInnermostFirst)
{
    std::vector<std::string> names;
    TraceProbe::Outer(1.5, names);
    // GoogleTest's own frames (compiled into the test) and the C library's below main are left out;
    // GoogleTest's inline entry function only has a frame of its own in unoptimised builds.
    std::erase(TraceProbe::gCaptured, "RUN_ALL_TESTS%%");
    // GoogleTest builds this class name from the suite and test names, so renaming the test means
    // changing this string too.
    const std::string test = "StackTrace_CaptureListsTheProgramsFramesInnermostFirst_Test";
    EXPECT_EQ(TraceProbe::gCaptured, (std::vector<std::string> {
                                         "TraceProbe.Capture%%i4s",
                                         "TraceProbe.Outer%%f8A1s",
                                         test + ".TestBody%%o<" + test + ">",
                                         "% main",
                                     }));
}

TEST(StackTrace, AnExceptionsStackStartsAtTheFunctionThatMadeIt)
{
    TraceProbe::Window window;
    bool flag = false;
    try {
        window.Raise(flag);
        FAIL() << "no exception";
    } catch (const NilObjectException& e) {
        // Stops here if the stack is empty, since front() and back() on an empty vector are
        // undefined.
        ASSERT_FALSE(e.Stack.empty());
        // Raise is a const member, so its owner comes first, followed by &b for the bool it may
        // change.
        EXPECT_EQ(e.Stack.front(), "TraceProbe.Window.Raise%%o<TraceProbe.Window>&b");
        EXPECT_EQ(e.Stack.back(), "% main");
    }
    EXPECT_TRUE(flag);
}

TEST(StackTrace, NamedFramesCarryTheirFixedText)
{
    // Registered before the probe runs, so that the capture shows this text instead of a signature
    // built from the function's name.
    NameFrame(&TraceProbe::StartupStep, "_NewAppInstance");
    TraceProbe::StartupStep();
    ASSERT_FALSE(TraceProbe::gCaptured.empty());
    EXPECT_EQ(TraceProbe::gCaptured.front(), "_NewAppInstance");
}
