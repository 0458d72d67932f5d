#include "trace_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace qvr::data::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One command as text: NAME [lba L blocks B] FIELDS [-> STATUS SENSE], with
// the address apart so that runs can be folded.
struct Line {
  std::string name;
  std::optional<std::int64_t> lba;
  std::uint32_t blocks = 0;
  std::string fields;              // " key value" pairs after the address
  std::string status;              // "" when GOOD, else " -> CHECK 5/24/00"
  std::vector<std::string> below;  // indented lines (cue sheet entries)

  bool SameBut(const Line& o) const {
    return name == o.name && lba.has_value() == o.lba.has_value() && blocks == o.blocks && fields == o.fields &&
           status == o.status && below == o.below;
  }
};

std::uint32_t Be16(const Bytes& b, std::size_t at) {
  return at + 2 <= b.size() ? (std::uint32_t{b[at]} << 8 | b[at + 1]) : 0;
}
std::uint32_t Be24(const Bytes& b, std::size_t at) {
  return at + 3 <= b.size() ? (std::uint32_t{b[at]} << 16 | std::uint32_t{b[at + 1]} << 8 | b[at + 2]) : 0;
}
std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return at + 4 <= b.size() ? (Be16(b, at) << 16 | Be16(b, at + 2)) : 0;
}
std::uint8_t At(const Bytes& b, std::size_t at) { return at < b.size() ? b[at] : 0; }

std::string Hex(std::uint32_t value, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}
std::string Hex(const Bytes& b, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count && i < b.size(); ++i) out += Hex(b[i]);
  return out;
}

std::string Field(const char* key, std::int64_t value) { return std::string(" ") + key + " " + std::to_string(value); }
std::string HexField(const char* key, std::uint32_t value, int digits = 2) {
  return std::string(" ") + key + " " + Hex(value, digits);
}

// The MODE SELECT parameter list: the page after the header and block descriptors.
std::string ModeSelectFields(const Bytes& list) {
  const std::size_t at = 8 + Be16(list, 6);
  if (list.size() < at + 2) return " (no page)";
  const std::uint8_t code = list[at] & 0x3F;
  if (code != 0x05) return HexField("page", code) + " bytes " + Hex(list, at, list.size() - at);
  auto p = [&](std::size_t i) { return At(list, at + i); };
  std::string f = HexField("page", code);
  f += Field("write-type", p(2) & 0x0F) + Field("test-write", p(2) >> 4 & 1) + Field("bufe", p(2) >> 6 & 1) +
       Field("ls-v", p(2) >> 5 & 1);
  f += Field("track-mode", p(3) & 0x0F) + Field("copy", p(3) >> 4 & 1) + Field("fp", p(3) >> 5 & 1) +
       Field("multi-session", p(3) >> 6);
  f += Field("block-type", p(4) & 0x0F) + Field("link-size", p(5)) + HexField("app-code", p(7) & 0x3F) +
       HexField("session-format", p(8)) + Field("packet-size", Be32(list, at + 10)) +
       Field("pause", Be16(list, at + 14));
  // Catalogue number and ISRC only when their valid bits are set.
  const auto text = [&](std::size_t from, std::size_t count) {
    std::string t;
    for (std::size_t i = from; i < from + count; ++i) t += static_cast<char>(p(i));
    return t;
  };
  if (p(16) & 0x80) f += " mcn " + text(17, 13);
  if (p(32) & 0x80) f += " isrc " + text(33, 12);
  return f;
}

// One line per cue sheet entry: CTL/ADR, track, index, data form, SCMS, start.
std::vector<std::string> CueSheetEntries(const Bytes& sheet) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + 8 <= sheet.size(); i += 8) {
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", sheet[i + 5], sheet[i + 6], sheet[i + 7]);
    lines.push_back("  ctl-adr " + Hex(sheet[i]) + " track " + Hex(sheet[i + 1]) + " index " + Hex(sheet[i + 2]) +
                    " form " + Hex(sheet[i + 3]) + " scms " + Hex(sheet[i + 4]) + " at " + time);
  }
  if (sheet.size() % 8) lines.push_back("  " + std::to_string(sheet.size() % 8) + " bytes left over");
  return lines;
}

