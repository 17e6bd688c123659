/*
 * Restarts the test program as process 1 of a new PID namespace by replacing it with the unshare
 * tool. Each way of making the namespace is first tried on a harmless command, because a
 * successful exec leaves no program behind to try the next one. The restarted program knows itself
 * by a variable and its process id and carries on with its tests. When no way works, a global test
 * environment carries the collected reasons into the test run and skips or fails it there.
 */
#include "tests/support/ProcessBox.h"

#include "tests/support/Skips.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::test {

namespace {

// Set for the program that runs inside the box; with process id 1 it tells the program that the
// box is its own (a program started from inside a box is not its first process).
constexpr const char* kBoxVariable = "CORVANE_PROCESS_BOX";

// ctest reports a program whose output holds this as skipped (SKIP_REGULAR_EXPRESSION).
constexpr const char* kSkipHeadline = "Skipped: these tests start, look for or end processes by name and run only "
                                      "in a private PID namespace, which cannot be made here: ";

class NoProcessBox : public ::testing::Environment {
public:
    explicit NoProcessBox(std::string why)
        : mWhy(std::move(why))
    {
    }

    // Runs before the first test; a skip or a fatal failure here keeps the tests themselves from
    // running.
    void SetUp() override
    {
        if (SkipsForbidden())
            FAIL() << "No private PID namespace can be made here, and these tests must not be skipped: " << mWhy;
        GTEST_SKIP() << kSkipHeadline << mWhy;
    }

private:
    std::string mWhy;
};

#if defined(__linux__)

struct Way {
    const char* Name;
    std::vector<std::string> Options;
};

// As root the namespaces are made directly; otherwise a user namespace in which we are root.
const Way kWays[] = {{"as this user", {}}, {"through a user namespace", {"--user", "--map-root-user"}}};

std::vector<std::string> unshareCommand(const Way& way)
{
    std::vector<std::string> command = {"unshare"};
    command.insert(command.end(), way.Options.begin(), way.Options.end());
    // --kill-child: when unshare itself is killed (a test's time-out), the box goes with it.
    for (const char* option : {"--pid", "--fork", "--mount-proc", "--kill-child"})
        command.emplace_back(option);
    return command;
}

// The pointers lead into the strings of `args`, which must outlive the result and stay unchanged.
// The null at the end is what the exec calls need to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& args)
{
    std::vector<char*> out;
    for (std::string& a : args)
        out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

/// Makes a box for `true` the given way; "" when that worked, else what went wrong.
std::string tryWay(const Way& way)
{
    std::vector<std::string> command = unshareCommand(way);
    command.emplace_back("true");
    std::vector<char*> args = pointers(command);

    int out[2];
    // Close-on-exec keeps both ends out of the child, except for the copy that becomes its stderr.
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "unshare", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our writing end must be closed before reading, or the read below would never see the end of
    // the output.
    close(out[1]);
    std::string said;
    char buffer[512];
    for (;;) {
        // The output is drained before waitpid: a child blocked on a full pipe would never exit.
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            said.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    // posix_spawnp returns its error instead of setting errno, and then there is no child to wait
    // for.
    if (spawned != 0)
        return std::string("cannot run unshare (util-linux): ") + std::strerror(spawned);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    said = trimmed(said);
    return said.empty() ? "unshare failed" : said;
}

#endif

} // namespace

bool InProcessBox()
{
    const char* marker = std::getenv(kBoxVariable);
    // Both are needed: programs started inside the box inherit the variable but have other process
    // ids, and process 1 of some other container lacks the variable.
    return getpid() == 1 && marker && std::string_view(marker) == "1";
}

void EnterProcessBox(char** argv)
{
    if (InProcessBox())
        return;
    std::string why;
#if defined(__linux__)
    char self[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept free for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        why = std::string("cannot find this program's file: ") + std::strerror(errno);
    } else {
        self[length] = '\0';
        for (const Way& way : kWays) {
            const std::string complaint = tryWay(way);
            if (!complaint.empty()) {
                // Complaints add up, as in "as this user: X; through a user namespace: Y".
                why += (why.empty() ? "" : "; ") + std::string(way.Name) + ": " + complaint;
                continue;
            }
            std::vector<std::string> command = unshareCommand(way);
            // Ends unshare's own options, so that test arguments such as --gtest_filter reach the
            // program.
            command.emplace_back("--");
            command.emplace_back(self);
            for (char** arg = argv + 1; *arg; ++arg)
                command.emplace_back(*arg);
            std::vector<char*> args = pointers(command);
            setenv(kBoxVariable, "1", 1);
            // Returns only on failure; the variable is then removed again, since this process is
            // not in a box.
            execvp("unshare", args.data());
            why = std::string("cannot run unshare (util-linux): ") + std::strerror(errno);
            unsetenv(kBoxVariable);
            break;
        }
    }
#else
    (void)argv;
    why = "this system has no PID namespaces";
#endif
    ::testing::AddGlobalTestEnvironment(new NoProcessBox(why));
}

} // namespace corvane::test
