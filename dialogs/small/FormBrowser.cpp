/*
 * A stay-on-top dialog, deleted on close, that renders HTML passed to ShowPage and hands each
 * clicked link to the desktop's default handler instead of navigating inside itself.
 */
#include "small/FormBrowser.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormBrowser::TFormBrowser(const qvr::lang::TLanguage& texts, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormBrowser"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(Text(texts, kTextBrowserLoading));
  resize(630, 412);
  Browser = new QTextBrowser(this);
  Browser->setOpenLinks(false);
  Browser->setContextMenuPolicy(Qt::NoContextMenu);
  connect(Browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Browser);
}

void TFormBrowser::ShowPage(const QString& html, const QUrl& address) {
  // The base address is set before the HTML so that relative links and images in the page resolve
  // against that address.
  Browser->document()->setBaseUrl(address);
  Browser->setHtml(html);
  const QString title = Browser->documentTitle();
  if (!title.isEmpty()) setWindowTitle(title);
}
