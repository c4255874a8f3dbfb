#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "ui/form1.h"

int main(int argc, char** argv) {
  if (!trelvo::platform::OpenStandardStreams()) {
    std::fputs("trelvo: 无法打开 /dev/null 来代替关闭了的标准输入、输出或错误。\n", stderr);
    return 1;
  }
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
  // Qt has taken its own options out of argv: what is left is `trelvo [FILE]`,
  // a file manager's "Open with" among others.
  const std::vector<std::string> arguments = trelvo::platform::ProgramArguments(argc, argv);
  if (arguments.size() > 1) {
    std::fprintf(stderr, "trelvo: 一次只能打开一个文件，只打开第一个（%s），其余的不管。\n",
                 arguments[0].c_str());
  }
  trelvo::AppState state;
  // The window has been unloaded and the options are written: the process
  // ends at once, without tearing down Qt and the display connection.
  const auto endProgram = [] {
    std::fflush(nullptr);
    std::_Exit(0);
  };
  const std::string programFolder = trelvo::platform::ExecutableFolder();
  trelvo::ui::Form1 form(state, {.executableFolder = programFolder,
                                .userSettingsFolder = trelvo::platform::UserSettingsFolder(),
                                .endProgram = endProgram,
                                .installed = trelvo::platform::InstalledProgram(programFolder),
                                .openedFile = arguments.empty()
                                                  ? std::string()
                                                  : trelvo::platform::FullPath(arguments[0])});
  form.Form_Load();
  if (form.IsUnloaded()) return 0;
  return app.exec();
}
