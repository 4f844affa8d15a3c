// The preview test's stand-in for the player: a take preview on the audio device, stopped when the process is asked
// to quit, as the player's quit stops it, then main returns.
//   preview_probe tone FILE     writes a 10 s stereo tone at 48 kHz to FILE, a take's WAV
//   preview_probe FILE          plays FILE; prints "playing" once the sound runs; on SIGTERM or SIGINT stops it
//   preview_probe FILE again    plays FILE, stops it after 0.3 s, plays it again 2.5 s later ("playing again")
//   preview_probe quit A B MS   sends SIGTERM to process A, then MS milliseconds later to process B
// Exit status 0 after the quit; 2 when the preview did not start.
#include "platform/media/DeviceOutput.h"
#include "platform/media/SoundFile.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: preview_probe tone FILE | quit A B MS | FILE [again]\n";
    return 2;
  }
  if (std::string(argv[1]) == "quit" && argc == 5) {
    ::kill(std::stoi(argv[2]), SIGTERM);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[4]) / 1000.0));
    return ::kill(std::stoi(argv[3]), SIGTERM) == 0 ? 0 : 1;
  }
  if (std::string(argv[1]) == "tone" && argc == 3) {
    std::vector<float> left(480000), right(480000);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = 0.2f * std::sin(0.0573f * float(i % 10965));
    return media::writeWav16(argv[2], {left, right}, 48000) ? 0 : 1;
  }
  // Blocked before any thread starts, so every thread the device makes leaves them to sigwait.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);

  auto output = media::makeDeviceOutput();
  auto preview = output->start(argv[1], [] {});
  if (!preview) return 2;
  std::cout << "playing" << std::endl;
  if (argc > 2 && std::string(argv[2]) == "again") {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    preview.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    preview = output->start(argv[1], [] {});
    if (!preview) return 2;
    std::cout << "playing again" << std::endl;
  }
  int signal = 0;
  sigwait(&quit, &signal);
  preview.reset();
  output.reset();
  std::cout << "stopped" << std::endl;
  return 0;
}
