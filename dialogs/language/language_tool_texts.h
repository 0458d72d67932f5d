/*
 * Names the text-table entries that the language tools read. Each id pairs a section with an entry
 * number, so changing a number makes the tools show a different entry of every language file.
 */
#pragma once
// Texts of the language tools (section 3 of the language files).
#include "language/text_ids.h"

namespace qvr::lang {

// Entries 13 to 30 of section 3 run in sequence; the last four ids sit further along in the same
// section.
inline constexpr TTextId kTextEditingLanguage{3, 13};
inline constexpr TTextId kTextSaveLanguage{3, 14};
inline constexpr TTextId kTextDeleteLanguageQuestion{3, 15};
inline constexpr TTextId kTextNewLanguageTitle{3, 16};
inline constexpr TTextId kTextNewLanguagePrompt{3, 17};
inline constexpr TTextId kTextLanguageExists{3, 18};
inline constexpr TTextId kTextAuthorizeName{3, 19};
inline constexpr TTextId kTextAuthorizeEMail{3, 20};
inline constexpr TTextId kTextAuthorizeWeb{3, 21};
inline constexpr TTextId kTextSendLanguageCaption{3, 22};
inline constexpr TTextId kTextSendLanguageName{3, 23};
inline constexpr TTextId kTextSendLanguageNote{3, 24};
inline constexpr TTextId kTextSendName{3, 25};
inline constexpr TTextId kTextSendEMail{3, 26};
inline constexpr TTextId kTextSendWeb{3, 27};
inline constexpr TTextId kTextSendMessage{3, 28};
inline constexpr TTextId kTextSendButton{3, 29};
inline constexpr TTextId kTextNoLanguageName{3, 30};
inline constexpr TTextId kTextSubmitOnlyTranslations{3, 93};
inline constexpr TTextId kTextInvalidName{3, 94};
inline constexpr TTextId kTextInvalidEMail{3, 95};
inline constexpr TTextId kTextDifferencesSaved{3, 104};

}  // namespace qvr::lang
