// The "最近使ったファイル" menu: the files opened or saved last, newest first,
// kept in the profile; while connected they are hidden behind a disabled
// placeholder.
#pragma once

#include <QMenu>
#include <QStringList>
#include <functional>

namespace lmr::ui {

class RecentFiles {
 public:
  // Fills `menu` from the profile; `open` runs when an entry is chosen.
  RecentFiles(QMenu* menu, std::function<void(const QString& file)> open);

  // Puts `file` first (once), keeping the newest four.
  void Add(const QString& file);
  // Enables the menu and shows the entries unless `connected`.
  void Update(bool connected);
  // Writes the list to the profile.
  void Save() const;
  const QStringList& Files() const { return files_; }

 private:
  void Rebuild();

  QMenu* menu_;
  std::function<void(const QString&)> open_;
  QStringList files_;
};

}  // namespace lmr::ui
