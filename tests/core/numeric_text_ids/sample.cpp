// Input of the no_numeric_text_ids check: lines 4 to 11 spell a text id in numbers, the rest must pass.
#include "language/text_ids.h"
void Sample(const qvr::lang::TLanguage& texts, Host& host_) {
  label->setText(texts.GetLangText(11, 66));
  label->setText(texts.GetLangTextReplace( 16, 12, {"<#file>=x"}));
  LogText(9);
  host_.Log(host_.Text(11, 54));
  label->setText(Text(texts, {3, 5}));
  constexpr qvr::lang::TTextId kLocal{7, 1};
  label->setText(Text(texts, qvr::lang::TTextId{7, 2}));
  host_.LogText(quick ? 43 : 44);
  label->setText(Text(texts, kTextOk));
  label->setText(TextReplace(texts, kTextReportSaved, {QStringLiteral("<#file>=") + path}));
  label->setText(texts.GetLangText(kSectionQuestions, question));
  resize(420, 480);
  setText(QString::number(5));
}
