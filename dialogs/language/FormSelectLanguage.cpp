/*
 * Presents the available language names sorted alphabetically and selects the preselected one if
 * it matches exactly. OK or a double-click accepts the dialog. Afterwards, SelectedLanguage
 * returns the chosen name, or an empty string if no line is selected.
 */
#include "language/FormSelectLanguage.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFormSelectLanguage::TFormSelectLanguage(QStringList languages, const QString& preselected, QWidget* parent)
    : QDialog(parent), ListBox(new QListWidget(this)) {
  setObjectName(QStringLiteral("FormSelectLanguage"));
  setWindowTitle(QStringLiteral("Select your Language"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  languages.sort();
  ListBox->addItems(languages);
  // The match is exact and case-sensitive. If it fails, nothing is current.
  const auto matches = ListBox->findItems(preselected, Qt::MatchExactly);
  if (!matches.isEmpty()) {
    ListBox->setCurrentItem(matches.first());
    ListBox->scrollToItem(matches.first(), QAbstractItemView::PositionAtCenter);
  }

  auto* panel_bottom = new QWidget(this);
  panel_bottom->setObjectName(QStringLiteral("PanelBottom"));
  auto* ok = new QPushButton(QStringLiteral("OK"), panel_bottom);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  auto* bottom = new QHBoxLayout(panel_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  bottom->addWidget(ok);
  bottom->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox, 1);
  layout->addWidget(panel_bottom);
  resize(260, 360);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(ListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TFormSelectLanguage::SelectedLanguage() const {
  const QListWidgetItem* item = ListBox->currentItem();
  // Checking isSelected as well as currentItem means a current item the user has deselected counts
  // as no choice.
  return item && item->isSelected() ? item->text() : QString();
}
