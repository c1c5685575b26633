/*
 * Builds FIBEX XML by joining strings from the inside out: timings go into triggerings,
 * triggerings into a channel, channels into a group, and the groups into document. Codings and
 * units go the same way into its second argument. The helpers keep no state and return new
 * strings, so they can be called in any order and their results joined with + or join. Elements
 * are tied together only by the IDs passed in, and nothing checks that a referenced ID exists, so
 * a test can also leave a reference open. Arguments are inserted as they are, without XML
 * escaping.
 */
#pragma once

// Small FIBEX 3.1 documents for the tests, in the layout of the public FIBEX schema: the FIBEX
// root with PROJECT, ELEMENTS (CLUSTERS, CHANNELS, ECUS, PDUS, FRAMES, SIGNALS) and
// PROCESSING-INFORMATION (UNIT-SPEC, CODINGS), elements prefixed with fx, ho and the bus
// namespaces. Each helper writes one element; the tests fill in what they look at.

#include <string>
#include <vector>

namespace fibextest {

// No separator is added, so the result fits wherever a helper takes the content of an element.
inline std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += part;
  return joined;
}

// The root element; version empty: no VERSION attribute.
inline std::string document(const std::string& elements, const std::string& processing = "",
                            const std::string& version = "3.1.0") {
  // The prefixes used by the other helpers are declared only here, so their output parses as
  // namespaced XML only inside this root. Both sections are written even when their content is
  // empty.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<fx:FIBEX xmlns:fx=\"http://www.asam.net/xml/fbx\" xmlns:ho=\"http://www.asam.net/xml\" "
         "xmlns:can=\"http://www.asam.net/xml/fbx/can\" xmlns:flexray=\"http://www.asam.net/xml/fbx/flexray\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
         (version.empty() ? std::string() : " VERSION=\"" + version + "\"") +
         ">\n"
         "<fx:PROJECT ID=\"project\"><ho:SHORT-NAME>Tests</ho:SHORT-NAME></fx:PROJECT>\n"
         "<fx:ELEMENTS>\n" +
         elements + "</fx:ELEMENTS>\n<fx:PROCESSING-INFORMATION>\n" + processing +
         "</fx:PROCESSING-INFORMATION>\n</fx:FIBEX>\n";
}

// The name comes without its prefix, and fx is always put before it: group("FRAMES", ...) gives
// fx:FRAMES. Elements of the ho namespace need a helper of their own, such as units.
inline std::string group(const std::string& name, const std::string& content) {
  return "<fx:" + name + ">\n" + content + "</fx:" + name + ">\n";
}

// Takes the IDs given to channel and keeps their order. An empty list still writes an empty
// CHANNEL-REFS element.
inline std::string channelRefs(const std::vector<std::string>& channels) {
  std::string refs;
  for (const std::string& channel : channels) refs += "<fx:CHANNEL-REF ID-REF=\"" + channel + "\"/>";
  return "<fx:CHANNEL-REFS>" + refs + "</fx:CHANNEL-REFS>\n";
}

// The id serves as the short name too. highLow and policy are texts, not a bool or an enum, so a
// test can write any spelling, and extra goes in as further child elements after the channel
// references.
inline std::string cluster(const std::string& id, const std::string& protocol, const std::vector<std::string>& channels,
                           const std::string& extra = "", const std::string& policy = "MONOTONE",
                           const std::string& highLow = "false") {
  // The xsi:type stays can:PROTOCOL-TYPE for a FlexRay cluster as well, so only the text of
  // PROTOCOL tells the bus.
  return "<fx:CLUSTER ID=\"" + id + "\"><ho:SHORT-NAME>" + id + "</ho:SHORT-NAME><fx:SPEED>500000</fx:SPEED>" +
         "<fx:IS-HIGH-LOW-BIT-ORDER>" + highLow + "</fx:IS-HIGH-LOW-BIT-ORDER><fx:BIT-COUNTING-POLICY>" + policy +
         "</fx:BIT-COUNTING-POLICY><fx:PROTOCOL xsi:type=\"can:PROTOCOL-TYPE\">" + protocol + "</fx:PROTOCOL>" +
         channelRefs(channels) + extra + "</fx:CLUSTER>\n";
}

// Several triggerings are passed as one joined string. The id is what a cluster's channel
// references must name.
inline std::string channel(const std::string& id, const std::string& frameTriggerings) {
  return "<fx:CHANNEL ID=\"" + id + "\"><ho:SHORT-NAME>" + id + "</ho:SHORT-NAME><fx:FRAME-TRIGGERINGS>\n" +
         frameTriggerings + "</fx:FRAME-TRIGGERINGS></fx:CHANNEL>\n";
}

