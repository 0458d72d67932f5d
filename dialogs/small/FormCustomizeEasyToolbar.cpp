/*
 * A dialog that edits which toolbar buttons are shown and in what order, using one list for unused
 * buttons and one for shown buttons. Each row stores its button's Tag under Qt::UserRole. Layout
 * joins the shown tags in row order with ';'. The apply callback, when set, receives that string
 * after each add, remove, drag reorder or reset, so changes take effect at once. Fill rebuilds
 * both lists from a tag list and the button catalogue.
 */
#include "small/FormCustomizeEasyToolbar.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

namespace {
// The default tag order used by Reset. The same text goes to apply and is also parsed into tags
// for Fill.
constexpr const char* kDefaultLayout = "2;3;7;32;0;1;9;10;22;24;34;21;11";

// Moves the current row of one list into the other, just below the target's current row or at its
// end if it has none. For example, a target current row of 2 puts the item at row 3, which then
// becomes current. Nothing happens without a current item.
void MoveFocusedLine(QListWidget* from, QListWidget* to) {
  QListWidgetItem* item = from->currentItem();
  if (!item) return;
  const int insert_at = to->currentRow() >= 0 ? to->currentRow() + 1 : to->count();
  to->insertItem(insert_at, from->takeItem(from->row(item)));
  to->setCurrentRow(insert_at);
}
}  // namespace

TFormCustomizeEasyToolbar::TFormCustomizeEasyToolbar(const qvr::lang::TLanguage& texts,
                                                     std::vector<TToolbarButton> buttons,
                                                     const std::vector<int>& current,
                                                     std::function<void(const QString&)> apply, QWidget* parent)
    : QDialog(parent), buttons_(std::move(buttons)), apply_(std::move(apply)) {
  setObjectName(QStringLiteral("FormCustomizeEasyToolbar"));
  setWindowTitle(Text(texts, kTextToolbarCaption));
  ListAvailable = new QListWidget(this);
  ListAvailable->setObjectName(QStringLiteral("ListAvailable"));
  ListCurrent = new QListWidget(this);
  ListCurrent->setObjectName(QStringLiteral("ListCurrent"));
  ListCurrent->setDragDropMode(QAbstractItemView::InternalMove);
  for (QListWidget* list : {ListAvailable, ListCurrent}) list->setIconSize(QSize(24, 24));
  auto* add = new QPushButton(Text(texts, kTextToolbarAdd), this);
  auto* remove = new QPushButton(Text(texts, kTextToolbarRemove), this);
  auto* reset = new QPushButton(Text(texts, kTextToolbarReset), this);
  auto* close = new QPushButton(Text(texts, kTextToolbarClose), this);
  connect(add, &QPushButton::clicked, this, &TFormCustomizeEasyToolbar::AddFocused);
  connect(remove, &QPushButton::clicked, this, &TFormCustomizeEasyToolbar::RemoveFocused);
  connect(reset, &QPushButton::clicked, this, &TFormCustomizeEasyToolbar::Reset);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(ListAvailable, &QListWidget::itemDoubleClicked, this, &TFormCustomizeEasyToolbar::AddFocused);
  connect(ListCurrent, &QListWidget::itemDoubleClicked, this, &TFormCustomizeEasyToolbar::RemoveFocused);
  // Drag reordering inside the shown list reports through rowsMoved, so reorders also reach apply.
  connect(ListCurrent->model(), &QAbstractItemModel::rowsMoved, this, &TFormCustomizeEasyToolbar::Changed);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(Text(texts, kTextToolbarAvailable), this), 0, 0);
  layout->addWidget(new QLabel(Text(texts, kTextToolbarCurrent), this), 0, 2);
  layout->addWidget(ListAvailable, 1, 0, 4, 1);
  layout->addWidget(ListCurrent, 1, 2, 4, 1);
  layout->addWidget(add, 1, 1);
  layout->addWidget(remove, 2, 1);
  layout->addWidget(reset, 3, 1, Qt::AlignTop);
  layout->addWidget(close, 5, 2, Qt::AlignRight);
  resize(560, 420);
  Fill(current);
}

void TFormCustomizeEasyToolbar::Fill(const std::vector<int>& current) {
  ListAvailable->clear();
  ListCurrent->clear();
  const auto line = [](const TToolbarButton& button) {
    auto* item = new QListWidgetItem(button.Icon, button.Caption);
    item->setData(Qt::UserRole, button.Tag);
    return item;
  };
  // Shown rows follow the order of current, not the catalogue. A tag missing from buttons_ adds
  // nothing, and a tag repeated in current adds its button again.
  for (int tag : current) {
    for (const TToolbarButton& button : buttons_) {
      if (button.Tag == tag) ListCurrent->addItem(line(button));
    }
  }
  // Each catalogue button whose tag is not in current goes to the available list, in catalogue
  // order.
  for (const TToolbarButton& button : buttons_) {
    if (std::find(current.begin(), current.end(), button.Tag) == current.end()) ListAvailable->addItem(line(button));
  }
}

QString TFormCustomizeEasyToolbar::Layout() const {
  QStringList tags;
  // The int Tag converts to decimal text, so tags 2, 3 and 7 give "2;3;7". An empty list gives an
  // empty string.
  for (int i = 0; i < ListCurrent->count(); ++i) tags.append(ListCurrent->item(i)->data(Qt::UserRole).toString());
  return tags.join(QLatin1Char(';'));
}

void TFormCustomizeEasyToolbar::Changed() {
  if (apply_) apply_(Layout());
}

void TFormCustomizeEasyToolbar::AddFocused() {
  MoveFocusedLine(ListAvailable, ListCurrent);
  Changed();
}

void TFormCustomizeEasyToolbar::RemoveFocused() {
  MoveFocusedLine(ListCurrent, ListAvailable);
  Changed();
}

void TFormCustomizeEasyToolbar::Reset() {
  std::vector<int> tags;
  for (const QString& entry : QString::fromLatin1(kDefaultLayout).split(QLatin1Char(';'))) tags.push_back(entry.toInt());
  // apply receives the default text as is, before Fill rebuilds both lists from the parsed tags.
  if (apply_) apply_(QString::fromLatin1(kDefaultLayout));
  Fill(tags);
}
