// driveN.state: one record per line, a keyword and its fields.

#include <cstdio>
#include <sstream>

#include "drive_state.h"
#include "hex_text.h"

namespace qvr::vdrive {

// These are the defaults a new state starts with. A page05 record in ParseState overwrites the
// whole page.
WriteParameters::WriteParameters() {
  page[0] = 0x05;
  page[1] = 0x32;
  page[2] = 0x40 | kWriteTypeTao;  // BUFE on, track at once
  page[3] = 0x04;                  // data track, uninterrupted
  page[4] = 0x08;                  // mode 1, 2048 bytes
  page[15] = 150;                  // audio pause length
}

std::uint32_t WriteParameters::PacketSize() const {
  // Reads bytes 10 to 13 as one big-endian number: 00 00 01 00 gives 256.
  return static_cast<std::uint32_t>(page[10]) << 24 | page[11] << 16 | page[12] << 8 | page[13];
}

namespace {

std::string Hex(const std::uint8_t* data, std::size_t n) {
  std::string out;
  AppendHex(out, data, n);
  return out;
}

// The text must be exactly 2n hex digits, two per byte: "0aff" with n 2 gives 0x0A, 0xFF. Any
// other length is refused before any byte is written.
bool FromHex(const std::string& text, std::uint8_t* out, std::size_t n) {
  if (text.size() != n * 2) return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1) return false;
    out[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// Fields are written in the order ReadMediumLine reads them. The prefix "sim." marks the
// test-write copy. Each track's index list has a variable length and comes last on its line.
void WriteMedium(std::ostringstream& out, const std::string& prefix, const Medium& m) {
  out << prefix << "medium " << SpecOf(m.kind).name << ' ' << m.formatted << ' ' << m.restricted_overwrite << ' '
      << m.intermediate << ' ' << m.formatted_blocks << ' ' << m.written_end << ' ' << m.closed_sessions << ' '
      << m.finalized << ' ' << m.image_blocks << '\n';
  // The image path takes the rest of its line, so a path containing spaces still reads back whole.
  if (!m.image.empty()) out << prefix << "image " << m.image << '\n';
  for (const Track& t : m.tracks) {
    out << prefix << "track " << t.number << ' ' << t.session << ' ' << t.pregap_start << ' ' << t.start << ' '
        << t.reserved << ' ' << t.recorded << ' ' << t.padding << ' ' << t.closed << ' ' << t.audio << ' '
        << t.incremental << ' ' << t.disc_at_once << ' ' << static_cast<int>(t.form);
    for (std::int64_t index : t.indexes) out << ' ' << index;
    out << '\n';
  }
  if (!m.cd_text.empty()) out << prefix << "cdtext " << Hex(m.cd_text.data(), m.cd_text.size()) << '\n';
}

bool ReadMediumLine(const std::string& key, std::istringstream& in, const std::string& rest, Medium& m) {
  if (key == "medium") {
    std::string name;
    in >> name >> m.formatted >> m.restricted_overwrite >> m.intermediate >> m.formatted_blocks >> m.written_end >>
        m.closed_sessions >> m.finalized >> m.image_blocks;
    auto kind = MediaKindFromName(name);
    if (!kind || in.fail()) return false;
    m.kind = *kind;
    return true;
  }
  if (key == "image") {
    m.image = rest;
    return true;
  }
  if (key == "cdtext") {
    std::string hex;
    in >> hex;
    // CD-Text must be whole 18-byte packs, that is a multiple of 36 hex digits. An empty value
    // passes and leaves cd_text empty.
    if (hex.size() % 36 != 0) return false;
    m.cd_text.resize(hex.size() / 2);
    return FromHex(hex, m.cd_text.data(), m.cd_text.size());
  }
  if (key == "track") {
    Track t;
    int form = 0;
    in >> t.number >> t.session >> t.pregap_start >> t.start >> t.reserved >> t.recorded >> t.padding >> t.closed >>
        t.audio >> t.incremental >> t.disc_at_once >> form;
    // The form is range-checked before the cast, so no value outside SectorForm's 0 to 3 is
    // stored.
    if (in.fail() || form < 0 || form > 3) return false;
    t.form = static_cast<SectorForm>(form);
    std::int64_t index;
    while (in >> index) t.indexes.push_back(index);
    m.tracks.push_back(t);
    return true;
  }
  return false;
}

constexpr std::int64_t kLowestLba = -45150;         // MSF 00:00:00
constexpr std::int64_t kHighestLba = 0xFFFFFFFFll;  // 32-bit block addresses

// Addresses may go negative down to MSF 00:00:00. Counts run from 0 to the same 32-bit ceiling.
bool InLbaRange(std::int64_t v) { return v >= kLowestLba && v <= kHighestLba; }
bool InCount(std::int64_t v) { return v >= 0 && v <= kHighestLba; }

// What makes a medium impossible, or "" when it is sound. The commands rely
// on these (a pressed disc has its track, tracks follow one another, sizes
// fit 32-bit addresses), so a state that breaks them is refused at loading.
std::string MediumProblem(const Medium& m) {
  if (m.IsPressed() && (m.image.empty() || m.image_blocks <= 0 || m.tracks.empty()))
    return "a pressed disc without its image or track";
  if (!InCount(m.formatted_blocks) || !InCount(m.written_end) || !InCount(m.image_blocks))
    return "a block count out of range";
  if (m.tracks.size() > 99 * 255) return "too many tracks";
  int session = 1;
  // end starts at the lowest address, so the first track may begin anywhere in range.
  std::int64_t end = kLowestLba;
  for (std::size_t i = 0; i < m.tracks.size(); ++i) {
    const Track& t = m.tracks[i];
    if (t.number != static_cast<int>(i) + 1) return "tracks out of order";
    // Sessions may stay the same or rise by one from track to track, so the first track is in
    // session 1 or 2 and sessions 1, 3 is refused.
    if (t.session < session || t.session > session + 1) return "track " + std::to_string(t.number) + ": bad session";
    session = t.session;
    // Each track must start at or after the previous track's End(), and its own End() must still
    // be a valid address.
    if (!InLbaRange(t.pregap_start) || !InLbaRange(t.start) || t.pregap_start > t.start || t.start < end ||
        !InCount(t.reserved) || !InCount(t.recorded) || !InCount(t.padding) || !InLbaRange(t.End()))
      return "track " + std::to_string(t.number) + ": addresses out of range";
    for (std::int64_t index : t.indexes)
      if (index < t.start || index > t.End()) return "track " + std::to_string(t.number) + ": index out of range";
    end = t.End();
  }
  const int lastSession = m.tracks.empty() ? 0 : m.tracks.back().session;
  // The closed-session count may not exceed the number of the last track's session. With no tracks
  // it must be 0.
  if (m.closed_sessions < 0 || m.closed_sessions > lastSession) return "more closed sessions than tracks";
  return {};
}

// Checks the main medium, then the optional test-write copy, then the limits on speed, buffer and
// cue sheet. It returns the first problem found.
std::string StateProblem(const DriveState& s) {
  if (std::string p = MediumProblem(s.medium); !p.empty()) return p;
  if (s.simulation) {
    if (std::string p = MediumProblem(*s.simulation); !p.empty()) return "test write copy: " + p;
  }
  if (s.read_speed < 0 || s.write_speed < 0 || s.buffer_fill < 0 || s.buffer_fill > (1ll << 30))
    return "speeds or buffer out of range";
  if (s.cue.tracks.size() > 99) return "a cue sheet of more than 99 tracks";
  for (const CueTrack& t : s.cue.tracks)
    if (!InLbaRange(t.pregap_start) || !InLbaRange(t.start) || t.pregap_start > t.start)
      return "cue sheet addresses out of range";
  if (s.cue.active && (!InLbaRange(s.cue.first_lba) || !InLbaRange(s.cue.next_lba) || !InLbaRange(s.cue.leadout)))
    return "cue sheet addresses out of range";
  return {};
}

}  // namespace

std::string SerializeState(const DriveState& s) {
  std::ostringstream out;
  // ParseState accepts only this exact first line.
  out << "qvr-vdrive-state 1\n";
  out << "generation " << s.generation << '\n';
  out << "tray " << s.tray_open << ' ' << s.medium_present << ' ' << s.removed_by_fault << ' ' << s.prevent_removal
      << '\n';
  WriteMedium(out, "", s.medium);
  if (s.simulation) WriteMedium(out, "sim.", *s.simulation);
  out << "page05 " << Hex(s.write_params.page.data(), s.write_params.page.size()) << '\n';
  out << "speed " << s.read_speed << ' ' << s.write_speed << '\n';
  out << "busy " << s.busy_start_ms << ' ' << s.busy_until_ms << ' ' << s.busy_sense.Text() << '\n';
  out << "event " << s.media_event << '\n';
  out << "pending " << s.pending_sense.Text() << '\n';
  out << "buffer " << s.buffer_fill << ' ' << s.buffer_time_ms << '\n';
  out << "seq " << s.trace_seq << '\n';
  // Cue lines are written only while the cue is active, and ParseState sets active again on
  // reading "cue".
  if (s.cue.active) {
    out << "cue " << s.cue.first_lba << ' ' << s.cue.next_lba << ' ' << s.cue.leadout << '\n';
    if (s.cue.text_start) out << "cuetext " << s.cue.text_start << ' ' << s.cue.text_complete << '\n';
    for (const CueTrack& t : s.cue.tracks) {
      // int{} prints the byte fields as numbers, not characters, so the stream reader gets them
      // back as integers.
      out << "cuetrack " << t.number << ' ' << int{t.ctl_adr} << ' ' << int{t.data_form} << ' ' << int{t.pregap_form}
          << ' ' << t.pregap_start
          << ' ' << t.start;
      for (std::int64_t index : t.indexes) out << ' ' << index;
      out << '\n';
    }
  }
  for (const FaultRule& rule : s.faults) out << "fault " << rule.Format() << '\n';
  return out.str();
}

// Reads into a fresh DriveState and copies it into s only when every line parsed and StateProblem
// found nothing, so s is left unchanged on any failure. Unknown keywords are skipped. Duplicated
// keywords overwrite, except tracks, cue tracks and faults, which are appended.
bool ParseState(const std::string& text, DriveState& s, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != "qvr-vdrive-state 1") return fail("not a drive state file");
  DriveState parsed;
  Medium sim;
  bool has_sim = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream in(line);
    std::string key;
    in >> key;
    // rest is everything after the keyword and one space. The image path and fault rules are read
    // from it whole.
    std::string rest = line.size() > key.size() + 1 ? line.substr(key.size() + 1) : std::string();
    bool ok = true;
    if (key == "generation") {
      in >> parsed.generation;
    } else if (key == "tray") {
      in >> parsed.tray_open >> parsed.medium_present >> parsed.removed_by_fault >> parsed.prevent_removal;
    } else if (key.rfind("sim.", 0) == 0) {
      // A new sim.medium line starts the copy's track list over. The main medium needs no clear
      // because parsed starts out empty.
      if (key == "sim.medium") sim.tracks.clear();
      ok = ReadMediumLine(key.substr(4), in, rest, sim);
      has_sim = true;
    } else if (key == "medium" || key == "image" || key == "track" || key == "cdtext") {
      ok = ReadMediumLine(key, in, rest, parsed.medium);
    } else if (key == "page05") {
      std::string hex;
      in >> hex;
      ok = FromHex(hex, parsed.write_params.page.data(), parsed.write_params.page.size());
    } else if (key == "speed") {
      in >> parsed.read_speed >> parsed.write_speed;
    } else if (key == "busy") {
      std::string sense;
      in >> parsed.busy_start_ms >> parsed.busy_until_ms >> sense;
      ok = Sense::Parse(sense, parsed.busy_sense);
    } else if (key == "event") {
      in >> parsed.media_event;
    } else if (key == "pending") {
      std::string sense;
      in >> sense;
      ok = Sense::Parse(sense, parsed.pending_sense);
    } else if (key == "buffer") {
      in >> parsed.buffer_fill >> parsed.buffer_time_ms;
    } else if (key == "seq") {
      in >> parsed.trace_seq;
    } else if (key == "cue") {
      parsed.cue.active = true;
      in >> parsed.cue.first_lba >> parsed.cue.next_lba >> parsed.cue.leadout;
    } else if (key == "cuetext") {
      in >> parsed.cue.text_start >> parsed.cue.text_complete;
    } else if (key == "cuetrack") {
      CueTrack t;
      int ctl = 0, form = 0, pregap_form = 0;
      in >> t.number >> ctl >> form >> pregap_form >> t.pregap_start >> t.start;
      t.pregap_form = static_cast<std::uint8_t>(pregap_form);
      t.ctl_adr = static_cast<std::uint8_t>(ctl);
      t.data_form = static_cast<std::uint8_t>(form);
      // This check comes before the index loop. That loop always ends with the stream failed, so
      // checking after it would refuse every cue track.
      ok = !in.fail();
      std::int64_t index;
      while (in >> index) t.indexes.push_back(index);
      parsed.cue.tracks.push_back(t);
    } else if (key == "fault") {
      FaultRule rule;
      ok = FaultRule::Parse(rest, 0, rule, nullptr);
      if (ok) parsed.faults.push_back(rule);
    }
    // Only the first 80 characters of the bad line are quoted in the error.
    if (!ok) return fail("unreadable line \"" + line.substr(0, 80) + "\"");
  }
  // The test-write copy exists only if at least one sim. line appeared.
  if (has_sim) parsed.simulation = sim;
  if (std::string problem = StateProblem(parsed); !problem.empty()) return fail(problem);
  s = std::move(parsed);
  return true;
}

}  // namespace qvr::vdrive
