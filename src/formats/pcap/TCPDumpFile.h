#pragma once

#include <cstdint>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/IEthernetFilterTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/EthernetConversionFilter.h"

class MessageBase;

// The classic pcap capture (TCPDUMP): the same frames as the pcapng writer, of every channel
// the file is given, in one stream of records in the order they arrive; nothing in the file
// tells the channels apart. All numbers little-endian.
//
//   Global header (24 bytes)
//     0  4  magic 0xA1B2C3D4 (time stamps in microseconds)
//     4  2  major version 2       6  2  minor version 4
//     8  4  time-zone correction 0      12  4  time-stamp accuracy 0
//    16  4  snap length          20  4  link type 1 (Ethernet)
//   Record, one per frame (C frame bytes)
//     0  4  seconds of the record's UTC time stamp    4  4  its microseconds
//     8  4  captured length C    12  4  original length C    16  C  frame, no padding
//
// Frames are never cut: the snap length starts at 65535, which every recorded frame fits, and
// a longer frame raises it to its own length. A frame of more than 2^32 - 1 bytes, or a time
// stamp whose seconds do not fit 32 bits (after February 2106), cannot be stored and is
// reported as invalid rather than written with a wrong length or time. An Ethernet or MII
// record without frame bytes is written as a record of length 0.
//
// Messages: markers write nothing and reach the listeners once the file has started; Ethernet
// records of protocols that carry no whole frame are reported as invalid; messages of IDs the
// writer does not take, MOST150 records of other kinds and frames the Ethernet filter refuses
// are passed over without a report. Time zone and time span are not applied. The first record
// writes the global header: a file without frames stays empty.
class TCPDumpFile : public TraceFileBase, public ostrelin::IEthernetFilterTarget {
 public:
  static constexpr uint32_t kMagicNumber = 0xA1B2C3D4;
  static constexpr uint16_t kMajorVersion = 2;
  static constexpr uint16_t kMinorVersion = 4;

  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  TCPDumpFile();

  void write(const MessageBase& message) override;
  void setEthernetFilters(const EthernetConversionFilter& filters) override { filter_ = filters; }

 private:
  void writeGlobalHeader();

  EthernetConversionFilter filter_;
  // Where the global header lies in the current file and the snap length it announces.
  uint64_t headerOffset_ = 0;
  uint32_t snapLength_ = 0;
};
