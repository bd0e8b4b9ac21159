#pragma once
// A project: a folder with a build-profile.json5 of the project shape, found in a workspace.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "build_profile.h"
#include "project_detector.h"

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

// Every project below the detector's workspace folder, in walk order (see utils/walk.h); the
// whole walk runs before any candidate is examined.
std::vector<Project> find_projects(const std::shared_ptr<const project_detector::ProjectDetector>& detector);

}  // namespace quorin_project_detector::project
