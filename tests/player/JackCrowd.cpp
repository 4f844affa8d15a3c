// The restart test's helper: fills a JACK server's table of clients with clients of its own, so that the server
// refuses every new one, and holds them until it is killed. SIGUSR1 lets go of a few (the server takes new clients
// again), SIGUSR2 fills the table again. Each time it prints how many it holds.
//   jack_crowd
#include <jack/jack.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Enough room for a player: it opens a few clients, most of them one after another.
constexpr std::size_t kLetGo = 16;

std::vector<jack_client_t*> clients;
int named = 0;

// Opens clients until the server has refused them for half a second: a server still removing clients that went
// refuses for a moment only. False when no server answers.
bool fill() {
  int refusals = 0;
  while (refusals < 10) {
    jack_status_t status{};
    const std::string name = "crowd" + std::to_string(named++);
    if (jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status)) {
      clients.push_back(client);
      refusals = 0;
    } else if ((status & JackServerFailed) != 0) {
      return false;
    } else {
      ++refusals;
      usleep(50000);
    }
  }
  std::printf("holding %zu clients\n", clients.size());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main() {
  // Blocked before libjack starts any thread, so that only sigwait sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (!fill()) {
    std::fprintf(stderr, "jack_crowd: no JACK server\n");
    return 1;
  }
  while (true) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) return 1;
    if (signal == SIGUSR1) {
      for (std::size_t i = 0; i < kLetGo && !clients.empty(); ++i) {
        jack_client_close(clients.back());
        clients.pop_back();
      }
      std::printf("let go: %zu left\n", clients.size());
      std::fflush(stdout);
    } else if (!fill()) {
      return 1;
    }
  }
}
