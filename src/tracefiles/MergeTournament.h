#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The tournament of a time merge over many players (sources): a loser tree. Each player has a
// key, its current record's time and its place in the list, one number so that one comparison
// decides and equal times keep the order of the list; a player without a record has kNone,
// which comes after every real key.
//
// Leaf i holds player i's key (kNone for padding), inner node n (1 to leaves-1, its children 2n
// and 2n+1, leaves counted from `leaves`) the key of the player that lost there. Taking a record
// plays only the winner's way to the root again: log2 N comparisons at places fixed in advance,
// where a heap's sift goes where each comparison sends it. One thread.
class MergeTournament {
 public:
  using Key = unsigned __int128;
  static constexpr Key kNone = ~Key{0};
  static Key key(uint64_t time, uint32_t index) { return (static_cast<Key>(time) << 64) | index; }

  // `players` players, none of them with a key yet.
  void reset(size_t players) {
    leaves_ = 1;
    while (leaves_ < players) leaves_ *= 2;
    keys_.assign(leaves_, kNone);
  }
  size_t players() const { return keys_.size(); }
  Key& keyOf(size_t player) { return keys_[player]; }
  Key keyOf(size_t player) const { return keys_[player]; }

  // Plays every round from the keys as they are.
  void build() {
    loserTimes_.assign(leaves_, ~uint64_t{0});
    loserOrders_.assign(leaves_, ~uint64_t{0});
    winner_ = leaves_ == 1 ? 0 : playSubtree(1);
  }
  uint32_t winner() const { return winner_; }
  Key winnerKey() const { return keys_[winner_]; }
  // After the winner's key changed: its way up to the root played again. Always inlined: it runs
  // once per record in the merges' loops.
  [[gnu::always_inline]] void replay() {
    const size_t leaf = winner_;
    uint64_t time = static_cast<uint64_t>(keys_[leaf] >> 64);
    uint64_t order = static_cast<uint64_t>(keys_[leaf]);
    uint64_t* times = loserTimes_.data();
    uint64_t* orders = loserOrders_.data();
    // Each node keeps its loser's key: the nodes on the way up are known from the winner's leaf
    // alone, so their loads do not wait for the comparisons below them. The key's two halves are
    // compared and exchanged by arithmetic, not by jumps: which player wins follows no pattern.
    for (size_t node = (leaf + leaves_) / 2; node >= 1; node /= 2) {
      const uint64_t otherTime = times[node];
      const uint64_t otherOrder = orders[node];
#if defined(__x86_64__)
      // One 128-bit comparison (the borrow of other - key) and conditional moves: the next round
      // waits three instructions for this one, where the portable form below takes about ten.
      uint64_t loserTime = otherTime;
      uint64_t loserOrder = otherOrder;
      uint64_t scratch = otherTime;
      asm("cmpq %[order], %[otherOrder]\n\t"
          "sbbq %[time], %[scratch]\n\t"
          "cmovcq %[time], %[loserTime]\n\t"
          "cmovcq %[order], %[loserOrder]\n\t"
          "cmovcq %[otherTime], %[time]\n\t"
          "cmovcq %[otherOrder], %[order]"
          : [time] "+&r"(time), [order] "+&r"(order), [loserTime] "+&r"(loserTime),
            [loserOrder] "+&r"(loserOrder), [scratch] "+&r"(scratch)
          : [otherTime] "r"(otherTime), [otherOrder] "r"(otherOrder)
          : "cc");
      times[node] = loserTime;
      orders[node] = loserOrder;
#else
      const uint64_t otherWins = static_cast<uint64_t>(otherTime < time) |
                                 (static_cast<uint64_t>(otherTime == time) & static_cast<uint64_t>(otherOrder < order));
      const uint64_t mask = uint64_t{0} - otherWins;
      const uint64_t timeSwap = (otherTime ^ time) & mask;
      const uint64_t orderSwap = (otherOrder ^ order) & mask;
      times[node] = otherTime ^ timeSwap;
      orders[node] = otherOrder ^ orderSwap;
      time ^= timeSwap;
      order ^= orderSwap;
#endif
    }
    // The order half of a player's key is its index; a key without a record (every player done)
    // leaves the winner as it was.
    if (order != ~uint64_t{0}) winner_ = static_cast<uint32_t>(order);
  }

 private:
  uint32_t playSubtree(size_t node) {
    if (node >= leaves_) return static_cast<uint32_t>(node - leaves_);
    const uint32_t left = playSubtree(2 * node);
    const uint32_t right = playSubtree(2 * node + 1);
    // Padding keys are all equal: the left one goes on, so the winner is always a real player.
    const bool leftWins = keys_[left] <= keys_[right];
    const Key loser = keys_[leftWins ? right : left];
    loserTimes_[node] = static_cast<uint64_t>(loser >> 64);
    loserOrders_[node] = static_cast<uint64_t>(loser);
    return leftWins ? left : right;
  }

  std::vector<Key> keys_;
  // The key of the player that lost at each inner node, in its two halves: time and order (the
  // player's index, all ones for none).
  std::vector<uint64_t> loserTimes_;
  std::vector<uint64_t> loserOrders_;
  uint32_t winner_ = 0;
  size_t leaves_ = 1;
};
