#pragma once
// The root of the object graph: a workspace folder.
#include "binding/class_id.h"
#include "utils/uri.h"

namespace quorin_project_detector::project_detector {

struct ProjectDetector {
  static constexpr binding::ClassId class_id = binding::ClassId::ProjectDetector;
  utils::uri::Uri workspace_folder;
};

}  // namespace quorin_project_detector::project_detector
