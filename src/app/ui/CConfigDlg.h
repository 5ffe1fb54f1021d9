// The environment settings dialog "環境設定": automatic saving (on/off, folder,
// file size), the settings dialog's synchronisation with the instrument, and
// which D2XX library the program loads.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>

#include "app/ProgramOptions.h"

namespace lmr::ui {

class CConfigDlg : public QDialog {
  Q_OBJECT
 public:
  // The dialog edits a copy of `options`; Values() holds the result.
  explicit CConfigDlg(const app::ProgramOptions& options, QWidget* parent = nullptr);

  const app::ProgramOptions& Values() const { return values_; }

  // Folder and file choosers; tests replace them.
  std::function<QString(const QString& current)> chooseFolder;
  std::function<QString(const QString& current)> chooseLibrary;

  QTabWidget* Tabs() const { return tabs_; }
  QCheckBox* AutoSaveBox() const { return autoSave_; }
  QComboBox* FileSizeBox() const { return fileSize_; }
  QLabel* FolderLabel() const { return folder_; }
  QCheckBox* SyncTxBox() const { return syncTx_; }
  QCheckBox* SyncRxBox() const { return syncRx_; }
  QRadioButton* LibraryButton(app::DeviceLibrary which) const;
  QLineEdit* LibraryPathEdit() const { return libraryPath_; }

 public Q_SLOTS:
  void ChangeFolder();
  void ChooseLibraryFile();

 private:
  QWidget* FilePage();
  QWidget* OnlinePage();
  QWidget* UsbPage();

  app::ProgramOptions values_;
  QTabWidget* tabs_ = nullptr;
  QCheckBox* autoSave_ = nullptr;
  QLabel* folder_ = nullptr;
  QComboBox* fileSize_ = nullptr;
  QCheckBox* syncTx_ = nullptr;
  QCheckBox* syncRx_ = nullptr;
  QRadioButton* libSystem_ = nullptr;
  QRadioButton* libFtdi_ = nullptr;
  QRadioButton* libSimulated_ = nullptr;
  QRadioButton* libFile_ = nullptr;
  QLineEdit* libraryPath_ = nullptr;
};

}  // namespace lmr::ui
