// The version box: the build's version and its `git describe` as special build.
#include "app/ui/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/CLumarestApp.h"
#include "app/ui/ToolIcons.h"

namespace lmr::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("バージョン情報 Lumarest");
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(48, 48));
  auto* name = new QLabel("<b>Lumarest</b>", this);
  // VersionText joins the two build values with a hyphen, or shows just the one that is non-empty;
  // the object name lets the label be found by name as well as through VersionLabel().
  version_ = new QLabel(VersionText(LMR_VERSION, LMR_GIT_DESCRIBE), this);
  version_->setObjectName("VersionText");
  // Selectable so the version string can be copied, but not editable.
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* copyright = new QLabel("Copyright (C) Vornak", this);
  auto* texts = new QVBoxLayout();
  texts->addWidget(name);
  texts->addWidget(version_);
  texts->addWidget(copyright);
  auto* top = new QHBoxLayout();
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  // The dialog keeps its layout's natural height, is at least 320 pixels wide and cannot be
  // resized.
  setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

}  // namespace lmr::ui
