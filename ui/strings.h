#pragma once
// Between the engine's strings and Qt's. The engine's are UTF-8 on both
// systems (the Windows file services convert to UTF-16 themselves), so the
// conversion never goes through the local code page.

#include <QString>
#include <string>

namespace trelvo::ui {

inline QString FromNative(const std::string& text) { return QString::fromStdString(text); }
inline std::string ToNative(const QString& text) { return text.toStdString(); }

}  // namespace trelvo::ui