struct Named {
  std::uint8_t opcode;
  const char* name;
};
constexpr Named kNames[] = {
    {0x00, "TEST UNIT READY"},
    {0x01, "REZERO UNIT"},
    {0x03, "REQUEST SENSE"},
    {0x04, "FORMAT UNIT"},
    {0x12, "INQUIRY"},
    {0x1B, "START STOP UNIT"},
    {0x1E, "PREVENT ALLOW MEDIUM REMOVAL"},
    {0x23, "READ FORMAT CAPACITIES"},
    {0x25, "READ CAPACITY"},
    {0x28, "READ(10)"},
    {0x2A, "WRITE(10)"},
    {0x2B, "SEEK(10)"},
    {0x2E, "WRITE AND VERIFY(10)"},
    {0x2F, "VERIFY(10)"},
    {0x35, "SYNCHRONIZE CACHE"},
    {0x42, "READ SUB-CHANNEL"},
    {0x43, "READ TOC"},
    {0x46, "GET CONFIGURATION"},
    {0x4A, "GET EVENT STATUS NOTIFICATION"},
    {0x51, "READ DISC INFORMATION"},
    {0x52, "READ TRACK INFORMATION"},
    {0x53, "RESERVE TRACK"},
    {0x54, "SEND OPC INFORMATION"},
    {0x55, "MODE SELECT(10)"},
    {0x5A, "MODE SENSE(10)"},
    {0x5B, "CLOSE TRACK/SESSION"},
    {0x5C, "READ BUFFER CAPACITY"},
    {0x5D, "SEND CUE SHEET"},
    {0xA1, "BLANK"},
    {0xA3, "SEND KEY"},
    {0xA4, "REPORT KEY"},
    {0xA8, "READ(12)"},
    {0xAA, "WRITE(12)"},
    {0xAC, "GET PERFORMANCE"},
    {0xAD, "READ DVD STRUCTURE"},
    {0xB6, "SET STREAMING"},
    {0xBB, "SET CD SPEED"},
    {0xBD, "MECHANISM STATUS"},
    {0xBE, "READ CD"},
    {0xBF, "SEND DVD STRUCTURE"},
};

// The fields of a SET STREAMING performance descriptor.
std::string StreamingFields(const Bytes& p) {
  if (p.size() < 28) return " (no descriptor)";
  return Field("wrc", p[0] >> 3 & 3) + Field("rdd", p[0] >> 2 & 1) + Field("exact", p[0] >> 1 & 1) +
         Field("ra", p[0] & 1) + Field("start", Be32(p, 4)) + Field("end", Be32(p, 8)) +
         Field("read-size", Be32(p, 12)) + Field("read-time", Be32(p, 16)) + Field("write-size", Be32(p, 20)) +
         Field("write-time", Be32(p, 24));
}

