/*
 * Checks ExpandLabelTemplate, which replaces <#...> tags in a label template with counters, or
 * with date and time parts, taken from TLabelValues, and ChooseLabelTemplate, which prefers the
 * given template unless it is blank.
 */
#include <gtest/gtest.h>

#include "label/label_template.h"

using qvr::label::ChooseLabelTemplate;
using qvr::label::ExpandLabelTemplate;
using qvr::label::TLabelValues;

TEST(LabelTemplate, ExpandsEveryTag) {
  const struct {
    const char* labelTemplate;
    const char* expected;
  } cases[] = {
      {"Disc <#increment> <#dd><#mm><#yy>", "Disc 7 050326"},
      {"<#INCREMENT>-<#Files>-<#DIRECTORIES>", "7-3-2"},  // tags ignore case
      {"<#d>.<#m>.<#yyyy> <#h>:<#n>:<#s>", "5.3.2026 9:4:7"},
      {"<#hh><#nn><#ss>", "090407"},
      {"<#ddd> <#dddd> <#mmm> <#mmmm>", "Thu Thursday Mar March"},  // names from the locale
      {"Backup", "Backup"},
      {"<#x><#dd", "<#x><#dd"},  // an unknown or unfinished tag stays
  };
  // Increment 7, 3 files and 2 directories, with a date-time whose day, month, hour, minute and
  // second are all below 10, so the doubled tags show zero padding (<#dd> gives 05) and the single
  // ones do not.
  const TLabelValues values{7, 3, 2, QDateTime(QDate(2026, 3, 5), QTime(9, 4, 7)), QLocale::c()};
  for (const auto& c : cases)
    EXPECT_EQ(ExpandLabelTemplate(QString::fromUtf8(c.labelTemplate), values).toStdString(), c.expected)
        << c.labelTemplate;
  // A template of only spaces counts as blank and falls back to the configured one.
  EXPECT_EQ(ChooseLabelTemplate("  ", "configured"), QString("configured"));
  EXPECT_EQ(ChooseLabelTemplate("Box", "configured"), QString("Box"));
}
