/*
 * Turns the XML files of a logger configuration into channels, test tools, Ethernet spy groups,
 * FPGA channel lists, channel mappings and cluster offsets. A public read loads its file into a
 * local Document through loadDocument, checks the root element's name, then walks the tree and
 * copies what it needs into members, so nothing kept points into the document. parseConfigFile
 * picks its reader by path and root name and first clears the channels, spy groups and
 * configuration name; the other results carry over from file to file. A file that cannot be used
 * gives false or an empty list with the reason in lastError_, while a single number out of range
 * costs its own item and a warning.
 */
#include "config/ConfigXMLParser.h"

#include <limits>
#include <utility>

#include <rapidxml/rapidxml.hpp>

#include "common/CommonFunc.h"
#include "common/RapidXmlParse.h"
#include "common/XmlSafety.h"
#include "config/ConfigSource.h"
#include "messages/core/ChannelKey.h"

namespace {

using ConfigXmlNode = rapidxml::xml_node<char>;

// Stands for a missing channel number in the Ethernet configuration.
constexpr int32_t kConfigXmlMissingNumber = std::numeric_limits<int32_t>::max();

// The view points into the parsed buffer, so it ends with the Document. It is built from pointer
// and size and does not rely on a terminating NUL after the name.
std::string_view configXmlName(const ConfigXmlNode* node) { return {node->name(), node->name_size()}; }

// Text, comments, CDATA and declarations are also nodes in rapidxml. Stepping over them here keeps
// callers from mistaking a piece of whitespace or a comment for a child element.
ConfigXmlNode* configXmlFirstElement(const ConfigXmlNode* node) {
  for (ConfigXmlNode* child = node->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element) return child;
  return nullptr;
}

// The node must have a parent, because rapidxml finds siblings through it. The root element
// qualifies: its parent is the document node.
ConfigXmlNode* configXmlNextElement(const ConfigXmlNode* node) {
  for (ConfigXmlNode* sibling = node->next_sibling(); sibling; sibling = sibling->next_sibling())
    if (sibling->type() == rapidxml::node_element) return sibling;
  return nullptr;
}

// The first direct child element of that name.
ConfigXmlNode* configXmlChild(const ConfigXmlNode* node, std::string_view name) {
  // When a name occurs twice among the children the first one wins, and deeper descendants are not
  // searched.
  for (ConfigXmlNode* child = configXmlFirstElement(node); child; child = configXmlNextElement(child))
    if (configXmlName(child) == name) return child;
  return nullptr;
}

// The whole text of an element: every text and CDATA piece directly inside it, so a value that
// a comment or CDATA section splits is still read as one.
std::string configXmlText(const ConfigXmlNode* element) {
  std::string text;
  // "1<!-- x -->2" gives "12". Text inside nested elements is left out, and an element without
  // text gives an empty string.
  for (ConfigXmlNode* child = element->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_data || child->type() == rapidxml::node_cdata)
      text.append(child->value(), child->value_size());
  return text;
}

// The text of the named child, or nothing when there is no such child.
std::optional<std::string> configXmlChildText(const ConfigXmlNode* node, std::string_view name) {
  // An element that is there but empty gives an empty string, not nullopt, so callers can tell
  // "empty" from "absent".
  if (const ConfigXmlNode* child = configXmlChild(node, name)) return configXmlText(child);
  return std::nullopt;
}

// Pre-order walk of the elements below and including root, without recursion. `visit` answers
// whether to descend into the element; `leave` is told of every element the walk moves past
// (to its next sibling or up to its parent).
template <class Visit, class Leave>
void configXmlWalk(ConfigXmlNode* root, Visit visit, Leave leave) {
  // For A holding B (with child C) and D the calls are: visit A, B, C, leave C, B, visit D, leave
  // D, A. An element whose visit answers false is left at once, with its children unseen. Keeping
  // the position in one pointer means deep nesting costs no stack.
  ConfigXmlNode* node = root;
  while (node) {
    ConfigXmlNode* child = visit(node) ? configXmlFirstElement(node) : nullptr;
    if (child) {
      node = child;
      continue;
    }
    for (;;) {
      leave(node);
      // Tested before looking for a sibling, so that a walk begun at an inner element does not run
      // on into that element's own siblings.
      if (node == root) return;
      if (ConfigXmlNode* sibling = configXmlNextElement(node)) {
        node = sibling;
        break;
      }
      // The last child is done, so its parent is done too: the loop goes round again to leave the
      // parent and try the parent's sibling.
      node = node->parent();
    }
  }
}

template <class Visit>
void configXmlWalk(ConfigXmlNode* root, Visit visit) {
  configXmlWalk(root, visit, [](ConfigXmlNode*) {});
}

// Reads the protocol of a test tool by the bus of its channel.
int32_t configXmlTesttoolProtocol(busid_t bus, const std::string& text) {
  // The same text can mean different numbers on the two buses: "RUVirevi" is 2 on a serial channel
  // and 0 on an Ethernet one. Unknown text gives 0 for serial and 10 otherwise. A bus that is not
  // serial ends up in the Ethernet table, so the caller has to sort out other buses first.
  if (bus == BUSID_SERIAL) {
    if (text == "TraceClient") return 1;
    if (text == "RUVirevi") return 2;
    if (text == "DLT VRN") return 3;
    return 0;
  }
  static const std::map<std::string, int32_t, std::less<>> ethernet = {
      {"RUVirevi", 0}, {"Raw", 1},      {"UTF8", 2}, {"DLT VRN", 3},   {"UDPServer", 4},
      {"SpyMode", 5},  {"EsoTrace", 6}, {"MII", 8},  {"TCPServer", 9},
  };
  const auto found = ethernet.find(text);
  return found != ethernet.end() ? found->second : 10;
}

// Digit by digit, any other character counting as 0 ("1a" is 10); empty when the value leaves
// the signed 32-bit range.
std::optional<int32_t> configXmlDigitsValue(const std::string& text) {
  // Unlike toInt32 this does not stop at a foreign character: "12x3" is 1203 here and 12 there. A
  // minus sign is such a character too, so "-5" is 5, and empty text is 0. The range test after
  // each digit keeps the 64-bit sum from overflowing.
  int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// Names and values of the nodes lie inside buffer, so it must stay unchanged for as long as a node
// is in use. With buffer declared before doc, the tree is destroyed first. root stays null until
// loadDocument has succeeded.
struct ConfigXMLParser::Document {
  std::string buffer;  // the file's bytes, parsed in place: the parser keeps pointers into it
  rapidxml::xml_document<char> doc;
  Node* root = nullptr;
};

// elementTable_ gives a bus by element name, fileTable_ by file name, and fileSubtypeTable_
// supplies a subtype where the element has none. Files missing from fileTable_, such as the
// Ethernet ones, depend on their element names alone. parseConfigFile changes the two CCP/XCP rows
// of elementTable_ as it goes, so that table is not constant.
ConfigXMLParser::ConfigXMLParser()
    : elementTable_{{"LowSpeedCANInterface", BUSID_CAN},
                    {"HighSpeedCANInterface", BUSID_CAN},
                    {"MultiTransceiverCANInterface", BUSID_CAN},
                    {"SerialInterface", BUSID_SERIAL},
                    {"MOST25Interface", BUSID_MOST25},
                    {"FlexRayChannel", BUSID_FLEXRAY},
                    {"LINInterface", BUSID_LIN},
                    {"EthernetChannel", BUSID_ETHERNET},
                    {"RJ45Socket", BUSID_ETHERNET},
                    {"EthernetSocket", BUSID_ETHERNET},
                    {"Socket", BUSID_ETHERNET},
                    {"Camera", BUSID_CAMERA},
                    {"MOST150Interface", BUSID_MOST150},
                    {"StreamingChannel", BUSID_MOST150},
                    {"synchronousChannelActive", BUSID_MOST150},
                    {"AnalogChannel", BUSID_ANALOG},
                    {"CCPDevice", BUSID_CCP_XCP},
                    {"XCPDevice", BUSID_CCP_XCP},
                    {"DigitalInChannel", BUSID_GPIO},
                    {"qdng:GPSConfiguration", BUSID_GPS},
                    {"enableECL", BUSID_ECL},
                    {"Filter", BUSID_COMPLEXFILTER},
                    {"TTYInterface", BUSID_TTY},
                    {"EthernetSpyChannel", BUSID_MII},
                    {"WakeImpulse", BUSID_WAKEUPLINE}},
      fileTable_{{"Analog.xml", BUSID_ANALOG},
                 {"DigitalIn.xml", BUSID_GPIO},
                 {"ECL.xml", BUSID_ECL},
                 {"FlexRay.xml", BUSID_FLEXRAY},
                 {"HighSpeedCAN.xml", BUSID_CAN},
                 {"LIN.xml", BUSID_LIN},
                 {"LowSpeedCAN.xml", BUSID_CAN},
                 {"MOST25.xml", BUSID_MOST25},
                 {"MOST150.xml", BUSID_MOST150},
                 {"MultiTransceiverCAN.xml", BUSID_CAN},
                 {"Serial.xml", BUSID_SERIAL},
                 {"WakeUpLine.xml", BUSID_WAKEUPLINE}},
      fileSubtypeTable_{{"Analog.xml", BUSSUBTYPE_INPUT},
                        {"DigitalIn.xml", BUSSUBTYPE_INPUT},
                        {"HighSpeedCAN.xml", BUSSUBTYPE_HIGH_SPEED},
                        {"LowSpeedCAN.xml", BUSSUBTYPE_LOW_SPEED},
                        {"MultiTransceiverCAN.xml", BUSSUBTYPE_NONE},
                        {"WakeUpLine.xml", BUSSUBTYPE_INPUT}} {}

// Reads leading white space, one optional sign and then digits up to the first other character: "
// 12abc" is 12. Text without digits is 0, not an error; nullopt means out of range and nothing
// else.
std::optional<int32_t> ConfigXMLParser::toInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // Checked after every digit, so a long run of digits never wraps into a small number.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // value is at most 2147483648 before this step, so ten times that plus a digit fits easily
    // into 64 bits.
    value = value * 10 + (text[i] - '0');
    if (value > limit) return std::nullopt;
  }
  // The negation happens in 64 bits: for "-2147483648" value is 2147483648, which would not fit an
  // int32_t before the sign is applied.
  return static_cast<int32_t>(negative ? -value : value);
}

