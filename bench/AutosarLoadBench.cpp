// Loading an AUTOSAR system description into a CAN database (reading the file, telling its kind,
// the DOM, the document walk and the builders), beside a parse of the same bytes into a DOM
// alone, on a generated release 4 description of about 50 MB: frames of mixed lengths on one
// channel, most sent by one of eight ECU instances; each frame with a signal PDU of 4 to 16
// signals of both byte orders, every seventh a multiplexed PDU with a static part and two
// alternatives, every tenth a CAN FD frame whose container PDU holds two PDUs with header ids;
// each signal with its system signal, a linear (with unit), verbal or no computation method and a
// data constraint. And the same load on a description of twice the size: the time may grow
// linearly, not with the square (senders and PDU triggerings are found through indexes).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "DescriptionLoadBench.h"
#include "busdb/CanDataBase.h"

namespace {

constexpr double kTargetLoadRatio = 3.0;
constexpr double kTargetScaling = 2.3;

std::string element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

std::string reference(const std::string& name, const std::string& dest, const std::string& path) {
  return "<" + name + " DEST=\"" + dest + "\">" + path + "</" + name + ">";
}

// The parts of the description, one string per package.
struct Parts {
  std::string triggerings, pduTriggerings, frames, pdus, signals, systemSignals, methods, constraints;
  std::string ports[8];
  std::mt19937 random{17};

  // A signal PDU of count signals in bits bits; its signals' I-signals, system signals, methods
  // and constraints.
  void signalPdu(const std::string& name, int count, int bits, const std::string& headerId) {
    std::string mappings;
    const int slot = bits / count;
    for (int s = 0; s < count; ++s) {
      const std::string id = name + "_" + std::to_string(s);
      const int length = 1 + int(random() % uint32_t(slot));
      const bool bigEndian = s % 4 == 1;
      const int start = s * slot;
      mappings +=
          "<I-SIGNAL-TO-I-PDU-MAPPING>" + element("SHORT-NAME", "M_" + id) +
          reference("I-SIGNAL-REF", "I-SIGNAL", "/Signals/S_" + id) +
          element("PACKING-BYTE-ORDER", bigEndian ? "MOST-SIGNIFICANT-BYTE-FIRST" : "MOST-SIGNIFICANT-BYTE-LAST") +
          element("START-POSITION", std::to_string(start)) + "</I-SIGNAL-TO-I-PDU-MAPPING>\n";
      std::string props;
      const uint32_t kind = random() % 3;
      if (kind != 2) props += reference("COMPU-METHOD-REF", "COMPU-METHOD", "/Methods/CM_" + id);
      props += reference("DATA-CONSTR-REF", "DATA-CONSTR", "/Constraints/DC_" + id);
      signals += "<I-SIGNAL>" + element("SHORT-NAME", "S_" + id) + element("LENGTH", std::to_string(length)) +
                 element("NETWORK-REPRESENTATION-PROPS",
                         element("SW-DATA-DEF-PROPS-VARIANTS", element("SW-DATA-DEF-PROPS-CONDITIONAL", props))) +
                 reference("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/SystemSignals/SS_" + id) + "</I-SIGNAL>\n";
      systemSignals += "<SYSTEM-SIGNAL>" + element("SHORT-NAME", "SS_" + id) + element("DYNAMIC-LENGTH", "false") +
                       "</SYSTEM-SIGNAL>\n";
      if (kind == 0) {
        methods += "<COMPU-METHOD>" + element("SHORT-NAME", "CM_" + id) + element("CATEGORY", "LINEAR") +
                   reference("UNIT-REF", "UNIT", "/Units/U" + std::to_string(random() % 8)) +
                   element("COMPU-INTERNAL-TO-PHYS",
                           element("COMPU-SCALES",
                                   element("COMPU-SCALE",
                                           element("COMPU-RATIONAL-COEFFS",
                                                   element("COMPU-NUMERATOR",
                                                           element("V", "-" + std::to_string(random() % 500)) +
                                                               element("V", "0." + std::to_string(random() % 1000))) +
                                                       element("COMPU-DENOMINATOR", element("V", "1")))))) +
                   "</COMPU-METHOD>\n";
      } else if (kind == 1) {
        std::string scales;
        for (int v = 0; v < 4; ++v) {
          scales += element("COMPU-SCALE", "<LOWER-LIMIT INTERVAL-TYPE=\"CLOSED\">" + std::to_string(v) +
                                               "</LOWER-LIMIT><UPPER-LIMIT INTERVAL-TYPE=\"CLOSED\">" +
                                               std::to_string(v) + "</UPPER-LIMIT>" +
                                               element("COMPU-CONST", element("VT", "State_" + std::to_string(v))));
        }
        methods += "<COMPU-METHOD>" + element("SHORT-NAME", "CM_" + id) + element("CATEGORY", "TEXTTABLE") +
                   element("COMPU-INTERNAL-TO-PHYS", element("COMPU-SCALES", scales)) + "</COMPU-METHOD>\n";
      }
      const bool isSigned = s % 2 == 1;
      const int64_t low = isSigned ? -(int64_t{1} << (length - 1)) : 0;
      const int64_t high = isSigned ? (int64_t{1} << (length - 1)) - 1 : (int64_t{1} << length) - 1;
      constraints +=
          "<DATA-CONSTR>" + element("SHORT-NAME", "DC_" + id) +
          element("DATA-CONSTR-RULES",
                  element("DATA-CONSTR-RULE",
                          element("INTERNAL-CONSTRS", "<LOWER-LIMIT INTERVAL-TYPE=\"CLOSED\">" + std::to_string(low) +
                                                          "</LOWER-LIMIT><UPPER-LIMIT INTERVAL-TYPE=\"CLOSED\">" +
                                                          std::to_string(high) + "</UPPER-LIMIT>"))) +
          "</DATA-CONSTR>\n";
    }
    const std::string props = headerId.empty()
                                  ? std::string()
                                  : element("CONTAINED-I-PDU-PROPS", element("HEADER-ID-SHORT-HEADER", headerId));
    pdus += "<I-SIGNAL-I-PDU>" + element("SHORT-NAME", name) + props + element("LENGTH", std::to_string(bits / 8)) +
            element("I-SIGNAL-TO-PDU-MAPPINGS", mappings) + "</I-SIGNAL-I-PDU>\n";
  }

