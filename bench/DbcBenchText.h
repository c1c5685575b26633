#pragma once

// The DBC texts of the DBC reader's benchmark, shared with the model dump that compares a
// loaded database before and after a change of the model.

#include <cstdint>
#include <random>
#include <string>

namespace dbcbenchtext {

// A file of messageCount messages with 10 signals each: both byte orders, signed and unsigned,
// scaled, with units, receivers, multiplexed messages, comments, value descriptions.
inline std::string makeDbcText(int messageCount) {
  constexpr int kSignals = 10;
  std::mt19937 random(7);
  static const char* const kUnits[] = {"", "km/h", "rpm", "degC", "V", "%", "Nm", "bar"};
  static const char* const kNodes[] = {"Engine", "Gateway", "Brake_ECU", "Body", "Infotainment", "Chassis"};
  std::string t = "VERSION \"\"\n\nNS_ :\n\tNS_DESC_\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\tSIG_VALTYPE_\n\nBS_:\n\n"
                  "BU_: Engine Gateway Brake_ECU Body Infotainment Chassis\n\n";
  std::string footer;
  for (int m = 0; m < messageCount; ++m) {
    const bool extended = m % 3 == 0 || m >= 2000;
    const uint32_t id = extended ? 0x80000000u | (0x18F00000u + uint32_t(m)) : uint32_t(m);
    const int bytes = m % 10 == 0 ? 64 : 8;
    const bool multiplexed = m % 7 == 0;
    t += "BO_ " + std::to_string(id) + " Message_" + std::to_string(m) + "_" +
         std::string(size_t(m % 9 + 2), 'x') + ": " + std::to_string(bytes) + " " + kNodes[m % 6] + "\n";
    for (int s = 0; s < kSignals; ++s) {
      const int bits = bytes * 8 / kSignals;
      const int length = multiplexed && s == 0 ? 4 : 1 + int(random() % uint32_t(bits));
      const bool little = (m + s) % 4 != 0;
      // A big-endian start bit names the top bit: the mirror of the first bit counted from the
      // most significant bit of byte 0.
      const int first = s * bits;
      const int start = little ? first : first / 8 * 8 + 7 - first % 8;
      const std::string name = "Sig_" + std::to_string(m) + "_" + std::to_string(s) + (s % 3 ? "_Value" : "");
      std::string mux;
      if (multiplexed) mux = s == 0 ? " M" : " m" + std::to_string(s % 4);
      t += " SG_ " + name + mux + " : " + std::to_string(start) + "|" + std::to_string(length) + "@" +
           (little ? "1" : "0") + (s % 2 ? "-" : "+") + " (" + std::to_string(random() % 100) + ".0" +
           std::to_string(random() % 100) + "," + (s % 2 ? "-" : "") + std::to_string(random() % 500) + ") [" +
           (s % 2 ? "-" : "") + std::to_string(random() % 1000) + "|" + std::to_string(random() % 100000) + ".5] \"" +
           kUnits[random() % 8] + "\" " + (s % 3 ? std::string(kNodes[(m + s) % 6]) + "," + kNodes[(m + s + 1) % 6]
                                                : std::string("Vector__XXX")) +
           "\n";
      if (s == 3) footer += "CM_ SG_ " + std::to_string(id) + " " + name + " \"Signal " + name + " of message " +
                            std::to_string(m) + "\";\n";
      if (s == 5)
        footer += "VAL_ " + std::to_string(id) + " " + name + " 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not available\" ;\n";
    }
    t += "\n";
    if (m % 5 == 0) footer += "CM_ BO_ " + std::to_string(id) + " \"Message " + std::to_string(m) + "\";\n";
    if (m % 11 == 0) footer += "BA_ \"GenMsgCycleTime\" BO_ " + std::to_string(id) + " 100;\n";
  }
  return t + "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n" + footer;
}

// A million short signal lines in 125,000 messages, with a comment on every 97th message: the
// file where the model's cost per signal weighs most against the text.
inline std::string shortLinesText() {
  std::string t;
  for (int m = 0; m < 125000; ++m) {
    const std::string id = std::to_string(m < 2048 ? uint32_t(m) : (0x80000000u | uint32_t(m)));
    t += "BO_ " + id + " M" + std::to_string(m) + ": 8 ECU\n";
    for (int s = 0; s < 8; ++s)
      t += " SG_ S" + std::to_string(s) + " : " + std::to_string(s * 8) + "|8@1" + (s % 2 ? "-" : "+") +
           " (0.5,1) [0|100] \"u\" R\n";
  }
  for (int m = 0; m < 125000; m += 97)
    t += "CM_ SG_ " + std::to_string(m < 2048 ? uint32_t(m) : (0x80000000u | uint32_t(m))) + " S3 \"c\";\n";
  return t;
}

}  // namespace dbcbenchtext
