/*
 * Runs a program under test as a child process on Windows and gathers what it writes through two
 * pipes. The constructor builds the command line and environment block, starts the process and
 * leaves one reader thread on each pipe, which appends to m_result under the mutex and signals the
 * condition variable. WaitForOutput sleeps on that variable until the text or the end of both
 * pipes comes. Finish joins the readers before it takes the exit code, and the destructor ends a
 * child that was never finished. CanonicalJsonLines normalises JSON within the test process.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/utf.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {

const std::vector<std::string> kEnglish = {"HALVEX_UI_LANGUAGE=1033"};
const std::vector<std::string> kChinese = {"HALVEX_UI_LANGUAGE=2052"};

namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = FromUtf8(text);
  return std::wstring(wide.begin(), wide.end());
}

// One word of a command line as the C runtime splits it again: quotes around words with
// spaces or quotes, backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring& word) {
  // An empty word must be quoted too, or it would vanish from the command line.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: a\"b has one, so 1 * 2 + 1 = 3 are written
    // and then the quote, while the one in a\b stays single.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows these, so they are doubled: a word ending in one backslash ends in
  // two and the quote.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The test's own environment with the overrides set, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const std::vector<std::string>& overrides) {
  std::vector<std::wstring> entries;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring current(entry);
    // The search starts at 1 because Windows keeps entries such as =C:=C:\dir, whose name itself
    // begins with '='.
    const std::wstring name = current.substr(0, current.find(L'=', 1) + 1);
    bool overridden = false;
    for (const std::string& override : overrides) {
      overridden = overridden || Wide(override).rfind(name, 0) == 0;
    }
    if (!overridden) entries.push_back(current);
  }
  FreeEnvironmentStringsW(own);
  for (const std::string& override : overrides) entries.push_back(Wide(override));
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  // Each entry has its own terminator; this further one ends the block.
  return block + L'\0';
}

}  // namespace

// Each output pipe is drained by a thread of its own, so that the child never blocks on a
// full pipe while the test waits for the other.
struct ChildProcess::System {
  PROCESS_INFORMATION process{};
  std::mutex mutex;
  std::condition_variable arrived;
  // Guarded by the mutex, as are the output strings while the readers run.
  int openPipes = 0;
  std::thread readers[2];
  bool finished = false;

  // With `firstLineOnly`, the pipe is closed once a whole line has come.
  void Drain(HANDLE pipe, std::string& sink, bool firstLineOnly) {
    char buffer[4096];
    DWORD got = 0;
    // The read waits outside the lock, so the other reader and WaitForOutput can go on meanwhile.
    // It fails once the last write end is closed, which ends the loop.
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> lock(mutex);
      sink.append(buffer, got);
      arrived.notify_all();
      if (firstLineOnly && sink.find('\n') != std::string::npos) break;
    }
    CloseHandle(pipe);
    std::lock_guard<std::mutex> lock(mutex);
    // Lowered only after the last append, so a waiter that sees zero has all the output before it.
    --openPipes;
    arrived.notify_all();
  }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const ChildSetup& setup)
    : m_system(std::make_unique<System>()) {
  System& child = *m_system;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE reads[2] = {};
  HANDLE writes[2] = {};
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(CreatePipe(&reads[i], &writes[i], &inherit, 0));
    // The child must not inherit the read ends: with its own copy open, its writes would not fail
    // after Drain closes the pipe early.
    SetHandleInformation(reads[i], HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = writes[0];
  startup.hStdError = writes[1];

  std::wstring commandLine = Quoted(Wide(program));
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
  std::wstring block = EnvironmentBlock(environment);
  const std::wstring wideProgram = Wide(program);
  // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
  // has to be on for the standard handles to reach the child.
  const BOOL started = CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr,
                                      TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      block.data(), nullptr, &startup, &child.process);
  // The child has its own copies by now. Write ends left open here would keep both readers waiting
  // for ever.
  for (HANDLE handle : {writes[0], writes[1], nothing}) CloseHandle(handle);
  EXPECT_TRUE(started) << "cannot start " << program << ": error " << GetLastError();
  // Set before the threads exist, as each of them lowers it once.
  child.openPipes = 2;
  child.readers[0] = std::thread([&child, this, pipe = reads[0], setup] {
    child.Drain(pipe, m_result.out, setup.closeOutputAfterFirstLine);
  });
  child.readers[1] =
      std::thread([&child, this, pipe = reads[1]] { child.Drain(pipe, m_result.err, false); });
}

ChildProcess::~ChildProcess() {
  System& child = *m_system;
  if (!child.finished && child.process.hProcess != nullptr) {
    // Killing comes before joining, since the readers end only when the child's write ends close.
    TerminateProcess(child.process.hProcess, 1);
  }
  for (std::thread& reader : child.readers) {
    if (reader.joinable()) reader.join();
  }
  if (child.process.hProcess != nullptr) CloseHandle(child.process.hProcess);
  if (child.process.hThread != nullptr) CloseHandle(child.process.hThread);
}

bool ChildProcess::WaitForOutput(const std::string& text) {
  System& child = *m_system;
  std::unique_lock<std::mutex> lock(child.mutex);
  child.arrived.wait(lock, [&] {
    return m_result.out.find(text) != std::string::npos ||
           m_result.err.find(text) != std::string::npos || child.openPipes == 0;
  });
  // Looked for again because the wait also ends when both pipes close without the text.
  return m_result.out.find(text) != std::string::npos ||
         m_result.err.find(text) != std::string::npos;
}

ProcessResult ChildProcess::Finish() {
  System& child = *m_system;
  // After the joins nothing else touches m_result, so the rest needs no lock.
  for (std::thread& reader : child.readers) {
    if (reader.joinable()) reader.join();
  }
  if (child.process.hProcess != nullptr) {
    WaitForSingleObject(child.process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(child.process.hProcess, &code))
      m_result.exitCode = static_cast<int>(code);
  }
  child.finished = true;
  return m_result;
}

std::vector<std::string> CanonicalJsonLines(const std::string& lines) {
  std::vector<std::string> canonical;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a malformed line gives a discarded value, which is no object and fails
    // the check below instead of throwing.
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(value.is_object()) << "not a JSON object: " << line;
    // nlohmann::json keeps its members sorted by name.
    canonical.push_back(value.dump());
  }
  return canonical;
}

}  // namespace halvex::testing
