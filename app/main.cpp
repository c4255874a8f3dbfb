#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "core/app_state.h"
#include "platform/files.h"
#include "ui/form1.h"

int main(int argc, char** argv) {
#ifndef _WIN32
  // Without a display Qt would abort with a message about platform plugins.
  // (Windows always has its desktop.)
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "trelvo: 没有可用的图形显示（DISPLAY 未设置），无法打开窗口。\n"
                 "在没有显示器的机器上请使用命令行程序 trelvo-cli（trelvo-cli help 查看用法）。\n");
    return 1;
  }
#endif
  QApplication app(argc, argv);
  trelvo::AppState state;
  // The window has been unloaded and the options are written: the process
  // ends at once, without tearing down Qt and the display connection.
  const auto endProgram = [] {
    std::fflush(nullptr);
    std::_Exit(0);
  };
  trelvo::ui::Form1 form(state, {trelvo::platform::ExecutableFolder(),
                                trelvo::platform::UserSettingsFolder(), endProgram});
  form.Form_Load();
  if (form.IsUnloaded()) return 0;
  return app.exec();
}
