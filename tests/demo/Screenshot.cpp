// Renders the demo window for the README: a key pair generated, the sample
// text encoded. Usage (from the top of the tree, after a build):
//   QT_QPA_PLATFORM=offscreen build/bin/demo_screenshot docs/screenshot.png
// With --error first, it renders instead the message box of a decode with a
// wrong passphrase, the component's reason under the window's own line:
//   QT_QPA_PLATFORM=offscreen build/bin/demo_screenshot --error error.png
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "component/Tarnwick.h"
#include "demo/DemoApplication.h"
#include "demo/RadioGroup.h"
#include "demo/uTarnwickDemo.h"

namespace {

// Saves the first modal window that opens, then closes it.
void GrabNextModal(const QString& file, bool& saved) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [timer, file, &saved] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    QApplication::processEvents();
    saved = modal->grab().save(file, "PNG");
    modal->close();
    timer->deleteLater();
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  const bool errorBox = argc == 3 && std::strcmp(argv[1], "--error") == 0;
  if (argc != 2 && !errorBox) {
    std::fprintf(stderr, "usage: %s [--error] <file.png>\n", argv[0]);
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[argc - 1]);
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
    } else if (errorBox) {
      form.edPwd->setText(QStringLiteral("not the passphrase"));
      form.grpAction->Item(1)->click();
      bool saved = false;
      GrabNextModal(file, saved);
      form.bnExec->click();
      if (saved) {
        result = 0;
      } else {
        std::fprintf(stderr, "cannot write %s\n", argv[argc - 1]);
      }
    } else if (!form.grab().save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
    } else {
      result = 0;
    }
  }
  Tarnwick::ComponentShutdown();
  return result;
}
