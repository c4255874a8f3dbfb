#pragma once
// Texts shared by the splitters.

#include <cstdint>
#include <string>

#include "core/error_numbers.h"
#include "platform/failure.h"

namespace trelvo::split_text {

// What a split failure was doing, for the front ends that say so.
inline constexpr const char* kSplitting = "分割";

inline constexpr const char* kNoFileChosen = "你还未选择文件呢!";
inline constexpr const char* kBadPieceSize = "请输入正确的分割值!";
inline constexpr const char* kSizeTooLarge =
    "输入之切割值大于文件的长度，现在\r将按文件的原始大小进行切割。";
inline constexpr const char* kFinished = "分割完毕！";

inline std::string EmptySource(const std::string& path) {
  return "所选择的文件是空的（0 字节），没有可以分割的内容：" + path;
}

inline std::string CountQuestion(std::int64_t n) {
  return "所选择之文件将被分割为   \r" + std::to_string(n) + "个文件，是否继续？";
}

// The most pieces one split writes: far past any real use (a folder of ten
// million files is slow to list anywhere, and FAT holds 65,534), and short
// of a count whose mere preparation would hold the program up.
inline constexpr std::int64_t kMostPieces = 10'000'000;

inline std::string TooManyPieces(std::int64_t n) {
  return "这样会分割成 " + std::to_string(n) + " 个文件，超过了一次最多能分割的 " +
         std::to_string(kMostPieces) + " 个。请把分割大小设大一些。";
}

inline std::string Working(std::int64_t n) { return "共需操作" + std::to_string(n) + "个文件"; }

// The catch-all message, followed by the file and the reason so that the
// user can act on it.
inline std::string Unexpected(const Failure& failure) {
  std::string text = "切割过程的未知错误:" + std::to_string(ErrorNumber(failure)) + "请与作者联系。";
  if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
  text += "\r\n原因：" + failure.Description();
  return text;
}

inline std::string WouldOverwriteSource(const std::string& path) {
  return "分割已取消：" + path + " 就是源文件本身，写入会毁掉源文件。\r\n请换一个保存路径。";
}

// Why a split ends whose source changed while it was read: the pieces would
// hold bytes that no version of it held.
inline constexpr const char* kChangedWhileSplit =
    "源文件在分割过程中被改动了，分割出的文件与它不符，一个也没有保留";

inline std::string SourceChanged(const std::string& path) {
  return "源文件在分割过程中被改动过，分割出的文件不含改动的部分，\r\n所以没有删除源文件：" + path;
}

}  // namespace trelvo::split_text
