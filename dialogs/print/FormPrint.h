#pragma once
// The print window: options for the list of the compilation on the lower
// part, a live preview of the page above. Every option change rebuilds the
// page at once; the options are kept in the settings when the window closes.
#include <QDialog>
#include <functional>

#include "config/settings.h"
#include "print/print_page.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextBrowser;

namespace qvr::lang {
class TLanguage;
}

struct TPrintContext {
  std::function<QList<TPrintRow>()> Rows;  // the compilation in display order
  std::function<QString()> PageTitle;      // the expanded volume name
  std::function<void()> SaveConfiguration;
};

class TFormPrint : public QDialog {
  Q_OBJECT
 public:
  TFormPrint(const qvr::lang::TLanguage& texts, qvr::config::TQvrSettings& settings, TPrintContext context,
             QWidget* parent = nullptr);
  ~TFormPrint() override;

  // The page as the preview shows it.
  QString PageHtml() const { return Html; }
  // Prints the page on `printer`: 19.05 mm margins, portrait, the page title
  // and "Page N of M" above each page, the date below.
  void PrintPage(QPrinter& printer);
  void BuildPrintPage();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TElementControls {
    QCheckBox* Shown;
    QPushButton* FontColor;
    QFontComboBox* FontName;
    QSpinBox* FontSize;
    QPushButton* Background;
    QCheckBox* Bold;
    QCheckBox* Italic;
    QCheckBox* Underline;
    QComboBox* Alignment;
  };
  QWidget* BuildOptions();
  void CopySettingsToControls();
  void StoreOptions();
  void ChooseColor(QPushButton* button);
  void ButtonPrintClick();
  void ButtonPrintPreviewClick();
  void ButtonPrintSetupClick();
  void ButtonSaveClick();
  void ButtonBrowseClick();

  const qvr::lang::TLanguage& Texts;
  qvr::config::TQvrSettings& Settings;
  TPrintContext Context;
  QPrinter* Printer;
  bool Shown = false;
  QString Html;

  QTextBrowser* Preview = nullptr;
  QRadioButton* RadioAll = nullptr;
  QRadioButton* RadioSelected = nullptr;
  QLineEdit* EditTitle = nullptr;
  std::vector<TElementControls> Elements;
  QSpinBox* SpinEditCellBorder = nullptr;
  QSpinBox* SpinEditCellPadding = nullptr;
  QSpinBox* SpinEditCellSpacing = nullptr;
  QPushButton* LMDColorComboBoxBodyBackGround = nullptr;
  QLineEdit* EditBackGroundFile = nullptr;
  QCheckBox* CheckBoxBackGround = nullptr;
};
