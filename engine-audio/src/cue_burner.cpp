/*
 * Collects files, tracks and indices into a compilation, turns it into a burn plan, checks the
 * drive and disc, and starts an audio write on a background thread. Burn refuses early in a fixed
 * order: a running job, no device, an unwritable disc, a plan error, a plan the disc cannot hold,
 * or a non-audio track. After those checks it prepares CD-Text, starts a CueReadAhead cache and
 * polls it until it is ready or failed. When it is ready, CueWriteJob runs on writer_. FinishJob
 * ends a job by recording the error, notifying OnWriteDone, stopping the read-ahead and clearing
 * running_. job_mutex_ guards read_ahead_ and writer_, and text_mutex_ guards the file, track and
 * error strings that other threads read.
 */
#include "qvr/audio/cue_burner.h"

#include <cmath>

#include "qvr/audio/read_ahead.h"
#include "write_job.h"

namespace qvr::audio {

// New burners default to underrun protection on and track-at-once writing.
TCueBurner::TCueBurner(AspiLayer& layer) : TSCSIDevice(layer) {
  UnderrunProtection = true;
  WriteMethod = TWriteMethod::wmTAO;
}

TCueBurner::~TCueBurner() {
  // Abort comes first so that a read-ahead blocked in a wait is woken; the join then keeps the
  // writer thread from outliving the object.
  Abort();
  WaitForJob();
}

void TCueBurner::SetCacheSize(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // The size is raised to kMinCacheSize and then rounded down to whole MiB, so 5.5 MiB becomes 5
  // MiB.
  cache_size_ = std::max(bytes, kMinCacheSize) / kMiB * kMiB;
}

bool TCueBurner::AddFile(const std::string& file_name, std::uint8_t file_kind) {
  return compilation_.AddFile(file_name, file_kind);
}
void TCueBurner::AddTrack(TTrackType kind) { compilation_.AddTrack(kind); }
bool TCueBurner::AddIndex(int minutes, int seconds, int frames) {
  return compilation_.AddIndex(minutes, seconds, frames);
}
bool TCueBurner::AddIndexFrames(int frames) { return compilation_.AddIndexFrames(frames); }
void TCueBurner::SetPregap(std::uint32_t frames) { compilation_.SetPregap(frames); }

void TCueBurner::ClearCompilation() {
  compilation_.Clear();
  // The plan is reset along with the files, so a stale cue sheet cannot be written after the
  // compilation changes.
  plan_ = BurnPlan{};
}

int TCueBurner::BuildCueSheet() {
  // The plan is built for track-at-once only when WriteMethod is wmTAO; total_bytes_ takes the
  // plan's byte total even when the build fails, since a failed build leaves an empty plan.
  int result = BuildBurnPlan(compilation_.files(), WriteMethod == TWriteMethod::wmTAO, plan_);
  total_bytes_ = plan_.total_bytes;
  return result;
}

// A disc-information read that fails counts as not writable, as does status byte 2 with bit 0x02
// set; Burn applies the same test.
bool TCueBurner::IsDiscWritable() { return ReadDiscInformation() && !(LastDiscInformation()[2] & 0x02); }

std::string TCueBurner::CurrentFile() const {
  std::lock_guard lock(text_mutex_);
  return current_file_;
}

int TCueBurner::CurrentTrack() const {
  std::lock_guard lock(text_mutex_);
  return current_track_;
}

void TCueBurner::SetCurrentFile(const std::string& file, int track) {
  std::lock_guard lock(text_mutex_);
  if (current_file_ != file) current_file_ = file;
  current_track_ = track;
}

std::string TCueBurner::LastError() const {
  std::lock_guard lock(text_mutex_);
  return last_error_;
}

void TCueBurner::SetLastError(const std::string& text) {
  std::lock_guard lock(text_mutex_);
  last_error_ = text;
}

int TCueBurner::GetCacheFill() const {
  std::lock_guard lock(job_mutex_);
  // Gives the fill level in percent of cache_size_, or 0 when no job is running; 3 MiB cached in a
  // 12 MiB cache gives 25.
  if (!running_ || !read_ahead_ || cache_size_ == 0) return 0;
  return static_cast<int>(std::lround(100.0 * static_cast<double>(read_ahead_->BytesInCache()) /
                                      static_cast<double>(cache_size_)));
}

void TCueBurner::Abort() {
  // The flag is set before the lock is taken; Wake lets a read-ahead waiting inside its own wait
  // return so it can see the abort.
  abort_ = true;
  std::lock_guard lock(job_mutex_);
  if (read_ahead_) read_ahead_->Wake();
}

void TCueBurner::WaitForJob() {
  std::thread writer;
  {
    std::lock_guard lock(job_mutex_);
    // The thread is moved out under the lock and joined outside it, because FinishJob takes
    // job_mutex_ and would deadlock against a join made while holding it.
    writer = std::move(writer_);
  }
  if (writer.joinable()) writer.join();
}

void TCueBurner::PrepareCdText() {
  cd_text_packs_.clear();
  CdText text{CDTitle, CDPerformer, CDSongWriter, TrackTexts};
  std::size_t tracks = 0;
  for (const TFiles& file : compilation_.files()) tracks += file.tracks.size();
  // The per-track text list is resized to the compilation's real track count, padding or dropping
  // entries so that the two line up.
  text.tracks.resize(tracks);
  if (text.Empty()) return;
  // CD-Text packs are only built for disc-at-once; in track-at-once the text is dropped with a
  // warning and cd_text_packs_ stays empty.
  if (WriteMethod == TWriteMethod::wmTAO) {
    Report(">>> CD-TEXT IS WRITTEN ONLY DISC-AT-ONCE: THIS DISC GETS NONE", 1);
    return;
  }
  std::string error;
  cd_text_packs_ = BuildCdTextPacks(text, error);
  if (cd_text_packs_.empty()) {
    Report(">>> NO CD-TEXT: " + error, 1);
    return;
  }
  // The lead-in entry asks for the host's R-W sub-code (packed, 96 bytes a sector).
  plan_.cue_sheet.front().data_form |= 0x40;
}

bool TCueBurner::Burn() {
  if (running_) {
    SetLastError("A WRITE JOB IS ALREADY RUNNING");
    return false;
  }
  // Joining a finished writer here is needed before writer_ is assigned again, since assigning to
  // a joinable std::thread terminates the program.
  WaitForJob();
  SetLastError({});
  if (!HasDevice()) {
    SetLastError("NO DRIVE SELECTED");
    return false;
  }
  const bool read = ReadDiscInformation();
  // A failed read and a disc whose status bit 0x02 is set are both refused; the erasable hint (bit
  // 0x10) is only given when the read succeeded.
  if (!read || (LastDiscInformation()[2] & 0x02)) {
    Report(">>> DISC IS NOT WRITABLE", 4);
    if (read && (LastDiscInformation()[2] & 0x10)) Report(">>> BUT DISC IS ERASABLE, ERASE IT FIRST", 4);
    const std::string why = read ? std::string() : LastErrorText();
    SetLastError(why.empty() ? "DISC IS NOT WRITABLE" : "DISC IS NOT WRITABLE (" + why + ")");
    return false;
  }
  if (int result = BuildCueSheet(); result != kPlanOk) {
    SetLastError(PlanErrorText(result));
    return false;
  }
  // A compilation the disc cannot hold would fail halfway and leave a closed,
  // ruined blank: refused before anything is sent.
  const auto info = LastDiscInformation();
  if (std::string limit = CheckBurnLimits(compilation_.files(), plan_, LeadOutLimitFrames(info.data(), info.size()),
                                          Overburn);
      !limit.empty()) {
    SetLastError(limit);
    return false;
  }
  // Pregap silence entries are exempt; every other queued entry must carry an audio or CD+G track
  // kind.
  for (const ReadEntry& entry : plan_.read_queue) {
    if (!entry.pregap && !IsAudioTrack(static_cast<TTrackType>(entry.track_kind))) {
      SetLastError("ONLY AUDIO TRACKS CAN BE WRITTEN");
      return false;
    }
  }
  PrepareCdText();

  // Per-job state is reset before the reader starts, so progress and error text from an earlier
  // job do not leak into this one.
  abort_ = false;
  bytes_written_ = 0;
  SetCurrentFile({});
  auto read_ahead = std::make_shared<CueReadAhead>(plan_.read_queue, cache_size_);
  {
    std::lock_guard lock(job_mutex_);
    // read_ahead_ is published under the lock before Start, so Abort and GetCacheFill can reach
    // the reader while it fills.
    read_ahead_ = read_ahead;
  }
  read_ahead->Start();
  for (;;) {
    // The cache is polled every 100 ms, and this loop only ends on kReady or kFailed.
    switch (read_ahead->WaitForFill(std::chrono::milliseconds(100))) {
      case CueReadAhead::Fill::kFilling: continue;
      case CueReadAhead::Fill::kReady: {
        // running_ is set before the thread exists, so a second Burn is refused from this point
        // on.
        running_ = true;
        std::lock_guard lock(job_mutex_);
        // The lambda keeps its own shared_ptr, so the cache outlives FinishJob's reset of
        // read_ahead_ for as long as the job runs.
        writer_ = std::thread([this, read_ahead] { CueWriteJob(*this, read_ahead).Run(); });
        return true;
      }
      case CueReadAhead::Fill::kFailed: {
        // A reader that fails before the write starts is stopped, joined and detached, and the
        // failure reaches OnWriteDone just as a finished job's would.
        const std::string text = read_ahead->ErrorText();
        SetCurrentFile(read_ahead->CurrentFile());
        read_ahead->Abort();
        read_ahead->Join();
        {
          std::lock_guard lock(job_mutex_);
          read_ahead_.reset();
        }
        SetLastError(text);
        if (OnWriteDone) OnWriteDone(*this, text);
        return false;
      }
    }
  }
}

void TCueBurner::FinishJob(const std::string& error, bool after_closing) {
  SetLastError(error);
  Lock();
  // The layer is re-initialised only after a closing step and only on an emulation layer; the
  // callback runs between Lock and Unlock.
  if (after_closing && layer().IsEmulation()) layer().ReinitializeASPI();
  if (OnWriteDone) OnWriteDone(*this, error);
  Unlock();
  std::shared_ptr<CueReadAhead> read_ahead;
  {
    std::lock_guard lock(job_mutex_);
    // The reader is taken out under the lock but stopped and joined outside it, so Abort and
    // GetCacheFill never block on the join.
    read_ahead = std::move(read_ahead_);
  }
  if (read_ahead) {
    read_ahead->Abort();
    read_ahead->Join();
  }
  // running_ is cleared last, so a new Burn cannot start while the old reader is still stopping.
  running_ = false;
}

}  // namespace qvr::audio
