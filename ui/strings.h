#pragma once
// Between the engine's strings (the file system's bytes, UTF-8 here) and Qt's.

#include <QFile>
#include <QString>
#include <string>

namespace trelvo::ui {

inline QString FromNative(const std::string& text) { return QFile::decodeName(text.c_str()); }
inline std::string ToNative(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace trelvo::ui
