#pragma once
// Runs an external tool from an argument list (never through a shell) and waits for it, with a time
// limit. Blocks the calling thread without running the event loop, so no cooperative thread, timer
// or socket event runs meanwhile; call it from the event loop's thread or a cooperative thread.

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct ToolResult {
    /// The program was found and began to run.
    bool Started = false;
    /// It was still running at the time limit and was killed (with everything it started).
    bool TimedOut = false;
    /// Its exit status; -1 unless it ended by itself (not started, killed, crashed).
    int ExitCode = -1;
    /// Everything it wrote to its standard output. Its standard error is discarded.
    std::string Output;

    /// Ended by itself with status 0.
    bool Succeeded() const noexcept { return Started && !TimedOut && ExitCode == 0; }
};

/// Runs `program` with `arguments`. A program name without a "/" is looked up on the PATH; a path
/// is used as it is. The tool reads an empty standard input. When it has not ended after `limit`,
/// its process group is killed and the result says TimedOut.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit);

} // namespace platform