// A CAN frame triggering; extended: "" for no EXTENDED-ADDRESSING attribute, else its text.
inline std::string canTriggering(const std::string& id, const std::string& frame, const std::string& identifier,
                                 const std::string& extended = "") {
  // An absent attribute and one that says "false" are different inputs for a reader, so the empty
  // string is kept for absence.
  const std::string attribute = extended.empty() ? "" : " EXTENDED-ADDRESSING=\"" + extended + "\"";
  // The frame argument is the ID of a frame, not its short name. The identifier is text, so it may
  // also be something that is not a number.
  return "<fx:FRAME-TRIGGERING ID=\"" + id + "\"><fx:IDENTIFIER><fx:IDENTIFIER-VALUE" + attribute + ">" + identifier +
         "</fx:IDENTIFIER-VALUE></fx:IDENTIFIER><fx:FRAME-REF ID-REF=\"" + frame + "\"/></fx:FRAME-TRIGGERING>\n";
}

// One slot and its cycles: timing(5, 1, 4) stands for slot 5 in cycles 1, 5, 9 and so on. Join
// several to schedule one triggering more than once.
inline std::string timing(int slot, int baseCycle, int repetition) {
  return "<fx:ABSOLUTELY-SCHEDULED-TIMING><fx:SLOT-ID>" + std::to_string(slot) + "</fx:SLOT-ID><fx:BASE-CYCLE>" +
         std::to_string(baseCycle) + "</fx:BASE-CYCLE><fx:CYCLE-REPETITION>" + std::to_string(repetition) +
         "</fx:CYCLE-REPETITION></fx:ABSOLUTELY-SCHEDULED-TIMING>";
}

// An empty timings string leaves an empty TIMINGS element, which gives a triggering without a
// schedule.
inline std::string flexRayTriggering(const std::string& id, const std::string& frame, const std::string& timings) {
  return "<fx:FRAME-TRIGGERING ID=\"" + id + "\"><fx:TIMINGS>" + timings + "</fx:TIMINGS><fx:FRAME-REF ID-REF=\"" +
         frame + "\"/></fx:FRAME-TRIGGERING>\n";
}

// An ECU sending the frame triggerings through one connector.
inline std::string ecu(const std::string& id, const std::string& name, const std::vector<std::string>& sends) {
  // The sends are IDs of frame triggerings, not of frames; a frame is linked to its sender by way
  // of the triggering.
  std::string ports;
  for (const std::string& triggering : sends) {
    // The port ID joins both IDs, OP_E1_FT1 for ECU E1 and triggering FT1, so two ECUs that send
    // the same triggering still get different port IDs.
    ports += "<fx:OUTPUT-PORT ID=\"OP_" + id + "_" + triggering + "\"><fx:FRAME-TRIGGERING-REF ID-REF=\"" + triggering +
             "\"/></fx:OUTPUT-PORT>";
  }
  return "<fx:ECU ID=\"" + id + "\"><ho:SHORT-NAME>" + name + "</ho:SHORT-NAME><fx:CONNECTORS><fx:CONNECTOR ID=\"C_" +
         id + "\"><fx:OUTPUTS>" + ports + "</fx:OUTPUTS></fx:CONNECTOR></fx:CONNECTORS></fx:ECU>\n";
}

// The position is part of the ID, so one PDU can be placed twice in a frame: PI_P_0 and PI_P_64. A
// negative updateBit leaves the element out; 0 is a real bit position and is written.
inline std::string pduInstance(const std::string& pdu, int bitPosition, bool highLow = false, int updateBit = -1) {
  return "<fx:PDU-INSTANCE ID=\"PI_" + pdu + "_" + std::to_string(bitPosition) + "\"><fx:PDU-REF ID-REF=\"" + pdu +
         "\"/><fx:BIT-POSITION>" + std::to_string(bitPosition) + "</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>" +
         (highLow ? "true" : "false") + "</fx:IS-HIGH-LOW-BYTE-ORDER>" +
         (updateBit >= 0 ? "<fx:PDU-UPDATE-BIT-POSITION>" + std::to_string(updateBit) + "</fx:PDU-UPDATE-BIT-POSITION>"
                         : std::string()) +
         "</fx:PDU-INSTANCE>";
}

