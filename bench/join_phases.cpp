// Times where a series join of many small pieces spends its time before and
// while it copies: listing the series, the length pass, the join as a whole,
// and the file services each of them calls once per piece. For Wine, where
// each open and each look-up is a round trip to its server:
//   join_phases FOLDER [PIECES] [PIECE_BYTES]
// makes FOLDER/x.001 … (once) and prints milliseconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli_window.h"
#include "core/app_state.h"
#include "core/join_list.h"
#include "core/join_lengths.h"
#include "core/join_panel.h"
#include "core/joiner.h"
#include "core/series.h"
#include "platform/files.h"

using namespace trelvo;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename Step>
void TimeEach(const char* what, const std::vector<std::string>& paths, Step step) {
  const auto start = Clock::now();
  for (const auto& path : paths) step(path);
  const double ms = Since(start);
  std::printf("  %-34s %8.0f ms  %6.3f ms/piece\n", what, ms, ms / static_cast<double>(paths.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: join_phases FOLDER [PIECES] [PIECE_BYTES]\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != platform::kSeparator) folder += platform::kSeparator;
  const int pieces = argc > 2 ? std::atoi(argv[2]) : 20000;
  const std::size_t bytes = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 64;
  const auto series = Series::OfPiece(folder + "x.001");
  std::vector<std::string> paths;
  for (int n = 1; n <= pieces; ++n) paths.push_back(series->PiecePath(n));
  if (platform::LookUpFile(paths.back()).empty()) {
    const std::vector<std::uint8_t> data(bytes, 'x');
    for (const auto& path : paths) platform::WriteAtStart(path, data);
  }

  std::printf("%d pieces of %zu bytes\nfile services, once per piece:\n", pieces, bytes);
  TimeEach("LookUpFile (listing)", paths, [](const std::string& p) { platform::LookUpFile(p); });
  TimeEach("FileLength (leftovers)", paths, [](const std::string& p) { platform::FileLength(p); });
  TimeEach("StampOfRegularFile (length pass)", paths,
           [](const std::string& p) { platform::StampOfRegularFile(p); });
  TimeEach("InputFile + Stamp (copy's open)", paths, [](const std::string& p) {
    platform::InputFile in(p);
    in.Stamp();
  });

  cli::TerminalWindow window(true, stdout, stderr);
  window.SetQuiet(true);
  window.SetOptionValue(Option::Verify, kUnchecked);
  AppState state;
  std::printf("phases:\n");
  auto start = Clock::now();
  OpenSeries(window, state, folder, paths.front());
  std::printf("  %-34s %8.0f ms\n", "series listed", Since(start));
  start = Clock::now();
  MeasureJoin(window, state.joinList, {});
  std::printf("  %-34s %8.0f ms\n", "length pass", Since(start));
  JoinTarget target;
  target.folder = folder;
  target.name = "joined";
  start = Clock::now();
  JoinSeries(window, state, target);
  std::printf("  %-34s %8.0f ms\n", "join (length pass and copy)", Since(start));
  platform::DeleteFile(folder + "joined");
  return 0;
}