// The name of the command and the fields that decide what it does; commands
// not listed here show their name only (an unknown opcode its whole CDB).
Line Describe(const vdrive::TraceEntry& e) {
  const Bytes& c = e.cdb;
  const Bytes& p = e.parameters;
  Line l;
  for (const Named& n : kNames)
    if (n.opcode == e.opcode) l.name = n.name;
  if (l.name.empty()) {
    l.name = "OPCODE " + Hex(e.opcode);
    l.fields = " cdb " + Hex(c, 0, c.size());
  }
  const auto lba = static_cast<std::int32_t>(Be32(c, 2));  // CD addresses run from -150
  switch (e.opcode) {
    case 0x28:  // READ(10)
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x2F:  // VERIFY(10)
      l.lba = lba, l.blocks = Be16(c, 7);
      break;
    case 0xA8:  // READ(12)
    case 0xAA:  // WRITE(12)
      l.lba = lba, l.blocks = Be32(c, 6);
      break;
    case 0x2B:  // SEEK(10)
      l.lba = lba;
      break;
    case 0xBE:  // READ CD
      l.lba = lba, l.blocks = Be24(c, 6);
      l.fields =
          Field("sector-type", At(c, 1) >> 2 & 7) + HexField("fields", At(c, 9)) + Field("subchannel", At(c, 10) & 7);
      break;
    case 0x04:  // FORMAT UNIT: the format descriptor
      l.fields = Field("immed", At(p, 1) >> 1 & 1) + HexField("type", At(p, 8) >> 2) + Field("subtype", At(p, 8) & 3) +
                 Field("blocks", Be32(p, 4)) + Field("parameter", Be24(p, 9));
      break;
    case 0x12:  // INQUIRY
      if (At(c, 1) & 1) l.fields = HexField("vpd-page", At(c, 2));
      break;
    case 0x1B:  // START STOP UNIT
      l.fields = Field("immed", At(c, 1) & 1) + Field("loej", At(c, 4) >> 1 & 1) + Field("start", At(c, 4) & 1);
      break;
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      l.fields = Field("prevent", At(c, 4) & 3);
      break;
    case 0x35:  // SYNCHRONIZE CACHE
      l.fields = Field("immed", At(c, 1) >> 1 & 1);
      break;
    case 0x42:  // READ SUB-CHANNEL
      l.fields = Field("subq", At(c, 2) >> 6 & 1) + HexField("format", At(c, 3)) + Field("track", At(c, 6));
      break;
    case 0x43:  // READ TOC
      l.fields = Field("format", At(c, 2) & 0x0F) + Field("msf", At(c, 1) >> 1 & 1) + Field("number", At(c, 6));
      break;
    case 0x46:  // GET CONFIGURATION
      l.fields = Field("rt", At(c, 1) & 3) + HexField("feature", Be16(c, 2), 4);
      break;
    case 0x4A:  // GET EVENT STATUS NOTIFICATION
      l.fields = Field("polled", At(c, 1) & 1) + HexField("classes", At(c, 4));
      break;
    case 0x51:  // READ DISC INFORMATION
      l.fields = Field("type", At(c, 1) & 7);
      break;
    case 0x52:  // READ TRACK INFORMATION
      l.fields = Field("address-type", At(c, 1) & 3) + Field("number", Be32(c, 2));
      break;
    case 0x53:  // RESERVE TRACK
      l.fields = Field("arsv", At(c, 1) & 1) + Field("size", Be32(c, 5));
      break;
    case 0x54:  // SEND OPC INFORMATION
      l.fields = Field("do-opc", At(c, 1) & 1);
      break;
    case 0x55:  // MODE SELECT(10)
      l.fields = ModeSelectFields(p);
      break;
    case 0x5A:  // MODE SENSE(10)
      l.fields = HexField("page", At(c, 2) & 0x3F) + Field("control", At(c, 2) >> 6);
      break;
    case 0x5B:  // CLOSE TRACK/SESSION
      l.fields = Field("immed", At(c, 1) & 1) + Field("function", At(c, 2) & 7) + Field("number", Be16(c, 4));
      break;
    case 0x5D:  // SEND CUE SHEET
      l.fields = Field("entries", static_cast<std::int64_t>(p.size() / 8));
      l.below = CueSheetEntries(p);
      break;
    case 0xA1:  // BLANK
      l.fields = Field("type", At(c, 1) & 7) + Field("immed", At(c, 1) >> 4 & 1) + Field("start", Be32(c, 2));
      break;
    case 0xAD:  // READ DVD STRUCTURE
      l.fields = HexField("format", At(c, 7)) + Field("layer", At(c, 6));
      break;
    case 0xB6:  // SET STREAMING
      l.fields = Field("type", At(c, 8)) + (At(c, 8) == 0 ? StreamingFields(p) : std::string());
      break;
    case 0xBB:  // SET CD SPEED
      l.fields = Field("read", Be16(c, 2)) + Field("write", Be16(c, 4));
      break;
    case 0xBF:  // SEND DVD STRUCTURE
      l.fields = HexField("format", At(c, 7));
      break;
    default:
      break;
  }
  if (e.status != "GOOD") l.status = " -> " + e.status + (e.status == "CHECK" ? " " + e.sense.Text() : "");
  return l;
}

bool Identical(const Line& a, const Line& b) { return a.SameBut(b) && a.lba == b.lba; }
bool Follows(const Line& a, const Line& b) {
  return a.SameBut(b) && a.lba && a.blocks > 0 && *b.lba == *a.lba + a.blocks;
}

// count commands from l on: one after the other on the disc when `spans`,
// else the same command again.
std::string Render(const Line& l, std::size_t count, bool spans) {
  std::string text = l.name;
  if (l.lba) {
    text += " lba " + std::to_string(*l.lba);
    if (spans)
      text +=
          ".." + std::to_string(*l.lba + static_cast<std::int64_t>(l.blocks) * static_cast<std::int64_t>(count) - 1);
  }
  if (count > 1) text += " x " + std::to_string(count);
  if (l.lba && l.blocks > 0) text += " blocks " + std::to_string(l.blocks);
  return text + l.fields + l.status;
}

}  // namespace

std::vector<std::string> TraceText(const std::vector<vdrive::TraceEntry>& trace) {
  std::vector<Line> lines;
  for (const vdrive::TraceEntry& e : trace) lines.push_back(Describe(e));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size();) {
    const bool spans = i + 1 < lines.size() && Follows(lines[i], lines[i + 1]);
    const auto joins = spans ? Follows : Identical;
    std::size_t n = 1;
    while (i + n < lines.size() && joins(lines[i + n - 1], lines[i + n])) ++n;
    out.push_back(Render(lines[i], n, spans));
    for (const std::string& below : lines[i].below) out.push_back(below);
    i += n;
  }
  return out;
}

}  // namespace qvr::data::test
