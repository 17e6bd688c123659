/*
 * Checks how raw stack entries turn into readable signatures. An entry holds the function name, a
 * result code and the parameter codes, separated by percent signs. One table covers whole entries
 * and a second the parameter codes alone, and a further test shows that CleanStack keeps the order
 * and drops entries that clean to empty text. The remaining tests throw real exceptions through
 * functions that are not inlined, so the names recorded at run time take the same path as the
 * handwritten ones.
 */
#include "frame/StackCleaner.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/StackTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::RuntimeException;

TEST(StackCleaner, CleanMangledFunctionTable)
{
    struct Case {
        const char* entry;
        const char* readable;
    };
    // An empty result code or v gives Sub, others Function, and # gives Event. A leading object
    // parameter is dropped when it equals the text before the first dot, so iTunesClass goes but
    // winMain.winMain stays. Take Obj.=*Both%%o<Obj>sA1i4: o<Obj> matches the owner and goes, s
    // becomes string and A1i4 becomes int32(). The marks = and * then put assigns and paramarray
    // before the last parameter, while $ puts extends before the first. Marks without a parameter
    // to attach to leave no trace.
    const Case cases[] = {
        {"AppVMK.Event_UnhandledException%b%o<AppVMK>o<RuntimeException>",
         "Function AppVMK.Event_UnhandledException( RuntimeException ) as boolean"},
        {"App.Event_OpenBefore%%o<App>", "Sub App.Event_OpenBefore()"},
        {"FolderItemHelper.$DeleteAll%%o<FolderItem>", "Sub FolderItemHelper.DeleteAll( extends FolderItem )"},
        {"DragItem.=PrivateRawData%%o<DragItem>ss", "Sub DragItem.PrivateRawData( string, assigns string )"},
        {"Listbox.*AddRow%%o<Listbox>A1s", "Sub Listbox.AddRow( paramarray string() )"},
        {"Bitwise.*BitAnd%u8%u8u8A1u8", "Function Bitwise.BitAnd( uint64, uint64, paramarray uint64() ) as uint64"},
        {"winMain.winMain.Thread1_Run%%o<winMain.winMain>o<Thread>",
         "Sub winMain.winMain.Thread1_Run( winMain.winMain, Thread )"},
        {"iTunesClass.AutoSync.Get%b%o<iTunesClass>i4", "Function iTunesClass.AutoSync.Get( int32 ) as boolean"},
        {"XMLRPC.Client.ProcessResponse%v%o<XMLRPC.Client>s", "Sub XMLRPC.Client.ProcessResponse( XMLRPC.Client, string )"},
        // Markers stack their prefixes in the order "$", "=", "*".
        {"Obj.=*Both%%o<Obj>sA1i4", "Sub Obj.Both( string, paramarray assigns int32() )"},
        {"Mod.$=Ext%%o<Thing>i2", "Sub Mod.Ext( extends Thing, assigns int16 )"},
        {"Mod.$Alone%%o<Thing>", "Sub Mod.Alone( extends Thing )"},
        {"Mod.=*Empty%%", "Sub Mod.Empty()"},
        // "$" keeps the object even when it matches the owner.
        {"Thing.$Self%%o<Thing>", "Sub Thing.Self( extends Thing )"},
        {"Window1.#Open%%o<Window1>", "Event Window1.Open()"},
        {"Window1.#Paint%b%o<Window1>o<Graphics>", "Event Window1.Paint( Graphics ) as boolean"},
        // Fields after the third are not read; an owner without "." is the whole name.
        {"Solo%%o<Solo>i4%extra%more", "Sub Solo( int32 )"},
        {"Mod.Pick%A1s%", "Function Mod.Pick() as string()"},
        // The start-up chain and entries without type information give nothing.
        {"_Main", ""},
        {"% main", ""},
        {"_NewAppInstance", ""},
        {"_Startup", ""},
        {"Two%fields", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackCleaner::CleanMangledFunction(c.entry), c.readable) << c.entry;
    // The listed start-up frames must clean to empty text, as that is what keeps them out of a
    // cleaned stack.
    for (const std::string& frame : StackCleaner::StartupFrames())
        EXPECT_EQ(StackCleaner::CleanMangledFunction(frame), "") << frame;
    EXPECT_EQ(StackCleaner::StartupFrames().size(), 6u);
}

TEST(StackCleaner, ParseParamsTable)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* codes;
        List types;
    };
    // A and a digit make the next type an array, with one comma fewer than the digit: A3f8 gives
    // double(,,). A digit of 0 or a character that is no digit gives plain brackets. Each & adds
    // one byref to the type that follows, and is lost if none does. v yields no parameter and
    // leaves a pending array mark in place, so A1vs is string(). A float size other than 4 or 8
    // yields nothing, while an unreadable integer size counts as 0. Nested angle brackets are
    // matched, then left out of the name.
    const Case cases[] = {
        {"A2i4", {"int32(,)"}},
        {"&A1s", {"byref string()"}},
        {"f4f8", {"single", "double"}},
        {"v", {}},
        {"", {}},
        {"A1", {}},
        {"A1vs", {"string()"}},
        {"i1i2i4i8u1u2u4u8", {"int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"}},
        {"bsc", {"boolean", "string", "color"}},
        {"o<XMLRPC.Client>o<A<B>>", {"XMLRPC.Client", "AB"}},
        {"&i4&", {"byref int32"}},
        {"ixu0", {"int0", "uint0"}},
        {"f2s", {"string"}},
        {"A3f8&b", {"double(,,)", "byref boolean"}},
        {"A0s", {"string()"}},
        {"Axs", {"string()"}},
        {"&&s", {"byref byref string"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackCleaner::ParseParams(c.codes), c.types) << c.codes;
}

TEST(StackCleaner, CleanStackKeepsOrderAndDropsWhatCleansToNothing)
{
    RuntimeException error("x");
    // Just the first and third entries have the three fields a signature needs, so two lines
    // remain, in their old order.
    error.Stack = {"App.Event_OpenBefore%%o<App>", "_Startup", "Mod.F%i4%s", "_NewAppInstance", "_Main", "% main"};
    EXPECT_EQ(StackCleaner::CleanStack(error),
              (std::vector<std::string> {"Sub App.Event_OpenBefore()", "Function Mod.F( string ) as int32"}));

    // A stack made up wholly of start-up and event loop frames must give an empty list.
    error.Stack = {std::string(platform::kRegisterApplicationFrame), "_NewAppInstance", "_Main", "% main",
                   std::string(platform::kRunEventLoopFrame)};
    EXPECT_TRUE(StackCleaner::CleanStack(error).empty());
    error.Stack.clear();
    EXPECT_TRUE(StackCleaner::CleanStack(error).empty());
}

// Real functions with external linkage: the stack of an exception made inside them names them.
namespace StackCleanerProbe {

// Its parameters try out how C++ types are shown: the constant string reference comes out as
// string and the vector of strings as string(), neither of them with byref.
[[gnu::noinline]] void Inner(int depth, const std::string& label, std::vector<std::string>& out)
{
    out.push_back(label);
    // The throw depends on an argument, so Inner is not a function that cannot return, which would
    // let the compiler drop the rest of Middle. The test passes 2.
    if (depth >= 0)
        throw platform::NilObjectException("nil");
}

[[gnu::noinline]] void Middle(long long count, bool& reached)
{
    std::vector<std::string> names;
    Inner(static_cast<int>(count), "probe", names);
    // With work left after the call, Inner cannot be entered by a tail call that would take the
    // frame of Middle off the stack.
    reached = true;
}

} // namespace StackCleanerProbe

// Declared outside an unnamed namespace, so its member has external linkage and a name that the
// stack can show.
class StackCleanerWindow {
public:
    virtual ~StackCleanerWindow() = default;
    [[gnu::noinline]] virtual void Thread1_Run(double weight);
};

void StackCleanerWindow::Thread1_Run(double weight)
{
    bool reached = false;
    // The 2.0 from the test becomes 2 here and reaches Inner as its depth. Writing to reached
    // through a reference is what shows up as byref boolean.
    StackCleanerProbe::Middle(static_cast<long long>(weight), reached);
}

TEST(StackCleaner, ARealExceptionCleansToTheFunctionsThatWereActive)
{
    StackCleanerWindow window;
    try {
        window.Thread1_Run(2.0);
        FAIL() << "no exception";
    } catch (const platform::NilObjectException& e) {
        const std::vector<std::string> lines = StackCleaner::CleanStack(e);
        const std::vector<std::string> expected = {
            "Sub StackCleanerProbe.Inner( int32, string, string() )",
            "Sub StackCleanerProbe.Middle( int64, byref boolean )",
            "Sub StackCleanerWindow.Thread1_Run( double )",
        };
        // Must hold before the first three lines are copied, or the range would run past the end.
        // Frames of the test framework may follow, so the rest is not compared.
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "% main"), 0);
    }
}

