#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_AUDIO_LIST: the audio files a logger holds.
//
// Payload (status OK):
//   0  2  N, number of entries
//   2     N entries: time1 (4), time2 (4), L1 (2), text1 (L1), L2 (2), text2 (L2)
// The times are seconds since 1970 UTC; an entry carries the fields of the audio-file request.
//
// Only an OK response is decoded. A payload under 2 bytes, or one holding fewer complete
// entries than N, is invalid; the complete entries stay in the list. The received payload is
// written back unchanged.
class QDPResponseGetAudioList : public QDPMessageResponse {
 public:
  struct audioInfo_t {
    uint32_t time1 = 0;
    uint32_t time2 = 0;
    std::string text1;
    std::string text2;
    bool operator==(const audioInfo_t& other) const = default;
  };

  QDPResponseGetAudioList(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetAudioList(const QDPResponseGetAudioList& other);
  ~QDPResponseGetAudioList() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Appends the encoding of the list to the stored payload (it does not clear it first), for
  // building such a response. More than 65535 entries, a text over 65535 bytes or a payload
  // over the record's limit throws std::length_error and changes nothing.
  void encodePayload();

  std::vector<audioInfo_t>& getAudioList() { return audioList_; }
  const std::vector<audioInfo_t>& getAudioList() const { return audioList_; }

 private:
  std::vector<audioInfo_t> audioList_;
};

// Common response line, then for status OK "[]" for an empty list, else per entry "[" text1
// "," time1 "," time2 "," text2 "] " with the times as UTC "YYYY-MM-DD hh:mm:ss".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetAudioList& response);
