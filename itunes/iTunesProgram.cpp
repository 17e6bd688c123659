/*
 * Supplies the behaviour of a run without windows and holds the one installed program, which
 * Install replaces and Current looks up afresh on each call.
 */
#include "itunes/iTunesProgram.h"

#include <cstdio>
#include <utility>

namespace {

// A static inside a function is built on first use, so Install works even during the start-up of
// other statics.
std::shared_ptr<iTunesProgram>& installed()
{
    static std::shared_ptr<iTunesProgram> program;
    return program;
}

} // namespace

void iTunesProgram::Log(std::string_view) noexcept { }

std::string iTunesProgram::Name()
{
    return {};
}

bool iTunesProgram::AskLeave(const std::string&, const std::string&, const std::string&)
{
    return false;
}

void iTunesProgram::ShowMessage(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool iTunesProgram::LaunchFile(const platform::FolderItem&)
{
    return false;
}

void iTunesProgram::Install(std::shared_ptr<iTunesProgram> program)
{
    installed() = std::move(program);
}

// The reference does not keep the program alive: a later Install can destroy it, so call Current
// again instead of storing the result.
iTunesProgram& iTunesProgram::Current()
{
    static iTunesProgram windowless;
    const auto& program = installed();
    return program ? *program : windowless;
}
