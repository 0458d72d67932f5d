// The main window's language: switching and the first-start installation.
#include <QLabel>
#include <QTextBrowser>

#include "main_window/FormMasterQVR.h"
#include "language/LanguageTools.h"

using namespace qvr::lang;

void TFormMasterQVR::SetLanguage(const QString& name, bool save) {
  std::function<void()> save_configuration;
  if (save) save_configuration = [this] { SaveConfiguration(); };
  const bool ready = StatusPanelText(2) == GetLangText(kTextTrayReady);
  Language.SetLanguage(name, save_configuration);
  // The language lives in the configuration file (0.4); no second settings file is written.
  ApplyMainWindowCaptions();
  // The status bar's texts speak the new language too.
  if (StatusPanels[0]) {
    StatusPanels[0]->setText(StatusSizeText());
    StatusPanels[1]->setText(Queue.HasAudio() ? StatusDurationText(Queue.TotalDuration())
                                              : GetLangText(kTextStatusBarNotAudio));
  }
  if (ready) SetStatusText(GetLangText(kTextTrayReady));
  // ARABIC and HEBREW lay the windows out from right to left.
  ApplyLanguageToApplication(Language.CurrentLanguageName());
  if (EmbeddedWBMemoWarning) AlignLogToLayout(*EmbeddedWBMemoWarning);
}

void TFormMasterQVR::InstallTranslationsAndChooseLanguage() {
  const QString english = QString::fromLatin1(qvr::lang::kEnglish);
  QString chosen = Questions->ChooseLanguage(Language.ContainerLanguages(), english);
  if (chosen.isEmpty()) chosen = english;
  if (!Language.InstallTranslations()) return;
  SetLanguage(chosen, true);
}
