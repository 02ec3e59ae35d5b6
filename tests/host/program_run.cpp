/*
 * Runs a program in a child process whose output goes to files in a scratch directory, then
 * returns that output with the exit status. run_korva builds the argument and environment arrays
 * before the fork, so the child only has to redirect its streams, change directory and execute.
 * The parent may feed a pipe and send SIGINT, then polls until the child ends or the deadline
 * passes, and reads the output files after that.
 */
#include "tests/host/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/support/scratch_directory.h"

extern char** environ;

namespace host_test {

std::string data_directory() {
    const char* data = std::getenv("KORVA_DATA");
    return data != nullptr ? data : "";
}

ProgramRun run_korva(const ProgramRequest& request) {
    support::ScratchDirectory io;
    io.write("in", request.input);
    const std::string in = (io.path() / "in").string();
    const std::string out = (io.path() / "out").string();
    const std::string err = (io.path() / "err").string();

    std::vector<std::string> args = {request.program.empty() ? KORVA_PROGRAM : request.program};
    args.insert(args.end(), request.args.begin(), request.args.end());
    // These pointers lead into the strings of args, so args must not change or go away before
    // execve. The null entry marks the end of the array.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), request.environment.begin(), request.environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int input_pipe[2] = {-1, -1};
    if (request.hold_input_open && pipe(input_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // With its own copy of the write end open, the child would never see the end of its input.
        if (input_pipe[1] >= 0) close(input_pipe[1]);
        const int in_fd = input_pipe[0] >= 0 ? input_pipe[0] : open(in.c_str(), O_RDONLY);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!request.directory.empty() && chdir(request.directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProgramRun run;
    if (input_pipe[0] >= 0) {
        close(input_pipe[0]);
        if (write(input_pipe[1], request.input.data(), request.input.size()) < 0) return run;
    }
    if (pid < 0) return run;
    if (request.interrupt_after) {
        std::this_thread::sleep_for(*request.interrupt_after);
        kill(pid, SIGINT);
    }
    // A program that does not end within a minute is stopped: the run fails instead of hanging.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Closing this only after the wait keeps the program from meeting the end of its input while
    // it runs.
    if (input_pipe[1] >= 0) close(input_pipe[1]);
    // An exit code passes through unchanged; death by SIGINT (2) gives 130, by SIGKILL (9) 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = io.read("out");
    run.err = io.read("err");
    return run;
}

}  // namespace host_test
