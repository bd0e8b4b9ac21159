#pragma once
#include <string>

#include "binding/instances.h"
#include "build_profile.h"
#include "project.h"

namespace quorin_project_detector::module {

struct Module {
  static constexpr binding::ClassId class_id = binding::ClassId::Module;
  static constexpr build_profile::ProfileKind profile_kind = build_profile::ProfileKind::Module;
  std::string name;
  utils::uri::Uri uri;
  build_profile::BuildProfile build_profile;
  binding::ParentLink<project::Project> project;

  // The module folder: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

}  // namespace quorin_project_detector::module