// An empty file counts as a failure here, so the XML parser is not handed an empty buffer. On
// false lastError_ is set, with a general text if the reader gave no reason.
bool ConfigXMLParser::readFileContent(const std::string& path, std::string& bytes) {
  std::string error;
  // Without a reader of the caller's, a path may lead into an archive ("/cfg/x.zip/etc/LIN.xml");
  // the configuration source decides that, the same way for every reader.
  const bool ok = fileReader_ ? fileReader_(path, bytes, error) : ConfigSource::readPath(path, bytes, error);
  if (ok && bytes.empty()) {
    lastError_ = path + ": empty file";
    return false;
  }
  if (!ok) lastError_ = error.empty() ? path + ": cannot be read" : error;
  return ok;
}

// Clears the previous error first, so after a call lastError_ speaks of this file alone. On true
// document.root is not null, which the callers rely on without testing it.
bool ConfigXMLParser::loadDocument(const std::string& path, Document& document) {
  lastError_.clear();
  if (!readFileContent(path, document.buffer)) return false;
  std::string error;
  if (!RapidXmlParse::parseInPlace(document.buffer, document.doc, error)) {
    lastError_ = path + ": " + error;
    return false;
  }
  // The first element below the document node is the root; an XML declaration or comment ahead of
  // it is passed over.
  document.root = configXmlFirstElement(&document.doc);
  if (!document.root) {
    lastError_ = path + ": no root element";
    return false;
  }
  return true;
}

