/*
 * Burns the discs of a planned archive set on one or more recorders at once and checks each disc
 * by reading it back. Run starts a DriveLoop thread per slot; each opens its own burner and
 * catalogue, then repeatedly takes the next disc number from a list shared under m_, waits for a
 * blank disc, composes the image, writes it while polling progress, records the written digests
 * and verifies the disc with CheckDisc. Status and outcomes live under m_ for Snapshot and
 * Outcomes, read-back progress goes through per-slot atomics, and cancel_ stops each loop at its
 * next check.
 */
#include "qvr/archive/set_burner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <thread>

#include "qvr/archive/catalogue.h"
#include "qvr/archive/disc_check.h"
#include "qvr/archive/disc_image.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/drive_name_match.h"
#include "qvr/data/engine_state.h"
#include "qvr/data/media_type.h"

namespace qvr::archive {

namespace {

using Clock = std::chrono::steady_clock;

bool IsBlank(data::TDiscBurner& burner) {
  // A disc counts as blank only when media is present, writable and holds no session yet.
  return burner.GetMediaType() != data::MediaNone && burner.IsDiscWritable() && burner.GetSessionCount() == 0;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

bool OpenDrive(data::TDiscBurner& burner, const std::string& name, const std::string& aspiLibrary, std::string& shown,
               std::string* error) {
  {
    // Discovery loads the ASPI library and scans nodes: one drive at a time.
    static std::mutex discovery;
    std::lock_guard lock(discovery);
    if (!aspiLibrary.empty()) burner.InitializeDevices(true, aspiLibrary);
    else burner.InitializeDevices(false);
  }
  int i = 0;
  // With an empty name a failure reads "no recorder found", and on success the shown text is the
  // chosen drive's letter and a colon, e.g. "E:".
  if (data::SelectNamedDrive(burner, name, &i) != data::DriveSelection::Selected) {
    if (error) *error = name.empty() ? std::string("no recorder found") : "no drive matches \"" + name + "\"";
    return false;
  }
  shown = name.empty() ? std::string(1, burner.DriveFacts().drives[static_cast<std::size_t>(i)].letter) + ":" : name;
  return true;
}

const char* DrivePhaseName(DrivePhase p) {
  switch (p) {
    case DrivePhase::Starting: return "starting";
    case DrivePhase::WaitingForBlank: return "waiting for a blank disc";
    case DrivePhase::Preparing: return "preparing";
    case DrivePhase::Writing: return "writing";
    case DrivePhase::Closing: return "closing";
    case DrivePhase::Verifying: return "verifying";
    case DrivePhase::Idle: return "done";
    // Failed and any value not listed read as "failed".
    default: return "failed";
  }
}

SetBurner::SetBurner(const SetPlan& plan, SetBurnOptions options) : plan_(plan), options_(std::move(options)) {
  // With no drives listed there is still one slot, whose empty name goes to OpenDrive.
  const std::size_t drives = std::max<std::size_t>(1, options_.drives.size());
  status_.resize(drives);
  // One atomic counter per slot lets the verify step report bytes read without taking m_.
  readBytes_ = std::make_unique<std::atomic<uint64_t>[]>(drives);
  for (std::size_t i = 0; i < drives; ++i) status_[i].drive = i < options_.drives.size() ? options_.drives[i] : "";
}

std::vector<DriveStatus> SetBurner::Snapshot() const {
  std::lock_guard lock(m_);
  std::vector<DriveStatus> out = status_;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].phase == DrivePhase::Verifying) out[i].done = readBytes_[i].load();
  return out;
}

std::vector<DiscOutcome> SetBurner::Outcomes() const {
  std::lock_guard lock(m_);
  return outcomes_;
}

void SetBurner::Tell(const std::string& text) {
  // A function-local mutex shared by all SetBurner objects keeps OnMessage calls from the drive
  // threads one at a time.
  static std::mutex tell;
  std::lock_guard lock(tell);
  if (OnMessage) OnMessage(text);
}

void SetBurner::SetStatus(std::size_t slot, int disc, DrivePhase phase, uint64_t done, uint64_t total) {
  std::lock_guard lock(m_);
  DriveStatus& s = status_[slot];
  s.disc = disc, s.phase = phase, s.done = done, s.total = total;
}

void SetBurner::Finish(const DiscOutcome& outcome) {
  std::lock_guard lock(m_);
  outcomes_.push_back(outcome);
}

bool SetBurner::NextDisc(int& disc) {
  std::lock_guard lock(m_);
  // Each number in options_.discs is handed out once, in list order, to whichever drive asks
  // first.
  if (nextDisc_ >= options_.discs.size()) return false;
  disc = options_.discs[nextDisc_++];
  return true;
}

bool SetBurner::Run() {
  std::vector<std::thread> drives;
  // Each thread runs until the disc list is empty, cancel_ is set, or its drive fails.
  for (std::size_t i = 0; i < status_.size(); ++i) drives.emplace_back([this, i] { DriveLoop(i); });
  for (std::thread& t : drives) t.join();
  std::lock_guard lock(m_);
  // Discs that no drive took, for example because every drive stopped or was cancelled, have no
  // outcome, so the count check fails.
  if (outcomes_.size() != options_.discs.size()) return false;
  for (const DiscOutcome& o : outcomes_)
    if (!o.verified) return false;
  return true;
}

void SetBurner::DriveLoop(std::size_t slot) {
  const std::string wanted = slot < options_.drives.size() ? options_.drives[slot] : std::string();
  data::TDiscBurner burner;
  if (options_.waitScale >= 0) burner.SetWaitScale(options_.waitScale);
  std::string drive, error;
  if (!OpenDrive(burner, wanted, options_.aspiLibrary, drive, &error)) {
    SetStatus(slot, 0, DrivePhase::Failed);
    Tell(error);
    return;
  }
  {
    std::lock_guard lock(m_);
    status_[slot].drive = drive;
  }
  // Each drive thread opens its own catalogue handle.
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(options_.catalogue, &error);
  if (!catalogue) {
    SetStatus(slot, 0, DrivePhase::Failed);
    Tell(error);
    return;
  }
  const int discs = static_cast<int>(plan_.discs.size());
  int disc = 0;
  // cancel_ is checked before taking a disc, so a cancelled run leaves the remaining discs without
  // outcomes.
  while (!cancel_.load() && NextDisc(disc)) {
    DiscOutcome out;
    out.disc = disc;
    out.drive = drive;
    const std::string which = "disc " + std::to_string(disc) + " of " + std::to_string(discs);
    // A blank disc: there already, or waited for.
    SetStatus(slot, disc, DrivePhase::WaitingForBlank);
    bool blank = IsBlank(burner);
    if (!blank) {
      Tell(which + ": insert a blank disc into " + drive);
      // A negative blankWaitSeconds waits with no deadline; otherwise the drive is polled every
      // 300 ms until it holds a blank disc or the deadline passes.
      const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(options_.blankWaitSeconds * 1000));
      while (!cancel_.load() && !(blank = IsBlank(burner)) &&
             (options_.blankWaitSeconds < 0 || Clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!blank) {
      out.error = cancel_.load() ? "stopped while waiting for a blank disc" : "no blank disc arrived in " + drive;
      Finish(out);
      SetStatus(slot, 0, DrivePhase::Failed);
      // Without a blank disc this drive takes no more discs, and the other drives go on with the
      // rest of the list.
      break;
    }
    SetStatus(slot, disc, DrivePhase::Preparing);
    DiscImage image(plan_, disc, options_.date, options_.workFolder);
    if (!image.Compose(burner, &error)) {
      out.error = error;
      Finish(out);
      Tell(which + ": " + error);
      // A failed compose counts only against this disc; the drive moves on to the next one.
      continue;
    }
    const uint32_t free = burner.GetFreeBlocks();
    // The image must fit both the free blocks the drive reports and the capacity the plan was made
    // for.
    if (image.Sectors() > free || image.Sectors() > plan_.capacity) {
      out.error = "the disc's image takes " + std::to_string(image.Sectors()) + " sectors; " +
                  (image.Sectors() > free ? "the disc in " + drive + " has " + std::to_string(free) + " free"
                                          : "the plan allows " + std::to_string(plan_.capacity));
      Finish(out);
      Tell(which + ": " + out.error);
      continue;
    }
    Tell(which + ": writing " + image.Label() + " on " + drive);
    std::mutex dm;
    std::condition_variable cv;
    bool done = false, failed = false;
    // The write ends asynchronously: this callback records the result under dm and wakes the wait
    // below.
    burner.OnWriteDone = [&](const void*, uint8_t, bool f) {
      std::lock_guard lock(dm);
      done = true, failed = f;
      cv.notify_all();
    };
    // Each sink the burner opens goes through image.Wrap; the digests taken from image afterwards
    // mark the write as failed when empty.
    burner.WrapDriveSink = [&image](std::unique_ptr<data::ImageSink> sink) { return image.Wrap(std::move(sink)); };
    const uint32_t total = image.Sectors();
    SetStatus(slot, disc, DrivePhase::Writing, 0, total);
    if (!burner.BurnImageTree()) {
      failed = true;
    } else {
      std::unique_lock lock(dm);
      // Every 200 ms without the callback, a pending cancel aborts the burn and the slot's
      // progress is refreshed, showing Closing once the burner reports that status.
      while (!cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return done; })) {
        if (cancel_.load()) burner.Abort();
        const bool closing = burner.GetComponentStatus() == static_cast<uint16_t>(data::TComponentStatus::Closing);
        SetStatus(slot, disc, closing ? DrivePhase::Closing : DrivePhase::Writing, burner.GetWrittenSectors(), total);
      }
    }
    // The burner is waited idle before its sink wrapper, which refers to this disc's image, is
    // cleared.
    burner.WaitIdle();
    burner.WrapDriveSink = nullptr;
    const auto digests = image.Digests();
    if (failed || digests.empty()) {
      out.error = cancel_.load() ? "stopped while writing" : "writing failed: " + burner.GetErrorText();
      Finish(out);
      Tell(which + ": " + out.error);
      if (options_.eject) burner.EjectMedium(false);
      continue;
    }
    // From here the disc counts as written even if the catalogue update or the verification fails;
    // a catalogue failure is only reported.
    out.written = true;
    if (!catalogue->RecordWritten(plan_.setName, disc, image.Label(), Now(), digests, &error))
      Tell(which + ": the catalogue was not updated: " + error);

    // Read back whole and checked against the lists it carries.
    readBytes_[slot].store(0);
    // Disc numbers start at 1, so disc n's planned bytes are plan_.discs[n - 1]; CheckDisc
    // advances readBytes_[slot] against that total.
    SetStatus(slot, disc, DrivePhase::Verifying, 0, plan_.discs[static_cast<std::size_t>(disc - 1)].bytes);
    const DiscCheck check = CheckDisc(burner, cancel_, readBytes_[slot]);
    if (check.aborted) {
      out.error = "stopped while verifying";
    } else if (!check.recognised) {
      out.error = "the written disc cannot be read back: " + check.error;
    } else if (check.manifest.setName != plan_.setName || check.manifest.disc != disc) {
      out.error = "the written disc does not carry its own manifest";
    } else {
      out.failed = check.failed;
      out.verified = check.failed.empty();
      if (!out.verified) out.error = std::to_string(check.failed.size()) + " file(s) did not read back";
      // The verification is recorded whether or not every file read back; only the three error
      // cases above skip it.
      const Verification v{disc, Now(), out.verified, static_cast<uint32_t>(check.manifest.entries.size()),
                           check.failed};
      if (!catalogue->RecordVerification(plan_.setName, v, &error))
        Tell(which + ": the catalogue was not updated: " + error);
    }
    Tell(which + ": " + (out.verified ? "written and verified" : out.error));
    Finish(out);
    // When options_.eject is set, each finished disc is ejected, verified or not.
    if (options_.eject) burner.EjectMedium(false);
  }
  SetStatus(slot, 0, DrivePhase::Idle);
}

}  // namespace qvr::archive
