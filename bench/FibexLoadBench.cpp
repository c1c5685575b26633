// Loading a FIBEX file into a CAN database (reading the file, telling its kind, the DOM, the
// document walk and the builders), beside a parse of the same bytes into a DOM alone, on a
// generated description of about 20 MB: frames of mixed lengths triggered on one channel, each
// with a PDU of 4 to 16 signals of both byte orders, linear, verbal and identical codings with
// units, every seventh frame multiplexed, senders for most frames. And the same load on a
// description of twice the size: the time may grow linearly, not with the square.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "DescriptionLoadBench.h"
#include "busdb/CanDataBase.h"

namespace {

// Upper bound for the time of a full database load, as a multiple of the time of the DOM parse
// alone.
constexpr double kTargetLoadRatio = 3.0;
// Twice the text takes about 2 times as long when the work is linear and about 4 times when it is
// quadratic, so 2.3 leaves some room for noise and still tells the two apart.
constexpr double kTargetScaling = 2.3;

// A FIBEX 3.1 description of at least the given size.
std::string fibexOf(size_t bytes) {
  // The fixed seed repeats the same draws on every run. It also makes the frames of a smaller
  // description the first frames of a larger one, so two sizes differ in amount and not in kind.
  std::mt19937 random(11);
  // One frame adds elements to several sections of the document, so each section grows in its own
  // string and they are joined only at the end.
  std::string triggerings, frames, pdus, signals, codings, ecus, units;
  static const char* const kUnits[] = {"km/h", "rpm", "degC", "V", "bar", "Nm", "%", "A"};
  // The linear codings below draw their unit reference from U0 to U7, so this count and the array
  // above have to change together with that draw.
  for (int u = 0; u < 8; ++u) {
    units += "<ho:UNIT ID=\"U" + std::to_string(u) + "\"><ho:SHORT-NAME>unit" + std::to_string(u) +
             "</ho:SHORT-NAME><ho:DISPLAY-NAME>" + kUnits[u] + "</ho:DISPLAY-NAME></ho:UNIT>\n";
  }
  // The output ports of each of the six ECUs, filled while the frames are made.
  std::string outputs[6];
  size_t size = 0;
  // The size is taken after each whole frame, so the text ends with a complete frame and is never
  // shorter than asked. A size of 0 gives a document without frames.
  for (int f = 0; size < bytes; ++f) {
    const std::string n = std::to_string(f);
    const int length = f % 10 == 0 ? 64 : 8;
    // A standard identifier has 11 bits and ends at 2047. Frame 4 gets the standard identifier 4,
    // frame 3 the extended one 65539 (0x10000 + 3), and from frame 1500 on all are extended.
    const bool extended = f % 3 == 0 || f >= 1500;  // standard identifiers stay unique
    // Holds the rest of the opening tag as well as the value, since the tag is left open below:
    // frame 4 gives >4, while frame 3 puts the attribute before the bracket.
    std::string identifier = extended ? std::string(" EXTENDED-ADDRESSING=\"true\">") : std::string(">");
    identifier += std::to_string(extended ? 0x10000 + f : f);
    triggerings += "<fx:FRAME-TRIGGERING ID=\"FT" + n + "\"><fx:IDENTIFIER><fx:IDENTIFIER-VALUE" + identifier +
                   "</fx:IDENTIFIER-VALUE></fx:IDENTIFIER><fx:FRAME-REF ID-REF=\"F" + n +
                   "\"/></fx:FRAME-TRIGGERING>\n";
    // The only PDU of a frame starts at bit 0, so a bit position within the PDU is also the
    // position within the frame.
    frames += "<fx:FRAME ID=\"F" + n + "\"><ho:SHORT-NAME>Frame_" + n + "</ho:SHORT-NAME><fx:BYTE-LENGTH>" +
              std::to_string(length) +
              "</fx:BYTE-LENGTH><fx:FRAME-TYPE>APPLICATION</fx:FRAME-TYPE><fx:PDU-INSTANCES>"
              "<fx:PDU-INSTANCE ID=\"PI" +
              n + "\"><fx:PDU-REF ID-REF=\"P" + n +
              "\"/><fx:BIT-POSITION>0</fx:BIT-POSITION>"
              "<fx:IS-HIGH-LOW-BYTE-ORDER>false</fx:IS-HIGH-LOW-BYTE-ORDER></fx:PDU-INSTANCE></fx:PDU-INSTANCES></"
              "fx:FRAME>\n";
    // Every ninth frame stays without a sender; the others go to the ECUs in turn, frame 10 to ECU
    // 4.
    if (f % 9 != 0)
      outputs[f % 6] +=
          "<fx:OUTPUT-PORT ID=\"OP" + n + "\"><fx:FRAME-TRIGGERING-REF ID-REF=\"FT" + n + "\"/></fx:OUTPUT-PORT>";
    const int count = 4 + int(random() % 13);
    // The frame is cut into equal slots, one per signal, rounded down so that all slots together
    // fit the frame: 4 to 16 bits wide in 8 bytes, 32 to 128 bits in 64 bytes.
    const int bits = length * 8 / count;
    const bool multiplexed = f % 7 == 0;
    std::string instances, switched;
    for (int s = 0; s < count; ++s) {
      const std::string id = n + "_" + std::to_string(s);
      const int signalLength = 1 + int(random() % uint32_t(bits));
      const bool bigEndian = (f + s) % 4 == 0;
      // The lowest bit: for a big-endian signal that fits its slot, the last bit of the slot's
      // run counted from the top of its first byte.
      const int first = s * bits;
      // The term i / 8 * 8 + 7 - i % 8 mirrors a bit within its byte and is its own inverse. It
      // turns the first bit into a count from the top, the length is added, and it turns the sum
      // back. With first 12 and length 6: 12 becomes 11, plus 5 is 16, which becomes 23. The
      // signal covers bits 12 down to 8 and then bit 23.
      const int lowest = bigEndian ? (first / 8 * 8 + 7 - first % 8 + signalLength - 1) / 8 * 8 + 7 -
                                         (first / 8 * 8 + 7 - first % 8 + signalLength - 1) % 8
                                   : first;
      const std::string instance =
          "<fx:SIGNAL-INSTANCE ID=\"SI" + id + "\"><fx:BIT-POSITION>" + std::to_string(lowest) +
          "</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>" + (bigEndian ? "true" : "false") +
          "</fx:IS-HIGH-LOW-BYTE-ORDER><fx:SIGNAL-REF ID-REF=\"S" + id + "\"/></fx:SIGNAL-INSTANCE>";
      // In a multiplexed frame only signal 0 stays in the static part. Each other signal moves
      // into a PDU of its own, chosen by the switch code equal to its index.
      if (multiplexed && s > 0) {
        switched += "<fx:SWITCHED-PDU-INSTANCE ID=\"SW" + id + "\"><fx:PDU-REF ID-REF=\"MP" + id +
                    "\"/><fx:SWITCH-CODE>" + std::to_string(s) + "</fx:SWITCH-CODE></fx:SWITCHED-PDU-INSTANCE>";
        // The switched PDU has the full length of the frame, because its signal keeps the bit
        // position computed for the whole frame.
        pdus += "<fx:PDU ID=\"MP" + id + "\"><ho:SHORT-NAME>Mux_" + id + "</ho:SHORT-NAME><fx:BYTE-LENGTH>" +
                std::to_string(length) + "</fx:BYTE-LENGTH><fx:SIGNAL-INSTANCES>" + instance +
                "</fx:SIGNAL-INSTANCES></fx:PDU>\n";
      } else {
        instances += instance;
      }
      // Each signal has its own coding under the same id, so the number of references to resolve
      // grows with the file.
      signals += "<fx:SIGNAL ID=\"S" + id + "\"><ho:SHORT-NAME>Signal_" + id + "</ho:SHORT-NAME><ho:DESC>Signal " + id +
                 " of frame " + n + "</ho:DESC><fx:CODING-REF ID-REF=\"C" + id + "\"/></fx:SIGNAL>\n";
      std::string method;
      switch (random() % 3) {
        case 0:
          // The numerator lists the offset, then the factor: draws of 120 and 25 give -120 + 0.25
          // * raw. The digits are appended without padding, so 5 and 50 both mean 0.5. Only this
          // kind of coding refers to a unit.
          method = "<ho:COMPU-METHOD><ho:SHORT-NAME>M" + id +
                   "</ho:SHORT-NAME><ho:CATEGORY>LINEAR</ho:CATEGORY>"
                   "<ho:UNIT-REF ID-REF=\"U" +
                   std::to_string(random() % 8) +
                   "\"/><ho:COMPU-INTERNAL-TO-PHYS>"
                   "<ho:COMPU-SCALES><ho:COMPU-SCALE><ho:LOWER-LIMIT INTERVAL-TYPE=\"CLOSED\">0</ho:LOWER-LIMIT>"
                   "<ho:UPPER-LIMIT INTERVAL-TYPE=\"CLOSED\">" +
                   std::to_string(random() % 65536) +
                   "</ho:UPPER-LIMIT><ho:COMPU-RATIONAL-COEFFS><ho:COMPU-NUMERATOR><ho:V>-" +
                   std::to_string(random() % 500) + "</ho:V><ho:V>0." + std::to_string(random() % 1000) +
                   "</ho:V></ho:COMPU-NUMERATOR>"
                   "<ho:COMPU-DENOMINATOR><ho:V>1</ho:V></ho:COMPU-DENOMINATOR></ho:COMPU-RATIONAL-COEFFS>"
                   "</ho:COMPU-SCALE></ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS></ho:COMPU-METHOD>";
          break;
        case 1:
          method = "<ho:COMPU-METHOD><ho:SHORT-NAME>M" + id +
                   "</ho:SHORT-NAME><ho:CATEGORY>TEXTTABLE</ho:CATEGORY>"
                   "<ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES>";
          // Both limits are equal, so each text stands for exactly one raw value, 0 to 3.
          for (int v = 0; v < 4; ++v) {
            method += "<ho:COMPU-SCALE><ho:LOWER-LIMIT>" + std::to_string(v) + "</ho:LOWER-LIMIT><ho:UPPER-LIMIT>" +
                      std::to_string(v) + "</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:VT>State_" + std::to_string(v) +
                      "</ho:VT></ho:COMPU-CONST></ho:COMPU-SCALE>";
          }
          method += "</ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS></ho:COMPU-METHOD>";
          break;
        default:
          method = "<ho:COMPU-METHOD><ho:SHORT-NAME>M" + id +
                   "</ho:SHORT-NAME><ho:CATEGORY>IDENTICAL</ho:CATEGORY></ho:COMPU-METHOD>";
          break;
      }
      codings += "<fx:CODING ID=\"C" + id + "\"><ho:SHORT-NAME>Coding_" + id +
                 "</ho:SHORT-NAME><ho:CODED-TYPE ENCODING=\"" + ((s % 2) ? "SIGNED" : "UNSIGNED") +
                 "\"><ho:BIT-LENGTH>" + std::to_string(signalLength) +
                 "</ho:BIT-LENGTH></ho:CODED-TYPE><ho:COMPU-METHODS>" + method + "</ho:COMPU-METHODS></fx:CODING>\n";
    }
    // The switch takes the slot of signal 0. Its narrowest width is 4 bits, with 16 signals in 8
    // bytes, and that just holds the highest switch code, 15.
    const std::string multiplexer =
        multiplexed ? "<fx:MULTIPLEXER><fx:SWITCH ID=\"SW" + n + "\"><ho:SHORT-NAME>Sel_" + n +
                          "</ho:SHORT-NAME><fx:BIT-POSITION>0</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>false"
                          "</fx:IS-HIGH-LOW-BYTE-ORDER><ho:BIT-LENGTH>" +
                          std::to_string(bits) + "</ho:BIT-LENGTH></fx:SWITCH><fx:DYNAMIC-PART ID=\"DP" + n +
                          "\"><fx:SWITCHED-PDU-INSTANCES>" + switched +
                          "</fx:SWITCHED-PDU-INSTANCES></fx:DYNAMIC-PART></fx:MULTIPLEXER>"
                    : std::string();
    pdus += "<fx:PDU ID=\"P" + n + "\"><ho:SHORT-NAME>Pdu_" + n + "</ho:SHORT-NAME><fx:BYTE-LENGTH>" +
            std::to_string(length) + "</fx:BYTE-LENGTH><fx:PDU-TYPE>APPLICATION</fx:PDU-TYPE><fx:SIGNAL-INSTANCES>" +
            instances + "</fx:SIGNAL-INSTANCES>" + multiplexer + "</fx:PDU>\n";
    // Units, ECUs and the frame of the document are not counted, so the finished text is somewhat
    // larger than this sum.
    size = triggerings.size() + frames.size() + pdus.size() + signals.size() + codings.size();
  }
  // Runs after the frame loop, when the output ports of all ECUs are complete.
  for (int e = 0; e < 6; ++e) {
    ecus += "<fx:ECU ID=\"E" + std::to_string(e) + "\"><ho:SHORT-NAME>Ecu_" + std::to_string(e) +
            "</ho:SHORT-NAME><fx:CONNECTORS><fx:CONNECTOR ID=\"CO" + std::to_string(e) + "\"><fx:OUTPUTS>" +
            outputs[e] + "</fx:OUTPUTS></fx:CONNECTOR></fx:CONNECTORS></fx:ECU>\n";
  }
  // References point both ways in this order: triggerings name frames that come later, codings
  // name units that came before. A loader has to cope with both.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fx:FIBEX xmlns:fx=\"http://www.asam.net/xml/fbx\" "
         "xmlns:ho=\"http://www.asam.net/xml\" VERSION=\"3.1.0\">\n<fx:PROJECT ID=\"PRJ\"><ho:SHORT-NAME>Bench"
         "</ho:SHORT-NAME></fx:PROJECT>\n<fx:ELEMENTS>\n<fx:CLUSTERS><fx:CLUSTER ID=\"CL\"><ho:SHORT-NAME>Can"
         "</ho:SHORT-NAME><fx:SPEED>500000</fx:SPEED><fx:IS-HIGH-LOW-BIT-ORDER>false</fx:IS-HIGH-LOW-BIT-ORDER>"
         "<fx:BIT-COUNTING-POLICY>MONOTONE</fx:BIT-COUNTING-POLICY><fx:PROTOCOL>CAN</fx:PROTOCOL><fx:CHANNEL-REFS>"
         "<fx:CHANNEL-REF ID-REF=\"CH\"/></fx:CHANNEL-REFS></fx:CLUSTER></fx:CLUSTERS>\n<fx:CHANNELS><fx:CHANNEL "
         "ID=\"CH\">"
         "<ho:SHORT-NAME>Channel</ho:SHORT-NAME><fx:FRAME-TRIGGERINGS>\n" +
         triggerings + "</fx:FRAME-TRIGGERINGS></fx:CHANNEL></fx:CHANNELS>\n<fx:ECUS>" + ecus +
         "</fx:ECUS>\n<fx:PDUS>" + pdus + "</fx:PDUS>\n<fx:FRAMES>" + frames + "</fx:FRAMES>\n<fx:SIGNALS>" + signals +
         "</fx:SIGNALS>\n</fx:ELEMENTS>\n<fx:PROCESSING-INFORMATION><ho:UNIT-SPEC><ho:UNITS>" + units +
         "</ho:UNITS></ho:UNIT-SPEC><fx:CODINGS>" + codings +
         "</fx:CODINGS></fx:PROCESSING-INFORMATION>\n</fx:FIBEX>\n";
}

using descriptionload::Description;

// Keeps one object for 20 and one for every other size, so 20 and 40 are the only sizes that can
// be used side by side. A megabyte is 1,000,000 bytes here.
const Description& description(size_t megabytes) {
  static Description twenty, forty;
  return descriptionload::described(megabytes == 20 ? twenty : forty, "fibex_load_bench",
                                    "description_" + std::to_string(megabytes) + ".xml", megabytes * 1000 * 1000,
                                    fibexOf);
}

void BM_FibexLoad20MB(benchmark::State& state) {
  // The description is an argument, so it is there before the helper starts and making it is no
  // part of the helper's measurements.
  descriptionload::loadBesideParse<CanDataBase>(state, description(20), kTargetLoadRatio);
}
// Wall time is what counts, so waiting for the file is included, and loads repeat for at least
// three seconds.
BENCHMARK(BM_FibexLoad20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_FibexLoadTwiceTheSize(benchmark::State& state) {
  descriptionload::largerBesideSmaller<CanDataBase>(state, description(20), description(40), kTargetScaling);
}
BENCHMARK(BM_FibexLoadTwiceTheSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