// There are three outcomes: the fallback when the child is absent, nullopt with a warning when its
// number is out of range, and otherwise the number. A child that is present but empty gives 0, not
// the fallback.
std::optional<int32_t> ConfigXMLParser::readNumber(Node* parent, const char* childName, int32_t fallback) {
  const Node* child = configXmlChild(parent, childName);
  if (!child) return fallback;
  const std::string text = configXmlText(child);
  std::optional<int32_t> value = toInt32(text);
  // Quoting at most 40 characters keeps a very long value from flooding the warning.
  if (!value) warn(std::string("\"") + childName + "\" value " + text.substr(0, 40) + " out of range, item skipped");
  return value;
}

// An empty result may mean failure or an index that lists nothing; lastError_ is empty in the
// second case. Names are returned as written, in file order and with repeats.
std::vector<std::string> ConfigXMLParser::readConfigurationFileList(const std::string& path) {
  std::vector<std::string> names;
  Document document;
  if (!loadDocument(path, document)) return names;
  if (configXmlName(document.root) != "qdng:Configuration") {
    lastError_ = path + ": not a configuration index";
    return names;
  }
  for (Node* entry = configXmlFirstElement(document.root); entry; entry = configXmlNextElement(entry)) {
    if (configXmlName(entry) != "ConfigurationFile") continue;
    // An entry without an "instance" child is passed over without a warning.
    if (std::optional<std::string> instance = configXmlChildText(entry, "instance")) names.push_back(*instance);
  }
  return names;
}

