// A private Xvfb server for the window tests.
#include "tests/support/XvfbServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

// Runs an X server as a child process for as long as the object lives. The constructor spawns it
// with the write end of a pipe and blocks until the display number arrives there; the destructor
// stops it.
extern char** environ;

namespace k72test {

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string fd = std::to_string(fds[1]);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read below would never see end of file if Xvfb
  // quit without answering.
  close(fds[1]);
  if (rc != 0) {
    // After a failed spawn pid_ has no dependable value, and the destructor signals any positive
    // one.
    pid_ = 0;
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number it chose, then a line break.
  std::string number;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting reaps the child, so no zombie is left.
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace k72test
