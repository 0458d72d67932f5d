/*
 * Maps the engine's medium codes to display names by table index, and groups the codes into
 * families for the KB/s figure of 1X.
 */
#include "media/medium_names.h"

#include <iterator>

QString MediumName(int code) {
  // 17 to 19 are HD DVD media and 20 to 22 double density CD media in the engine's numbering.
  static const char* const kNames[] = {"UNKNOWN",   "CD ROM",    "CD R",      "CD RW",     "DVD ROM",   "DVD - R",
                                       "DVD RAM",   "DVD - RW",  "DVD RWRO",  "DVD RWSR",  "DVD + RW",  "DVD + R",
                                       "DVD + R DL", "BD ROM",   "BD R",      "BD RRR",    "BD RE",     "HD DVD ROM",
                                       "HD DVD R",  "HD DVD RAM", "DD CD ROM", "DD CD R",  "DD CD RW"};
  // Negative codes and codes past the last entry (22) get "UNKNOWN", the same name as code 0.
  if (code < 0 || code >= static_cast<int>(std::size(kNames))) return QStringLiteral("UNKNOWN");
  return QLatin1String(kNames[code]);
}

double FamilyOneX(int code) {
  // Codes 4 to 12 are the DVD entries and 13 to 19 the Blu-ray and HD DVD entries; every other
  // code, unknown ones included, gets the CD figure.
  if (code >= 4 && code <= 12) return 1385.0;
  if (code >= 13 && code <= 19) return 4495.5;
  return 176.46;
}