// The old channels, spy groups and configuration name are gone even when the new file then fails
// to load, so a caller must take them before the next call. The kind of file is found by searching
// the whole path for a name, and the test for "General.xml" comes first.
bool ConfigXMLParser::parseConfigFile(const std::string& path) {
  channels_.clear();
  ethernetSpyGroups_.clear();
  configurationName_.clear();
  if (path.find("General.xml") != std::string::npos) return readGeneralConfiguration(path);
  const bool firmware = path.find("FirmwareConfiguration.xml") != std::string::npos;
  // CCP and XCP devices are channels only in the CCP/XCP configuration.
  if (path.find("CCPXCPConfiguration.xml") != std::string::npos) {
    // The table outlives the call, so the rows are put back here after an earlier file removed
    // them. Both branches must stay: without the erase, device elements in other files would
    // become channels once a CCP/XCP file had been read.
    elementTable_["CCPDevice"] = BUSID_CCP_XCP;
    elementTable_["XCPDevice"] = BUSID_CCP_XCP;
  } else {
    elementTable_.erase("CCPDevice");
    elementTable_.erase("XCPDevice");
  }
  Document document;
  if (!loadDocument(path, document)) return false;
  const std::string_view rootName = configXmlName(document.root);
  if (firmware) {
    if (rootName != "qdng:Configuration") {
      lastError_ = path + ": not a firmware configuration";
      return false;
    }
    // A firmware file yields its version and no channels. An XSDVersion that is present but empty
    // is accepted.
    std::optional<std::string> version = configXmlChildText(document.root, "XSDVersion");
    if (!version) {
      lastError_ = path + ": no XSDVersion";
      return false;
    }
    xsdVersion_ = std::move(*version);
    return true;
  }
  // FPGA files are known by their root element, whatever their name. They fill the channel id
  // lists and offsets and leave channels_ empty.
  if (rootName == "qdng:FPGA") return readFpgaConfiguration(document.root);
  // Any other root name is accepted, so true means that the file was loaded and walked, not that
  // it held a channel.
  readChannelFile(path, document.root);
  return true;
}

// Succeeds even when there is no "General" element. A missing "timeZone" leaves the value of an
// earlier file in place.
bool ConfigXMLParser::readGeneralConfiguration(const std::string& path) {
  Document document;
  if (!loadDocument(path, document)) return false;
  if (configXmlName(document.root) != "qdng:GeneralConfiguration") {
    lastError_ = path + ": not a general configuration";
    return false;
  }
  bool found = false;
  configXmlWalk(document.root, [&](Node* element) {
    // The walk cannot be stopped from here. Refusing to descend once the first "General" is found
    // makes the rest of it short and keeps a second one from overwriting the values.
    if (found) return false;
    if (configXmlName(element) == "General") {
      found = true;
      if (std::optional<std::string> name = configXmlChildText(element, "name")) configurationName_ = *name;
      if (std::optional<std::string> zone = configXmlChildText(element, "timeZone")) timeZone_ = *zone;
      return false;
    }
    return true;
  });
  return true;
}

// Names the child that holds the channel number, since it differs by element. An element not
// listed here is read through "channelID".
std::string ConfigXMLParser::getChannelNumberElement(std::string_view elementName) const {
  if (elementName == "XCPDevice" || elementName == "CCPDevice") return "deviceID";
  if (elementName == "RJ45Socket" || elementName == "EthernetSocket" || elementName == "Socket")
    return "ethernetChannel";
  if (elementName == "Filter") return "index";
  return "channelID";
}

// BUSSUBTYPE_NONE means that the element does not settle the subtype; readChannelFile then asks
// the file name. So an "AnalogChannel" without a known direction still becomes an input in
// Analog.xml.
bussubtype_t ConfigXMLParser::getBusSubtype(std::string_view elementName, std::string_view direction) const {
  if (elementName == "LowSpeedCANInterface") return BUSSUBTYPE_LOW_SPEED;
  if (elementName == "HighSpeedCANInterface") return BUSSUBTYPE_HIGH_SPEED;
  if (elementName == "AnalogChannel") {
    if (direction == "out") return BUSSUBTYPE_OUTPUT;
    if (direction == "in") return BUSSUBTYPE_INPUT;
    return BUSSUBTYPE_NONE;
  }
  if (elementName == "DigitalInChannel") return BUSSUBTYPE_INPUT;
  if (elementName == "StreamingChannel" || elementName == "synchronousChannelActive") return BUSSUBTYPE_MOST_SYNC;
  return BUSSUBTYPE_NONE;
}

