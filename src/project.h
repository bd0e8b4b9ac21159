#pragma once
// A project: a folder with a build-profile.json5 of the project shape, found in a workspace.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_profile.h"
#include "project_detector.h"
#include "utils/walk.h"

namespace quorin_project_detector::project {

struct Project {
  static constexpr build_profile::ProfileKind profile_kind = build_profile::ProfileKind::Project;
  utils::uri::Uri uri;
  build_profile::BuildProfile build_profile;
  std::shared_ptr<const project_detector::ProjectDetector> project_detector;
};

// The project in the folder at `location` (absolute path or URL text), links followed; nothing
// when it is not a directory or has no readable profile of the project shape.
std::optional<Project> make_project(const std::shared_ptr<const project_detector::ProjectDetector>& detector,
                                    std::string_view location);

// The folders that the project search examines, in walk order: the parent folder (as text) of
// every regular file named build-profile.json5 among the walk's entries.
std::vector<std::string> project_candidates(const std::vector<utils::walk::WalkEntry>& entries);

// The project of a candidate folder of the search below `root`, opened again the way the walk
// reached it, so that a folder swapped for a link since then is not read through. A folder
// outside the walk's tree (that of a root which is itself a profile file) is made by its path.
std::optional<Project> make_found_project(const std::shared_ptr<const project_detector::ProjectDetector>& detector,
                                          std::string_view root, std::string_view folder);

// Every project below the detector's workspace folder, in walk order (see utils/walk.h); the
// whole walk runs before any candidate is examined.
std::vector<Project> find_projects(const std::shared_ptr<const project_detector::ProjectDetector>& detector);

}  // namespace quorin_project_detector::project
