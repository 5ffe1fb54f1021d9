// The desktop program's entry point.
#include <QApplication>
#include <cstdio>

#include "app/ui/CLumarestApp.h"
#include "app/ui/QtPlatform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(lmr::ui::kOrganisation);
  QApplication::setApplicationName(lmr::ui::kApplication);
  QApplication::setApplicationVersion(LMR_VERSION);
  QApplication::setDesktopFileName("lumarest");
  const lmr::ui::StartRequest request = lmr::ui::ParseCommandLine(QApplication::arguments());
  if (!request.error.isEmpty()) {
    std::fprintf(stderr, "lumarest: %s\n", request.error.toLocal8Bit().constData());
    return 2;
  }
  lmr::ui::CLumarestApp lumarest;
  if (!lumarest.InitInstance(request)) return 1;
  const int rc = QApplication::exec();
  lumarest.ExitInstance();
  return rc;
}
