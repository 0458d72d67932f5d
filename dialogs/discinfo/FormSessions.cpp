/*
 * Lists the disc's space figures and its sessions so the user can pick one to import. The
 * constructor builds the layout and reads the disc immediately. RefreshInfo rebuilds the session
 * list from the reader's facts, with each line storing its session number as user data. The import
 * button and a double-click both go through ImportFocused, which hands that number to the `chosen`
 * callback. The window deletes itself on close.
 */
#include "discinfo/FormSessions.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "media/medium_names.h"
#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

namespace {
// The object name lets Value find the label, and the label starts out with the text it is given.
QLabel* Named(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  return label;
}
}  // namespace

TFormSessions::TFormSessions(const qvr::lang::TLanguage& texts, TDiscFactsReader read,
                             std::function<void(const QString&)> message, std::function<void(int)> chosen,
                             QWidget* parent)
    : QDialog(parent), texts_(texts), read_(std::move(read)), message_(std::move(message)), chosen_(std::move(chosen)) {
  setObjectName(QStringLiteral("FormSessions"));
  // The dialog is freed when it closes, so callers must not keep its pointer afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Text(texts_, kTextSessionsCaption));
  auto* information = new QWidget(this);
  information->setObjectName(QStringLiteral("PanelInformation"));
  auto* grid = new QGridLayout(information);
  LabelMediumTypeValue = Named("LabelMediumTypeValue", QStringLiteral("???"), information);
  LabelDiscFreeSizeValue = Named("LabelDiscFreeSizeValue", QStringLiteral("???"), information);
  LabelDiscUsedSizeValue = Named("LabelDiscUsedSizeValue", QStringLiteral("???"), information);
  LabelDiscTotalSizeValue = Named("LabelDiscTotalSizeValue", QStringLiteral("???"), information);
  // The caption labels are created from the text ids in the loop below. Only the value labels are
  // kept as members.
  const std::pair<TTextId, QLabel*> rows[] = {{kTextSessionsMedium, LabelMediumTypeValue},
                                              {kTextSessionsFreeSpace, LabelDiscFreeSizeValue},
                                              {kTextSessionsUsedSpace, LabelDiscUsedSizeValue},
                                              {kTextSessionsTotalSize, LabelDiscTotalSizeValue}};
  int row = 0;
  for (const auto& [caption, value] : rows) {
    grid->addWidget(new QLabel(Text(texts_, caption), information), row, 0);
    grid->addWidget(value, row++, 1, Qt::AlignRight);
  }
  auto* import = new QPushButton(Text(texts_, kTextSessionsImport), information);
  import->setObjectName(QStringLiteral("ButtonImportSession"));
  auto* refresh = new QPushButton(Text(texts_, kTextSessionsRefresh), information);
  refresh->setObjectName(QStringLiteral("ButtonRefreshInfo"));
  grid->addWidget(import, row, 0);
  grid->addWidget(refresh, row, 1);
  VirtualStringTreeSessions = new QListWidget(this);
  VirtualStringTreeSessions->setObjectName(QStringLiteral("VirtualStringTreeSessions"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(information);
  column->addWidget(new QLabel(Text(texts_, kTextSessionsNumber), this));
  column->addWidget(VirtualStringTreeSessions, 1);
  // The button imports but leaves the window open, while a double-click closes it only when a line
  // was actually imported.
  connect(import, &QPushButton::clicked, this, [this] { ImportFocused(); });
  connect(refresh, &QPushButton::clicked, this, &TFormSessions::RefreshInfo);
  connect(VirtualStringTreeSessions, &QListWidget::itemDoubleClicked, this, [this] {
    if (ImportFocused()) close();
  });
  // The constructor reads the disc once, so any "insert disc" or "invalid disc" message appears as
  // soon as the window is built.
  RefreshInfo();
}

QString TFormSessions::Value(const char* label) const {
  const auto* l = findChild<QLabel*>(QLatin1String(label));
  return l ? l->text() : QString();
}

void TFormSessions::RefreshInfo() {
  // The list is cleared before reading, so both failure paths leave no sessions to choose from.
  VirtualStringTreeSessions->clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TDiscFacts facts = read_ ? read_() : TDiscFacts{};
  QApplication::restoreOverrideCursor();
  if (!facts.Ready) {
    for (QLabel* v : {LabelMediumTypeValue, LabelDiscFreeSizeValue, LabelDiscUsedSizeValue, LabelDiscTotalSizeValue})
      v->setText(QStringLiteral("???"));
    if (message_) message_(Text(texts_, kTextSessionsInsertDisc));
    return;
  }
  // An unrecognised medium only produces a message. The figure labels keep whatever text they
  // showed before.
  if (facts.MediumCode == 0) {
    if (message_) message_(Text(texts_, kTextSessionsInvalidDisc));
    return;
  }
  LabelMediumTypeValue->setText(MediumName(facts.MediumCode));
  // The used space is clamped to 0 when free blocks are not below capacity, which avoids an
  // unsigned wrap.
  const uint32_t used = facts.Capacity > facts.FreeBlocks ? facts.Capacity - facts.FreeBlocks : 0;
  LabelDiscFreeSizeValue->setText(FormatDiscMBytes(facts.FreeBlocks));
  LabelDiscUsedSizeValue->setText(FormatDiscMBytes(used));
  LabelDiscTotalSizeValue->setText(FormatDiscMBytes(facts.Capacity));
  // Sessions are numbered from 1. A count of 0 or less adds no lines.
  for (int session = 1; session <= facts.Sessions; ++session) {
    auto* item = new QListWidgetItem(QString::number(session), VirtualStringTreeSessions);
    item->setData(Qt::UserRole, session);
  }
}

// Uses the list's current item. With none, it shows "choose a session" and returns false, so a
// double-click does not close the window.
bool TFormSessions::ImportFocused() {
  QListWidgetItem* item = VirtualStringTreeSessions->currentItem();
  if (!item) {
    if (message_) message_(Text(texts_, kTextSessionsChooseSession));
    return false;
  }
  if (chosen_) chosen_(item->data(Qt::UserRole).toInt());
  return true;
}
