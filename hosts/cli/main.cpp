// The k72 command: demo, render, play, install and its version line.
#include "hosts/cli/Commands.h"
#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/Play.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

// Picks a subcommand by the first argument, hands it the remaining ones and returns its result as
// the exit code. An unknown command gives 2, and an exception caught here gives 1 after a line on
// stderr. With no argument at all the usage text is printed.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "help";
  // The min keeps the start within argv when no command is given; "k72 play --bass" leaves just
  // "--bass".
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  try {
    if (command == "demo") return k72cli::demoCommand(args);
    if (command == "render") return k72cli::renderCommand(args);
    if (command == "play") return k72cli::playCommand(args);
    if (command == "install") return k72cli::installCommand(args);
    if (command == "--version") {
      std::cout << k72cli::versionLine() << "\n";
      return 0;
    }
    if (command == "help" || command == "-h" || command == "--help") {
      std::cout << "usage: k72 demo [--out FOLDER] | k72 render … (k72 render --help) | k72 play [--guitar | --bass] "
                   "[--device NAME] [--midi NAME] [--rate HZ] [--frames N] [--list-devices] | k72 install | "
                   "k72 --version\n";
      return 0;
    }
    std::cerr << "k72: unknown command '" << command << "'\n";
    return 2;
  } catch (const k72cli::HostError& e) {
    std::cerr << "k72 " << command << ": " << e.what() << "\n";
  } catch (const std::filesystem::filesystem_error& e) {
    // Caught ahead of std::exception, its base, which would add "failed:".
    std::cerr << "k72 " << command << ": " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "k72 " << command << ": failed: " << e.what() << "\n";
  }
  return 1;
}
