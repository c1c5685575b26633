// The two checks that make a cluster usable as one device: every member on one firmware, and
// no two channels of one bus kind sharing a cluster channel number. Both answer with an HTML
// fragment for the user.
#include <map>
#include <optional>
#include <set>

#include "device/base/ChannelTypeCodes.h"
#include "device/IMemberEvents.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"

namespace {

// Client texts of the firmware report.
constexpr int32_t kQLXDeviceInterfaceChecksFwHead = 68;
constexpr int32_t kQLXDeviceInterfaceChecksFwVersion = 69;
constexpr int32_t kQLXDeviceInterfaceChecksFwAt = 70;
constexpr int32_t kQLXDeviceInterfaceChecksFwDevices = 71;
constexpr int32_t kQLXDeviceInterfaceChecksFwDevice = 72;
constexpr int32_t kQLXDeviceInterfaceChecksFwTail = 73;
constexpr int32_t kQLXDeviceInterfaceChecksOldFormat = 103;

// The client's language ids.
constexpr int32_t kQLXDeviceInterfaceChecksGerman = 0;
constexpr int32_t kQLXDeviceInterfaceChecksEnglish = 1;

// Ethernet channels numbered from here on are the spy channels of the old numbering.
constexpr int32_t kQLXDeviceInterfaceChecksSpyStart = 100;

// The code a colliding channel is reported by; the codes also order the report. Types without
// a code are numbered but never reported.
std::optional<int32_t> qlxDeviceInterfaceChecksBusKind(int32_t chType, int32_t number) {
  switch (chType) {
    case CH_CAN:
      return 1;
    case CH_SERIAL:
      return 2;
    case CH_FLEXRAY:
      return 4;
    case CH_LIN:
      return 5;
    case CH_ETHERNET:
      return number < kQLXDeviceInterfaceChecksSpyStart ? 6 : 239;
    case CH_CAMERA:
      return 7;
    case CH_ANALOG_IN:
      return 10;
    case CH_CCPXCP:
      return 11;
    case CH_DIGITAL_IN:
      return 12;
    case CH_MII:
      return 19;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool QLXDeviceInterface::checkEqualFirmwareVersions(std::string& text) {
  text.clear();
  const std::map<std::string, std::vector<std::string>> byVersion = groupMemberNamesByFirmware();
  if (byVersion.size() < 2) return true;
  auto clientText = [this](int32_t number) {
    return clientListener_ != nullptr ? clientListener_->localizedText(number) : std::string();
  };
  text = clientText(kQLXDeviceInterfaceChecksFwHead);
  for (const auto& [version, names] : byVersion) {
    text += clientText(kQLXDeviceInterfaceChecksFwVersion) + version + clientText(kQLXDeviceInterfaceChecksFwAt);
    if (names.size() == 1) {
      text += clientText(kQLXDeviceInterfaceChecksFwDevice) + "<ul><li>" + names.front() + "</li></ul>";
    } else {
      text += clientText(kQLXDeviceInterfaceChecksFwDevices);
      for (const std::string& name : names) text += "<li>" + name + "</li>";
      text += "</ul>";
    }
  }
  text += clientText(kQLXDeviceInterfaceChecksFwTail);
  return false;
}

bool QLXDeviceInterface::validateChannelOffsets(std::string& text) {
  std::map<int32_t, std::set<int32_t>> numbersByType;
  std::set<int32_t> collidingKinds;
  for (const Channel& channel : image_->getChannelList()) {
    const int32_t type = channel.getChType();
    const int32_t number = channel.getMappingActive() ? int32_t{channel.getMappedChannelIndex()} + 1
                                                      : channel.getOffset() + int32_t{channel.getIndex()};
    // The first channel keeps its number; only the later ones collide.
    if (numbersByType[type].insert(number).second) continue;
    if (const std::optional<int32_t> kind = qlxDeviceInterfaceChecksBusKind(type, number)) collidingKinds.insert(*kind);
  }
  text.clear();
  if (collidingKinds.empty()) return true;

  const int32_t language = clientListener_ != nullptr ? clientListener_->languageId() : -1;
  text = "<br><ul>";
  for (const int32_t kind : collidingKinds) {
    switch (kind) {
      case 1:
        text += "<li>CAN</li>";
        break;
      case 2:
        text += "<li>Serial</li>";
        break;
      case 4:
        text += "<li>FlexRay</li>";
        break;
      case 5:
        text += "<li>LIN</li>";
        break;
      case 6:
        text += "<li>Ethernet</li>";
        break;
      case 7:
        // Only the two languages with a word for it get an item.
        if (language == kQLXDeviceInterfaceChecksEnglish) text += "<li>Camera</li>";
        if (language == kQLXDeviceInterfaceChecksGerman) text += "<li>Kamera</li>";
        break;
      case 10:
        text += "<li>AnalogIn</li>";
        break;
      case 11:
        text += "<li>CCP/XCP</li>";
        break;
      case 12:
        text += "<li>DigitalIn</li>";
        break;
      case 19:
        text += "<li>ETH SPY</li>";
        break;
      case 239:
        text += "<li>Ethernet-Spy (" +
                (clientListener_ != nullptr ? clientListener_->localizedText(kQLXDeviceInterfaceChecksOldFormat)
                                            : std::string()) +
                ")</li>";
        break;
      default:
        break;
    }
  }
  text += "</ul>";
  return false;
}
