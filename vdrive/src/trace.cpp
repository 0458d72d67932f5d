/*
 * Turns a traced command into one line of space-separated fields and parses such a line back. The
 * fields are sequence number, opcode, CDB hex, length, direction, status, then sense text for
 * CHECK or "-" otherwise, and last an optional parameter hex. Format and Parse must keep this
 * field order in step.
 */
#include "qvr/vdrive/trace.h"

#include <cstdio>
#include <sstream>

#include "hex_text.h"

namespace qvr::vdrive {

std::string TraceEntry::Format() const {
  std::string line = std::to_string(seq) + ' ';
  // The opcode is its own field ahead of the CDB bytes, and Parse reads it as hex of at most 0xFF.
  AppendHex(line, &opcode, 1, true);
  line += ' ';
  AppendHex(line, cdb.data(), cdb.size());
  line += ' ' + std::to_string(length) + ' ' + direction + ' ' + status + ' ' +
          (status == "CHECK" ? sense.Text() : std::string("-"));
  if (!parameters.empty()) {
    line += ' ';
    AppendHex(line, parameters.data(), parameters.size());
  }
  return line;
}

bool TraceEntry::KeepsParameters(std::uint8_t opcode) {
  // WRITE (10), WRITE AND VERIFY (10), WRITE (12): user data, far too much to trace.
  return opcode != 0x2A && opcode != 0x2E && opcode != 0xAA;
}

namespace {

// Appends to out without clearing it. An odd digit count is refused before anything is added.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  unsigned value = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

}  // namespace

bool TraceEntry::Parse(const std::string& line, TraceEntry& out) {
  std::istringstream in(line);
  TraceEntry e;
  std::string op, cdb_hex, sense_text;
  if (!(in >> e.seq >> op >> cdb_hex >> e.length >> e.direction >> e.status >> sense_text)) return false;
  unsigned value = 0;
  if (std::sscanf(op.c_str(), "%x", &value) != 1 || value > 0xFF) return false;
  e.opcode = static_cast<std::uint8_t>(value);
  if (!ParseHex(cdb_hex, e.cdb)) return false;
  if (sense_text != "-" && !Sense::Parse(sense_text, e.sense)) return false;
  std::string parameters_hex;
  // Parameters are optional. A missing field leaves them empty, but one that is present and
  // malformed fails the whole line.
  if (in >> parameters_hex && !ParseHex(parameters_hex, e.parameters)) return false;
  out = std::move(e);
  return true;
}

}  // namespace qvr::vdrive
