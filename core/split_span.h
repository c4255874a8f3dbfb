#pragma once
// Spreads a file over removable disks, one piece per disk, each as large as
// the free space of the disk in the drive.

#include <string>

#include "core/app_state.h"
#include "core/split_fixed.h"
#include "core/window_ops.h"
#include "platform/removable_volume.h"

namespace trelvo {

namespace span_text {
inline constexpr const char* kWriting = "正在写入A盘...";
inline constexpr const char* kInsertDisk = "请插入一张空盘(或者未满的盘)";
inline constexpr const char* kFinished = "分割完成！";
inline constexpr const char* kSplittingToDisks = "分割到可移动磁盘";
inline constexpr const char* kWriteProtected = "无法写入，你的软盘写保护。";
// The disks keep the whole pieces written before the change was seen.
inline constexpr const char* kChangedWhileSplit =
    "源文件在分割过程中被改动了，分割已停止；已经写到盘上的分割文件与它不符，不能用来合并";
}  // namespace span_text

// Before a piece goes on a disk, what the disk holds of a series of this
// name is removed (after `mayReplace` agrees; SplitFixed's question); a disk
// that holds a piece of this very split is refused, and another one asked for.
// A stop (OperationStopped), or a failure while a piece is written, removes
// that piece and passes on: the disks keep the whole pieces written before
// it. A source that changes while it is read is such a failure.
SplitOutcome SplitToFloppies(WindowOps& window, AppState& state,
                             platform::RemovableVolume& volume, const std::string& sourcePath,
                             const ReplaceCheck& mayReplace = {});

}  // namespace trelvo
