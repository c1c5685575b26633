// Runs the product's uninstaller beside this program silently and echoes its log on standard
// error. No arguments are read; the exit code is 0 when the uninstaller succeeded and its log
// was echoed, else -1.

#include <exception>
#include <iostream>

#include "uninstall/LauncherClock.h"
#include "uninstall/UninstallLauncher.h"

int main(int argc, char** argv) {
  try {
    uninstall::RealLauncherClock clock;
    uninstall::UninstallLauncher launcher(std::cerr, clock);
    return launcher.run(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  } catch (const std::exception& e) {
    std::cerr << "Unwender: " << e.what() << std::endl;
    return -1;
  }
}
