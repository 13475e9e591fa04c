#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

namespace halvex {

// Runs `work` in a child process of its own, so that its peak memory is its own, and hands
// back what it returned. False when the child did not end with a result.
template <typename Result, typename Work>
bool RunForked(Work work, Result& result) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const Result made = work();
    const ssize_t written = write(pipeEnds[1], &made, sizeof made);
    _exit(written == sizeof made ? 0 : 1);
  }
  close(pipeEnds[1]);
  const ssize_t got = read(pipeEnds[0], &result, sizeof result);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got == sizeof result && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace halvex
