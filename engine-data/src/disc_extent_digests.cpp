#include "qvr/data/disc_extent_digests.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "qvr/data/byte_fields.h"
#include "qvr/data/md5_stream.h"
#include "qvr/data/mmc_commands.h"

namespace qvr::data {

namespace {

constexpr uint32_t kPieceSectors = 32;  // 64 KiB a READ (10), what every drive takes
constexpr std::size_t kPieceBytes = kPieceSectors * kSectorBytes;
constexpr std::size_t kPiecesInFlight = 8;
// A gap this small between two extents is read through rather than costing
// a command of its own.
constexpr uint64_t kGapSectors = 16;

// One distinct extent (extents of the same start and size are read once).
struct Group {
  uint64_t first = 0, end = 0;  // sectors
  uint64_t size = 0;
  std::vector<std::size_t> indexes;
  TMD5Stream md5;
  bool failed = false;                 // the hashing thread's view
  std::atomic<bool> unreadable{false};  // the reading thread's: a piece of it failed
};

struct Piece {
  uint64_t first = 0;
  uint32_t sectors = 0;
};

// Pieces of at most kPieceSectors covering every group, in disc order.
std::vector<Piece> PlanPieces(const std::vector<Group*>& groups) {
  std::vector<Piece> pieces;
  auto emit = [&pieces](uint64_t from, uint64_t to) {
    for (; from < to; from += kPieceSectors)
      pieces.push_back({from, static_cast<uint32_t>(std::min<uint64_t>(kPieceSectors, to - from))});
  };
  uint64_t runStart = 0, runEnd = 0;
  bool open = false;
  for (const Group* g : groups) {
    if (open && g->first <= runEnd + kGapSectors) {
      runEnd = std::max(runEnd, g->end);
      continue;
    }
    if (open) emit(runStart, runEnd);
    runStart = g->first;
    runEnd = g->end;
    open = true;
  }
  if (open) emit(runStart, runEnd);
  return pieces;
}

// Reads the pieces of one pass (groups in disc order, none overlapping) on
// the calling thread and hashes them on a second one.
class Pass {
 public:
  Pass(TSCSIDevice& d, std::vector<Group*> groups, const std::atomic<bool>& abort, std::atomic<uint32_t>& readSectors)
      : d_(d), groups_(std::move(groups)), abort_(abort), readSectors_(readSectors) {
    for (auto& b : buffers_) b.resize(kPieceBytes);
  }