void ConfigXMLParser::readChannelFile(const std::string& path, Node* root) {
  const std::vector<std::string> parts = CommonFunc::splitString(path, "\\/", false);
  const std::string fileName = parts.empty() ? std::string() : parts.back();
  const auto fileBusFound = fileTable_.find(fileName);
  const busid_t fileBus = fileBusFound != fileTable_.end() ? fileBusFound->second : BUSID_UNKNOWN;
  // Set only after a group has been appended, so ethernetSpyGroups_.back() exists whenever it is
  // true. Channels in a group without a name are still read, but join no group.
  bool insideSpyGroup = false;

  const auto visit = [&](Node* element) {
    const std::string_view n = configXmlName(element);
    if (n == "EthernetSpyGroup") {
      if (std::optional<std::string> name = configXmlChildText(element, "name")) {
        EthernetSpyGroup group;
        group.name = std::move(*name);
        group.portForwarding = configXmlChildText(element, "portForwarding").value_or("") == "true";
        ethernetSpyGroups_.push_back(std::move(group));
        insideSpyGroup = true;
      }
    }
    const auto tableEntry = elementTable_.find(n);
    // "Channel" says nothing about its bus, so it counts only in a file whose name does: in
    // LIN.xml it is a LIN channel, elsewhere an element to walk through. If fileBus is unknown, a
    // channel always has a tableEntry, which the bus choice below depends on.
    const bool isChannel =
        (fileBus != BUSID_UNKNOWN && (n == "Channel" || n == "StreamingChannel")) || tableEntry != elementTable_.end();
    if (!isChannel) return true;

    // Below a channel the walk normally stops. MOST150 is the exception, so that channel elements
    // nested in an interface, such as "StreamingChannel", are reached as well.
    const bool descend = n == "MOST150Interface" || fileBus == BUSID_MOST150;
    const std::string name = CommonFunc::utf8ToAnsi(configXmlChildText(element, "name").value_or(""));
    const std::string numberElement = getChannelNumberElement(n);
    // A missing number element means channel 0.
    const std::optional<int32_t> number = readNumber(element, numberElement.c_str(), 0);
    if (!number) return descend;  // a channel number no field can hold names no channel

    if (n == "XCPDevice" || n == "CCPDevice") {
      // Intel only when the device says so in its own element: a missing one is Motorola.
      const std::optional<std::string> order = configXmlChildText(element, "ecuByteOrder");
      ecuByteOrders_[static_cast<uint8_t>(*number)] = order.value_or("") == "Intel";
    }

    const std::string direction = configXmlChildText(element, "direction").value_or("");
    int32_t subtype = getBusSubtype(n, direction);
    int32_t bus;
    // The file decides the bus before the element does, but for the subtype the element comes
    // first. A "Channel" in WakeUpLine.xml has no subtype of its own and becomes an input through
    // fileSubtypeTable_.
    if (fileBus != BUSID_UNKNOWN) {
      bus = fileBus;
      if (subtype == BUSSUBTYPE_NONE) {
        const auto fileSubtype = fileSubtypeTable_.find(fileName);
        if (fileSubtype != fileSubtypeTable_.end()) subtype = fileSubtype->second;
      }
    } else {
      bus = tableEntry->second;
    }
    std::string channelName = name;
    // Ethernet channels from 100 up count as ports starting at 1: an unnamed channel 100 is "Port
    // #1" and 103 is "Port #4".
    if (bus == BUSID_ETHERNET && *number >= 100 && channelName.empty())
      channelName = "Port #" + std::to_string(int64_t{*number} - 99);

    const Channel channel(bus, static_cast<uint8_t>(*number), subtype, channelName);
    channels_.push_back(channel);
    // One MOST interface without a subtype stands for several channels: control and packet for
    // MOST25, and Ethernet as a third for MOST150. Synchronous streaming channels already have a
    // subtype and stay single.
    if (subtype == BUSSUBTYPE_NONE && (bus == BUSID_MOST25 || bus == BUSID_MOST150)) {
      channels_.back().setSubKind(BUSSUBTYPE_MOST_CONTROL);
      Channel copy = channel;
      copy.setSubKind(BUSSUBTYPE_MOST_PACKET);
      channels_.push_back(copy);
      if (bus == BUSID_MOST150) {
        copy.setSubKind(BUSSUBTYPE_MOST_ETHERNET);
        channels_.push_back(copy);
      }
    }
    // Groups and test tools get the channel as it was before the MOST split, with its subtype as
    // found.
    if (insideSpyGroup) ethernetSpyGroups_.back().channels.push_back(channel);
    readTesttoolsChannel(element, channel);
    return descend;
  };
  const auto leave = [&](Node* element) {
    if (configXmlName(element) == "EthernetSpyGroup") insideSpyGroup = false;
  };
  configXmlWalk(root, visit, leave);
}

