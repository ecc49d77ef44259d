// fork + pipes; the child's standard output and input are redirected.
#include "support/capture_exit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

ChildResult RunAndCapture(const std::function<void()>& body, const std::string& stdin_text) {
  std::fflush(stdout);
  int out_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(in_pipe[0], 0);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(in_pipe[0]);
    close(in_pipe[1]);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(out_pipe[1]);
  close(in_pipe[0]);
  // The input is small in every test, so writing it all before reading cannot dead-lock
  // on a full pipe in practice; write it in one go and close.
  if (!stdin_text.empty()) {
    ssize_t written = write(in_pipe[1], stdin_text.data(), stdin_text.size());
    (void)written;
  }
  close(in_pipe[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

ChildResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const std::string& stdin_text) {
  return RunAndCapture(
      [&] {
        // A session of its own: the program must not find the tester's terminal.
        setsid();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
      },
      stdin_text);
}
