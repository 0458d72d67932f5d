/*
 * Parses and prints fault rules, which are text lines naming the error a virtual drive should
 * inject, such as "fail 2a,2b nth=3 sense=K/ASC/ASCQ". Parse splits the text on whitespace and
 * takes the first word as the verb. It reads key=value words into the rule and gathers the
 * remaining words as positional arguments, which each verb then checks. Every number passes
 * through ParseInt, which refuses signs, spaces, trailing text and values out of range. Format
 * writes a rule back in the same words, and MatchesOpcode tests a command opcode against a rule's
 * hexadecimal list.
 */
#include "qvr/vdrive/fault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace qvr::vdrive {

namespace {

// Every number of a rule has a range; a value outside it (or one that does
// not fit 64 bits) is refused rather than wrapped or clamped.
constexpr std::int64_t kMaxCount = 1'000'000'000;   // commands (nth, times, after, busy)
// 86,400,000 ms.
constexpr std::int64_t kMaxMs = 24ll * 3600 * 1000;  // a day
// Largest 32-bit block address.
constexpr std::int64_t kMaxLba = 0xFFFFFFFFll;
constexpr std::int64_t kMaxUntil = 1ll << 52;       // an absolute end in ms, far beyond any clock here

// Accepts only unsigned digits in the given base: "+5", "-1", " 5" and "5x" fail, as does anything
// above max or outside long long. For example, "1f" in base 16 gives 31.
bool ParseInt(const std::string& text, std::int64_t& out, int base = 10, std::int64_t max = kMaxCount) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  // errno is cleared so that an ERANGE can only come from this call.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, base);
  if (*end != '\0' || errno == ERANGE || value < 0 || value > max) return false;
  out = value;
  return true;
}

// Stores the message when a slot is given and returns false, so callers can return its result
// directly.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// '*' matches any opcode; otherwise each comma-separated item is read as hex, so "2a,aa" matches
// 0x2A and 0xAA, and items that do not parse are skipped.
bool FaultRule::MatchesOpcode(std::uint8_t op) const {
  if (opcodes == "*") return true;
  std::istringstream in(opcodes);
  std::string item;
  while (std::getline(in, item, ',')) {
    std::int64_t value = 0;
    if (ParseInt(item, value, 16) && value == op) return true;
  }
  return false;
}

// Writes only the fields each kind uses; notready and longwrite print the absolute until value,
// not the relative delay given to Parse.
std::string FaultRule::Format() const {
  std::ostringstream out;
  switch (kind) {
    case Kind::kFail:
      out << "fail " << opcodes << " nth=" << nth << " times=" << times << " sense=" << sense.Text();
      break;
    case Kind::kBusy: out << "busy " << count; break;
    case Kind::kNotReady: out << "notready until=" << until_ms; break;
    case Kind::kLongWrite: out << "longwrite until=" << until_ms; break;
    case Kind::kWriteError: out << "write-error " << lba << " sense=" << sense.Text(); break;
    case Kind::kCueRefuse: out << "cue-refuse sense=" << sense.Text(); break;
    case Kind::kRemove: out << "remove after=" << count; break;
    case Kind::kUnformat: out << "unformat"; break;
    case Kind::kStaleProfile: out << "stale-profile"; break;
  }
  return out.str();
}