// A channel has a test tool only if it has a "containerID" other than -1. The channel is already
// stored by now, so giving up here or further down loses the test tool alone.
void ConfigXMLParser::readTesttoolsChannel(Node* element, const Channel& channel) {
  const std::optional<int32_t> containerId = readNumber(element, "containerID", -1);
  if (!containerId || *containerId == -1) return;

  int32_t protocol = 0;
  uint16_t baseCanId = 0;
  uint8_t canType = 0;
  std::string pseudoChannelName;
  int32_t debugLevel = 0;
  // The pseudo container is the container itself unless "pseudoChannelContainerID" says otherwise
  // below.
  int32_t pseudoContainerId = *containerId;
  int32_t port = 0;

  if (std::optional<std::string> text = configXmlChildText(element, "protocol")) {
    const busid_t bus = channel.getChannelType();
    // On other buses the protocol text is ignored and stays 0; configXmlTesttoolProtocol would
    // read it by the Ethernet table.
    if (bus == BUSID_SERIAL || bus == BUSID_ETHERNET) protocol = configXmlTesttoolProtocol(bus, *text);
  }
  const std::optional<int32_t> baseCan = readNumber(element, "baseCANID", 0);
  const std::optional<int32_t> debug = readNumber(element, "debugLevel", 0);
  const std::optional<int32_t> portNumber = readNumber(element, "port", 0);
  // Tested after all three reads, so that several bad values each get their warning.
  if (!baseCan || !debug || !portNumber) return;
  baseCanId = static_cast<uint16_t>(*baseCan);
  debugLevel = *debug;
  port = *portNumber;
  // A missing "cantype" counts as standard (0); any text other than "standard" gives 1.
  if (std::optional<std::string> text = configXmlChildText(element, "cantype")) canType = *text == "standard" ? 0 : 1;
  if (std::optional<std::string> text = configXmlChildText(element, "pseudoChannelName"))
    pseudoChannelName = std::move(*text);
  if (std::optional<std::string> text = configXmlChildText(element, "pseudoChannelContainerID")) {
    const std::optional<int32_t> value = configXmlDigitsValue(*text);
    if (!value) {
      warn("\"pseudoChannelContainerID\" value " + text->substr(0, 40) + " out of range, test tool skipped");
      return;
    }
    pseudoContainerId = *value;
  }
  const std::string ip = configXmlChildText(element, "ip").value_or("");
  const std::string hostIp = configXmlChildText(element, "hostIp").value_or("");
  // hostIp is passed before ip. Both are strings, so the compiler would not notice if they were
  // swapped.
  testtoolsChannels_.emplace_back(channel, *containerId, pseudoContainerId, std::move(pseudoChannelName), baseCanId,
                                  canType, hostIp, ip, port, protocol, debugLevel);
}

// ---- channel layout, Ethernet configuration, channel mapping and cluster

void ConfigXMLParser::appendChannelIds(std::string_view text, std::vector<uint8_t>& ids) {
  // Appends to ids without clearing it, in text order and with repeats: "0 1 4" adds 0, 1 and 4. A
  // piece out of range is dropped by itself and the rest still count.
  for (const std::string& piece : CommonFunc::splitString(std::string(text), " ", true)) {
    const std::optional<int32_t> value = toInt32(piece);
    if (!value) {
      warn("channel id " + piece.substr(0, 40) + " out of range, skipped");
      continue;
    }
    ids.push_back(static_cast<uint8_t>(*value));
  }
}

bool ConfigXMLParser::isFpgaConfiguration(Node* root) const { return configXmlName(root) == "qdng:FPGA"; }

