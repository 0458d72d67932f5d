/*
 * Builds the archive-set dialog: three tabs for planning and burning a set, checking a disc and
 * finding files across sets, above a progress list and a log shared by the one running job. Every
 * action goes through controller_, which holds the plan and the job; ShowPlan and UpdateButtons
 * copy its state into the widgets. A burn or check calls JobStarted, which starts a timer; Tick
 * then polls the controller every 250 ms, shows progress and messages and, once the job ends,
 * stops the timer, shows check results, refreshes the names and plan, and closes the window if a
 * close was deferred.
 */
#include "archive/FormArchiveSets.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "archive/archive_sets_texts.h"
#include "archive/drive_progress_list.h"

using namespace archive_texts;
using namespace qvr::archive;

namespace {

enum PlanColumn { kPlanDisc, kPlanFiles, kPlanSize, kPlanFree, kPlanState };

constexpr int kPollMilliseconds = 250;

QString StateText(const TPlannedDiscRow& row) {
  // A row that is not catalogued yet shows as new, whatever its state holds.
  if (!row.catalogued) return Tx(kStateNew);
  switch (row.state) {
    case DiscState::Written: return Tx(kStateWritten);
    case DiscState::Verified: return Tx(kStateVerified);
    case DiscState::Failed: return Tx(kStateFailed);
    default: return Tx(kStatePlanned);
  }
}

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

TFormArchiveSets::TFormArchiveSets(TArchiveSetsInputs inputs, QWidget* parent)
    : QDialog(parent), controller_(std::make_unique<TArchiveSetsController>(std::move(inputs))) {
  setObjectName(QStringLiteral("FormArchiveSets"));
  setWindowTitle(Tx(kTitle));
  tabs_ = Named(new QTabWidget(this), "TabsArchiveSets");
  tabs_->addTab(MakeSetPage(), Tx(kTabSet));
  tabs_->addTab(MakeVerifyPage(), Tx(kTabVerify));
  tabs_->addTab(MakeFindPage(), Tx(kTabFind));

  // The running job, whichever page started it.
  progress_ = new TDriveProgressList(this);
  log_ = Named(new QPlainTextEdit(this), "TextLog");
  log_->setReadOnly(true);
  cancelButton_ = Named(new QPushButton(Tx(kCancel), this), "ButtonCancel");
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close->addButton(cancelButton_, QDialogButtonBox::ActionRole);
  // The Close button goes through close(), so closeEvent can defer closing while a job runs.
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    // Cancel only asks the job to stop; the button stays disabled and relabelled until JobStarted
    // restores its label for the next job.
    controller_->Cancel();
    cancelButton_->setEnabled(false);
    cancelButton_->setText(Tx(kCancelling));
  });

  auto* job = new QSplitter(Qt::Vertical, this);
  job->addWidget(progress_);
  job->addWidget(log_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(tabs_, 3);
  column->addWidget(job, 2);
  column->addWidget(close);

  poll_ = new QTimer(this);
  poll_->setInterval(kPollMilliseconds);
  connect(poll_, &QTimer::timeout, this, &TFormArchiveSets::Tick);
  // No plan exists yet, so UpdateButtons leaves the burn buttons disabled.
  ShowSetNames();
  UpdateButtons();
  resize(820, 760);
}

TFormArchiveSets::~TFormArchiveSets() = default;

