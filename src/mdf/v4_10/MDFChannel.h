#pragma once

#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/SDBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/SIBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// One MDF 4.10 channel as a chain of blocks, placed in the file only when it is written.
//
// A channel's blocks lie in this order, each starting on a multiple of 8:
//   CN, name TX, comment MD, unit TX (optional),
//   conversion (optional): CC, its unit TX, its value or range texts and default text, or its
//   formula text,
//   source (optional): SI, path TX, comment MD (optional),
// and the next channel follows directly. calcPositions assigns every block its position from a
// start position, stores the links between them and the padding behind each, and advances the
// position behind the channel; operator<< writes the blocks in the same order, so the links
// match the bytes. Placement is repeated before every write.
namespace mdf_v4_10 {

// The source of a channel: its SI block, the path text and an optional comment.
class MDFChannelSource {
public:
  MDFChannelSource() = default;

  // Creates the SI block with the two types, the path text, and a comment MD of the form
  // <SIcomment><TX>comment</TX></SIcomment> with the Windows-1252 comment escaped; an empty
  // comment gives no comment block.
  void setUp(uint8_t sourceType, uint8_t busType, const std::string& path, const std::string& comment);
  // The comment MD from XML the caller composed (and escaped) itself; empty: no comment block.
  void setCommentXml(const std::string& xml);

  // SI at position, the path text behind it and the comment behind that; advances position.
  void calcPositions(int64_t& position);
  // Lengths of the blocks without their padding.
  uint64_t getTotalLength() const;

  SIBLOCK* getSIBlock() const { return si_.get(); }
  TXBLOCK* getPathText() const { return path_.get(); }
  MDBLOCK* getComment() const { return comment_.get(); }

  friend std::ostream& operator<<(std::ostream& out, const MDFChannelSource& source);

private:
  std::unique_ptr<SIBLOCK> si_;
  std::unique_ptr<TXBLOCK> path_;
  std::unique_ptr<MDBLOCK> comment_;
};

std::ostream& operator<<(std::ostream& out, const MDFChannelSource& source);

// The conversion of a channel: a CC block, its unit text, and the texts it refers to. A
// value-to-text (type 7) or range-to-text (type 8) conversion gets its table from the entries
// added here when it is placed; an algebraic one (type 3) its formula text.
class MDFChannelConversion {
public:
  // A CC block of the type, the unit text, no entries, no formula and the default text "n/a".
  MDFChannelConversion(uint8_t conversionType, const std::string& unit);

  void addValueText(double value, const std::string& text);
  void addRangeText(double lower, double upper, const std::string& text);
  void setFormulaText(std::unique_ptr<TXBLOCK> formula) { formula_ = std::move(formula); }
  void setDefaultText(const std::string& text) { defaultText_.setText(text); }

  CCBLOCK& getCCBlock() { return cc_; }
  const CCBLOCK& getCCBlock() const { return cc_; }
  TXBLOCK getUnitText() const { return unit_; }

  // CC at position, then its unit text, then its texts; sets the CC's table and references
  // and advances position.
  void calcPositions(int64_t& position);
  // The length of the CC block as it is written after placement.
  uint64_t getCCLength() const;
  // Lengths of the blocks without their padding.
  uint64_t getTotalLength() const;

  friend std::ostream& operator<<(std::ostream& out, const MDFChannelConversion& conversion);

private:
  bool placesValueTexts() const { return !valueTexts_.empty() && cc_.getType() == CCBLOCK::kValueToText; }
  bool placesRangeTexts() const { return !rangeTexts_.empty() && cc_.getType() == CCBLOCK::kValueRangeToText; }
  bool placesFormula() const { return formula_ && cc_.getType() == CCBLOCK::kAlgebraic; }
  // Sets cc's table for the entries with the given text positions (none: all 0, to size the
  // block).
  void fillTable(CCBLOCK& cc, const std::vector<int64_t>& textPositions, int64_t defaultPosition) const;

