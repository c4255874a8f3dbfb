#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/version.h"
#include "platform/volumes.h"
#include "ui/form1.h"

namespace {

struct Options {
  QCommandLineParser parser;
  QCommandLineOption help{{"h", "help"}, "显示本说明"};
  QCommandLineOption version{{"v", "version"}, "显示版本"};

  Options() {
    parser.setApplicationDescription(
        "Trelvo 把文件分割成编号的分割文件（name.001、name.002……），并把它们合并回来。\n"
        "命令行程序是 trelvo-cli。");
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument("文件", "打开的文件：第一个分割文件（*.001）列出整组，其他文件用于分割",
                                 "[文件]");
  }

  bool Parse(const std::vector<std::string>& arguments) {
    QStringList list{"trelvo"};
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    return parser.parse(list);
  }

  // Prints and ends the program when asked for help or the version.
  void Answer() {
    if (parser.isSet(help)) parser.showHelp(0);
    if (parser.isSet(version)) parser.showVersion();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!trelvo::platform::OpenStandardStreams()) {
    std::fputs("trelvo: 无法打开 /dev/null 来代替关闭了的标准输入、输出或错误。\n", stderr);
    return 1;
  }
  QCoreApplication::setApplicationName("trelvo");
  QCoreApplication::setApplicationVersion(TRELVO_VERSION);
  Options options;
  // --help and --version need no display: they are answered before Qt looks
  // for one. Qt's own options (-platform and the like) are not known here,
  // so a command line that does not parse yet is parsed again below.
  if (options.Parse(trelvo::platform::ProgramArguments(argc, argv)) &&
      (options.parser.isSet(options.help) || options.parser.isSet(options.version))) {
    const QCoreApplication core(argc, argv);
    options.Answer();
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
  const std::vector<std::string> given = trelvo::platform::ProgramArguments(argc, argv);
  if (!options.Parse(given)) {
    std::fprintf(stderr, "trelvo: %s\n用法: trelvo [文件]（trelvo --help 查看说明）\n",
                 options.parser.errorText().toStdString().c_str());
    return 2;
  }
  options.Answer();
  // With no option left, every argument is a file but the "--" that ends the
  // options; they are taken as given, not through QString (a Linux file name
  // need not be UTF-8).
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  for (const std::string& argument : given) {
    if (argument == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    arguments.push_back(argument);
  }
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
