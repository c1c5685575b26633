/*
 * Builds AUTOSAR XML as plain strings by nesting calls: element writes one tag pair, the larger
 * helpers combine such pairs, and document adds the XML header and the root. References are
 * absolute paths with fixed packages: frames under /Frames, PDUs under /Pdus, signals under
 * /Signals and computation methods under /Methods. They resolve only if the elements stand in
 * packages of these names. canDocument makes the first three, while methods need a package handed
 * in through its extraPackages. The helpers share no state, and they neither escape nor check what
 * they are given.
 */
#pragma once

// Small AUTOSAR documents for the tests, in the layout of the public AUTOSAR system template
// (release 4 unless a test says otherwise): the root with its schema location, packages, and one
// helper per element the tests use. Each helper writes one element; the tests fill in what they
// look at.

#include <string>
#include <vector>

namespace autosartest {

inline const char* const kRelease4 = "http://autosar.org/schema/r4.0 AUTOSAR_4-2-2.xsd";
// Changes only the schema location when passed to document; the default namespace written there
// stays the same.
inline const char* const kRelease3 = "http://autosar.org/3.2.3 AUTOSAR_323.xsd";

// Puts no separator between the parts, so sibling elements follow each other directly; an empty
// list gives an empty string.
inline std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += part;
  return joined;
}

// The attributes go in verbatim right after the name, so they must begin with a space, as those
// from ref do. Characters special to XML must arrive already escaped. Empty content still writes
// the opening and the closing tag.
inline std::string element(const std::string& name, const std::string& content, const std::string& attributes = "") {
  return "<" + name + attributes + ">" + content + "</" + name + ">";
}

inline std::string shortName(const std::string& name) { return element("SHORT-NAME", name); }

// DEST has to name the element kind found at the path, for example I-SIGNAL for /Signals/Rpm.
inline std::string ref(const std::string& name, const std::string& dest, const std::string& path) {
  return element(name, path, " DEST=\"" + dest + "\"");
}

// The root element; an empty schema location writes none.
inline std::string document(const std::string& packages, const std::string& schemaLocation = kRelease4) {
  // The space belongs to the attribute, so an empty location leaves no trace in the root tag.
  const std::string location = schemaLocation.empty() ? "" : " xsi:schemaLocation=\"" + schemaLocation + "\"";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AUTOSAR xmlns=\"http://autosar.org/schema/r4.0\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
         location + ">" + element("AR-PACKAGES", packages) + "</AUTOSAR>\n";
}

// An element named Rpm in package Signals gets the path /Signals/Rpm, which is what the reference
// helpers count on.
inline std::string package(const std::string& name, const std::string& elements) {
  return element("AR-PACKAGE", shortName(name) + element("ELEMENTS", elements));
}

// A CAN cluster /Cluster/Can with one channel /Cluster/Can/Channel.
inline std::string canCluster(const std::string& frameTriggerings, const std::string& pduTriggerings = "") {
  // Without PDU triggerings the PDU-TRIGGERINGS element is still written, but empty.
  return package("Cluster",
                 element("CAN-CLUSTER",
                         shortName("Can") +
                             element("CAN-CLUSTER-VARIANTS",
                                     element("CAN-CLUSTER-CONDITIONAL",
                                             element("BAUDRATE", "500000") +
                                                 element("PHYSICAL-CHANNELS",
                                                         element("CAN-PHYSICAL-CHANNEL",
                                                                 shortName("Channel") +
                                                                     element("FRAME-TRIGGERINGS", frameTriggerings) +
                                                                     element("PDU-TRIGGERINGS", pduTriggerings)))))));
}

// With canFd, received as CAN FD frames (CAN-FRAME-RX-BEHAVIOR), which carry up to 64 bytes.
inline std::string canTriggering(const std::string& name, const std::string& frame, const std::string& identifier,
                                 const std::string& mode = "STANDARD", bool canFd = false) {
  // The frame is given by its bare name. Without canFd the receive behaviour is left out
  // altogether, not set to another value.
  return element("CAN-FRAME-TRIGGERING", shortName(name) + ref("FRAME-REF", "CAN-FRAME", "/Frames/" + frame) +
                                             element("CAN-ADDRESSING-MODE", mode) + element("IDENTIFIER", identifier) +
                                             (canFd ? element("CAN-FRAME-RX-BEHAVIOR", "CAN-FD") : ""));
}

