/*
 * A stay-on-top dialog, deleted on close, offering data, audio and cancel buttons. Each button
 * runs its callback, if one was given, and then closes the dialog.
 */
#include "small/FormSelectBurnMode.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormSelectBurnMode::TFormSelectBurnMode(const qvr::lang::TLanguage& texts, std::function<void()> burn_data,
                                         std::function<void()> burn_audio, std::function<void()> cancel,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormSelectBurnMode"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(Text(texts, kTextBurnModeCaption));
  auto* layout = new QHBoxLayout(this);
  // Object name, caption and action for each button, laid out left to right in this order.
  const struct {
    const char* name;
    TTextId caption;
    std::function<void()> run;
  } buttons[] = {{"ButtonBurnData", kTextBurnModeData, std::move(burn_data)},
                 {"ButtonBurnAudio", kTextBurnModeAudio, std::move(burn_audio)},
                 {"ButtonCancel", kTextBurnModeCancel, std::move(cancel)}};
  for (const auto& choice : buttons) {
    auto* button = new QPushButton(Text(texts, choice.caption), this);
    button->setObjectName(QLatin1String(choice.name));
    button->setMinimumHeight(40);
    // Each handler captures its own copy of the callback, because the buttons array ends with the
    // constructor.
    std::function<void()> run = choice.run;
    connect(button, &QPushButton::clicked, this, [this, run] {
      if (run) run();
      close();
    });
    layout->addWidget(button);
  }
}