// The stack of an exception of the C++ library is its throw's, kept on Linux only (ThrowSite.h).
#if defined(__linux__)
namespace StackCleanerProbe {

[[gnu::noinline]] int Lookup(const std::vector<int>& values, int index)
{
    // Index 5 in a vector of two makes at() throw std::out_of_range from inside the library, not
    // from a throw written here.
    return values.at(static_cast<std::size_t>(index));
}

} // namespace StackCleanerProbe

// The running program: an event handler of the event loop fails with an exception of the C++
// library, which the application's handler turns into readable lines.
class StackCleanerApp : public platform::Application {
public:
    // Filled by the handler; still empty if it did not run, which the size check in the test
    // catches.
    std::vector<std::string> Lines;

    [[gnu::noinline]] void Event_Open() override { StackCleanerProbe::Lookup({1, 2}, 5); }
    bool Event_UnhandledException(RuntimeException& error) override
    {
        Lines = StackCleaner::CleanStack(error);
        // Ends the event loop, so that Run returns 0 to the test. Returning true reports the
        // exception as handled.
        Quit(0);
        return true;
    }
};

TEST(StackCleaner, AnExceptionOfTheLibraryInARunningProgramCleansToTheFaultAndItsCallers)
{
    StackCleanerApp app;
    ASSERT_EQ(app.Run(), 0);
    // The fault first, then its callers up to the event loop, which is left out like the start-up
    // chain; nothing of the handling itself.
    ASSERT_GE(app.Lines.size(), 2u);
    // Lookup returns int and still appears as Sub, because the symbol name of an ordinary C++
    // function does not carry its result type.
    EXPECT_EQ(app.Lines[0], "Sub StackCleanerProbe.Lookup( int32(), int32 )");
    EXPECT_EQ(app.Lines[1], "Sub StackCleanerApp.Event_Open()");
    for (const std::string& line : app.Lines) {
        EXPECT_EQ(line.find("Application.Run"), std::string::npos) << line;
        EXPECT_EQ(line.find("HandleException"), std::string::npos) << line;
    }
}
#endif
