#pragma once
// A module of a project: a folder with a build-profile.json5 of the module shape.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_profile.h"
#include "project.h"

namespace quorin_project_detector::module {

struct Module {
  static constexpr build_profile::ProfileKind profile_kind = build_profile::ProfileKind::Module;
  std::string name;  // the profile's "name", "" when it has none
  utils::uri::Uri uri;
  build_profile::BuildProfile build_profile;
  std::shared_ptr<const project::Project> project;

  // The module folder: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

// The module in the folder at `location` (absolute path or URL text); nothing when the folder
// has no readable profile of the module shape. The folder itself is not tested.
std::optional<Module> make_module(const std::shared_ptr<const project::Project>& project, std::string_view location);

// The modules that the project's profile lists under "modules" (their "srcPath" joined onto the
// project folder and cleaned), in that order; entries without a readable profile are skipped.
std::vector<Module> find_modules(const std::shared_ptr<const project::Project>& project);

}  // namespace quorin_project_detector::module