// Fills a local rule and copies it to out only at the end, so out is untouched on any error.
bool FaultRule::Parse(const std::string& text, std::int64_t now_ms, FaultRule& out, std::string* error) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return Fail(error, "empty fault rule");
  FaultRule rule;
  const std::string& verb = words[0];
  std::vector<std::string> positional;
  bool has_sense = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    std::size_t eq = w.find('=');
    // Words without '=' are positional; their count and meaning depend on the verb and are checked
    // after all options are read.
    if (eq == std::string::npos) {
      positional.push_back(w);
      continue;
    }
    std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    bool ok = true;
    if (key == "sense") {
      // A sense must parse and carry an error key, and has_sense is set only when it does.
      ok = Sense::Parse(value, rule.sense) && rule.sense.IsError();
      has_sense = ok;
    } else if (key == "nth") {
      ok = ParseInt(value, rule.nth) && rule.nth >= 1;
    } else if (key == "times") {
      ok = ParseInt(value, rule.times) && rule.times >= 1;
    } else if (key == "after") {
      // after= allows 0, while nth and times need at least 1.
      ok = ParseInt(value, rule.count);
    } else if (key == "until") {
      // until= is an absolute time in ms, the other way to give notready and longwrite their end.
      ok = ParseInt(value, rule.until_ms, 10, kMaxUntil);
    } else {
      return Fail(error, "unknown option \"" + key + "\" in fault rule");
    }
    if (!ok) {
      // Builds the accepted range for the message, for example: bad value "0" for nth (1 to
      // 1000000000).
      const std::string range = key == "sense"   ? "K/ASC/ASCQ with an error sense key"
                                : key == "until" ? "milliseconds"
                                                 : std::string(key == "after" ? "0" : "1") + " to " +
                                                       std::to_string(kMaxCount);
      return Fail(error, "bad value \"" + value + "\" for " + key + " (" + range + ")");
    }
  }
  auto need_positional = [&](std::size_t n) { return positional.size() == n; };
  if (verb == "fail") {
    rule.kind = Kind::kFail;
    if (!need_positional(1)) return Fail(error, "fail needs the opcodes (hexadecimal, or *)");
    rule.opcodes = positional[0];
    if (rule.opcodes != "*") {
      std::istringstream ops(rule.opcodes);
      std::string item;
      std::int64_t value = 0;
      while (std::getline(ops, item, ',')) {
        // Each opcode must be hex 00 to FF. "2a," gives no empty item, but ",2a" gives one, which
        // ParseInt refuses.
        if (!ParseInt(item, value, 16) || value > 0xFF) return Fail(error, "bad opcode \"" + item + "\"");
      }
    }
    if (!has_sense) return Fail(error, "fail needs sense=K/ASC/ASCQ");
  } else if (verb == "busy") {
    rule.kind = Kind::kBusy;
    if (!need_positional(1) || !ParseInt(positional[0], rule.count) || rule.count < 1)
      return Fail(error, "busy needs a command count from 1 to " + std::to_string(kMaxCount));
  } else if (verb == "notready" || verb == "longwrite") {
    rule.kind = verb == "notready" ? Kind::kNotReady : Kind::kLongWrite;
    // A positional delay is added to now_ms, so "notready 500" at 10000 lasts until 10500; without
    // one, a nonzero until= is required.
    if (positional.size() == 1) {
      std::int64_t ms = 0;
      if (!ParseInt(positional[0], ms, 10, kMaxMs))
        return Fail(error, verb + " needs milliseconds from 0 to " + std::to_string(kMaxMs) + " (a day)");
      rule.until_ms = now_ms + ms;
    } else if (!positional.empty() || rule.until_ms == 0) {
      return Fail(error, verb + " needs milliseconds");
    }
    // The sense is fixed for each kind and replaces any sense= option.
    rule.sense = rule.kind == Kind::kNotReady ? Sense{2, 0x04, 0x01} : Sense{2, 0x04, 0x08};
  } else if (verb == "write-error") {
    rule.kind = Kind::kWriteError;
    if (!need_positional(1) || !ParseInt(positional[0], rule.lba, 10, kMaxLba))
      return Fail(error, "write-error needs an LBA from 0 to " + std::to_string(kMaxLba));
    // write-error and cue-refuse fall back to a default sense when sense= is absent.
    if (!has_sense) rule.sense = Sense{3, 0x0C, 0x00};
  } else if (verb == "cue-refuse") {
    rule.kind = Kind::kCueRefuse;
    if (!positional.empty()) return Fail(error, "cue-refuse takes only sense=");
    if (!has_sense) rule.sense = Sense{5, 0x26, 0x00};
  } else if (verb == "remove") {
    rule.kind = Kind::kRemove;
    if (!positional.empty()) return Fail(error, "remove takes only after=N");
  } else if (verb == "unformat") {
    rule.kind = Kind::kUnformat;
    if (!positional.empty()) return Fail(error, "unformat takes no arguments");
  } else if (verb == "stale-profile") {
    rule.kind = Kind::kStaleProfile;
    if (!positional.empty()) return Fail(error, "stale-profile takes no arguments");
  } else {
    return Fail(error, "unknown fault \"" + verb + "\"");
  }
  out = rule;
  return true;
}

}  // namespace qvr::vdrive