// The length is text so that a test can give a value out of range or not numeric. Empty
// pduInstances make a frame without signals, enough for tests of the frame itself.
inline std::string frame(const std::string& id, const std::string& name, const std::string& byteLength,
                         const std::string& pduInstances) {
  return "<fx:FRAME ID=\"" + id + "\"><ho:SHORT-NAME>" + name + "</ho:SHORT-NAME><fx:BYTE-LENGTH>" + byteLength +
         "</fx:BYTE-LENGTH><fx:FRAME-TYPE>APPLICATION</fx:FRAME-TYPE><fx:PDU-INSTANCES>" + pduInstances +
         "</fx:PDU-INSTANCES></fx:FRAME>\n";
}

// The position counts from the start of the PDU: in a PDU placed at bit 32, a signal at 16 lies at
// bit 48 of the frame. The signal is named by its ID.
inline std::string signalInstance(const std::string& signal, const std::string& bitPosition, bool highLow = false) {
  return "<fx:SIGNAL-INSTANCE ID=\"SI_" + signal + "_" + bitPosition + "\"><fx:BIT-POSITION>" + bitPosition +
         "</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>" + (highLow ? "true" : "false") +
         "</fx:IS-HIGH-LOW-BYTE-ORDER><fx:SIGNAL-REF ID-REF=\"" + signal + "\"/></fx:SIGNAL-INSTANCE>";
}

// The id becomes the short name as well. Output of multiplexer goes in the last argument, after
// the PDU's own signal instances, and both may be used together.
inline std::string pdu(const std::string& id, int byteLength, const std::string& signalInstances,
                       const std::string& multiplexers = "") {
  return "<fx:PDU ID=\"" + id + "\"><ho:SHORT-NAME>" + id + "</ho:SHORT-NAME><fx:BYTE-LENGTH>" +
         std::to_string(byteLength) + "</fx:BYTE-LENGTH><fx:PDU-TYPE>APPLICATION</fx:PDU-TYPE><fx:SIGNAL-INSTANCES>" +
         signalInstances + "</fx:SIGNAL-INSTANCES>" + multiplexers + "</fx:PDU>\n";
}

// A multiplexer: the switch, its switched PDUs (code and PDU), and optionally a static PDU.
inline std::string multiplexer(const std::string& switchName, int bitPosition, int bitLength,
                               const std::vector<std::pair<int, std::string>>& switched,
                               const std::string& staticPdu = "", const std::string& extended = "") {
  // A switched instance takes its ID from the switch and the code, SPI_Sel_1 for code 1 of Sel.
  // One PDU may therefore serve several codes, while a repeated code would repeat the ID.
  std::string instances;
  for (const auto& [code, pdu] : switched) {
    instances += "<fx:SWITCHED-PDU-INSTANCE ID=\"SPI_" + switchName + "_" + std::to_string(code) +
                 "\"><fx:PDU-REF ID-REF=\"" + pdu + "\"/><fx:SWITCH-CODE>" + std::to_string(code) +
                 "</fx:SWITCH-CODE></fx:SWITCHED-PDU-INSTANCE>";
  }
  // As in canTriggering, empty means that the attribute is absent, but here it sits on the
  // MULTIPLEXER element itself.
  const std::string attribute = extended.empty() ? "" : " EXTENDED-ADDRESSING=\"" + extended + "\"";
  // The switch has no coding and no signal: its name, position and length are given in place, with
  // the byte order fixed to low-high. Without a static PDU the whole STATIC-PART is left out, not
  // written empty.
  return "<fx:MULTIPLEXER" + attribute + "><fx:SWITCH ID=\"SW_" + switchName + "\"><ho:SHORT-NAME>" + switchName +
         "</ho:SHORT-NAME><fx:BIT-POSITION>" + std::to_string(bitPosition) +
         "</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>false</fx:IS-HIGH-LOW-BYTE-ORDER><ho:BIT-LENGTH>" +
         std::to_string(bitLength) + "</ho:BIT-LENGTH></fx:SWITCH><fx:DYNAMIC-PART ID=\"DP_" + switchName +
         "\"><fx:SWITCHED-PDU-INSTANCES>" + instances + "</fx:SWITCHED-PDU-INSTANCES></fx:DYNAMIC-PART>" +
         (staticPdu.empty()
              ? std::string()
              : "<fx:STATIC-PART ID=\"SP_" + switchName + "\"><fx:STATIC-PDU-INSTANCE ID=\"STPI_" + switchName +
                    "\"><fx:PDU-REF ID-REF=\"" + staticPdu + "\"/></fx:STATIC-PDU-INSTANCE></fx:STATIC-PART>") +
         "</fx:MULTIPLEXER>";
}

// The id is what signal instances refer to, while the name is free, so two signals with different
// IDs can share one name.
inline std::string signal(const std::string& id, const std::string& name, const std::string& coding) {
  return "<fx:SIGNAL ID=\"" + id + "\"><ho:SHORT-NAME>" + name + "</ho:SHORT-NAME><fx:CODING-REF ID-REF=\"" + coding +
         "\"/></fx:SIGNAL>\n";
}