QWidget* TFormArchiveSets::MakeSetPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout();

  setName_ = Named(new QComboBox(page), "ComboSetName");
  setName_->setEditable(true);
  // With NoInsert a typed name stays as edit text and is not added to the list.
  setName_->setInsertPolicy(QComboBox::NoInsert);
  openButton_ = Named(new QPushButton(Tx(kOpenSet), page), "ButtonOpenSet");
  openButton_->setToolTip(Tx(kOpenSetHint));
  auto* nameRow = new QHBoxLayout();
  nameRow->addWidget(setName_, 1);
  nameRow->addWidget(openButton_);
  form->addRow(Tx(kSetName), nameRow);

  medium_ = Named(new QComboBox(page), "ComboMedium");
  for (const MediumSize& m : KnownMedia())
    medium_->addItem(QString::fromStdString(m.name).toUpper() + QStringLiteral(" (") +
                         DataSize(uint64_t{m.sectors} * kSectorBytes) + QLatin1Char(')'),
                     QString::fromStdString(m.name));
  medium_->addItem(Tx(kTheDiscInTheDrive), QString::fromLatin1(qvr::archive::kDiscInDrive));
  // Empty data marks the other-size entry: the lambda below enables otherSize_ only for it, and
  // Plan then reads the size from that field.
  medium_->addItem(Tx(kOtherSize), QString());
  otherSize_ = Named(new QLineEdit(page), "LineEditOtherSize");
  otherSize_->setPlaceholderText(Tx(kOtherSizeHint));
  otherSize_->setEnabled(false);
  connect(medium_, &QComboBox::currentIndexChanged, this,
          [this] { otherSize_->setEnabled(medium_->currentData().toString().isEmpty()); });
  auto* mediumRow = new QHBoxLayout();
  mediumRow->addWidget(medium_, 1);
  mediumRow->addWidget(otherSize_);
  form->addRow(Tx(kMedium), mediumRow);

  sources_ = Named(new QListWidget(page), "ListSources");
  sources_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sources_->setMaximumHeight(sources_->fontMetrics().lineSpacing() * 5 + 8);
  for (const std::string& p : controller_->Inputs().paths) sources_->addItem(QString::fromStdString(p));
  auto* add = Named(new QPushButton(Tx(kAddFolder), page), "ButtonAddFolder");
  auto* remove = Named(new QPushButton(Tx(kRemove), page), "ButtonRemoveSource");
  connect(add, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, Tx(kAddFolder));
    if (!folder.isEmpty()) sources_->addItem(folder);
  });
  // qDeleteAll deletes the selected items, which also takes them out of the list.
  connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(sources_->selectedItems()); });
  auto* sourceButtons = new QVBoxLayout();
  sourceButtons->addWidget(add);
  sourceButtons->addWidget(remove);
  sourceButtons->addStretch();
  auto* sourceRow = new QHBoxLayout();
  sourceRow->addWidget(sources_, 1);
  sourceRow->addLayout(sourceButtons);
  form->addRow(Tx(kSources), sourceRow);

  split_ = Named(new QCheckBox(Tx(kSplit), page), "CheckSplit");
  planButton_ = Named(new QPushButton(Tx(kPlan), page), "ButtonPlan");
  auto* planRow = new QHBoxLayout();
  planRow->addWidget(split_, 1);
  planRow->addWidget(planButton_);

  planMessage_ = Named(new QLabel(page), "LabelPlanMessage");
  planMessage_->setWordWrap(true);
  planMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  plan_ = Named(new QTreeWidget(page), "TreePlan");
  plan_->setRootIsDecorated(false);
  plan_->setHeaderLabels({Tx(kColumnDisc), Tx(kColumnFiles), Tx(kColumnSize), Tx(kColumnFree), Tx(kColumnState)});
  plan_->header()->setStretchLastSection(true);

  drives_ = Named(new QListWidget(page), "ListDrives");
  for (const std::string& d : controller_->Inputs().drives) {
    auto* item = new QListWidgetItem(QString::fromStdString(d), drives_);
    // Every drive starts checked, so all drives are chosen until the user unchecks some.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  // The list is sized for four rows; max keeps a usable row height even when the list has no rows.
  drives_->setMaximumHeight(std::max(drives_->sizeHintForRow(0), drives_->fontMetrics().lineSpacing()) * 4 + 8);

  burnButton_ = Named(new QPushButton(Tx(kBurnSet), page), "ButtonBurnSet");
  burnDiscButton_ = Named(new QPushButton(Tx(kBurnDisc), page), "ButtonBurnDisc");
  resumeButton_ = Named(new QPushButton(Tx(kResume), page), "ButtonResumeSet");
  auto* burnRow = new QHBoxLayout();
  burnRow->addWidget(burnButton_);
  burnRow->addWidget(burnDiscButton_);
  burnRow->addWidget(resumeButton_);
  burnRow->addStretch();

  auto* column = new QVBoxLayout(page);
  column->addLayout(form);
  column->addLayout(planRow);
  column->addWidget(planMessage_);
  column->addWidget(plan_, 1);
  column->addWidget(new QLabel(Tx(kDrives), page));
  column->addWidget(drives_);
  column->addLayout(burnRow);

  connect(planButton_, &QPushButton::clicked, this, &TFormArchiveSets::Plan);
  connect(openButton_, &QPushButton::clicked, this, &TFormArchiveSets::OpenSet);
  connect(burnButton_, &QPushButton::clicked, this, [this] { StartBurn(SetBurnKind::WholeSet); });
  connect(burnDiscButton_, &QPushButton::clicked, this, [this] { StartBurn(SetBurnKind::OneDisc); });
  connect(resumeButton_, &QPushButton::clicked, this, [this] { StartBurn(SetBurnKind::Resume); });
  // The burn-disc button depends on a current plan row, so selection changes refresh the buttons.
  connect(plan_, &QTreeWidget::itemSelectionChanged, this, &TFormArchiveSets::UpdateButtons);
  return page;
}