bool ConfigXMLParser::readFpgaConfiguration(Node* root) {
  if (!isFpgaConfiguration(root)) return false;
  // A row ties a section of the file to its bus and subtype; configOffset marks the CAN sections,
  // whose offset is read too.
  struct FpgaRow {
    const char* element;
    busid_t bus;
    bussubtype_t subtype;
    bool configOffset;
  };
  static const FpgaRow rows[] = {
      {"HighSpeedCAN", BUSID_CAN, BUSSUBTYPE_HIGH_SPEED, true},
      {"MultiTransceiverCAN", BUSID_CAN, BUSSUBTYPE_NONE, true},
      {"LowSpeedCAN", BUSID_CAN, BUSSUBTYPE_LOW_SPEED, true},
      {"MOST25", BUSID_MOST25, BUSSUBTYPE_MOST_CONTROL, false},
      {"MOST150", BUSID_MOST150, BUSSUBTYPE_MOST_CONTROL, false},
      {"ECL", BUSID_ECL, BUSSUBTYPE_NONE, false},
      {"FlexRay", BUSID_FLEXRAY, BUSSUBTYPE_NONE, false},
      {"Serial", BUSID_SERIAL, BUSSUBTYPE_NONE, false},
      {"LIN", BUSID_LIN, BUSSUBTYPE_NONE, false},
      {"Analog", BUSID_ANALOG, BUSSUBTYPE_INPUT, false},
      {"DigitalIn", BUSID_GPIO, BUSSUBTYPE_INPUT, false},
      {"EthernetSpy", BUSID_MII, BUSSUBTYPE_NONE, false},
  };
  for (const FpgaRow& row : rows) {
    if (!configXmlChild(root, row.element)) continue;
    readChannelIds(root, row.element, row.bus, row.subtype);
    if (row.configOffset) readConfigOffset(root, row.element, row.subtype);
  }
  // Sections that are absent are skipped, so a file with none of them still succeeds.
  return true;
}

void ConfigXMLParser::readChannelIds(Node* root, const char* elementName, busid_t bus, bussubtype_t subtype) {
  const Node* element = configXmlChild(root, elementName);
  if (!element) return;
  const Node* channels = configXmlChild(element, "channels");
  // The list is either directly in the section or one level down in "socketRange"; the direct one
  // takes precedence.
  if (!channels) {
    if (const Node* range = configXmlChild(element, "socketRange")) channels = configXmlChild(range, "channels");
  }
  if (!channels) return;
  // With channel number 0 the key identifies bus and subtype, so the three CAN sections have
  // separate lists. Reading a further FPGA file adds to a list already there instead of replacing
  // it.
  const auto key = static_cast<uint64_t>(makeChannelKey(bus, static_cast<uint8_t>(subtype), 0));
  auto found = channelIdsForBus_.find(key);
  if (found == channelIdsForBus_.end()) found = channelIdsForBus_.emplace(key, ChannelIdsForBus{bus, subtype, {}}).first;
  appendChannelIds(configXmlText(channels), found->second.channelIds);
}

void ConfigXMLParser::readConfigOffset(Node* root, const char* elementName, bussubtype_t subtype) {
  Node* element = configXmlChild(root, elementName);
  if (!element) return;
  uint8_t offset = 0;
  std::vector<uint8_t> channels;
  // An entry is stored only when both the offset and the channel list were found.
  if (readConfigOffsetAndChannels(element, offset, channels))
    configOffsets_.push_back(ConfigOffsetEntry{subtype, offset, std::move(channels)});
}

bool ConfigXMLParser::readConfigOffsetAndChannels(Node* element, uint8_t& offset, std::vector<uint8_t>& channels) {
  const std::optional<int32_t> value = readNumber(element, "configOffset", kConfigXmlMissingNumber);
  // Absence is tested on the element itself, as readNumber would answer a missing one with the
  // fallback number. On false the output arguments may be partly filled and must not be used.
  if (!configXmlChild(element, "configOffset") || !value) return false;
  offset = static_cast<uint8_t>(*value);
  const Node* list = configXmlChild(element, "channels");
  if (!list) return false;
  appendChannelIds(configXmlText(list), channels);
  return true;
}

// Both kinds of root fill ethernetChannelKinds_: 0 for a socket, 1 for a channel, 2 for a channel
// with the "EsoTrace" protocol. If two files name the same number, the one read last decides.
bool ConfigXMLParser::readEthernetConfiguration(const std::string& path) {
  Document document;
  if (!loadDocument(path, document)) return false;
  const std::string_view rootName = configXmlName(document.root);
  if (rootName == "qdng:FPGAE") return readEthernetSockets(document.root);
  if (rootName == "qdng:EthernetConfiguration") return readEthernetChannels(document.root);
  lastError_ = path + ": not an Ethernet configuration";
  return false;
}

bool ConfigXMLParser::readEthernetSockets(Node* root) {
  configXmlWalk(root, [&](Node* element) {
    if (configXmlName(element) == "EthernetSocket") {
      // A socket without a number is entered under kConfigXmlMissingNumber; one whose number is
      // out of range is not entered at all.
      if (const std::optional<int32_t> number = readNumber(element, "ethernetChannel", kConfigXmlMissingNumber))
        ethernetChannelKinds_[*number] = 0;
    }
    return true;
  });
  return true;
}

