// Runs every Qt Test class of the desktop program with a private profile.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "Suites.h"

int main(int argc, char** argv) {
  // The profile (QSettings) goes to a folder of this run, never the user's.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName("VornakLMR");
  QApplication::setApplicationName("Lumarest");
  // `test_ui SuiteName [Qt Test options]` runs that suite only.
  QString only;
  if (argc > 1 && argv[1][0] != '-') {
    only = QString::fromLocal8Bit(argv[1]);
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  int failures = 0;
  for (auto& make : lmr::ui::test::Suites()) {
    std::unique_ptr<QObject> suite = make();
    const QString name = QString::fromLatin1(suite->metaObject()->className()).section("::", -1);
    if (!only.isEmpty() && name != only) continue;
    failures += QTest::qExec(suite.get(), argc, argv);
  }
  return failures == 0 ? 0 : 1;
}
