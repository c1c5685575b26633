// The simulated logger as a program: simlogger [--script FILE] [--port N]
// See SimLogger.h for what it prints and which commands it takes.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "simlogger/SimLogger.h"
#include "simlogger/SimScript.h"

int main(int argc, char** argv) {
  try {
    simlogger::Script script;
    uint16_t port = 0;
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
      } else {
        throw std::runtime_error("usage: simlogger [--script FILE] [--port N]");
      }
    }
    simlogger::SimLogger logger;
    logger.addHandler("ClientHandler", std::make_unique<simlogger::ClientHandler>(std::move(script)));
    logger.listen(port);
    return logger.run();
  } catch (const std::exception& e) {
    std::cerr << "simlogger: " << e.what() << std::endl;
    return 2;
  }
}
