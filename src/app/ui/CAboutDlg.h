// The version box "バージョン情報 Lumarest".
#pragma once

#include <QDialog>
#include <QLabel>

namespace lmr::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  QLabel* VersionLabel() const { return version_; }

 private:
  QLabel* version_;
};

}  // namespace lmr::ui
