/*
 * Runs a program under test as a child process and gathers what it writes, over two pipes or one
 * pseudo-terminal. The constructor forks and execs; from then on Collect is the one place that
 * reads the child's output, moving what has arrived into m_result and closing a descriptor at its
 * end. WaitForOutput and Finish drive Collect on the caller's thread, so output advances only
 * while one of them runs. Finish also reaps the child, and the destructor kills a child that was
 * never finished. CanonicalJsonLines uses the same class to run a Python script that normalises
 * JSON.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/cli/tool_process.h"

extern char** environ;

namespace halvex::testing {

const std::vector<std::string> kEnglish = {"LC_ALL=en_US.UTF-8"};
const std::vector<std::string> kChinese = {"LC_ALL=zh_CN.UTF-8"};

struct ChildProcess::System {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
  bool finished = false;
  bool closeOutAfterFirstLine = false;

  bool Collect(bool block, ProcessResult& result);  // false once nothing more can come
};

namespace {

// In the child, before exec: a file-size limit makes writes beyond it fail with EFBIG
// rather than end the program with SIGXFSZ, as a full disk does.
void LimitFileSize(size_t bytes) {
  if (bytes == 0) return;
  // An ignored signal stays ignored across execve, so this still holds in the program itself.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string current(*entry);
    // The name keeps its '=': an entry LC=x gives "LC=", which LC_ALL=... does not begin with,
    // while a bare "LC" would match and drop the entry.
    const std::string name = current.substr(0, current.find('=') + 1);
    bool overridden = false;
    for (const std::string& override : overrides) {
      overridden = overridden || override.rfind(name, 0) == 0;
    }
    if (!overridden) merged.push_back(current);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The pointers lead into the strings' own buffers, so the vector passed in must stay alive and
// unchanged until exec. The closing null ends the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const ChildSetup& setup)
    : m_system(std::make_unique<System>()) {
  System& child = *m_system;
  // A terminal carries both streams over one descriptor, so the early close applies to pipes only.
  child.closeOutAfterFirstLine = setup.closeOutputAfterFirstLine && !setup.terminal;
  // Everything the child needs is built before the fork: after it, only exec.
  std::vector<std::string> argvStrings = {program};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envStrings = MergedEnvironment(environment);
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);

  if (setup.terminal) {
    int master = -1;
    winsize size{24, setup.terminalColumns, 0, 0};
    child.pid = forkpty(&master, nullptr, nullptr, setup.terminalColumns > 0 ? &size : nullptr);
    if (child.pid == 0) {
      LimitFileSize(setup.fileSizeLimit);
      execve(program.c_str(), argv.data(), envp.data());
      // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
      // would run and flush a second time.
      _exit(127);
    }
    child.outFd = master;
  } else {
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe ends out of the program; the copies that dup2 makes on 0, 1 and
    // 2 do not inherit the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    child.pid = fork();
    if (child.pid == 0) {
      LimitFileSize(setup.fileSizeLimit);
      dup2(nothing, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(nothing);
    // While the parent held a write end, its reads would never come to end of file and Finish
    // would not return.
    close(out[1]);
    close(err[1]);
    child.outFd = out[0];
    child.errFd = err[0];
  }
  EXPECT_GT(child.pid, 0) << "cannot start " << program;
}

ChildProcess::~ChildProcess() {
  System& child = *m_system;
  if (!child.finished && child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  for (const int fd : {child.outFd, child.errFd}) {
    if (fd >= 0) close(fd);
  }
}

bool ChildProcess::System::Collect(bool block, ProcessResult& result) {
  // poll skips negative descriptors, so a stream that is already closed needs no special case.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  if (outFd < 0 && errFd < 0) return false;
  if (poll(fds, 2, block ? -1 : 0) < 0) return errno == EINTR;
  std::string* sinks[2] = {&result.out, &result.err};
  int* owners[2] = {&outFd, &errFd};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(got));
      // The newline is sought in all output so far, as the first line may come in several reads.
      // Once the read end is closed, the child's next write to stdout meets a broken pipe.
      if (i == 0 && closeOutAfterFirstLine && result.out.find('\n') != std::string::npos) {
        close(outFd);
        outFd = -1;
      }
    } else if (got == 0 || errno != EINTR) {
      // End of file, or EIO from a terminal whose last writer has gone.
      close(fds[i].fd);
      *owners[i] = -1;
    }
  }
  return outFd >= 0 || errFd >= 0;
}

bool ChildProcess::WaitForOutput(const std::string& text) {
  for (;;) {
    if (m_result.out.find(text) != std::string::npos ||
        m_result.err.find(text) != std::string::npos) {
      return true;
    }
    if (!m_system->Collect(true, m_result)) return false;
  }
}

void ChildProcess::Signal(int signalNumber) {
  // The check matters: kill with pid -1 would signal every process the user may signal.
  if (m_system->pid > 0) kill(m_system->pid, signalNumber);
}

ProcessResult ChildProcess::Finish() {
  System& child = *m_system;
  // Output is drained before waitpid, since a child blocked on a full pipe would never exit.
  while (child.Collect(true, m_result)) {
  }
  int status = 0;
  // A child ended by a signal has no exit status, so exitCode then keeps the value it had.
  if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status)) {
    m_result.exitCode = WEXITSTATUS(status);
  }
  // The pid has been reaped and may be given to another process, so the destructor must no longer
  // kill it.
  child.finished = true;
  return m_result;
}

std::vector<std::string> CanonicalJsonLines(const std::string& lines) {
  char path[] = "/tmp/halvex-json-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  close(fd);
  // The temporary stream is flushed and closed at the end of this statement, before Python opens
  // the file.
  std::ofstream(path, std::ios::binary) << lines;
  static const char* const kScript =
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    value = json.loads(line)\n"
      "    if not isinstance(value, dict):\n"
      "        sys.exit('not a JSON object: ' + line)\n"
      "    print(json.dumps(value, sort_keys=True, separators=(',', ':'), ensure_ascii=False))\n";
  const ProcessResult python = ChildProcess(HALVEX_PYTHON3, {"-c", kScript, path}, {}).Finish();
  std::remove(path);
  EXPECT_EQ(python.exitCode, 0) << python.err << "\nin:\n" << lines;
  std::vector<std::string> canonical;
  std::istringstream in(python.out);
  for (std::string line; std::getline(in, line);) canonical.push_back(line);
  return canonical;
}

}  // namespace halvex::testing
