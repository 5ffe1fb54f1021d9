// The recent-file menu and its profile entry.
#include "app/ui/RecentFiles.h"

#include <QFileInfo>
#include <QSettings>

#include "app/ui/QtPlatform.h"

namespace lmr::ui {

namespace {
constexpr int kRecentCount = 4;
constexpr const char* kRecentKey = "Recent File List/files";
}  // namespace

// Entries stored beyond the fourth are dropped on reading.
RecentFiles::RecentFiles(QMenu* menu, std::function<void(const QString& file)> open)
    : menu_(menu), open_(std::move(open)) {
  QSettings profile(kOrganisation, kApplication);
  files_ = profile.value(kRecentKey).toStringList().mid(0, kRecentCount);
  Rebuild();
}

void RecentFiles::Save() const {
  QSettings profile(kOrganisation, kApplication);
  profile.setValue(kRecentKey, files_);
}

// Each entry keeps its full path as data and tooltip, and its lambda holds its own copy of that
// path. The placeholder's data stays null, which is how Update tells it from the entries.
void RecentFiles::Rebuild() {
  menu_->clear();
  for (int i = 0; i < files_.size(); ++i) {
    QAction* a =
        menu_->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(files_[i]).fileName()));
    a->setData(files_[i]);
    a->setToolTip(files_[i]);
    QObject::connect(a, &QAction::triggered, menu_, [this, file = files_[i]] { open_(file); });
  }
  // Shown by Rebuild only when the list is empty.
  QAction* placeholder = menu_->addAction("最近使ったファイル");
  placeholder->setEnabled(false);
  placeholder->setVisible(files_.isEmpty());
}

// The absolute path lets two spellings of one file share a single entry; an existing entry moves
// to the front, e.g. A,B,C,D plus C gives C,A,B,D.
void RecentFiles::Add(const QString& file) {
  const QString absolute = QFileInfo(file).absoluteFilePath();
  files_.removeAll(absolute);
  files_.prepend(absolute);
  while (files_.size() > kRecentCount) files_.removeLast();
  Rebuild();
}

void RecentFiles::Update(bool connected) {
  menu_->setEnabled(!connected && !files_.isEmpty());
  // While connected every entry is hidden and only the placeholder stays visible, in a disabled
  // menu.
  for (QAction* a : menu_->actions()) a->setVisible(!connected || a->data().isNull());
}

}  // namespace lmr::ui
