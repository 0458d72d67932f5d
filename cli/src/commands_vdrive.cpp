// qvr vdrive: the virtual recorder's discs, faults and trace from the shell.

#include <ostream>
#include <sstream>

#include "qvr/cli/cli.h"
#include "help_texts.h"
#include "qvr/platform/program_folder.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/export.h"

namespace qvr::cli {

namespace {

using vdrive::Drive;
using vdrive::DriveSet;
using vdrive::Medium;

constexpr const char* kUsage = help::kVdrive;

// Returning 1 lets every error branch end with a single "return Fail(...)".
int Fail(CommandContext& ctx, const std::string& message) {
  ctx.err << "qvr vdrive: " << message << "\n";
  return 1;
}

// The order of checks matters: an open tray wins over a missing disc, and pressed media win over
// rewritable kinds. DVD+RW, BD-RE, DVD-RAM and any restricted-overwrite medium are described by
// their format state. Other media are blank, appendable or complete, so a finalized disc holding
// data reads "complete".
std::string StateText(const vdrive::MediumInfo& info) {
  if (info.tray_open) return "tray open";
  if (!info.present) return "no disc";
  const Medium& m = info.medium;
  if (m.IsPressed()) return "pressed";
  if (m.kind == vdrive::MediaKind::kDvdPlusRw || m.kind == vdrive::MediaKind::kBdRe ||
      m.kind == vdrive::MediaKind::kDvdRam || m.restricted_overwrite) {
    if (!m.formatted) return "unformatted";
    return m.restricted_overwrite ? (m.intermediate ? "restricted overwrite (quick formatted)" : "restricted overwrite")
                                  : "formatted";
  }
  if (m.IsBlank()) return "blank";
  return m.finalized ? "complete" : "appendable";
}

// With no disc or an open tray, only the identity, any warning and the state are printed.
// Overwritable media stop after the written extent. Other media go on to list sessions, tracks and
// the next writable address.
void PrintStatus(std::ostream& out, DriveSet& set, Drive& drive) {
  vdrive::MediumInfo info = drive.Info();
  const vdrive::DriveIdentity& id = drive.Identity();
  out << "drive " << drive.Index() << " (" << set.LetterOf(static_cast<std::size_t>(drive.Index())) << ":) "
      << id.vendor << ' ' << id.product << ' ' << id.revision << "\n";
  if (!info.state_error.empty()) out << "warning: " << info.state_error << "\n";
  if (!info.present || info.tray_open) {
    out << "state: " << StateText(info) << "\n";
    return;
  }
  const Medium& m = info.medium;
  out << "medium: " << m.Spec().label << "\n";
  out << "state: " << StateText(info) << "\n";
  out << "capacity: " << m.Capacity() << " blocks\n";
  if (m.IsOverwritable()) {
    out << "written: " << m.written_end << " blocks\n";
    return;
  }
  out << "sessions: " << m.closed_sessions << " closed" << (m.CanAppend() ? ", one open" : "") << "\n";
  // The session count is taken from the last track's session number, so a disc with no tracks
  // prints no session lines.
  int last = m.tracks.empty() ? 0 : m.tracks.back().session;
  for (int s = 1; s <= last; ++s) out << "session " << s << " start " << m.SessionStart(s) << "\n";
  for (const vdrive::Track& t : m.tracks) {
    const char* mode = t.audio ? "audio" : t.form == vdrive::SectorForm::kMode1 ? "mode1" : "mode2";
    out << "track " << t.number << " session " << t.session << " start " << t.start << " length " << t.Size()
        << " mode " << mode << (t.closed ? " closed" : " open");
    // Only open tracks show where the next write would land.
    if (!t.closed) out << " next-writable " << t.NextWritable();
    out << "\n";
  }
  // The next address is taken from the invisible track, and only when the medium can still be
  // appended to.
  if (m.CanAppend()) out << "next writable address: " << m.InvisibleTrack().NextWritable() << "\n";
}

int RunVdrive(CommandContext& ctx) {
  const std::vector<std::string>& a = ctx.args;
  // A bare "help" is also accepted. With no arguments at all, usage goes to stderr with status 2
  // rather than 0.
  if (a.empty() || a[0] == "--help" || a[0] == "-h" || a[0] == "help") {
    (a.empty() ? ctx.err : ctx.out) << kUsage;
    return a.empty() ? 2 : 0;
  }
  // The drive set is rebuilt from the vdrive folder under the program folder on every invocation.
  DriveSet set(platform::ProgramFolder() + "vdrive/");
  const std::string& verb = a[0];
  if (verb == "list") {
    for (std::size_t i = 0; i < set.Count(); ++i) {
      Drive& d = *set.At(i);
      vdrive::MediumInfo info = d.Info();
      ctx.out << i << " " << set.LetterOf(i) << ": " << d.Identity().vendor << ' ' << d.Identity().product << " - "
              << (info.present && !info.tray_open ? std::string(info.medium.Spec().label) + ", " + StateText(info)
                                                  : StateText(info))
              << "\n";
    }
    return 0;
  }
  // time-scale applies to the whole set, so it is handled before any drive lookup.
  if (verb == "time-scale") {
    if (a.size() != 2) return Fail(ctx, "time-scale needs a factor");
    char* end = nullptr;
    double scale = std::strtod(a[1].c_str(), &end);
    // strtod must consume the whole argument, so "2x" stops at 'x' and is rejected. A negative
    // factor is refused, while 0 is accepted.
    if (*end != '\0' || scale < 0) return Fail(ctx, "bad factor \"" + a[1] + "\"");
    set.SetTimeScale(scale);
    ctx.out << "long operations now take " << scale << " times their nominal duration\n";
    return 0;
  }
  // Every remaining verb needs a DRIVE as its second word, resolved by the set's Find.
  if (a.size() < 2) return Fail(ctx, verb + " needs a DRIVE (try qvr vdrive --help)");
  Drive* drive = set.Find(a[1]);
  if (!drive) return Fail(ctx, "no virtual drive \"" + a[1] + "\"");
  std::vector<std::string> rest(a.begin() + 2, a.end());
  std::string error;
  if (verb == "insert") {
    std::string image;
    std::string medium;
    // "--image" takes the following word. The first other word is the medium name and any further
    // word is an error. A trailing "--image" with nothing after it is treated as a medium name.
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == "--image" && i + 1 < rest.size()) image = rest[++i];
      else if (medium.empty()) medium = rest[i];
      else return Fail(ctx, "unexpected \"" + rest[i] + "\"");
    }
    auto kind = vdrive::MediaKindFromName(medium);
    if (!kind) return Fail(ctx, "unknown medium \"" + medium + "\"");
    if (!drive->Insert(*kind, image, &error)) return Fail(ctx, error);
    ctx.out << "inserted " << vdrive::SpecOf(*kind).label << " into drive " << drive->Index() << "\n";
    return 0;
  }
  if (verb == "eject") {
    drive->Eject();
    ctx.out << "ejected the disc of drive " << drive->Index() << "\n";
    return 0;
  }
  if (verb == "status") {
    PrintStatus(ctx.out, set, *drive);
    return 0;
  }
  if (verb == "export-iso") {
    // Without --session the value stays 0 and is passed to ExportIso as is.
    int session = 0;
    std::string file;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == "--session" && i + 1 < rest.size()) {
        // atoi yields 0 for non-numeric text, so "abc" is caught by the below-1 check along with 0
        // and negatives.
        session = std::atoi(rest[++i].c_str());
        if (session < 1) return Fail(ctx, "bad session \"" + rest[i] + "\"");
      } else if (file.empty()) {
        file = rest[i];
      } else {
        return Fail(ctx, "unexpected \"" + rest[i] + "\"");
      }
    }
    if (file.empty()) return Fail(ctx, "export-iso needs a FILE");
    std::int64_t blocks = 0;
    if (!vdrive::ExportIso(*drive, session, file, &blocks, &error)) return Fail(ctx, error);
    vdrive::MediumInfo info = drive->Info();
    // After a successful export, the start of every session up to the last one holding data is
    // listed from a fresh Info snapshot.
    for (int s = 1; s <= info.medium.LastSessionWithData(); ++s)
      ctx.out << "session " << s << " start " << info.medium.SessionStart(s) << "\n";
    ctx.out << "wrote " << blocks << " blocks to " << file << "\n";
    return 0;
  }
  if (verb == "export-cue") {
    if (rest.size() != 1) return Fail(ctx, "export-cue needs FILE.cue");
    if (!vdrive::ExportCue(*drive, rest[0], &error)) return Fail(ctx, error);
    ctx.out << "wrote " << rest[0] << "\n";
    return 0;
  }
  if (verb == "fault") {
    if (rest.empty()) return Fail(ctx, "fault needs a RULE, clear or list");
    if (rest.size() == 1 && rest[0] == "clear") {
      drive->ClearFaults();
      ctx.out << "cleared the faults of drive " << drive->Index() << "\n";
      return 0;
    }
    if (rest.size() == 1 && rest[0] == "list") {
      for (const vdrive::FaultRule& rule : drive->Faults()) ctx.out << rule.Format() << "\n";
      return 0;
    }
    std::string rule;
    // The words are joined with single spaces, so a rule can be given either quoted or as separate
    // shell arguments.
    for (const std::string& w : rest) rule += (rule.empty() ? "" : " ") + w;
    if (!drive->AddFault(rule, &error)) return Fail(ctx, error);
    ctx.out << "drive " << drive->Index() << ": " << rule << "\n";
    return 0;
  }
  if (verb == "trace") {
    // Only a first word of "--clear" clears the trace; any words after it are ignored.
    if (!rest.empty() && rest[0] == "--clear") {
      drive->ClearTrace();
      ctx.out << "cleared the trace of drive " << drive->Index() << "\n";
      return 0;
    }
    if (!rest.empty()) return Fail(ctx, "unexpected \"" + rest[0] + "\"");
    for (const vdrive::TraceEntry& e : drive->Trace()) ctx.out << e.Format() << "\n";
    return 0;
  }
  // An unknown verb is reported only after the drive lookup, so a bad DRIVE is reported before a
  // bad verb.
  return Fail(ctx, "unknown command \"" + verb + "\" (try qvr vdrive --help)");
}

const Registrar kVdrive{{"vdrive", "the virtual recorder: discs, faults, trace", RunVdrive, help::kVdrive}};

}  // namespace

}  // namespace qvr::cli
