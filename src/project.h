#pragma once
#include <optional>
#include <string_view>

#include "binding/instances.h"
#include "build_profile.h"
#include "project_detector.h"

namespace quorin_project_detector::project {

struct Project {
  static constexpr binding::ClassId class_id = binding::ClassId::Project;
  static constexpr build_profile::ProfileKind profile_kind = build_profile::ProfileKind::Project;
  utils::uri::Uri uri;
  build_profile::BuildProfile build_profile;
  binding::ParentLink<project_detector::ProjectDetector> project_detector;
};

}  // namespace quorin_project_detector::project
