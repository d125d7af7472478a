// Runs a built program as a separate process, optionally with one of its standard descriptors
// closed, and collects its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vantrel::test_support {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `cwd`. Standard input is /dev/null; standard output and error
// are captured. `closed` (0, 1 or 2) names a descriptor the program starts with closed; -1
// closes none.
inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, int closed = -1,
                              const std::string& cwd = ".") {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (closed >= 0) posix_spawn_file_actions_addclose(&actions, closed);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    // Both pipes are read together, so a program that fills one never waits on the other.
    pollfd pipes[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* buffers[2] = {&run.out, &run.err};
    for (int open = 2; spawned == 0 && open > 0;) {
        if (::poll(pipes, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(pipes[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                buffers[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                pipes[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace vantrel::test_support
