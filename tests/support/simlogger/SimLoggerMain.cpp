// The simulated logger as a program:
//   simlogger [--script FILE] [--port N] [--address 127.0.0.x] [--ftp-root DIR] [--ftp-down FILE]
// --ftp-root is the FTP test server's served tree (files that requests prepare go there);
// --ftp-down its down switch, written while the logger restarts.
// See SimLogger.h for what it prints and which commands it takes.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "simlogger/SimDiscovery.h"
#include "simlogger/SimLogger.h"
#include "simlogger/SimLoggerState.h"
#include "simlogger/SimScript.h"
#include "simlogger/SimSfp.h"
#include "simlogger/SimStreaming.h"

int main(int argc, char** argv) {
  try {
    simlogger::Script script;
    uint16_t port = 0;
    std::string address = "127.0.0.1";
    std::string ftpRoot, ftpDown;
    for (int i = 1; i < argc; ++i) {
      const std::string argument = argv[i];
      if (argument == "--script" && i + 1 < argc) {
        std::ifstream in(argv[++i]);
        if (!in) throw std::runtime_error(std::string("cannot read script ") + argv[i]);
        std::ostringstream text;
        text << in.rdbuf();
        script = simlogger::parseScript(text.str());
      } else if (argument == "--port" && i + 1 < argc) {
        port = static_cast<uint16_t>(std::stoul(argv[++i]));
      } else if (argument == "--address" && i + 1 < argc) {
        address = argv[++i];
      } else if (argument == "--ftp-root" && i + 1 < argc) {
        ftpRoot = argv[++i];
      } else if (argument == "--ftp-down" && i + 1 < argc) {
        ftpDown = argv[++i];
      } else {
        throw std::runtime_error(
            "usage: simlogger [--script FILE] [--port N] [--address 127.0.0.x] [--ftp-root DIR] [--ftp-down FILE]");
      }
    }
    simlogger::SimLogger logger;
    logger.loadScript(script);
    logger.setFtp(ftpRoot, ftpDown);
    auto discovery = std::make_unique<simlogger::SimDiscovery>();
    // A restarting logger does not answer discovery either, and answers under its new address
    // when it comes back on another one.
    logger.addRestartObserver([service = discovery.get(), &logger](bool down) {
      service->setDown(down, logger.address());
    });
    logger.addService(std::move(discovery));
    // Nor does it serve files while it is down.
    auto sfp = std::make_unique<simlogger::SimSfp>();
    logger.addRestartObserver([service = sfp.get()](bool down) { service->setDown(down); });
    logger.addService(std::move(sfp));
    // What a logger keeps (its clock, events, configuration): off until a "state" command.
    logger.addService(std::make_unique<simlogger::SimLoggerState>());
    // The streaming ports: closed until a "stream listen" command.
    logger.addService(std::make_unique<simlogger::SimStreaming>());
    logger.listen(port, address);
    return logger.run();
  } catch (const std::exception& e) {
    std::cerr << "simlogger: " << e.what() << std::endl;
    return 2;
  }
}
