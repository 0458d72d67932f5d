#pragma once
// Finding the mail exchanger of a domain. The sender asks through this
// interface so tests can answer without a network.

#include <optional>
#include <string>

namespace qvr::mail {

class TMxResolver {
 public:
  virtual ~TMxResolver() = default;
  // The first non-empty exchanger name in answer order; nothing when the
  // domain has no MX records or no DNS server answered.
  virtual std::optional<std::string> FindExchanger(const std::string& domain) = 0;
};

// Asks the system's DNS servers in their configured order (a fixed public
// server when none is configured), 15 s per server.
class TSystemMxResolver : public TMxResolver {
 public:
  std::optional<std::string> FindExchanger(const std::string& domain) override;
};

// Picks the first non-empty exchanger out of a raw DNS answer; nothing when
// the answer is malformed or holds no MX record. Kept apart so a crafted
// answer can be tested.
std::optional<std::string> FirstExchangerInAnswer(const unsigned char* answer, int length);

inline constexpr const char* kFallbackDnsServer = "9.9.9.9";

}  // namespace qvr::mail