QWidget* TFormArchiveSets::MakeVerifyPage() {
  auto* page = new QWidget(this);
  verifyDrive_ = Named(new QComboBox(page), "ComboVerifyDrive");
  for (const std::string& d : controller_->Inputs().drives) verifyDrive_->addItem(QString::fromStdString(d));
  verifyButton_ = Named(new QPushButton(Tx(kVerify), page), "ButtonVerify");
  auto* hint = new QLabel(Tx(kVerifyHint), page);
  hint->setWordWrap(true);
  verifyResult_ = Named(new QListWidget(page), "ListVerifyResult");
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(Tx(kVerifyDrive), page));
  row->addWidget(verifyDrive_, 1);
  row->addWidget(verifyButton_);
  auto* column = new QVBoxLayout(page);
  column->addLayout(row);
  column->addWidget(hint);
  column->addWidget(verifyResult_, 1);
  connect(verifyButton_, &QPushButton::clicked, this, &TFormArchiveSets::Verify);
  return page;
}

QWidget* TFormArchiveSets::MakeFindPage() {
  auto* page = new QWidget(this);
  findText_ = Named(new QLineEdit(page), "LineEditFind");
  findText_->setPlaceholderText(Tx(kFindHint));
  findText_->setClearButtonEnabled(true);
  auto* find = Named(new QPushButton(Tx(kFind), page), "ButtonFind");
  findMessage_ = Named(new QLabel(page), "LabelFindMessage");
  found_ = Named(new QTreeWidget(page), "TreeFound");
  found_->setRootIsDecorated(false);
  found_->setHeaderLabels({Tx(kColumnSet), Tx(kColumnDisc), Tx(kColumnPath)});
  found_->header()->setStretchLastSection(true);
  auto* row = new QHBoxLayout();
  row->addWidget(findText_, 1);
  row->addWidget(find);
  auto* column = new QVBoxLayout(page);
  column->addLayout(row);
  column->addWidget(findMessage_);
  column->addWidget(found_, 1);
  connect(find, &QPushButton::clicked, this, &TFormArchiveSets::Find);
  connect(findText_, &QLineEdit::returnPressed, this, &TFormArchiveSets::Find);
  return page;
}

std::vector<std::string> TFormArchiveSets::ChosenDrives() const {
  std::vector<std::string> out;
  for (int i = 0; i < drives_->count(); ++i)
    if (drives_->item(i)->checkState() == Qt::Checked) out.push_back(drives_->item(i)->text().toStdString());
  return out;
}

std::vector<std::string> TFormArchiveSets::SourcePaths() const {
  std::vector<std::string> out;
  for (int i = 0; i < sources_->count(); ++i) out.push_back(sources_->item(i)->text().toStdString());
  return out;
}

void TFormArchiveSets::Log(const QString& line) { log_->appendPlainText(line); }

void TFormArchiveSets::ShowPlanMessage(const QString& text, bool problem) {
  planMessage_->setText(text);
  // The style sheet is cleared for non-problem messages, so a red error does not stay red after it
  // is replaced.
  planMessage_->setStyleSheet(problem ? QStringLiteral("color: #b00020;") : QString());
  // A tab page does not ask its labels how tall their wrapped text is.
  planMessage_->setMinimumHeight(planMessage_->heightForWidth(std::max(planMessage_->width(), 400)));
}

void TFormArchiveSets::ShowSetNames() {
  const QString typed = setName_->currentText();
  setName_->clear();
  for (const std::string& name : controller_->SetNames()) setName_->addItem(QString::fromStdString(name));
  // Keeps whatever was typed across a refresh; when nothing was typed, the default name is filled
  // with today's date in ISO form.
  setName_->setEditText(typed.isEmpty() ? Tx(kDefaultSetName).arg(QDate::currentDate().toString(Qt::ISODate)) : typed);
}