  // done(group) on this thread for each finished group; false on abort.
  template <typename Done>
  bool Run(const Done& done) {
    const std::vector<Piece> pieces = PlanPieces(groups_);
    std::thread hasher([this] { Hash(); });
    bool aborted = false;
    auto deliver = [&] {
      std::vector<Group*> ready;
      {
        std::lock_guard lock(m_);
        ready.swap(finished_);
      }
      for (Group* g : ready) {
        if (abort_.load()) return false;
        done(*g);
      }
      return !abort_.load();
    };
    std::size_t first_open = 0;  // the first group that does not end before the piece in hand
    for (std::size_t i = 0; i < pieces.size() && !aborted; ++i) {
      const std::size_t slot = i % kPiecesInFlight;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !busy_[slot]; });
      }
      const Piece& p = pieces[i];
      while (first_open < groups_.size() && groups_[first_open]->end <= p.first) ++first_open;
      // A piece only of files that already failed is not read: on a damaged
      // disc each failed read may take the drive many seconds of retries.
      const bool wanted = AnyReadableGroup(first_open, p);
      const bool read = wanted && !abort_.load() && p.first + p.sectors <= 0xFFFFFFFFull &&
                        Read10(d_, static_cast<uint32_t>(p.first), static_cast<uint16_t>(p.sectors),
                               buffers_[slot].data());
      if (!read) MarkUnreadable(first_open, p);
      {
        std::lock_guard lock(m_);
        busy_[slot] = true;
        queue_.push_back({p, slot, read});
      }
      cv_.notify_all();
      aborted = !deliver();
    }
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    hasher.join();
    return !aborted && deliver();
  }

 private:
  struct Job {
    Piece piece;
    std::size_t slot;
    bool read;
  };

  // The groups overlapping piece p, from index `from` on (groups of one pass
  // lie in disc order without overlapping).
  template <typename Each>
  void ForOverlapping(std::size_t from, const Piece& p, const Each& each) const {
    for (std::size_t k = from; k < groups_.size() && groups_[k]->first < p.first + p.sectors; ++k)
      if (groups_[k]->end > p.first) each(*groups_[k]);
  }
  bool AnyReadableGroup(std::size_t from, const Piece& p) const {
    bool any = false;
    ForOverlapping(from, p, [&any](const Group& g) { any = any || !g.unreadable.load(); });
    return any;
  }
  void MarkUnreadable(std::size_t from, const Piece& p) {
    ForOverlapping(from, p, [](Group& g) { g.unreadable.store(true); });
  }

  void Hash() {
    std::size_t next = 0;  // the first group not finished
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const Job job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      std::vector<Group*> done;
      const uint64_t from = job.piece.first, to = from + job.piece.sectors;
      const uint8_t* bytes = buffers_[job.slot].data();
      for (; next < groups_.size() && groups_[next]->first < to; ++next) {
        Group& g = *groups_[next];
        const uint64_t lo = std::max(g.first, from), hi = std::min(g.end, to);
        if (hi > lo) {
          if (!job.read) {
            g.failed = true;
          } else if (!g.failed) {
            const uint64_t offset = (lo - g.first) * kSectorBytes;
            const uint64_t n = std::min<uint64_t>(g.size - offset, (hi - lo) * kSectorBytes);
            g.md5.Write(bytes + (lo - from) * kSectorBytes, static_cast<std::size_t>(n));
          }
          readSectors_.fetch_add(static_cast<uint32_t>(hi - lo));
        }
        if (g.end > to) break;  // goes on in the next piece
        done.push_back(&g);
      }
      lock.lock();
      busy_[job.slot] = false;
      finished_.insert(finished_.end(), done.begin(), done.end());
      cv_.notify_all();
    }
  }

  TSCSIDevice& d_;
  std::vector<Group*> groups_;
  const std::atomic<bool>& abort_;
  std::atomic<uint32_t>& readSectors_;
  std::vector<uint8_t> buffers_[kPiecesInFlight];
  std::mutex m_;
  std::condition_variable cv_;
  bool busy_[kPiecesInFlight] = {};
  std::deque<Job> queue_;
  std::vector<Group*> finished_;
  bool stop_ = false;
};

}  // namespace

void DiscExtentDigests(TSCSIDevice& d, const std::vector<DiscExtent>& extents, const std::atomic<bool>& abort,
                       std::atomic<uint32_t>& readSectors,
                       const std::function<void(std::size_t index, const std::string& digest)>& done) {
  std::vector<std::size_t> order(extents.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&extents](std::size_t a, std::size_t b) {
    const DiscExtent &x = extents[a], &y = extents[b];
    return x.firstSector != y.firstSector ? x.firstSector < y.firstSector : x.size < y.size;
  });
  std::deque<Group> groups;
  for (std::size_t i : order) {
    const DiscExtent& e = extents[i];
    if (e.size == 0) {  // nothing to read
      if (abort.load()) return;
      done(i, TMD5Stream().FinishText());
      continue;
    }
    if (!groups.empty() && groups.back().first == e.firstSector && groups.back().size == e.size) {
      groups.back().indexes.push_back(i);
      continue;
    }
    Group& g = groups.emplace_back();
    g.first = e.firstSector;
    g.size = e.size;
    g.end = g.first + SectorsFor(e.size);
    g.indexes.push_back(i);
  }
  // Each pass takes the extents that do not overlap the one before them; the
  // others wait for a later pass.
  std::vector<Group*> left;
  for (Group& g : groups) left.push_back(&g);
  while (!left.empty()) {
    std::vector<Group*> pass, later;
    uint64_t end = 0;
    for (Group* g : left) {
      if (pass.empty() || g->first >= end) {
        pass.push_back(g);
        end = g->end;
      } else {
        later.push_back(g);
      }
    }
    const bool finished = Pass(d, std::move(pass), abort, readSectors).Run([&done](Group& g) {
      const std::string digest = g.failed ? std::string() : g.md5.FinishText();
      for (std::size_t i : g.indexes) done(i, digest);
    });
    if (!finished) return;
    left = std::move(later);
  }
}

}  // namespace qvr::data