  CCBLOCK cc_;
  TXBLOCK unit_;
  std::vector<std::pair<double, TXBLOCK>> valueTexts_;
  std::vector<std::pair<std::pair<double, double>, TXBLOCK>> rangeTexts_;
  std::unique_ptr<TXBLOCK> formula_;
  TXBLOCK defaultText_;
};

std::ostream& operator<<(std::ostream& out, const MDFChannelConversion& conversion);

class MDFChannel {
public:
  // composition: the channels placed behind this one are its children.
  explicit MDFChannel(bool composition);
  virtual ~MDFChannel() = default;
  MDFChannel(const MDFChannel&) = delete;
  MDFChannel& operator=(const MDFChannel&) = delete;

  // Places the channel's blocks from position with the CN's data link set to dataLink,
  // stores links and padding, and advances position behind the channel.
  virtual void calcPositions(int64_t& position, int64_t dataLink);
  // Lengths of the channel's blocks without their padding.
  virtual uint64_t getTotalLength() const;

  // The channel owns what it is given.
  void setCNBlock(std::unique_ptr<CNBLOCK> block) { cn_ = std::move(block); }
  void setNameBlock(std::unique_ptr<TXBLOCK> block) { name_ = std::move(block); }
  void setSource(std::unique_ptr<MDFChannelSource> source) { source_ = std::move(source); }
  void setCommentBlock(std::unique_ptr<MDBLOCK> block) { comment_ = std::move(block); }
  void setUnitBlock(std::unique_ptr<TXBLOCK> block) { unit_ = std::move(block); }
  void setConversion(std::unique_ptr<MDFChannelConversion> conversion) { conversion_ = std::move(conversion); }
  void setLastChannel(bool last) { lastChannel_ = last; }
  void setLinksPreviousChannel(bool links) { linksPreviousChannel_ = links; }

  CNBLOCK* getCNBlock() const { return cn_.get(); }
  TXBLOCK* getNameBlock() const { return name_.get(); }
  MDFChannelSource* getSource() const { return source_.get(); }
  MDBLOCK* getCommentBlock() const { return comment_.get(); }
  TXBLOCK* getUnitBlock() const { return unit_.get(); }
  MDFChannelConversion* getConversion() const { return conversion_.get(); }
  bool getLastChannel() const { return lastChannel_; }
  bool getComposition() const { return composition_; }
  bool getLinksPreviousChannel() const { return linksPreviousChannel_; }

  friend std::ostream& operator<<(std::ostream& out, const MDFChannel& channel);

private:
  std::unique_ptr<CNBLOCK> cn_;
  std::unique_ptr<TXBLOCK> name_;
  std::unique_ptr<MDFChannelSource> source_;
  std::unique_ptr<MDBLOCK> comment_;
  std::unique_ptr<TXBLOCK> unit_;
  std::unique_ptr<MDFChannelConversion> conversion_;
  bool lastChannel_ = false;
  bool composition_;
  bool linksPreviousChannel_ = false;
};

// Writes the channel's blocks, each followed by its stored padding, in placement order. The
// name text and the comment are required: placement and writing expect both.
std::ostream& operator<<(std::ostream& out, const MDFChannel& channel);

// A channel whose values lie in a signal-data block of their own (variable-length data): the
// SD block follows the channel's blocks and is the CN's data link.
class MDFVLSDChannel : public MDFChannel {
public:
  MDFVLSDChannel() : MDFChannel(false) {}

  // Places the channel (data link 0), then its SD block behind it as the CN's data link; the
  // CN's next link points behind the SD block, or stays 0 for the last channel.
  void calcPositionsWithData(int64_t& position);
  // The channel's blocks and the SD block, without padding.
  uint64_t getTotalLength() const override;

  SDBLOCK& getSDBlock() { return sd_; }
  const SDBLOCK& getSDBlock() const { return sd_; }

private:
  SDBLOCK sd_;
};

// The channel's blocks, then the SD block and its padding.
std::ostream& operator<<(std::ostream& out, const MDFVLSDChannel& channel);

} // namespace mdf_v4_10
