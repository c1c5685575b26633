// LIN and FlexRay signals fed from outside records. Input: one framing byte (ignored, so that the
// record-factory corpus replays here too), then one trace record, length word first. A LIN or
// FlexRay record that its decoder accepts goes to that class's decodeMessage; every input goes
// to both signalsInUse checks as raw bytes.
//
// A fixed set of signals covers every LIN frame identifier of channel 0 and the slots 0 to 31 of
// channel bytes 0 to 3 in both FlexRay segments, with plain, PDU and update-bit positions and
// layouts that reach past short frames. Nothing may read past the record or the payload (the
// address sanitizer watches), every reported id must have a valid value with the message's time
// stamp, and signalsInUse must agree with the container lookup of the decoded message.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter/signals/FlexRaySignal.h"
#include "filter/signals/LINSignal.h"
#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace LinFlexRaySignalsFuzz {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "lin_flexray_signals: %s\n", what);
  std::abort();
}

struct SignalSet {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<BaseSignal>> signals;
  std::map<uint64_t, BaseSignal*> byId;
};

SignalSet& signalSet() {
  static SignalSet* const set = [] {
    auto* s = new SignalSet;
    int n = 0;
    auto add = [s](std::unique_ptr<BaseSignal> signal) {
      s->byId[signal->getId()] = signal.get();
      s->signals.push_back(std::move(signal));
    };
    struct Layout {
      uint16_t startbit;
      uint8_t bits;
      bool bigEndian;
    };
    const Layout layouts[] = {{0, 8, false}, {7, 16, true}, {60, 8, false}, {0, 64, false}};
    for (uint32_t id = 0; id < 64; ++id)
      for (const Layout& l : layouts) {
        linSignalDef_t def;
        def.instance = "LIN.signal" + std::to_string(++n);
        def.msgId = id;
        def.startbit = l.startbit;
        def.bits = l.bits;
        def.endian = l.bigEndian;
        def.type = SVT_SIGNED;
        def.scale = 1;
        add(std::make_unique<LINSignal>(def, false, &s->registry));
      }
    for (uint8_t channel = 0; channel < 4; ++channel)
      for (uint16_t slot = 0; slot < 32; ++slot)
        for (bool isStatic : {true, false}) {
          flexRaySignalDef_t def;
          def.channel = channel;
          def.bits = 16;
          def.scale = 1;
          flexRayPosition_t plain;
          plain.isStatic = isStatic;
          plain.slot = slot;
          plain.startBit = 8;
          flexRayPosition_t inPdu = plain;
          inPdu.hasPduId = true;
          inPdu.pduId = slot;
          flexRayPosition_t updated = plain;
          updated.startBit = 250 * 8;
          updated.baseCycle = 1;
          updated.repetition = 2;
          updated.hasUpdateBit = true;
          updated.updateBit = 3 + slot * 8;
          for (const auto& positions : {std::vector<flexRayPosition_t>{plain, updated}, std::vector{inPdu}}) {
            def.instance = "FLEXRAY.signal" + std::to_string(++n);
            def.endian = positions.size() == 1;
            def.positions = positions;
            add(std::make_unique<FlexRaySignal>(def, false, &s->registry));
          }
        }
    return s;
  }();
  return *set;
}

void checkIds(const std::vector<uint64_t>& ids, uint64_t timestamp) {
  for (uint64_t id : ids) {
    const auto it = signalSet().byId.find(id);
    if (it == signalSet().byId.end()) fail("an id that no signal has");
    uint64_t raw = 0;
    uint64_t written = 0;
    if (!it->second->read(raw, written) || written != timestamp) fail("a reported signal without its value");
  }
}

}  // namespace LinFlexRaySignalsFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace F = LinFlexRaySignalsFuzz;
  F::SignalSet& set = F::signalSet();
  if (size < 1) return 0;
  // The record in a block of its own, so that a read past it is seen.
  const std::vector<uint8_t> record(data + 1, data + size);
  const uint8_t* first = record.data();
  const uint8_t* end = first + record.size();
  const bool linInUse = LINSignal::signalsInUse(first, end, 0, &set.registry);
  const bool flexRayInUse = FlexRaySignal::signalsInUse(first, end, 0, &set.registry);
  if (record.size() < 4) return 0;
  const uint16_t id = readUInt16BE(first + 2);
  std::vector<uint64_t> ids;
  try {
    if (id == MSGID_LIN) {
      const auto message = LINTraceMessage::create(first, record.size());
      const auto& lin = static_cast<const LINTraceMessage&>(*message);
      LINSignal::decodeMessage(lin, ids, 0, &set.registry);
      F::checkIds(ids, lin.getTimeStamp());
      const bool listed = lin.getLinMessageType() != LINTraceMessage::kWakeUp &&
                          LINSignal::containerEntry(LINSignal::linKey(0, lin.getChannel(), lin.getLinId())) != nullptr;
      if (linInUse != listed) F::fail("signalsInUse disagrees with the LIN container");
    } else if (id == MSGID_FLEXRAY_EXT) {
      const auto message = FlexRayExtTraceMessage::create(first, record.size());
      const auto& fr = static_cast<const FlexRayExtTraceMessage&>(*message);
      FlexRaySignal::decodeMessage(fr, ids, 0, &set.registry);
      F::checkIds(ids, fr.getTimeStamp());
      const uint8_t kind = fr.getFrameType();
      const bool frame = kind == FlexRaySignal::kStaticFrame || kind == FlexRaySignal::kDynamicFrame;
      const bool listed = frame && FlexRaySignal::containerEntry(FlexRaySignal::flexRayKey(
                                       0, fr.getChannel(), kind == FlexRaySignal::kStaticFrame, fr.getFrameId(),
                                       fr.getCycle())) != nullptr;
      if (flexRayInUse != listed) F::fail("signalsInUse disagrees with the FlexRay container");
    }
  } catch (const InvalidMessageException&) {
    // A damaged record is the decoder's to refuse.
  }
  return 0;
}
