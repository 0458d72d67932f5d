/*
 * A dialog, deleted on close, that lists an item's properties as caption and value rows beneath
 * its icon and bold name. Values are plain, mouse-selectable text. Folders add file and folder
 * counts. Items backed by a disk file get a button that opens the file with the desktop's default
 * handler.
 */
#include "small/FormProperties.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormProperties::TFormProperties(const qvr::lang::TLanguage& texts, const TItemProperties& item, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormProperties"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(item.Name);
  auto* layout = new QFormLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(item.Icon.pixmap(32, 32));
  auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(item.Name.toHtmlEscaped()), this);
  name->setObjectName(QStringLiteral("LabelName"));
  layout->addRow(icon, name);
  // Adds one "caption: value" row and returns its label so the caller can adjust it further.
  const auto add = [&](TTextId caption, const QString& value, const char* object) {
    auto* label = new QLabel(value, this);
    label->setObjectName(QLatin1String(object));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(Text(texts, caption) + QLatin1Char(':'), label);
    return label;
  };
  add(kTextItemName, item.Name, "LabelCompilationName");
  add(kTextItemType, item.TypeName, "LabelType");
  // Items without a source show a fixed text instead of a path, yet the tooltip is still set from
  // Path.
  add(kTextItemDiskPath, item.HasSource ? item.Path : Text(texts, kTextManuallyCreated), "LabelPath")
      ->setToolTip(item.Path);
  add(kTextItemSize, item.Sizes, "LabelSize");
  add(kTextItemModified, item.Modified, "LabelModified");
  add(kTextItemAttributes, item.Attributes, "LabelAttributes");
  if (item.IsFolder) {
    add(kTextItemFileCount, QString::number(item.Files), "LabelFiles");
    add(kTextItemFolderCount, QString::number(item.Folders), "LabelFolders");
  } else if (item.HasSource) {
    auto* run = new QPushButton(Text(texts, kTextItemRun), this);
    run->setObjectName(QStringLiteral("LabelRun"));
    run->setToolTip(Text(texts, kTextItemRunHint));
    // The path is copied so the button's handler does not refer to item after the constructor
    // returns.
    const QString path = item.Path;
    connect(run, &QPushButton::clicked, this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    layout->addRow(run);
  }
  adjustSize();
}