  size_t size() const {
    return triggerings.size() + frames.size() + pdus.size() + signals.size() + systemSignals.size() + methods.size() +
           constraints.size();
  }
};

std::string package(const std::string& name, const std::string& elements) {
  return "<AR-PACKAGE>" + element("SHORT-NAME", name) + element("ELEMENTS", elements) + "</AR-PACKAGE>\n";
}

// A release 4 description of at least the given size.
std::string autosarOf(size_t bytes) {
  Parts parts;
  for (int f = 0; parts.size() < bytes; ++f) {
    const std::string n = std::to_string(f);
    const bool canFd = f % 10 == 0;
    const int length = canFd ? 64 : 8;
    const bool extended = f % 3 == 0 || f >= 1500;  // standard identifiers stay unique
    std::string ports;
    if (f % 9 != 0) {
      ports = element("FRAME-PORT-REFS", reference("FRAME-PORT-REF", "FRAME-PORT",
                                                   "/Ecus/Ecu_" + std::to_string(f % 8) + "/Connector/FP_" + n));
      parts.ports[f % 8] += "<FRAME-PORT>" + element("SHORT-NAME", "FP_" + n) +
                            element("COMMUNICATION-DIRECTION", "OUT") + "</FRAME-PORT>";
    }
    parts.triggerings += "<CAN-FRAME-TRIGGERING>" + element("SHORT-NAME", "FT_" + n) + ports +
                         reference("FRAME-REF", "CAN-FRAME", "/Frames/F_" + n) +
                         element("CAN-ADDRESSING-MODE", extended ? "EXTENDED" : "STANDARD") +
                         element("CAN-FRAME-RX-BEHAVIOR", canFd ? "CAN-FD" : "CAN-20") +
                         element("IDENTIFIER", std::to_string(extended ? 0x10000 + f : f)) +
                         "</CAN-FRAME-TRIGGERING>\n";
    std::string dest = "I-SIGNAL-I-PDU";
    const int count = 4 + int(parts.random() % 13);
    if (canFd) {
      // A container of two PDUs, each found through its PDU triggering.
      std::string contained;
      for (int c = 0; c < 2; ++c) {
        const std::string inner = "P_" + n + "_" + std::to_string(c);
        parts.signalPdu(inner, count, 256, std::to_string(c + 1));
        parts.pduTriggerings += "<PDU-TRIGGERING>" + element("SHORT-NAME", "PT_" + inner) +
                                reference("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/" + inner) + "</PDU-TRIGGERING>\n";
        contained += reference("CONTAINED-PDU-TRIGGERING-REF", "PDU-TRIGGERING", "/Cluster/Can/Channel/PT_" + inner);
      }
      parts.pdus += "<CONTAINER-I-PDU>" + element("SHORT-NAME", "P_" + n) + element("LENGTH", "64") +
                    element("CONTAINED-PDU-TRIGGERING-REFS", contained) + "</CONTAINER-I-PDU>\n";
      dest = "CONTAINER-I-PDU";
    } else if (f % 7 == 0) {
      std::string alternatives;
      for (int a = 1; a <= 2; ++a) {
        const std::string alternative = "P_" + n + "_" + std::to_string(a);
        parts.signalPdu(alternative, 2, 32, "");
        alternatives +=
            element("DYNAMIC-PART-ALTERNATIVE", reference("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/" + alternative) +
                                                    element("SELECTOR-FIELD-CODE", std::to_string(a)));
      }
      parts.signalPdu("P_" + n + "_static", count, 32, "");
      parts.pdus +=
          "<MULTIPLEXED-I-PDU>" + element("SHORT-NAME", "P_" + n) + element("LENGTH", "8") +
          element("DYNAMIC-PARTS", element("DYNAMIC-PART", element("DYNAMIC-PART-ALTERNATIVES", alternatives))) +
          element("SELECTOR-FIELD-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-LAST") + element("SELECTOR-FIELD-LENGTH", "8") +
          element("SELECTOR-FIELD-START-POSITION", "32") +
          element("STATIC-PARTS",
                  element("STATIC-PART", reference("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/P_" + n + "_static"))) +
          "</MULTIPLEXED-I-PDU>\n";
      dest = "MULTIPLEXED-I-PDU";
    } else {
      parts.signalPdu("P_" + n, count, length * 8, "");
    }
    parts.frames +=
        "<CAN-FRAME>" + element("SHORT-NAME", "F_" + n) + element("FRAME-LENGTH", std::to_string(length)) +
        element("PDU-TO-FRAME-MAPPINGS",
                element("PDU-TO-FRAME-MAPPING",
                        element("SHORT-NAME", "PM_" + n) + element("PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-LAST") +
                            reference("PDU-REF", dest, "/Pdus/P_" + n) + element("START-POSITION", "0"))) +
        "</CAN-FRAME>\n";
  }
  static const char* const kUnits[] = {"km/h", "rpm", "degC", "V", "bar", "Nm", "%", "A"};
  std::string units, ecus;
  for (int u = 0; u < 8; ++u) {
    units += "<UNIT>" + element("SHORT-NAME", "U" + std::to_string(u)) + element("DISPLAY-NAME", kUnits[u]) + "</UNIT>";
    ecus += "<ECU-INSTANCE>" + element("SHORT-NAME", "Ecu_" + std::to_string(u)) +
            element("CONNECTORS",
                    element("CAN-COMMUNICATION-CONNECTOR",
                            element("SHORT-NAME", "Connector") + element("ECU-COMM-PORT-INSTANCES", parts.ports[u]))) +
            "</ECU-INSTANCE>\n";
  }
  const std::string cluster =
      "<CAN-CLUSTER>" + element("SHORT-NAME", "Can") +
      element("CAN-CLUSTER-VARIANTS",
              element("CAN-CLUSTER-CONDITIONAL",
                      element("BAUDRATE", "500000") +
                          element("PHYSICAL-CHANNELS",
                                  element("CAN-PHYSICAL-CHANNEL",
                                          element("SHORT-NAME", "Channel") +
                                              element("FRAME-TRIGGERINGS", "\n" + parts.triggerings) +
                                              element("PDU-TRIGGERINGS", "\n" + parts.pduTriggerings))))) +
      "</CAN-CLUSTER>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AUTOSAR xmlns=\"http://autosar.org/schema/r4.0\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"http://autosar.org/schema/r4.0 AUTOSAR_4-2-2.xsd\">\n<AR-PACKAGES>\n" +
         package("Cluster", cluster) + package("Frames", parts.frames) + package("Pdus", parts.pdus) +
         package("Signals", parts.signals) + package("SystemSignals", parts.systemSignals) +
         package("Methods", parts.methods) + package("Constraints", parts.constraints) + package("Units", units) +
         package("Ecus", ecus) + "</AR-PACKAGES>\n</AUTOSAR>\n";
}

using descriptionload::Description;

const Description& description(size_t megabytes) {
  static Description fifty, hundred;
  return descriptionload::described(megabytes == 50 ? fifty : hundred, "autosar_load_bench",
                                    "description_" + std::to_string(megabytes) + ".arxml", megabytes * 1000 * 1000,
                                    autosarOf);
}

void BM_AutosarLoad50MB(benchmark::State& state) {
  descriptionload::loadBesideParse<CanDataBase>(state, description(50), kTargetLoadRatio);
}
BENCHMARK(BM_AutosarLoad50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void BM_AutosarLoadTwiceTheSize(benchmark::State& state) {
  descriptionload::largerBesideSmaller<CanDataBase>(state, description(50), description(100), kTargetScaling);
}
BENCHMARK(BM_AutosarLoadTwiceTheSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace
