/*
 * Runs commands against a virtual optical drive whose state lives in files that several processes
 * may share. Each public Drive call opens a Session, which takes the in-process mutex and an
 * exclusive flock on the drive's lock file, rereads the state file if it changed, and opens the
 * sector store for the medium. Execute checks the CDB, applies injected faults and any busy
 * window, then dispatches by opcode through a static table to a handler working on a Ctx.
 * Afterwards it records pending sense, saves the state when a handler marked it dirty, and appends
 * a numbered trace line.
 */
#include "qvr/vdrive/drive.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "command.h"
#include "qvr/platform/own_files.h"
#include "qvr/vdrive/drive_set.h"

namespace qvr::vdrive {

namespace fs = std::filesystem;

namespace {

// The value is compared with deadlines kept in the saved state (busy_until_ms, fault until_ms), so
// every command must read it on the same wall-clock scale.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A null handler marks an unsupported opcode; direction is what DirectionOf reports and what
// Execute checks a host's data phase against.
struct OpcodeInfo {
  Handler handler = nullptr;
  DataDirection direction = DataDirection::kNone;
  bool while_busy = false;  // answered normally during a long operation
};

// Built once, on first use, as a function-local static and indexed directly by the opcode byte, so
// every value 0..255 is a valid lookup.
const std::array<OpcodeInfo, 256>& Opcodes() {
  static const std::array<OpcodeInfo, 256> table = [] {
    std::array<OpcodeInfo, 256> t{};
    using D = DataDirection;
    auto set = [&t](std::uint8_t op, Handler h, D d, bool busy = false) { t[op] = OpcodeInfo{h, d, busy}; };
    set(0x00, CmdTestUnitReady, D::kNone);
    set(0x01, CmdRezero, D::kNone);
    set(0x03, CmdRequestSense, D::kIn, true);
    set(0x04, CmdFormatUnit, D::kOut);
    set(0x12, CmdInquiry, D::kIn, true);
    set(0x1B, CmdStartStopUnit, D::kNone);
    set(0x1E, CmdPreventAllow, D::kNone);
    set(0x23, CmdReadFormatCapacities, D::kIn);
    set(0x25, CmdReadCapacity, D::kIn);
    set(0x28, CmdRead10, D::kIn);
    set(0x2A, CmdWrite10, D::kOut);
    set(0x2B, CmdSeek10, D::kNone);
    set(0x2F, CmdVerify10, D::kNone);
    set(0x35, CmdSynchronizeCache, D::kNone);
    set(0x43, CmdReadToc, D::kIn);
    set(0x46, CmdGetConfiguration, D::kIn, true);
    set(0x4A, CmdGetEventStatus, D::kIn, true);
    set(0x51, CmdReadDiscInformation, D::kIn);
    set(0x52, CmdReadTrackInformation, D::kIn);
    set(0x53, CmdReserveTrack, D::kNone);
    set(0x54, CmdSendOpc, D::kOut);
    set(0x55, CmdModeSelect10, D::kOut);
    set(0x5A, CmdModeSense10, D::kIn, true);
    set(0x5B, CmdCloseTrackSession, D::kNone);
    set(0x5C, CmdReadBufferCapacity, D::kIn, true);
    set(0x5D, CmdSendCueSheet, D::kOut);
    set(0xA1, CmdBlank, D::kNone);
    set(0xA8, CmdRead12, D::kIn);
    set(0xAA, CmdWrite12, D::kOut);
    set(0xB6, CmdSetStreaming, D::kOut);
    set(0xBB, CmdSetCdSpeed, D::kNone);
    set(0xBE, CmdReadCd, D::kIn);
    set(0xBF, CmdSendDvdStructure, D::kOut);
    return t;
  }();
  return table;
}

// The top three opcode bits are the command group. For example, 0x2A >> 5 = 1 gives 10 bytes and
// 0xA8 >> 5 = 5 gives 12; groups 3, 6 and 7 fall back to 10. Execute refuses a CDB shorter than
// this.
std::size_t CdbLengthOf(std::uint8_t opcode) {
  switch (opcode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 10;
  }
}

// Holds the drive's lock file (kept open by the drive) for one command.
class FileLock {
 public:
  // A negative fd, from a lock file that could not be opened, makes the lock do nothing, so
  // commands still run.
  explicit FileLock(int fd) : fd_(fd) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  // A copy would unlock the same descriptor twice.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// ---- Ctx helpers shared by every handler ----

void Ctx::ReplyIn(const std::uint8_t* bytes, std::size_t n, std::size_t allocation) {
  // Truncation by the allocation length is not an error, but a short host buffer is. With a
  // 36-byte answer and allocation 255, a 20-byte buffer gets 20 bytes and transfer_error; with
  // allocation 8 it gets 8 bytes and no error.
  std::size_t want = std::min(n, allocation);
  std::size_t give = std::min(want, length);
  if (give > 0 && data) std::memcpy(data, bytes, give);
  result.transferred = give;
  if (give < want) result.transfer_error = true;  // the host's buffer is smaller than the answer
}

// Nothing is copied: the handler reads the bytes from data afterwards. A buffer larger than n is
// accepted.
bool Ctx::TakeOut(std::size_t n) {
  if (length < n || (n > 0 && !data)) {
    result.transfer_error = true;
    return false;
  }
  result.transferred = n;
  return true;
}

// The tray is checked first, so an open tray reports its own sense whatever medium_present says.
bool Ctx::RequireMedium() {
  if (state.tray_open) {
    Check(sense::kNoMediumTrayOpen);
    return false;
  }
  if (!state.medium_present) {
    Check(sense::kNoMediumTrayClosed);
    return false;
  }
  return true;
}

void Ctx::LongOperation(double nominal_seconds, const Sense& busy_sense, bool immediate) {
  // For example, kCloseSession (30 s) at time scale 0.1 gives 3000 ms. A scale of 0 gives 0 ms,
  // and the operation ends at once with no busy window.
  auto ms = static_cast<std::int64_t>(nominal_seconds * 1000.0 * time_scale);
  if (ms <= 0) return;
  // An immediate operation stores its window in the saved state, so later commands from any
  // process meet it in ApplyFaults. Otherwise the thread sleeps while the session still holds the
  // mutex and the flock, so other commands wait.
  if (immediate) {
    state.busy_start_ms = now_ms;
    state.busy_until_ms = now_ms + ms;
    state.busy_sense = busy_sense;
    dirty = true;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

double Ctx::BufferDrainRate() const {
  // The medium takes the buffer's bytes at the write speed (kB/s = bytes per
  // ms), played faster or slower by the time scale; at scale 0 at once.
  if (time_scale <= 0) return 0;
  // For example, a write speed of 1385 at scale 0.5 drains 2770 bytes per ms. The max(1, …) keeps
  // the rate positive when the speed reads 0.
  return std::max(1, CurrentWriteSpeed(state)) / time_scale;
}

// Elapsed time is clamped at 0 if the clock went back. For example, fill 1,000,000 after 200 ms at
// 2770 bytes/ms loses 554,000 bytes and ends at 446,000. The timestamp moves to now in both
// branches.
void Ctx::DrainBuffer() {
  double rate = BufferDrainRate();
  std::int64_t elapsed = std::max<std::int64_t>(0, now_ms - state.buffer_time_ms);
  if (rate <= 0) {
    state.buffer_fill = 0;
  } else {
    auto drained = static_cast<std::int64_t>(static_cast<double>(elapsed) * rate);
    state.buffer_fill = std::max<std::int64_t>(0, state.buffer_fill - drained);
  }
  state.buffer_time_ms = now_ms;
}

// Draining first makes the fill current before the new bytes are added. At rate 0 the drain has
// already emptied the buffer, so the new bytes are only clamped to its size.
void Ctx::FillBuffer(std::size_t bytes) {
  DrainBuffer();
  std::int64_t want = state.buffer_fill + static_cast<std::int64_t>(bytes);
  double rate = BufferDrainRate();
  if (want > kBufferBytes && rate > 0) {
    // A full buffer holds the write until the medium has taken enough.
    auto wait_ms = static_cast<std::int64_t>(static_cast<double>(want - kBufferBytes) / rate) + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    // The clock is advanced by the wait rather than read again, so the second drain counts exactly
    // the waited time.
    now_ms += wait_ms;
    DrainBuffer();
    want = state.buffer_fill + static_cast<std::int64_t>(bytes);
  }
  state.buffer_fill = std::min<std::int64_t>(kBufferBytes, want);
  dirty = true;
}

// ---- Drive ----

struct Drive::State {
  // The mutex serializes threads of this process; the flock on lock_path serializes processes.
  std::mutex mutex;
  DriveState drive;
  SectorStore store;
  // The key adds "#cd" for CD media, so the same file opened for a different family is reopened.
  std::string store_for;  // the file the store has open
  bool loaded = false;
  // Info passes this on as state_error.
  std::string load_error;  // why the state file last read was refused
  // The state file is kept open and rewritten in place (one page, one
  // write): a burn changes the state with every WRITE, and another process
  // must find each change when it takes the drive next.
  int state_fd = -1;
  // Reload compares this with the inode now at state_path to notice a file replaced under the open
  // descriptor.
  ino_t state_ino = 0;
  // Reload skips reparsing while the file still holds these bytes; Save pads a shorter state to
  // this length.
  std::string state_text;  // the file's bytes as this process last read or wrote them
  // The trace file's size after this process's last append; any other size at the next append
  // means another process touched it.
  std::uint64_t trace_size = 0;
  std::uint64_t trace_lines = 0;
  std::string state_path, disc_path, trace_path, lock_path;
  int lock_fd = -1;
  int trace_fd = -1;

  ~State() {
    if (lock_fd >= 0) ::close(lock_fd);
    if (trace_fd >= 0) ::close(trace_fd);
    CloseStateFile();
  }
  // Opened lazily and kept open. A failed open returns a negative fd and is retried by the next
  // session.
  int LockFd() {
    if (lock_fd < 0) lock_fd = platform::OpenOwnFile(lock_path, O_RDWR | O_CREAT, 0644);
    return lock_fd;
  }
  void CloseStateFile() {
    if (state_fd >= 0) ::close(state_fd);
    state_fd = -1;
    state_ino = 0;
  }
};

namespace {

// The whole of a small file from its start.
bool ReadWhole(int fd, std::string& text) {
  text.clear();
  char buffer[4096];
  for (;;) {
    // pread at the count read so far leaves the descriptor's offset alone, so each call reads from
    // the file's start regardless of earlier writes through the same fd.
    ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// The number of lines of a trace whose last line is numbered as the trace
// numbers them (a missing or foreign last line: counted the slow way).
std::uint64_t TraceLineCount(const std::string& path, std::uint64_t size) {
  if (size == 0) return 0;
  if (int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
    char tail[512];
    // Only the last 512 bytes at most are read. For example, size 2000 reads bytes 1488..1999.
    const std::uint64_t start = size > sizeof tail ? size - sizeof tail : 0;
    const ssize_t got = ::pread(fd, tail, static_cast<std::size_t>(size - start), static_cast<off_t>(start));
    ::close(fd);
    if (got > 1 && tail[got - 1] == '\n') {
      std::string text(tail, static_cast<std::size_t>(got - 1));
      const std::size_t from = text.rfind('\n');
      TraceEntry last;
      // A line with no newline before it is trusted only when the window starts at offset 0, so a
      // line cut off by the window is never parsed. A parse failure or a seq of 0 falls through to
      // counting.
      if ((from != std::string::npos || start == 0) &&
          TraceEntry::Parse(text.substr(from == std::string::npos ? 0 : from + 1), last) && last.seq > 0)
        return last.seq;
    }
  }
  std::ifstream in(path);
  std::uint64_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

}  // namespace

// One command's (or one user action's) hold on the drive: the mutex, the lock
// file, and the state as the last process left it.
class Drive::Session {
 public:
  // Members are built in declaration order: the mutex is locked before the flock is taken and
  // released after it. Reload then runs under both.
  explicit Session(Drive& drive)
      : s_(*drive.state_), guard_(s_.mutex), lock_(s_.LockFd()) {
    Reload();
  }

  DriveState& state() { return s_.drive; }
  SectorStore& store() { return s_.store; }

  void Reload() {
    struct stat now {};
    // With no state file, an already loaded state stays in memory; only a first load starts from
    // defaults.
    if (::stat(s_.state_path.c_str(), &now) != 0) {
      s_.CloseStateFile();
      if (!s_.loaded) {
        s_.drive = DriveState{};
        s_.loaded = true;
      }
      OpenStore();
      return;
    }
    if (s_.state_fd < 0 || now.st_ino != s_.state_ino) {
      // First use, or the file was replaced: read the one now at the path.
      s_.CloseStateFile();
      s_.state_fd = ::open(s_.state_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (s_.state_fd >= 0) s_.state_ino = now.st_ino;
    }
    std::string text;
    // The file is reparsed only on a first load, on a failed read, or when its bytes differ from
    // the last read or write. A state_fd that could not be opened counts as a failed read and
    // empties the drive.
    const bool read = s_.state_fd >= 0 && ReadWhole(s_.state_fd, text);
    if (!s_.loaded || !read || text != s_.state_text) {
      DriveState parsed;
      std::string problem;
      if (read && ParseState(text, parsed, &problem)) {
        s_.drive = std::move(parsed);
        s_.load_error.clear();
      } else {
        if (!read) problem = "cannot be read";
        // Keep the damaged text for inspection; the drive starts empty. The
        // copy is written from what was read, never through a link planted
        // at either name (the state folder may be shared).
        const std::string kept = s_.state_path + ".bad";
        const bool saved = read && (::unlink(kept.c_str()) == 0 || errno == ENOENT) && platform::WriteOwnFile(kept, text);
        s_.drive = DriveState{};
        s_.load_error = "the state file " + s_.state_path + " is damaged (" + problem + "); the tray is empty" +
                        (saved ? ", the file is kept as " + kept : "");
      }
      // Damaged text is remembered too, so the same damaged file is not reported and kept again on
      // every command; only new bytes lead to another parse.
      s_.state_text = std::move(text);
      s_.loaded = true;
    }
    OpenStore();
  }

  // The key depends on the image for pressed media, but the store is always opened on the disc
  // file with the medium. store_for is set only on success, so a failed open is retried next time.
  void OpenStore() {
    if (!s_.drive.medium_present) return;
    const std::string& want = s_.drive.medium.IsPressed() ? s_.drive.medium.image : s_.disc_path;
    if (s_.store_for == want + (s_.drive.medium.IsCd() ? "#cd" : "")) return;
    if (s_.store.Open(s_.disc_path, s_.drive.medium)) s_.store_for = want + (s_.drive.medium.IsCd() ? "#cd" : "");
  }

  // Clearing the key makes the next OpenStore reopen even when the medium's key is unchanged.
  void ForgetStore() {
    s_.store.Close();
    s_.store_for.clear();
  }

  void Save() {
    // The generation rises with every save, including saves that change nothing else.
    s_.drive.generation++;
    std::string text = SerializeState(s_.drive);
    if (s_.state_fd < 0) {
      s_.state_fd = platform::OpenOwnFile(s_.state_path, O_RDWR | O_CREAT, 0644);
      struct stat st {};
      // When the file cannot be created or examined, nothing is written and the state lives only
      // in memory.
      if (s_.state_fd < 0 || ::fstat(s_.state_fd, &st) != 0) return s_.CloseStateFile();
      s_.state_ino = st.st_ino;
      // The file's current bytes set the padding length for the first write.
      if (!ReadWhole(s_.state_fd, s_.state_text)) s_.state_text.clear();
    }
    // A shorter state is padded with empty lines to the file's length, so
    // the one write leaves no end of the older text behind it.
    if (text.size() < s_.state_text.size()) text.append(s_.state_text.size() - text.size(), '\n');
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t put = ::pwrite(s_.state_fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (put <= 0) {
        // Whatever is in the file now gets read again by the next command.
        s_.state_text.clear();
        return;
      }
      done += static_cast<std::size_t>(put);
    }
    s_.state_text = std::move(text);
  }

  void AppendTrace(TraceEntry entry) {
    if (s_.trace_fd < 0)
      s_.trace_fd = platform::OpenOwnFile(s_.trace_path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (s_.trace_fd < 0) return;  // a trace that cannot be written must not fail the command
    struct stat st {};
    // A failed fstat leaves st zeroed, so st_nlink reads 0 and the file is reopened too.
    if (::fstat(s_.trace_fd, &st) != 0) st.st_size = 0;
    if (st.st_nlink == 0) {
      // The file was removed under us: start a new one.
      ::close(s_.trace_fd);
      s_.trace_fd = platform::OpenOwnFile(s_.trace_path, O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (s_.trace_fd < 0) return;
      st.st_size = 0;
    }
    if (static_cast<std::uint64_t>(st.st_size) != s_.trace_size) {
      // Another process wrote or cleared the trace: its last line has the count.
      s_.trace_lines = TraceLineCount(s_.trace_path, static_cast<std::uint64_t>(st.st_size));
    }
    // Past 64 MiB the trace is emptied and numbering restarts at 1; the count is reset even if the
    // truncate fails.
    if (st.st_size > 64 * 1024 * 1024) {
      // Keep the trace bounded on very long runs.
      if (::ftruncate(s_.trace_fd, 0) == 0) st.st_size = 0;
      s_.trace_lines = 0;
    }
    entry.seq = ++s_.trace_lines;
    std::string line = entry.Format() + "\n";
    // With O_APPEND the line always lands at the file's end, even after another process's writes.
    ssize_t put = ::write(s_.trace_fd, line.data(), line.size());
    // A failed write adds nothing, so the size stays what fstat reported.
    s_.trace_size = static_cast<std::uint64_t>(st.st_size) + (put > 0 ? static_cast<std::uint64_t>(put) : 0);
  }

 private:
  State& s_;
  std::lock_guard<std::mutex> guard_;
  FileLock lock_;
};

Drive::Drive(DriveSet& set, int index, DriveIdentity identity, std::string folder)
    : set_(set), index_(index), identity_(std::move(identity)), folder_(std::move(folder)),
      state_(std::make_unique<State>()) {
  // folder_ is joined without a separator, so it must end with one. For example, "state/" and
  // index 0 give state/drive0.state.
  std::string base = folder_ + "drive" + std::to_string(index_);
  state_->state_path = base + ".state";
  state_->disc_path = base + ".disc";
  state_->trace_path = base + ".trace";
  state_->lock_path = base + ".lock";
}

Drive::~Drive() = default;

// Needs no session: only the static table is read. Unknown opcodes report kNone.
DataDirection Drive::DirectionOf(std::uint8_t opcode) { return Opcodes()[opcode].direction; }

namespace {

// Faults that answer before the command runs. True when the command is done.
bool ApplyFaults(Ctx& ctx, std::uint8_t op, bool while_busy) {
  // Removal faults count down on every command and, on reaching 0, take the medium away; the
  // command then carries on without it.
  auto& faults = ctx.state.faults;
  for (auto it = faults.begin(); it != faults.end();) {
    if (it->kind == FaultRule::Kind::kRemove) {
      if (it->count == 0) {
        ctx.state.medium_present = false;
        ctx.state.removed_by_fault = true;
        ctx.state.media_event = 3;
        ctx.state.simulation.reset();
        ctx.state.cue = CuePlan{};
        it = faults.erase(it);
      } else {
        --it->count;
        ++it;
      }
      ctx.dirty = true;
      continue;
    }
    ++it;
  }
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->kind != FaultRule::Kind::kBusy) continue;
    // Status 8 is BUSY. The first busy rule answers and uses one of its counts; the iterator is
    // not used after the erase because the function returns.
    ctx.result.status = 8;
    if (--it->count <= 0) faults.erase(it);
    ctx.dirty = true;
    return true;
  }
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    // Each earlier matching command lowers nth, so with nth 3 the third matching command fails.
    // times is how many failures follow before the rule goes.
    if (it->kind != FaultRule::Kind::kFail || !it->MatchesOpcode(op)) continue;
    ctx.dirty = true;
    if (it->nth > 1) {
      --it->nth;
      continue;
    }
    Sense s = it->sense;
    if (--it->times <= 0) faults.erase(it);
    ctx.Check(s);
    return true;
  }
  for (auto it = faults.begin(); it != faults.end();) {
    bool timed = it->kind == FaultRule::Kind::kNotReady || it->kind == FaultRule::Kind::kLongWrite;
    if (timed && ctx.now_ms >= it->until_ms) {
      it = faults.erase(it);
      ctx.dirty = true;
      continue;
    }
    // Timed not-ready and long-write faults expire at until_ms. Until then they answer every
    // command not flagged while_busy.
    if (timed && !while_busy) {
      ctx.Check(it->sense);
      return true;
    }
    ++it;
  }
  if (ctx.state.busy_until_ms != 0) {
    if (ctx.now_ms >= ctx.state.busy_until_ms) {
      ctx.state.busy_until_ms = 0;
      ctx.dirty = true;
    } else if (!while_busy) {
      Sense s = ctx.state.busy_sense;
      std::int64_t span = std::max<std::int64_t>(1, ctx.state.busy_until_ms - ctx.state.busy_start_ms);
      // Progress runs from 0 to 65535. For example, with start 1000, until 11000 and now 6000:
      // 5000 × 65536 / 10000 = 32768.
      s.progress = static_cast<int>(std::min<std::int64_t>(65535, (ctx.now_ms - ctx.state.busy_start_ms) * 65536 / span));
      ctx.Check(s);
      return true;
    }
  }
  return false;
}

}  // namespace

CommandResult Drive::Execute(std::span<const std::uint8_t> cdb, std::uint8_t* data, std::size_t length,
                             DataDirection direction, bool auto_sense) {
  Session session(*this);
  DriveState& st = session.state();
  Ctx ctx{st, session.store(), identity_, set_.TimeScale(), NowMs(), cdb, data, length, {}};
  std::uint8_t op = cdb.empty() ? 0 : cdb[0];
  const OpcodeInfo& info = Opcodes()[op];
  // The checks run in order, so a null buffer or a short CDB is reported before the opcode is
  // looked up. Faults apply only to commands that pass all of them.
  if (length > 0 && !data) {
    ctx.result.transfer_error = true;
  } else if (cdb.empty() || cdb.size() < CdbLengthOf(op)) {
    ctx.Check(sense::kInvalidFieldInCdb);
  } else if (!info.handler) {
    ctx.Check(sense::kInvalidOpcode);
  } else if (direction != DataDirection::kNone && length > 0 && direction != info.direction) {
    ctx.result.transfer_error = true;  // data phase in the wrong direction
  } else if (!ApplyFaults(ctx, op, info.while_busy)) {
    if (!info.handler) {
      ctx.Check(sense::kInvalidOpcode);
    } else {
      info.handler(ctx);
    }
  }
  // Without auto sense, the sense waits for a later REQUEST SENSE. A failing REQUEST SENSE does
  // not replace it.
  if (ctx.result.status == 2 && op != 0x03 && !auto_sense) {
    st.pending_sense = ctx.result.sense;
    ctx.dirty = true;
  }
  // The store is dropped before Save and OpenStore, so a handler that emptied the disc file or
  // changed the medium gets a freshly opened store.
  if (ctx.store_reset) session.ForgetStore();
  if (ctx.dirty) session.Save();
  session.OpenStore();

  TraceEntry entry;
  entry.opcode = op;
  entry.cdb.assign(cdb.begin(), cdb.end());
  entry.length = static_cast<std::uint32_t>(length);
  entry.direction = direction == DataDirection::kIn ? "in" : direction == DataDirection::kOut ? "out" : "none";
  entry.status = ctx.result.status == 2 ? "CHECK" : ctx.result.status == 8 ? "BUSY" : "GOOD";
  // A transfer error under GOOD status is traced as XFER.
  if (ctx.result.transfer_error && ctx.result.status == 0) entry.status = "XFER";
  entry.sense = ctx.result.sense;
  // The whole host length is kept, not the bytes transferred.
  if (direction == DataDirection::kOut && data && TraceEntry::KeepsParameters(op))
    entry.parameters.assign(data, data + length);
  session.AppendTrace(entry);
  return ctx.result;
}

bool Drive::Insert(MediaKind kind, const std::string& image, std::string* error) {
  const MediaSpec& spec = SpecOf(kind);
  Medium medium;
  medium.kind = kind;
  medium.MakeBlank();
  // Inputs are checked before a session is taken, so a bad request never touches the state or the
  // lock.
  if (spec.recording == Recording::kPressed) {
    std::error_code ec;
    if (image.empty()) {
      if (error) *error = std::string("a pressed ") + spec.label + " needs --image FILE";
      return false;
    }
    std::uintmax_t size = fs::file_size(image, ec);
    if (ec || size == 0) {
      if (error) *error = "cannot read image \"" + image + "\"";
      return false;
    }
    medium.image = fs::absolute(image).string();
    // A partial last block counts as a whole block.
    medium.image_blocks = static_cast<std::int64_t>((size + kBlockSize - 1) / kBlockSize);
    if (spec.family == Family::kCd && medium.image_blocks > 449849) {
      if (error) *error = "image too large for a CD";
      return false;
    }
    // A pressed disc is one closed track over the whole image, in one closed, finalized session.
    Track t;
    t.recorded = medium.image_blocks;
    t.closed = true;
    medium.tracks.push_back(t);
    medium.closed_sessions = 1;
    medium.finalized = true;
  } else if (!image.empty()) {
    if (error) *error = std::string("a blank ") + spec.label + " takes no image";
    return false;
  }
  Session session(*this);
  DriveState& st = session.state();
  session.ForgetStore();
  SectorStore scratch;
  // The scratch store gets a copy with no image and a recordable kind of the same family; Clear
  // empties the disc file before any state changes, so a failure leaves the drive as it was.
  Medium disc_file_medium = medium;
  disc_file_medium.image.clear();
  disc_file_medium.kind = spec.family == Family::kCd ? MediaKind::kCdR : MediaKind::kDvdR;
  if (!scratch.Open(state_->disc_path, disc_file_medium) || !scratch.Clear()) {
    if (error) *error = "cannot create " + state_->disc_path;
    return false;
  }
  st.medium = medium;
  st.medium_present = true;
  st.removed_by_fault = false;
  st.tray_open = false;
  st.simulation.reset();
  st.cue = CuePlan{};
  st.busy_until_ms = 0;
  // Media event 2 marks a new medium, as ClearFaults does; removal uses 3.
  st.media_event = 2;
  st.buffer_fill = 0;
  st.write_params = WriteParameters{};
  session.Save();
  session.OpenStore();
  return true;
}

void Drive::Eject() {
  Session session(*this);
  DriveState& st = session.state();
  session.ForgetStore();
  // A pressed medium keeps its data in the image, so only a recordable disc file is emptied. The
  // tray state is left as it was.
  if (st.medium_present && !st.medium.IsPressed()) ::truncate(state_->disc_path.c_str(), 0);
  st.medium = Medium{};
  st.medium_present = false;
  st.removed_by_fault = false;
  st.simulation.reset();
  st.cue = CuePlan{};
  st.busy_until_ms = 0;
  st.media_event = 3;
  st.prevent_removal = false;
  session.Save();
}

MediumInfo Drive::Info() {
  Session session(*this);
  MediumInfo info;
  info.present = session.state().medium_present;
  info.tray_open = session.state().tray_open;
  info.medium = session.state().medium;
  info.state_error = state_->load_error;
  return info;
}

bool Drive::AddFault(const std::string& rule_text, std::string* error) {
  FaultRule rule;
  // Timed rules take their deadline from the current clock while being parsed, before the drive is
  // locked.
  if (!FaultRule::Parse(rule_text, NowMs(), rule, error)) return false;
  Session session(*this);
  DriveState& st = session.state();
  // Unformat acts at once on the medium and is never stored as a rule.
  if (rule.kind == FaultRule::Kind::kUnformat) {
    Medium& m = st.medium;
    if (!st.medium_present || (m.kind != MediaKind::kDvdPlusRw && m.kind != MediaKind::kBdRe)) {
      if (error) *error = "unformat needs a DVD+RW or BD-RE in the drive";
      return false;
    }
    m.formatted = false;
    m.formatted_blocks = 0;
    m.written_end = 0;
  } else {
    st.faults.push_back(rule);
  }
  session.Save();
  return true;
}

void Drive::ClearFaults() {
  Session session(*this);
  DriveState& st = session.state();
  st.faults.clear();
  // A medium removed by a fault comes back as a new medium; one ejected by the user does not.
  if (st.removed_by_fault) {
    st.medium_present = true;
    st.removed_by_fault = false;
    st.media_event = 2;
  }
  session.Save();
}

std::vector<FaultRule> Drive::Faults() {
  Session session(*this);
  return session.state().faults;
}

std::vector<TraceEntry> Drive::Trace() {
  // The session is held so no command appends while the file is read. Lines that fail to parse are
  // skipped.
  Session session(*this);
  std::vector<TraceEntry> entries;
  std::ifstream in(state_->trace_path);
  for (std::string line; std::getline(in, line);) {
    TraceEntry e;
    if (TraceEntry::Parse(line, e)) entries.push_back(std::move(e));
  }
  return entries;
}

// After truncation, the next append finds a size other than trace_size, recounts 0 lines and
// numbers from 1.
void Drive::ClearTrace() {
  Session session(*this);
  ::truncate(state_->trace_path.c_str(), 0);
}

namespace {

bool ReadOne(const Medium& m, SectorStore& store, std::int64_t lba, bool raw, std::uint8_t* out) {
  // Overwritable and pressed media read any block below ReadableEnd as Mode 1. Other media need
  // the block inside a track: a raw read returns any track's sector, while a user-data read
  // refuses audio and uses the track's form.
  if (m.IsOverwritable() || m.IsPressed()) {
    if (lba < 0 || lba >= m.ReadableEnd()) return false;
    if (raw) return store.ReadRaw(lba, out);
    return store.ReadUser(lba, SectorForm::kMode1, out);
  }
  const Track* t = m.TrackAt(lba);
  if (!t) return false;
  if (raw) return store.ReadRaw(lba, out);
  if (t->audio) return false;
  return store.ReadUser(lba, t->form, out);
}

}  // namespace

bool Drive::ReadBlock(std::int64_t lba, bool raw, std::uint8_t* out) { return ReadBlocks(lba, 1, raw, out) == 1; }

// out must hold count blocks of the chosen size. An unreadable block is zero-filled and not
// counted, so the result says how many were read, not which ones.
int Drive::ReadBlocks(std::int64_t lba, int count, bool raw, std::uint8_t* out) {
  Session session(*this);
  DriveState& st = session.state();
  std::size_t size = raw ? kCdRawSize : kBlockSize;
  int found = 0;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* block = out + static_cast<std::size_t>(i) * size;
    if (st.medium_present && ReadOne(st.medium, session.store(), lba + i, raw, block)) {
      ++found;
    } else {
      std::memset(block, 0, size);
    }
  }
  return found;
}

}  // namespace qvr::vdrive
