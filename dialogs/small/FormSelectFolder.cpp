/*
 * A folder picker: a tree of the folders below "/" with files hidden, opened at a start folder. OK
 * or a double-click stores the current folder's path in result_ and accepts, while Cancel rejects
 * without touching result_.
 */
#include "small/FormSelectFolder.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormSelectFolder::TFormSelectFolder(const qvr::lang::TLanguage& texts, const QString& start_folder, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormSelectFolder"));
  setWindowTitle(Text(texts, kTextSelectFolderCaption));
  Model = new QFileSystemModel(this);
  // Only folders are listed, and "." and ".." are left out so no folder shows itself or its
  // parent.
  Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  Model->setRootPath(QStringLiteral("/"));
  Tree = new QTreeView(this);
  Tree->setModel(Model);
  // Columns from 1 on are hidden, so the tree shows only each folder's name.
  for (int column = 1; column < Model->columnCount(); ++column) Tree->hideColumn(column);
  Tree->header()->hide();
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Text(texts, kTextSelectFolderOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(Text(texts, kTextSelectFolderCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &TFormSelectFolder::TakeSelected);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(Tree, &QTreeView::doubleClicked, this, &TFormSelectFolder::TakeSelected);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Tree);
  layout->addWidget(buttons);
  resize(420, 480);
  SelectFolder(start_folder);
}

void TFormSelectFolder::SelectFolder(const QString& path) {
  const QModelIndex index = Model->index(path);
  // A path the model cannot index leaves the tree with no current folder.
  if (!index.isValid()) return;
  Tree->setCurrentIndex(index);
  Tree->scrollTo(index);
}

void TFormSelectFolder::TakeSelected() {
  const QModelIndex index = Tree->currentIndex();
  // With no current folder the dialog still accepts, but result_ keeps whatever it held before.
  if (index.isValid()) result_ = Model->filePath(index);
  accept();
}