void TFormArchiveSets::Plan() {
  QString medium = medium_->currentData().toString();
  // For the other-size entry the typed size text is passed on as the medium.
  if (medium.isEmpty()) medium = otherSize_->text().trimmed();
  const std::vector<std::string> drives = ChosenDrives();
  std::string error;
  // Planning runs synchronously, so the wait cursor is set before it and restored before the
  // widgets update.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const PathsPlanOutcome outcome =
      controller_->Plan(setName_->currentText().trimmed().toStdString(), medium.toStdString(),
                        drives.empty() ? std::string() : drives.front(), split_->isChecked(), SourcePaths(), &error);
  QApplication::restoreOverrideCursor();
  // Skip warnings are logged whether or not the plan succeeded.
  for (const std::string& w : controller_->PlanWarnings()) Log(Tx(kSkipped).arg(QString::fromStdString(w)));
  // ShowPlan writes the summary message first, so a failure message set after it replaces that
  // summary.
  ShowPlan();
  if (outcome == PathsPlanOutcome::Planned) return;
  QString text = QString::fromStdString(error);
  // A file too large for the medium also gets the hint about splitting.
  if (outcome == PathsPlanOutcome::FileTooLarge) text += QStringLiteral(". ") + Tx(kSplitHint);
  ShowPlanMessage(text, true);
  Log(text);
}

void TFormArchiveSets::OpenSet() {
  std::string error;
  if (!controller_->OpenSet(setName_->currentText().trimmed().toStdString(), &error)) {
    // The plan is redrawn on failure as well, and the error then replaces the message it set.
    ShowPlan();
    ShowPlanMessage(QString::fromStdString(error), true);
    return;
  }
  ShowPlan();
}

void TFormArchiveSets::ShowPlan() {
  plan_->clear();
  // Both flags are rebuilt from the rows: allVerified_ starts true only when a plan exists, and
  // any row that is not verified clears it.
  catalogued_ = false;
  allVerified_ = controller_->HasPlan();
  if (!controller_->HasPlan()) {
    ShowPlanMessage(QString(), false);
    UpdateButtons();
    return;
  }
  const SetPlan& plan = controller_->Shown();
  uint64_t bytes = 0;
  std::size_t files = 0;
  for (const TPlannedDiscRow& row : controller_->Rows()) {
    auto* item = new QTreeWidgetItem(plan_);
    item->setText(kPlanDisc, QString::number(row.disc));
    item->setText(kPlanFiles, QString::number(row.files));
    item->setText(kPlanSize, DataSize(row.bytes));
    // The tooltip gives the exact byte count behind the rounded size.
    item->setToolTip(kPlanSize, QLocale().toString(static_cast<qulonglong>(row.bytes)));
    // freeShare is a fraction: 0.125 is shown as "12.5" with one decimal.
    item->setText(kPlanFree, Tx(kFree).arg(DataSize(row.freeBytes), QLocale().toString(100 * row.freeShare, 'f', 1)));
    item->setText(kPlanState, StateText(row));
    for (int c : {kPlanDisc, kPlanFiles, kPlanSize, kPlanFree})
      item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    bytes += row.bytes;
    files += row.files;
    catalogued_ = catalogued_ || row.catalogued;
    allVerified_ = allVerified_ && row.state == DiscState::Verified;
  }
  // The last column stretches, so only the others are sized to their contents.
  for (int c = 0; c < plan_->columnCount() - 1; ++c) plan_->resizeColumnToContents(c);
  ShowPlanMessage(Tx(kPlanSummary)
                      .arg(QString::fromStdString(plan.setName))
                      .arg(plan.discs.size())
                      .arg(QString::fromStdString(controller_->ShownMedium()).toUpper(), DataSize(bytes))
                      .arg(files),
                  false);
  UpdateButtons();
}