// The short name and the display name are separate arguments, so a test can tell which of the two
// a reader shows.
inline std::string unit(const std::string& id, const std::string& name, const std::string& display) {
  return "<ho:UNIT ID=\"" + id + "\"><ho:SHORT-NAME>" + name + "</ho:SHORT-NAME><ho:DISPLAY-NAME>" + display +
         "</ho:DISPLAY-NAME></ho:UNIT>\n";
}

// Written apart from group because UNIT-SPEC and UNITS carry the ho prefix. The result goes into
// the processing argument of document, beside the group of codings.
inline std::string units(const std::string& content) {
  return "<ho:UNIT-SPEC><ho:UNITS>" + content + "</ho:UNITS></ho:UNIT-SPEC>\n";
}

// A coding; encoding "" for no ENCODING attribute.
inline std::string coding(const std::string& id, const std::string& bitLength, const std::string& methods = "",
                          const std::string& encoding = "UNSIGNED") {
  // The bit length is text, like the byte length of frame, so odd values can be tried.
  const std::string attribute = encoding.empty() ? "" : " ENCODING=\"" + encoding + "\"";
  // Without methods there is no COMPU-METHODS element at all, so the coding gives a length and an
  // encoding but no conversion. Several methods, such as a linear one and a text table, can be
  // joined into one string.
  return "<fx:CODING ID=\"" + id + "\"><ho:SHORT-NAME>" + id +
         "</ho:SHORT-NAME><ho:CODED-TYPE CATEGORY=\"STANDARD-LENGTH-TYPE\"" + attribute + "><ho:BIT-LENGTH>" +
         bitLength + "</ho:BIT-LENGTH></ho:CODED-TYPE>" +
         (methods.empty() ? std::string() : "<ho:COMPU-METHODS>" + methods + "</ho:COMPU-METHODS>") + "</fx:CODING>\n";
}

// Offset comes before factor, in the order of the numerator's coefficients. Both are strings, so
// swapping them still compiles and gives another conversion.
inline std::string linearMethod(const std::string& offset, const std::string& factor, const std::string& unitRef = "") {
  // The value is (offset + factor * raw) / 1: with offset -40 and factor 1, raw 130 gives 90. The
  // limits are fixed at 0 and 65535 whatever the coding's length or sign.
  return "<ho:COMPU-METHOD><ho:SHORT-NAME>linear</ho:SHORT-NAME><ho:CATEGORY>LINEAR</ho:CATEGORY>" +
         (unitRef.empty() ? std::string() : "<ho:UNIT-REF ID-REF=\"" + unitRef + "\"/>") +
         "<ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES><ho:COMPU-SCALE><ho:LOWER-LIMIT INTERVAL-TYPE=\"CLOSED\">0"
         "</ho:LOWER-LIMIT><ho:UPPER-LIMIT INTERVAL-TYPE=\"CLOSED\">65535</ho:UPPER-LIMIT><ho:COMPU-RATIONAL-COEFFS>"
         "<ho:COMPU-NUMERATOR><ho:V>" +
         offset + "</ho:V><ho:V>" + factor +
         "</ho:V></ho:COMPU-NUMERATOR><ho:COMPU-DENOMINATOR><ho:V>1</ho:V></ho:COMPU-DENOMINATOR>"
         "</ho:COMPU-RATIONAL-COEFFS></ho:COMPU-SCALE></ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS></ho:COMPU-METHOD>";
}

// Pairs of raw value and text. An empty list gives a table with no scales.
inline std::string textTableMethod(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string scales;
  for (const auto& [value, text] : entries) {
    // Lower and upper limit are the same closed value, so a scale covers exactly one raw value:
    // {"1", "Yes"} matches 1 and nothing else.
    scales += "<ho:COMPU-SCALE><ho:LOWER-LIMIT INTERVAL-TYPE=\"CLOSED\">" + value +
              "</ho:LOWER-LIMIT><ho:UPPER-LIMIT INTERVAL-TYPE=\"CLOSED\">" + value +
              "</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:VT>" + text + "</ho:VT></ho:COMPU-CONST></ho:COMPU-SCALE>";
  }
  return "<ho:COMPU-METHOD><ho:SHORT-NAME>table</ho:SHORT-NAME><ho:CATEGORY>TEXTTABLE</ho:CATEGORY>"
         "<ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES>" +
         scales + "</ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS></ho:COMPU-METHOD>";
}

}  // namespace fibextest
