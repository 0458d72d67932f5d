/*
 * Finds a domain's mail exchanger with an MX query through the res_n* resolver calls, then parses
 * the raw answer in FirstExchangerInAnswer. Once initialised, the resolver state is closed before
 * parsing, and every failure yields an empty result.
 */
#include "mail/mx_resolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>

namespace qvr::mail {

std::optional<std::string> FirstExchangerInAnswer(const unsigned char* answer, int length) {
  ns_msg message;
  if (length <= 0 || ns_initparse(answer, length, &message) < 0) return std::nullopt;
  const int count = ns_msg_count(message, ns_s_an);
  for (int i = 0; i < count; ++i) {
    ns_rr record;
    if (ns_parserr(&message, ns_s_an, i, &record) < 0) return std::nullopt;
    // rdata shorter than three bytes cannot hold the preference plus a name. A record that fails
    // to parse ends the search, while a name that fails to expand only skips its record.
    if (ns_rr_type(record) != ns_t_mx || ns_rr_rdlen(record) < 3) continue;
    char name[NS_MAXDNAME];
    // The exchanger name follows the two-byte preference.
    if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 2, name, sizeof name) < 0)
      continue;
    if (name[0] != '\0' && std::strcmp(name, ".") != 0) return std::string(name);
  }
  return std::nullopt;
}

std::optional<std::string> TSystemMxResolver::FindExchanger(const std::string& domain) {
  if (domain.empty()) return std::nullopt;
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return std::nullopt;
  state.retrans = 15;  // seconds per server
  state.retry = 1;
  if (state.nscount == 0) {
    state.nscount = 1;
    state.nsaddr_list[0].sin_family = AF_INET;
    state.nsaddr_list[0].sin_port = htons(53);
    inet_pton(AF_INET, kFallbackDnsServer, &state.nsaddr_list[0].sin_addr);
  }
  unsigned char answer[NS_PACKETSZ * 8];
  // res_nquery returns the answer length or -1, and the length check in FirstExchangerInAnswer
  // rejects -1.
  const int length = res_nquery(&state, domain.c_str(), ns_c_in, ns_t_mx, answer, sizeof answer);
  res_nclose(&state);
  return FirstExchangerInAnswer(answer, length);
}

}  // namespace qvr::mail
