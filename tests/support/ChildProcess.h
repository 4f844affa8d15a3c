// Runs the current test again in a child process of the same test binary, for tests of how a process ends: the
// child learns its part from childPart() and leaves main its own way; the parent reads how it ended.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace k72test {

struct ChildEnd {
  int status = -1;        // the exit status; -1 when a signal ended the child
  int signal = 0;         // the signal that ended it
  bool timedOut = false;  // still running at the deadline, so killed
  std::string output;     // what it wrote on stdout and stderr

  bool clean() const { return !timedOut && signal == 0 && status == 0; }
};

// The part runChild gave this process; empty in the test run itself.
inline std::string childPart() {
  const char* part = std::getenv("K72_TEST_CHILD");
  return part ? part : "";
}

// Runs this binary on the current test alone, with `part` in K72_TEST_CHILD and the rest of this process's
// environment; kills it when it still runs after `seconds`.
inline ChildEnd runChild(const std::string& part, double seconds) {
  ChildEnd end;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("K72_TEST_CHILD=", 0) != 0) envs.emplace_back(*e);
  envs.push_back("K72_TEST_CHILD=" + part);
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (ec || ::pipe2(fds, O_CLOEXEC) != 0) return end;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return end;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      end.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    end.output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  if (WIFEXITED(raw)) end.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
  if (end.timedOut) end.signal = 0;
  return end;
}

}  // namespace k72test
