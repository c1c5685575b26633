/*
 * Composes a channel from its blocks: the CN block with name, comment and optional unit,
 * conversion and source, plus an SD block in MDFVLSDChannel. calcPositions comes first: it walks
 * the blocks, stores their padding and sets the links. operator<< then writes them in the same
 * order. One running position passes through all the parts; it has to start at a multiple of 8, at
 * the place where the channel will be written. A block added to one walk must be added to the
 * other, or links point to wrong bytes, and to getTotalLength.
 */
#include "mdf/v4_10/MDFChannel.h"

#include "mdf/v4_10/EscapeXml.h"

#include <map>
#include <stdexcept>

namespace mdf_v4_10 {

namespace mdfchannel {

// Places a block at position and moves position behind it and its padding.
template <typename Block>
int64_t placeAt(Block& block, int64_t& position) {
  // The start is saved because the caller needs it as a link. A 61-byte block at 64 ends at 125
  // and gets 3 padding bytes: 64 is returned and position becomes 128.
  const int64_t at = position;
  position = static_cast<int64_t>(placeBlock(block, static_cast<uint64_t>(position)));
  return at;
}

} // namespace mdfchannel

void MDFChannelSource::setUp(uint8_t sourceType, uint8_t busType, const std::string& path, const std::string& comment) {
  si_ = std::make_unique<SIBLOCK>(sourceType, busType, false, 0, 0);
  path_ = std::make_unique<TXBLOCK>(path.data(), path.size());
  // Dropping the earlier comment first means that an empty text leaves the source without a
  // comment block.
  comment_.reset();
  if (!comment.empty()) {
    // Only the text is escaped; escaping the finished string would turn the elements around it
    // into text as well.
    const std::string xml = "<SIcomment><TX>" + escapeXmlText(comment) + "</TX></SIcomment>";
    comment_ = std::make_unique<MDBLOCK>(xml.data(), xml.size());
  }
}

// Takes the XML as given, without escaping; an empty string removes the comment. Call it before
// calcPositions, since the presence and length of this block shift everything behind it.
void MDFChannelSource::setCommentXml(const std::string& xml) {
  comment_.reset();
  if (!xml.empty()) {
    comment_ = std::make_unique<MDBLOCK>(xml.data(), xml.size());
  }
}

void MDFChannelSource::calcPositions(int64_t& position) {
  if (!si_ || !path_) {
    throw std::logic_error("MDF channel source placed before it was set up");
  }
  // The SI block goes first because the channel takes the position on entry as its source link.
  mdfchannel::placeAt(*si_, position);
  si_->setPathLink(mdfchannel::placeAt(*path_, position));
  si_->setCommentLink(comment_ ? mdfchannel::placeAt(*comment_, position) : 0);
}

// Sums the block lengths without alignment bytes, so the result can be smaller than the distance
// calcPositions moves the position.
uint64_t MDFChannelSource::getTotalLength() const {
  return (si_ ? si_->calcLength() : 0) + (path_ ? path_->calcLength() : 0) + (comment_ ? comment_->calcLength() : 0);
}

std::ostream& operator<<(std::ostream& out, const MDFChannelSource& source) {
  if (source.si_) {
    writeBlockPadded(out, *source.si_);
  }
  if (source.path_) {
    writeBlockPadded(out, *source.path_);
  }
  if (source.comment_) {
    writeBlockPadded(out, *source.comment_);
  }
  return out;
}

MDFChannelConversion::MDFChannelConversion(uint8_t conversionType, const std::string& unit)
    : cc_(conversionType), unit_(unit.data(), unit.size()), defaultText_("n/a", 3) {}

// Each call adds a text block, even for a value already present: adding 1.0 twice gives one table
// entry but two texts placed and written.
void MDFChannelConversion::addValueText(double value, const std::string& text) {
  valueTexts_.emplace_back(value, TXBLOCK(text.data(), text.size()));
}

void MDFChannelConversion::addRangeText(double lower, double upper, const std::string& text) {
  rangeTexts_.emplace_back(std::make_pair(lower, upper), TXBLOCK(text.data(), text.size()));
}

// Builds the table for the kind of conversion in use. An empty textPositions means that only the
// size matters, and the links become 0. Otherwise it must hold one position per stored text, in
// the order of adding. If two texts for 1.0 lie at 200 and 232, the entry links to 232.
void MDFChannelConversion::fillTable(CCBLOCK& cc, const std::vector<int64_t>& textPositions,
                                     int64_t defaultPosition) const {
  // A later entry of the same value or range replaces the text of an earlier one.
  if (placesValueTexts()) {
    CCBLOCK::ValueTextTable table;
    for (std::size_t i = 0; i < valueTexts_.size(); ++i) {
      table[valueTexts_[i].first] = textPositions.empty() ? 0 : textPositions[i];
    }
    cc.setValueToText(table, defaultPosition);
  } else if (placesRangeTexts()) {
    CCBLOCK::RangeTextTable table;
    for (std::size_t i = 0; i < rangeTexts_.size(); ++i) {
      table[rangeTexts_[i].first] = textPositions.empty() ? 0 : textPositions[i];
    }
    cc.setValueRangeToText(table, defaultPosition);
  } else if (placesFormula()) {
    cc.setAlgebraic(defaultPosition);
  }
}

uint64_t MDFChannelConversion::getCCLength() const {
  // The length the CC block has once its table is set: entries of equal value or range count
  // once, as they do in the block.
  CCBLOCK sized = cc_;
  // A copy is filled because the method is const and cc_ may already hold the real links.
  fillTable(sized, {}, 0);
  return sized.calcLength();
}

void MDFChannelConversion::calcPositions(int64_t& position) {
  // This first fill, with zero links, gives the CC block its final size before it is placed. The
  // texts lie behind it, so their positions are known only later; the fill at the end stores them
  // without changing the number of entries.
  fillTable(cc_, {}, 0);
  mdfchannel::placeAt(cc_, position);
  cc_.setUnitLink(mdfchannel::placeAt(unit_, position));
  std::vector<int64_t> textPositions;
  int64_t referenced = 0;
  if (placesValueTexts()) {
    for (auto& entry : valueTexts_) {
      textPositions.push_back(mdfchannel::placeAt(entry.second, position));
    }
    referenced = mdfchannel::placeAt(defaultText_, position);
  } else if (placesRangeTexts()) {
    for (auto& entry : rangeTexts_) {
      textPositions.push_back(mdfchannel::placeAt(entry.second, position));
    }
    referenced = mdfchannel::placeAt(defaultText_, position);
  } else if (placesFormula()) {
    referenced = mdfchannel::placeAt(*formula_, position);
  }
  fillTable(cc_, textPositions, referenced);
}

uint64_t MDFChannelConversion::getTotalLength() const {
  // getCCLength includes the table even when calcPositions has not yet filled it into cc_.
  uint64_t length = getCCLength() + unit_.calcLength();
  if (placesValueTexts()) {
    for (const auto& entry : valueTexts_) {
      length += entry.second.calcLength();
    }
    length += defaultText_.calcLength();
  } else if (placesRangeTexts()) {
    for (const auto& entry : rangeTexts_) {
      length += entry.second.calcLength();
    }
    length += defaultText_.calcLength();
  } else if (placesFormula()) {
    length += formula_->calcLength();
  }
  return length;
}

std::ostream& operator<<(std::ostream& out, const MDFChannelConversion& conversion) {
  writeBlockPadded(out, conversion.cc_);
  writeBlockPadded(out, conversion.unit_);
  // The same texts as placement, in the same order.
  if (conversion.placesValueTexts()) {
    for (const auto& entry : conversion.valueTexts_) {
      writeBlockPadded(out, entry.second);
    }
    writeBlockPadded(out, conversion.defaultText_);
  } else if (conversion.placesRangeTexts()) {
    for (const auto& entry : conversion.rangeTexts_) {
      writeBlockPadded(out, entry.second);
    }
    writeBlockPadded(out, conversion.defaultText_);
  } else if (conversion.placesFormula()) {
    writeBlockPadded(out, *conversion.formula_);
  }
  return out;
}

MDFChannel::MDFChannel(bool composition) : composition_(composition) {}

void MDFChannel::calcPositions(int64_t& position, int64_t dataLink) {
  // Checked before anything is placed, so this throw leaves the position and the links unchanged.
  if (!cn_ || !name_ || !comment_) {
    throw std::logic_error("MDF channel placed without its CN block, name or comment");
  }
  mdfchannel::placeAt(*cn_, position);
  cn_->setDataLink(dataLink);
  cn_->setNameLink(mdfchannel::placeAt(*name_, position));
  cn_->setCommentLink(mdfchannel::placeAt(*comment_, position));
  cn_->setUnitLink(unit_ ? mdfchannel::placeAt(*unit_, position) : 0);
  if (conversion_) {
    // The conversion starts with its CC block, so the link is the position before calcPositions
    // moves it on. The source link below works the same way.
    cn_->setConversionLink(position);
    conversion_->calcPositions(position);
  }
  if (source_) {
    cn_->setSourceLink(position);
    source_->calcPositions(position);
  }
  if (composition_) {
    // The first component channel has to follow directly at the position reached here. The next
    // link is not touched in this branch.
    cn_->setCompositionLink(position);
  } else if (!lastChannel_) {
    cn_->setNextLink(position);
  }
}

uint64_t MDFChannel::getTotalLength() const {
  uint64_t length = 0;
  length += cn_ ? cn_->calcLength() : 0;
  length += name_ ? name_->calcLength() : 0;
  length += source_ ? source_->getTotalLength() : 0;
  length += comment_ ? comment_->calcLength() : 0;
  length += unit_ ? unit_->calcLength() : 0;
  length += conversion_ ? conversion_->getTotalLength() : 0;
  return length;
}

std::ostream& operator<<(std::ostream& out, const MDFChannel& channel) {
  if (!channel.cn_ || !channel.name_ || !channel.comment_) {
    throw std::logic_error("MDF channel written without its CN block, name or comment");
  }
  // The order must match calcPositions: name, comment, unit, conversion, source. Swapping two of
  // them would leave the stored links pointing at the wrong blocks.
  writeBlockPadded(out, *channel.cn_);
  writeBlockPadded(out, *channel.name_);
  writeBlockPadded(out, *channel.comment_);
  if (channel.unit_) {
    writeBlockPadded(out, *channel.unit_);
  }
  if (channel.conversion_) {
    out << *channel.conversion_;
  }
  if (channel.source_) {
    out << *channel.source_;
  }
  return out;
}

void MDFVLSDChannel::calcPositionsWithData(int64_t& position) {
  // The base class takes the end of its own blocks as the next channel, but the SD block goes
  // there, so both links are set again. If those blocks end at 1000 and the SD block takes 40
  // bytes, the data link is 1000 and the next link 1040, or 0 for the last channel.
  calcPositions(position, 0);
  getCNBlock()->setDataLink(mdfchannel::placeAt(sd_, position));
  getCNBlock()->setNextLink(getLastChannel() ? 0 : position);
}

uint64_t MDFVLSDChannel::getTotalLength() const { return MDFChannel::getTotalLength() + sd_.calcLength(); }

std::ostream& operator<<(std::ostream& out, const MDFVLSDChannel& channel) {
  // The cast picks the base class's operator; without it this one would call itself endlessly. The
  // SD block follows last, as placed.
  out << static_cast<const MDFChannel&>(channel);
  writeBlockPadded(out, channel.getSDBlock());
  return out;
}

} // namespace mdf_v4_10
