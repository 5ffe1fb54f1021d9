// The environment settings dialog and its three pages.
#include "app/ui/CConfigDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lmr::ui {

// Every control writes into values_ as soon as it changes, so Values() reflects edits even after
// Cancel; callers look at the exec() result to decide whether to keep them.
CConfigDlg::CConfigDlg(const app::ProgramOptions& options, QWidget* parent)
    : QDialog(parent), values_(options) {
  setWindowTitle("環境設定");
  // The choosers are only called from the click slots, so replacing them any time after
  // construction takes effect.
  chooseFolder = [this](const QString& current) {
    return QFileDialog::getExistingDirectory(this, "保存先フォルダー", current);
  };
  chooseLibrary = [this](const QString& current) {
    return QFileDialog::getOpenFileName(this, "D2XX ライブラリ", current,
                                        "共有ライブラリ (*.so *.so.*);;すべてのファイル (*)");
  };
  tabs_ = new QTabWidget(this);
  tabs_->addTab(FilePage(), "ファイル");
  tabs_->addTab(OnlinePage(), "リモート");
  tabs_->addTab(UsbPage(), "USB");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  resize(520, 300);
}

QWidget* CConfigDlg::FilePage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  autoSave_ = new QCheckBox("自動ファイル保存", page);
  // Only a stored 1 shows as checked; the signal is connected after setChecked, so building the
  // page never writes into values_.
  autoSave_->setChecked(values_.autoSaveEnable == 1);
  connect(autoSave_, &QCheckBox::toggled, this,
          [this](bool on) { values_.autoSaveEnable = on ? 1 : 0; });
  grid->addWidget(autoSave_, 0, 0, 1, 3);
  grid->addWidget(new QLabel("保存先フォルダー", page), 1, 0);
  folder_ = new QLabel(QString::fromStdString(values_.autoSaveFolder), page);
  folder_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  folder_->setMinimumWidth(260);
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(folder_, 1, 1);
  auto* change = new QPushButton("変更", page);
  connect(change, &QPushButton::clicked, this, &CConfigDlg::ChangeFolder);
  grid->addWidget(change, 1, 2);
  grid->addWidget(new QLabel("ファイルサイズ", page), 2, 0);
  fileSize_ = new QComboBox(page);
  for (int mb : app::kFileSizeChoices) fileSize_->addItem(QString("%1Mバイト").arg(mb));
  // Set before the connect for the same reason: a stored size is kept exactly as read until the
  // user picks another entry.
  fileSize_->setCurrentIndex(app::FileSizeIndex(values_.autoSaveFileSize));
  connect(fileSize_, &QComboBox::currentIndexChanged, this,
          [this](int index) { values_.autoSaveFileSize = app::FileSizeForIndex(index); });
  grid->addWidget(fileSize_, 2, 1, Qt::AlignLeft);
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* CConfigDlg::OnlinePage() {
  auto* page = new QWidget(this);
  auto* outer = new QVBoxLayout(page);
  auto* group = new QGroupBox("リモート同期", page);
  auto* column = new QVBoxLayout(group);
  syncTx_ = new QCheckBox("自動書込：設定画面を閉じるとき、自動的に設定データを書込みする", group);
  syncTx_->setChecked(values_.qmSyncTx == 1);
  connect(syncTx_, &QCheckBox::toggled, this, [this](bool on) { values_.qmSyncTx = on ? 1 : 0; });
  syncRx_ = new QCheckBox("自動読出：設定画面を開くとき、自動的に設定データを読出しする", group);
  syncRx_->setChecked(values_.qmSyncRx == 1);
  // Hidden yet still wired, so the stored value is kept unless the box is toggled through
  // SyncRxBox().
  syncRx_->setVisible(false);
  connect(syncRx_, &QCheckBox::toggled, this, [this](bool on) { values_.qmSyncRx = on ? 1 : 0; });
  column->addWidget(syncTx_);
  column->addWidget(syncRx_);
  column->addWidget(new QLabel("読出しは自動で行われます", group));
  outer->addWidget(group);
  outer->addStretch(1);
  return page;
}