void TFormArchiveSets::StartBurn(SetBurnKind kind) {
  const std::vector<std::string> drives = ChosenDrives();
  // An empty choice is allowed only when the controller offers no drives at all.
  if (drives.empty() && !controller_->Inputs().drives.empty()) {
    Log(Tx(kNoDriveChosen));
    return;
  }
  int disc = 0;
  if (kind == SetBurnKind::OneDisc) {
    const QTreeWidgetItem* item = plan_->currentItem();
    if (!item) {
      Log(Tx(kNoDiscChosen));
      return;
    }
    // The disc number is read back from the row's Disc column text.
    disc = item->text(kPlanDisc).toInt();
  }
  std::string error;
  if (!controller_->StartBurn(kind, disc, drives, &error)) {
    Log(QString::fromStdString(error));
    ShowPlanMessage(QString::fromStdString(error), true);
    return;
  }
  // The plan is redrawn so the new states show, and then the job is started.
  ShowPlan();
  JobStarted();
}

void TFormArchiveSets::Verify() {
  std::string error;
  // Old results are cleared now; Tick adds the new ones when the check ends.
  verifyResult_->clear();
  if (!controller_->StartCheck(verifyDrive_->currentText().toStdString(), &error)) {
    Log(QString::fromStdString(error));
    return;
  }
  JobStarted();
}

void TFormArchiveSets::Find() {
  found_->clear();
  const std::string pattern = findText_->text().trimmed().toStdString();
  // An empty pattern clears the results and leaves the previous message as it was.
  if (pattern.empty()) return;
  std::string error;
  const std::vector<FoundFile> files = controller_->Find(pattern, &error);
  for (const FoundFile& f : files)
    new QTreeWidgetItem(found_,
                        {QString::fromStdString(f.set), QString::number(f.disc), QString::fromStdString(f.path)});
  // Only Set and Disc are sized to their contents, because the Path column stretches.
  for (int c = 0; c < 2; ++c) found_->resizeColumnToContents(c);
  // An error takes precedence; otherwise the message says nothing was found or gives the count.
  findMessage_->setText(!error.empty()  ? QString::fromStdString(error)
                        : files.empty() ? Tx(kNothingFound)
                                        : Tx(kFound).arg(files.size()));
}

void TFormArchiveSets::JobStarted() {
  // Restores the label that a cancel click changed.
  cancelButton_->setText(Tx(kCancel));
  UpdateButtons();
  // Ticks once at once, so progress shows before the first 250 ms interval has passed.
  Tick();
  poll_->start();
}

void TFormArchiveSets::Tick() {
  const TSetJobState state = controller_->Poll();
  // The disc count is given only for a burn with a plan, and 0 in every other case.
  const int discs = controller_->HasPlan() && state.kind == TSetJobKind::Burn
                        ? static_cast<int>(controller_->Shown().discs.size())
                        : 0;
  progress_->Show(state.drives, discs);
  for (const std::string& line : state.messages) Log(QString::fromStdString(line));
  // While the job runs, each tick only updates progress and the log.
  if (state.running) return;
  poll_->stop();
  if (state.kind == TSetJobKind::Check) {
    verifyResult_->addItem(QString::fromStdString(CheckVerdict(state.check)));
    for (const std::string& line : FailedFileLines(state.check)) verifyResult_->addItem(QString::fromStdString(line));
  }
  // The job may have changed the catalogue, so the set names and the plan are read again.
  ShowSetNames();
  ShowPlan();
  // closeWhenIdle_ is set only by closeEvent during a job, so the deferred close happens here.
  if (closeWhenIdle_) close();
}

void TFormArchiveSets::UpdateButtons() {
  const bool running = controller_->Running();
  const bool planned = controller_->HasPlan();
  // While a job runs, starting another plan, open or check is blocked.
  for (QWidget* w : std::initializer_list<QWidget*>{planButton_, openButton_, verifyButton_}) w->setEnabled(!running);
  // A whole set can be burned only before any disc is catalogued; resume needs a catalogued disc
  // and at least one disc not yet verified.
  burnButton_->setEnabled(!running && planned && !catalogued_);
  resumeButton_->setEnabled(!running && catalogued_ && !allVerified_);
  // Burning one disc needs a current plan row, because StartBurn reads the disc number from it.
  burnDiscButton_->setEnabled(!running && planned && plan_->currentItem() != nullptr);
  cancelButton_->setEnabled(running);
}

void TFormArchiveSets::closeEvent(QCloseEvent* event) {
  if (!controller_->Running()) {
    event->accept();
    return;
  }
  // The burn stops cleanly first (the drives close their discs); then the window goes.
  closeWhenIdle_ = true;
  controller_->Cancel();
  Log(Tx(kCancelToClose));
  // The ignored event keeps the window open until the job has stopped.
  event->ignore();
}
