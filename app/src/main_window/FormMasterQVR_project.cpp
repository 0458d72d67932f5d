// Project files: the compilation and the volume name box saved and opened.
#include <QFileDialog>
#include <QLineEdit>

#include "main_window/FormMasterQVR.h"
#include "compilation/project_file.h"
#include "compilation/queue_model.h"
#include "project_open_text.h"

using namespace qvr::lang;

using namespace qvr::app;

namespace {
// Used by both the save and the open dialog.
const QString kProjectFilter = QStringLiteral("Quorvella project (*.qvr)");
}

// -11 sets the wait cursor and -1 restores the cursor saved before it. The compilation is marked
// unchanged only when the write succeeded.
bool TFormMasterQVR::SaveProject(const QString& path) {
  SetScreenCursor(-11);
  const bool saved = SaveProjectFile(path, Queue.Root(), EditCommandVolumeName->text());
  SetScreenCursor(-1);
  if (saved) Queue.MarkUnchanged();
  return saved;
}

bool TFormMasterQVR::LoadProject(const QString& path) {
  TOpenedProject project;
  QString why;
  SetScreenCursor(-11);
  const TProjectError error = OpenProjectFile(path, project, &why);
  SetScreenCursor(-1);
  if (error != TProjectError::None) {
    // The compilation stays as it was.
    ShowMessage(ProjectOpenFailureText(path, error, why, Language));
    LogMessage(ProjectOpenFailureText(path.toHtmlEscaped(), error, why.toHtmlEscaped(), Language));
    return false;
  }
  // The loading flag and the rename lock are held while the tree is replaced and the name is set,
  // and both are released before the compilation is marked unchanged. A project without a volume
  // name, or with an empty one, leaves the current name in place.
  ProjectLoading = true;
  QueueItemModel->SetRenameLocked(true);
  if (project.Tree) {
    Queue.ReplaceChildren(std::move(*project.Tree));
    ForgetImportedSession();
    UpdateActions(false);
  }
  if (project.VolumeName && !project.VolumeName->isEmpty()) EditCommandVolumeName->setText(*project.VolumeName);
  QueueItemModel->SetRenameLocked(false);
  ProjectLoading = false;
  Queue.MarkUnchanged();
  return true;
}

void TFormMasterQVR::NewProject() {
  EditCommandVolumeName->clear();
  Queue.Clear();
  ForgetImportedSession();
  UpdateActions(false);
  Queue.MarkUnchanged();
}

bool TFormMasterQVR::SaveProjectWithDialog() {
  QString path = ModalAnswers.FileName ? ModalAnswers.FileName(QString(), true)
                                      : QFileDialog::getSaveFileName(this, QString(), QString(), kProjectFilter);
  if (path.isEmpty()) return false;
  // The extension check ignores case: "disc.QVR" is kept as it is, while "disc" becomes
  // "disc.qvr".
  if (!path.endsWith(QStringLiteral(".qvr"), Qt::CaseInsensitive)) path += QStringLiteral(".qvr");
  return SaveProject(path);
}

void TFormMasterQVR::ActionSaveProjectExecute() { SaveProjectWithDialog(); }

void TFormMasterQVR::ActionLoadProjectExecute() {
  // Unlike saving, opening has no test hook and always shows a real dialog.
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), kProjectFilter);
  if (!path.isEmpty()) LoadProject(path);
}

void TFormMasterQVR::ActionNewProjectExecute() {
  if (!ConfirmWarning(GetLangText(kTextConfirmNewCompilationCaption), GetLangText(kTextConfirmNewCompilation),
                      Config.Confirmations[qvr::config::kConfirmNewCompilation])) {
    return;
  }
  Queue.CancelAdding();
  Queue.WhenIdle([this] { NewProject(); });
}