QWidget* CConfigDlg::UsbPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  auto* group = new QGroupBox("デバイスライブラリ", page);
  auto* inner = new QVBoxLayout(group);
  libSystem_ = new QRadioButton("システムの D2XX ライブラリ (libftd2xx.so)", group);
  libFtdi_ = new QRadioButton("libftdi1 (オープンソースのドライバー、同梱)", group);
  libSimulated_ = new QRadioButton("シミュレーション測定器", group);
  libFile_ = new QRadioButton("ライブラリファイルを指定", group);
  auto* choice = new QButtonGroup(group);
  // Button ids are the enum values, so the id that idToggled delivers converts straight back to a
  // DeviceLibrary.
  choice->addButton(libSystem_, static_cast<int>(app::DeviceLibrary::kSystem));
  choice->addButton(libFtdi_, static_cast<int>(app::DeviceLibrary::kLibftdi));
  choice->addButton(libSimulated_, static_cast<int>(app::DeviceLibrary::kSimulated));
  choice->addButton(libFile_, static_cast<int>(app::DeviceLibrary::kFile));
  // Checked before any connect, so values_.deviceLibrary keeps its stored value here.
  LibraryButton(values_.deviceLibrary)->setChecked(true);
  inner->addWidget(libSystem_);
  inner->addWidget(libFtdi_);
  inner->addWidget(libSimulated_);
  inner->addWidget(libFile_);
  auto* row = new QHBoxLayout();
  libraryPath_ = new QLineEdit(QString::fromStdString(values_.deviceLibraryPath), group);
  auto* browse = new QPushButton("参照...", group);
  row->addSpacing(20);
  row->addWidget(libraryPath_, 1);
  row->addWidget(browse);
  inner->addLayout(row);
  // The path edit is usable only for the file choice, yet its text is copied into values_ on every
  // call, so a typed path survives switching to another library.
  auto syncPath = [this] {
    libraryPath_->setEnabled(libFile_->isChecked());
    values_.deviceLibraryPath = libraryPath_->text().toStdString();
  };
  // A switch emits idToggled twice, off for the old button and on for the new one; only the on
  // call stores the choice, and both refresh the path edit.
  connect(choice, &QButtonGroup::idToggled, this, [this, syncPath](int id, bool on) {
    if (on) values_.deviceLibrary = static_cast<app::DeviceLibrary>(id);
    syncPath();
  });
  connect(libraryPath_, &QLineEdit::textChanged, this, syncPath);
  connect(browse, &QPushButton::clicked, this, &CConfigDlg::ChooseLibraryFile);
  // Run once so the edit's enabled state matches the loaded choice before any signal arrives.
  syncPath();
  column->addWidget(group);
  column->addWidget(new QLabel("変更は次回の接続から有効になります。", page));
  column->addStretch(1);
  return page;
}

// kSystem and any value outside the enum fall through to the system button; for example a stored 7
// selects libSystem_.
QRadioButton* CConfigDlg::LibraryButton(app::DeviceLibrary which) const {
  switch (which) {
    case app::DeviceLibrary::kSimulated:
      return libSimulated_;
    case app::DeviceLibrary::kFile:
      return libFile_;
    case app::DeviceLibrary::kLibftdi:
      return libFtdi_;
    case app::DeviceLibrary::kSystem:
      break;
  }
  return libSystem_;
}

void CConfigDlg::ChangeFolder() {
  const QString chosen = chooseFolder(QString::fromStdString(values_.autoSaveFolder));
  // An empty answer means the chooser was cancelled, leaving the folder as it was; the label is
  // updated by hand because nothing else ties it to values_.
  if (chosen.isEmpty()) return;
  values_.autoSaveFolder = chosen.toStdString();
  folder_->setText(chosen);
}

void CConfigDlg::ChooseLibraryFile() {
  const QString chosen = chooseLibrary(libraryPath_->text());
  if (chosen.isEmpty()) return;
  // Selecting the file choice first stores kFile and enables the edit; setText then fires
  // textChanged, which copies the new path into values_. If the button was already checked, only
  // the second step happens.
  libFile_->setChecked(true);
  libraryPath_->setText(chosen);
}

}  // namespace lmr::ui
