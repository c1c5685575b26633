#pragma once

// The AUTOSAR tests' form of what a CAN, FlexRay or Ethernet database holds: one line per message
// and one per placement of a signal, so that a table of expected lines shows every value the
// builders set. Signals come in the database's order (by name).
//
//   CAN       frame <id> <name> dlc=<n> tx=<sender> fd=<0|1> addressing=<1|2>
//             signal <name> start=<n> size=<n> le=<0|1> type=<0..3> factor=<g> offset=<g> unit=<u>
//                    mux=<-|M|m<n>> pdu=<id or -> [values=<v:text,...>]
//   FlexRay   frame <name> slot=<n> base=<n> repetition=<n> dlc=<n> tx=<sender>
//             signal <name> start=<n> ... pdu=<id or -> dynamic=<0|1> update=<-|position>
//   Ethernet  pdu <id> <name> dlc=<n> tx=<sender>
//             signal <name> start=<n> ... pdu=<id>   (the signal's position in this PDU)

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/EthernetDataBase.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/FlexRayPositionField.h"
#include "busdb/PositionField.h"

namespace autosarlines {

inline std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline std::string pduOf(const PositionField& field) {
  return field.isPduBased() ? std::to_string(field.getPduId()) : std::string("-");
}

// What every signal line has, up to its first position's PDU.
inline std::string signalText(const DBSignal& signal, const PositionField& field) {
  std::string mux = "-";
  if (signal.getMultiplexType() == DBSignal::kMultiplexerSwitch) mux = "M";
  if (signal.getMultiplexType() == DBSignal::kMultiplexed) mux = "m" + std::to_string(signal.getMultiplexValue());
  std::string text = "signal " + signal.getName() + " start=" + std::to_string(field.getStartBit()) +
                     " size=" + std::to_string(signal.getBitLength()) + " le=" + std::to_string(signal.getByteOrder()) +
                     " type=" + std::to_string(signal.getValueType()) + " factor=" + number(signal.getFactor()) +
                     " offset=" + number(signal.getOffset()) + " unit=" + signal.getUnit() + " mux=" + mux +
                     " pdu=" + pduOf(field);
  if (!signal.getValueDescriptions().empty()) {
    text += " values=";
    const char* separator = "";
    for (const auto& [value, description] : signal.getValueDescriptions()) {
      text += separator + number(value) + ":" + description;
      separator = ",";
    }
  }
  return text;
}

// One line per position field of each signal (a signal of one message has one).
template <class Message, class Extra>
void addSignals(std::vector<std::string>& lines, const Message& message, Extra extra) {
  for (const auto& signal : message.getSignals()) {
    for (const PositionField* field : signal->getPositionFields())
      lines.push_back(signalText(*signal, *field) + extra(*field));
  }
}

inline std::vector<std::string> describe(const CanDataBase& database) {
  std::vector<std::string> lines;
  for (const CanDBMessage* message : database.getCanDBMessages()) {
    lines.push_back("frame " + std::to_string(message->getId()) + " " + message->getName() +
                    " dlc=" + std::to_string(message->getLength()) + " tx=" + message->getTransmitter() +
                    " fd=" + std::to_string(message->isCanFd() ? 1 : 0) +
                    " addressing=" + std::to_string(message->getAddressingMode()));
    addSignals(lines, *message, [](const PositionField&) { return std::string(); });
  }
  return lines;
}

inline std::vector<std::string> describe(const FlexRayDataBase& database) {
  std::vector<std::string> lines;
  for (const FlexRayDBFrame* frame : database.getFrames()) {
    lines.push_back("frame " + frame->getName() + " slot=" + std::to_string(frame->getSlotId()) +
                    " base=" + std::to_string(frame->getBaseCycle()) +
                    " repetition=" + std::to_string(frame->getCycleRepetition()) +
                    " dlc=" + std::to_string(frame->getLength()) + " tx=" + frame->getTransmitter());
    addSignals(lines, *frame, [](const PositionField& field) {
      const auto& flexRay = dynamic_cast<const FlexRayPositionField&>(field);
      return " dynamic=" + std::to_string(flexRay.isDynamic()) +
             " update=" + (flexRay.hasUpdateBit() ? std::to_string(flexRay.getUpdateBitPosition()) : std::string("-"));
    });
  }
  return lines;
}

inline std::vector<std::string> describe(const EthernetDataBase& database) {
  std::vector<std::string> lines;
  for (const EthernetDBPdu* pdu : database.getPdus()) {
    lines.push_back("pdu " + std::to_string(pdu->getPduId()) + " " + pdu->getName() +
                    " dlc=" + std::to_string(pdu->getLength()) + " tx=" + pdu->getTransmitter());
    // A signal shared by several PDUs: its position in this one.
    for (const auto& signal : pdu->getSignals()) {
      const PositionField* field = signal->findPositionFieldByPduId(pdu->getPduId());
      lines.push_back(field != nullptr ? signalText(*signal, *field) : "signal " + signal->getName() + " nowhere");
    }
  }
  return lines;
}

}  // namespace autosarlines
