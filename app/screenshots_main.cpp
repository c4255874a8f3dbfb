// Saves a picture of each panel of the main window, as a user sees it after
// choosing a file to split and loading a series to join. Used to keep the
// README's pictures current: script/screenshots.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <cstdio>

#include "core/app_state.h"
#include "core/join_panel.h"
#include "ui/frm_save_file.h"
#include "ui/frm_select_file.h"
#include "ui/form1.h"
#include "ui/message_box.h"

namespace {

void WriteFile(const QString& path, qint64 size) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(size, 'x'));
}

// Presses a control of the window, named as in its layout, as a click would.
void Press(QWidget& window, const char* name) {
  if (auto* button = window.findChild<QAbstractButton*>(name)) button->click();
}

bool Save(QWidget& window, const QString& path) {
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs")).absolutePath();
  QDir().mkpath(out);
  trelvo::ui::SetMessageHandler([](const trelvo::ui::MessageRequest&) { return trelvo::Answer::Ok; });

  // A program folder with a series beside the program, so that the window
  // opens on the join panel with the series listed. Its name is fixed so
  // that the pictures only change when the window does.
  QDir folder(QDir::temp().filePath("trelvo-示例"));
  folder.removeRecursively();
  QDir().mkpath(folder.path());
  for (const char* name : {"旅行视频.avi.001", "旅行视频.avi.002", "旅行视频.avi.003"}) {
    WriteFile(folder.filePath(name), 1457664);
  }
  trelvo::AppState state;
  trelvo::ui::Form1 form(state, {folder.path().toStdString(), "", [] {}});
  form.Form_Load();
  QCoreApplication::processEvents();

  bool ok = Save(form, out + "/join.png");
  Press(form, "Command(1)");
  form.DropFiles({"/home/user/视频/旅行视频.avi"});
  ok = Save(form, out + "/split.png") && ok;
  Press(form, "Command(3)");
  ok = Save(form, out + "/options.png") && ok;
  Press(form, "Command(4)");
  ok = Save(form, out + "/help.png") && ok;

  // The dialogs, opened on the same folder as a user would.
  QDir::setCurrent(folder.path());
  Press(form, "Command(1)");
  Press(form, "Command1");
  QCoreApplication::processEvents();
  ok = Save(*form.SourcePicker(), out + "/picker.png") && ok;
  Press(form, "Command2");
  QCoreApplication::processEvents();
  ok = Save(*form.DestinationDialog(), out + "/save-split.png") && ok;
  Press(form, "Command(2)");
  trelvo::OpenSeries(form.Window(), state, folder.path().toStdString() + "/",
                     folder.filePath("旅行视频.avi.001").toStdString());
  Press(form, "Command8");
  QCoreApplication::processEvents();
  ok = Save(*form.DestinationDialog(), out + "/save-join.png") && ok;
  QDir::setCurrent(QDir::tempPath());
  folder.removeRecursively();
  return ok ? 0 : 1;
}