// The dest must fit the helper that wrote the PDU, such as I-SIGNAL-I-PDU for one from signalPdu.
inline std::string pduTriggering(const std::string& name, const std::string& dest, const std::string& pdu) {
  return element("PDU-TRIGGERING", shortName(name) + ref("I-PDU-REF", dest, "/Pdus/" + pdu));
}

// The start counts bits, so 8 places the PDU at the second byte of the frame. The mapping's name
// comes from the PDU, so mapping one PDU twice in a frame repeats the name.
inline std::string pduMapping(const std::string& dest, const std::string& pdu, int start = 0) {
  return element("PDU-TO-FRAME-MAPPING",
                 shortName("M_" + pdu) + element("PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-LAST") +
                     ref("PDU-REF", dest, "/Pdus/" + pdu) + element("START-POSITION", std::to_string(start)));
}

inline std::string canFrame(const std::string& name, const std::string& length, const std::string& mappings) {
  return element("CAN-FRAME",
                 shortName(name) + element("FRAME-LENGTH", length) + element("PDU-TO-FRAME-MAPPINGS", mappings));
}

// The start is the least significant bit of a little-endian signal but the most significant bit of
// a big-endian one: a big-endian byte filling byte 2 starts at 23, not 16.
inline std::string signalMapping(const std::string& signal, int start, bool littleEndian = true) {
  return element(
      "I-SIGNAL-TO-I-PDU-MAPPING",
      shortName(signal) + ref("I-SIGNAL-REF", "I-SIGNAL", "/Signals/" + signal) +
          element("PACKING-BYTE-ORDER", littleEndian ? "MOST-SIGNIFICANT-BYTE-LAST" : "MOST-SIGNIFICANT-BYTE-FIRST") +
          element("START-POSITION", std::to_string(start)));
}

inline std::string signalPdu(const std::string& name, const std::string& length, const std::string& mappings,
                             const std::string& extra = "") {
  // The extra text stands between the name and the length, so it has to consist of whole elements.
  return element("I-SIGNAL-I-PDU",
                 shortName(name) + extra + element("LENGTH", length) + element("I-SIGNAL-TO-PDU-MAPPINGS", mappings));
}

// An I-signal with its system signal (of static length, "Sys_" and the name, in the same
// package), optionally with a computation method.
inline std::string signal(const std::string& name, const std::string& length, const std::string& method = "") {
  // An empty method leaves out the whole properties element, not just the reference inside it.
  const std::string props =
      method.empty() ? ""
                     : element("NETWORK-REPRESENTATION-PROPS",
                               element("SW-DATA-DEF-PROPS-VARIANTS",
                                       element("SW-DATA-DEF-PROPS-CONDITIONAL",
                                               ref("COMPU-METHOD-REF", "COMPU-METHOD", "/Methods/" + method))));
  // Returns two siblings, so signal("Rpm", "16") yields Rpm and Sys_Rpm; the reference between
  // them holds only in package Signals.
  return element("I-SIGNAL", shortName(name) + element("LENGTH", length) + props +
                                 ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/Signals/Sys_" + name)) +
         element("SYSTEM-SIGNAL", shortName("Sys_" + name));
}

// A linear computation method; scales in place of the default one when given.
inline std::string compuMethod(const std::string& name, const std::string& scales) {
  // The scales are one or more finished COMPU-SCALE elements, such as linearScale returns.
  return element("COMPU-METHOD", shortName(name) + element("COMPU-INTERNAL-TO-PHYS", element("COMPU-SCALES", scales)));
}

// The numerator lists its coefficients by rising power, so physical = (offset + factor * raw) /
// denominator. With offset -40 and factor 1, raw 130 becomes 90.
inline std::string linearScale(const std::string& offset, const std::string& factor,
                               const std::string& denominator = "1") {
  return element("COMPU-SCALE", element("COMPU-RATIONAL-COEFFS",
                                        element("COMPU-NUMERATOR", element("V", offset) + element("V", factor)) +
                                            element("COMPU-DENOMINATOR", element("V", denominator))));
}

// Signals, system signals, PDUs and frames in packages of those names.
inline std::string canDocument(const std::string& frameTriggerings, const std::string& frames, const std::string& pdus,
                               const std::string& signals, const std::string& extraPackages = "",
                               const std::string& pduTriggerings = "") {
  // A signal that names a computation method needs extraPackages to hold a package called Methods
  // with that method.
  return document(canCluster(frameTriggerings, pduTriggerings) + package("Frames", frames) + package("Pdus", pdus) +
                  package("Signals", signals) + extraPackages);
}

}  // namespace autosartest
