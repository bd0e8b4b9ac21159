#pragma once
// Builds the index of a workspace folder on a pool of threads: the walk, then the build profiles,
// then the resource roots, and the element files read and scanned in parallel. The result is
// what the road through the classes (ProjectDetector → ... → ElementJsonFileReference.findAll)
// finds, in the same order, laid out as IndexTables.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/index_tables.h"
#include "workspace/scan_reuse.h"

namespace quorin_project_detector::workspace {

enum class Phase : uint32_t { Walk = 0, Profiles = 1, Elements = 2, Done = 3 };

// Shared between the building thread and whoever watches it.
struct BuildControl {
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> phase{static_cast<uint32_t>(Phase::Walk)};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
};

struct BuildOptions {
  unsigned threads = 1;
  // Runs on the building thread about every 50 ms while it waits for the workers.
  std::function<void()> tick;
  // For the tests of failure handling: a worker throws std::bad_alloc while scanning.
  bool fail_in_worker = false;
  // The index this build replaces: every element file unchanged since it scanned it keeps its
  // entries from there instead of being read again.
  const PreviousScans* previous = nullptr;
};

// The index of `folder` (an absolute path); nothing when `control.stop` was set. Errors of the
// workers (std::bad_alloc among them) are thrown here.
std::optional<IndexTables> build_index(std::string_view folder, const BuildOptions& options, BuildControl& control);

// The element files of one element directory (`folder`) as a fresh build lists them: tables
// whose `files` rows (directory column 0) name every listed file in order, and whose `entries`
// hold the scan of each file that is not in `reuse`. A file of `reuse` is only listed: its
// row's entry start and count are layout::kNone (the caller keeps the entries it has).
IndexTables rescan_element_directory(std::string_view folder, const std::vector<std::string>& reuse);

// The entries of one element file's text, as the scan of that file finds them: tables whose
// `entries` (FILE column 0), `order` and `types` are filled, everything else empty.
IndexTables scan_text_entries(std::string_view text);

}  // namespace quorin_project_detector::workspace
