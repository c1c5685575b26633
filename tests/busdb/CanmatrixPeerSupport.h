#pragma once

// What the tests that compare bus description files written from DBC test files with
// canmatrix's reading of those DBC files share: the DBC test files, and the form of a CAN
// database that the writers of tests/support (fibexpeer.py, arxmlpeer.py) give as expected lines.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "support/TempDir.h"

namespace canmatrixpeer {

// The quoted arguments of a peer script that writes its files from the DBC file in dir.
inline std::string peerArguments(const std::string& script, const testsupport::TempDir& dir, const std::string& dbc) {
  std::string arguments = "'" + script;
  arguments += "' '" + dir.file(dbc);
  arguments += "' '" + dir.str();
  arguments += "'";
  return arguments;
}

inline std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The script's form of what a database holds, sorted.
inline std::vector<std::string> describe(const CanDataBase& database) {
  static const char* const kTypes[] = {"s", "u", "f", "d"};
  std::vector<std::string> lines;
  for (CanDBMessage* message : database.getCanDBMessages()) {
    const std::string id = std::to_string(message->getId());
    lines.push_back("frame " + id + " name=" + message->getName() + " dlc=" + std::to_string(message->getLength()) +
                    " tx=" + message->getTransmitter());
    for (const auto& signal : message->getSignals()) {
      const int32_t type = signal->getValueType();
      const char* mux = signal->getMultiplexType() == DBSignal::kMultiplexerSwitch ? "M" : "-";
      std::string muxText = signal->getMultiplexType() == DBSignal::kMultiplexed
                                ? "m" + std::to_string(signal->getMultiplexValue())
                                : std::string(mux);
      lines.push_back(
          "signal " + id + " " + signal->getName() +
          " start=" + std::to_string(signal->firstPositionField()->getStartBit()) +
          " size=" + std::to_string(signal->getBitLength()) + " le=" + std::to_string(signal->getByteOrder()) +
          " type=" + (type >= 0 && type <= 3 ? kTypes[type] : "?") + " factor=" + number(signal->getFactor()) +
          " offset=" + number(signal->getOffset()) + " unit=" + signal->getUnit() + " mux=" + muxText);
      for (const auto& [value, text] : signal->getValueDescriptions()) {
        lines.push_back("value " + id + " " + signal->getName() + " " + number(value) + " " + text);
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line that differs, or nothing.
inline std::string firstDifference(const std::vector<std::string>& read, const std::vector<std::string>& expected) {
  size_t i = 0;
  while (i < read.size() && i < expected.size() && read[i] == expected[i]) ++i;
  if (i == read.size() && i == expected.size()) return "";
  return "line " + std::to_string(i) + "\n  read:     " + (i < read.size() ? read[i] : "<none>") +
         "\n  expected: " + (i < expected.size() ? expected[i] : "<none>");
}

// Powertrain: Intel and Motorola signals within and across bytes, signed and unsigned, scaled
// and verbal, float and double, extended identifiers, several senders and a frame without one.
inline const char* const kPowertrain = R"(VERSION ""

NS_ :

BS_:

BU_: Engine Gearbox Brake Display

BO_ 256 EngineData: 8 Engine
 SG_ Rpm : 0|16@1+ (0.25,0) [0|16000] "rpm" Display
 SG_ Coolant : 23|8@0- (1,-40) [-40|215] "degC" Display
 SG_ Throttle : 24|10@1+ (0.1,0) [0|100] "%" Display
 SG_ Torque : 45|14@0- (0.5,-1000) [-1000|7000] "Nm" Gearbox
 SG_ Running : 63|1@1+ (1,0) [0|1] "" Display

BO_ 512 GearState: 4 Gearbox
 SG_ Gear : 0|4@1+ (1,0) [0|15] "" Display
 SG_ Mode : 4|2@1+ (1,0) [0|3] "" Display
 SG_ OilTemp : 15|8@0+ (1,-50) [-50|205] "degC" Display

BO_ 2566844672 BrakeInfo: 8 Brake
 SG_ Pressure : 0|32@1- (1,0) [0|0] "bar" Display
 SG_ Deceleration : 32|32@1- (1,0) [0|0] "m/s2" Display

BO_ 2566844673 WheelSpeeds: 8 Brake
 SG_ FrontLeft : 7|16@0+ (0.01,0) [0|655.35] "km/h" Display
 SG_ FrontRight : 23|16@0+ (0.01,0) [0|655.35] "km/h" Display
 SG_ Odometer : 32|32@1+ (0.001,0) [0|0] "km" Display

BO_ 1024 Distance: 8 Vector__XXX
 SG_ Total : 0|64@1- (1,0) [0|0] "m" Display

VAL_ 256 Running 0 "Off" 1 "On" ;
VAL_ 512 Gear 0 "Neutral" 1 "First" 2 "Second" 15 "Invalid" ;
VAL_ 512 Mode 0 "Eco" 1 "Normal" 2 "Sport" ;
SIG_VALTYPE_ 2566844672 Deceleration : 1;
SIG_VALTYPE_ 1024 Total : 2;
)";

// Body: multiplexed frames (several values, signals of different sizes at one place), Motorola
// signals of a few bits, and an extended frame.
inline const char* const kBody = R"(VERSION ""

NS_ :

BS_:

BU_: Body Cluster

BO_ 768 Doors: 8 Body
 SG_ Page M : 0|8@1+ (1,0) [0|255] "" Cluster
 SG_ DriverDoor m0 : 8|1@1+ (1,0) [0|1] "" Cluster
 SG_ PassengerDoor m0 : 9|1@1+ (1,0) [0|1] "" Cluster
 SG_ WindowLevel m1 : 8|8@1+ (0.5,0) [0|100] "%" Cluster
 SG_ MirrorAngle m2 : 15|12@0- (0.1,0) [-90|90] "deg" Cluster
 SG_ Counter : 56|8@1+ (1,0) [0|255] "" Cluster

BO_ 419348480 Lights: 2 Body
 SG_ Low : 7|1@0+ (1,0) [0|1] "" Cluster
 SG_ High : 6|2@0+ (1,0) [0|3] "" Cluster
 SG_ Fog : 8|3@1+ (1,0) [0|7] "" Cluster

VAL_ 768 DriverDoor 0 "Closed" 1 "Open" ;
VAL_ 419348480 High 0 "Off" 1 "Low" 2 "High" ;
)";

}  // namespace canmatrixpeer