bool ConfigXMLParser::readEthernetChannels(Node* root) {
  configXmlWalk(root, [&](Node* element) {
    if (configXmlName(element) == "EthernetChannel") {
      const std::string protocol = configXmlChildText(element, "protocol").value_or("");
      // As with the sockets, a missing number uses the placeholder key. A missing "protocol" gives
      // kind 1.
      if (const std::optional<int32_t> number = readNumber(element, "channelID", kConfigXmlMissingNumber))
        ethernetChannelKinds_[*number] = protocol == "EsoTrace" ? 2 : 1;
    }
    return true;
  });
  return true;
}

bool ConfigXMLParser::readChannelMapping(const std::string& path) {
  Document document;
  if (!loadDocument(path, document)) return false;
  if (configXmlName(document.root) != "qdng:ChannelMapping") {
    lastError_ = path + ": not a channel mapping";
    return false;
  }
  static const std::map<std::string, busid_t, std::less<>> buses = {
      {"Analog", BUSID_ANALOG}, {"Camera", BUSID_CAMERA}, {"CAN", BUSID_CAN},       {"CCP_XCP", BUSID_CCP_XCP},
      {"Ethernet", BUSID_ETHERNET}, {"FlexRay", BUSID_FLEXRAY}, {"GPIO", BUSID_GPIO}, {"LIN", BUSID_LIN},
      {"Serial", BUSID_SERIAL}, {"MII", BUSID_MII},
  };
  configXmlWalk(document.root, [&](Node* element) {
    if (configXmlName(element) != "Mapping") return true;
    const std::optional<std::string> busText = configXmlChildText(element, "busID");
    // A "busID" must match a table name exactly. A missing or unlisted one, MOST for instance,
    // skips the mapping without a warning.
    const auto bus = busText ? buses.find(*busText) : buses.end();
    if (bus == buses.end()) return true;
    // Both ends must be present. A written -1 is treated below like a missing number, so neither
    // makes a mapping.
    if (!configXmlChild(element, "channelID") || !configXmlChild(element, "mapChannelID")) return true;
    const std::optional<int32_t> channel = readNumber(element, "channelID", -1);
    const std::optional<int32_t> mapped = readNumber(element, "mapChannelID", -1);
    if (!channel || !mapped || *channel == -1 || *mapped == -1) return true;
    channelMapping_.addMapping(bus->second, static_cast<uint8_t>(*channel), static_cast<uint8_t>(*mapped));
    return true;
  });
  return true;
}

bool ConfigXMLParser::readQLXConfiguration(const std::string& path) {
  Document document;
  if (!loadDocument(path, document)) return false;
  if (configXmlName(document.root) != "qdng:QLXConfiguration") {
    lastError_ = path + ": not a cluster configuration";
    return false;
  }
  using Setter = void (ChannelStartOffsets::*)(int32_t);
  // Maps an element name to the setter for its bus, so a further start offset needs just one more
  // row here.
  static const std::map<std::string, Setter, std::less<>> setters = {
      {"CANChannelStart", &ChannelStartOffsets::setCANOffset},
      {"LINChannelStart", &ChannelStartOffsets::setLINOffset},
      {"serialChannelStart", &ChannelStartOffsets::setSerialOffset},
      {"ethernetChannelStart", &ChannelStartOffsets::setEthernetOffset},
      {"analogChannelStart", &ChannelStartOffsets::setAnalogOffset},
      {"digitalInChannelStart", &ChannelStartOffsets::setGpioOffset},
      {"fpgaEChannelStart", &ChannelStartOffsets::setEthernetFPGAEOffset},
      {"cameraChannelStart", &ChannelStartOffsets::setCameraOffset},
      {"FlexRayChannelStart", &ChannelStartOffsets::setFlexRayOffset},
      {"CcpXcpChannelStart", &ChannelStartOffsets::setCCPXCPOffset},
      {"MIIChannelStart", &ChannelStartOffsets::setMIIOffset},
  };
  // Elements are matched by name at any depth, and a later one overwrites an earlier one. An
  // offset that is absent or out of range keeps the value it had before.
  configXmlWalk(document.root, [&](Node* element) {
    const std::string_view name = configXmlName(element);
    if (name == "QLXName") {
      qlxName_ = configXmlText(element);
    } else if (const auto setter = setters.find(name); setter != setters.end()) {
      const std::string text = configXmlText(element);
      if (const std::optional<int32_t> value = toInt32(text))
        (channelStartOffsets_.*(setter->second))(*value);
      else
        warn("\"" + std::string(name) + "\" value " + text.substr(0, 40) + " out of range, skipped");
    }
    return true;
  });
  return true;
}
