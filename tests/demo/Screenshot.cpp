// Renders the demo window for the README: a key pair generated, the sample
// text encoded. Usage (from the top of the tree, after a build):
//   QT_QPA_PLATFORM=offscreen build/bin/demo_screenshot docs/screenshot.png
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "component/Tarnwick.h"
#include "demo/DemoApplication.h"
#include "demo/uTarnwickDemo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
    return 2;
  }
  Tarnwick::ComponentStartup();
  int result = 1;
  {
    TDemoApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Tarnwick Demo"));
    TForm1 form;
    form.show();
    form.bnCreate->click();
    form.bnExec->click();
    QApplication::processEvents();
    if (form.KeyPair().empty()) {
      std::fprintf(stderr, "no key pair was generated\n");
    } else if (!form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
    } else {
      result = 0;
    }
  }
  Tarnwick::ComponentShutdown();
  return result;
}
