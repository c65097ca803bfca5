// Program TarnwickDemo: starts the component, runs the window until it is
// closed, then shuts the component down.
#include <QCoreApplication>

#include "component/Tarnwick.h"
#include "demo/DemoApplication.h"
#include "demo/DemoSettings.h"
#include "demo/uTarnwickDemo.h"

namespace {

// Shuts the component down on every way out of main.
class TComponentRun {
 public:
  TComponentRun() { Tarnwick::ComponentStartup(); }
  ~TComponentRun() { Tarnwick::ComponentShutdown(); }
  TComponentRun(const TComponentRun&) = delete;
  TComponentRun& operator=(const TComponentRun&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  const TComponentRun component;
  QCoreApplication::setOrganizationName(QString::fromLatin1(DemoSettings::kOrganization));
  QCoreApplication::setApplicationName(QString::fromLatin1(DemoSettings::kApplication));
  TDemoApplication application(argc, argv);
  application.SetTitle(QStringLiteral("Tarnwick Demo"));
  TForm1 Form1;
  Form1.show();
  return application.exec();
}
