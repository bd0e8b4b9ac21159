#pragma once
// The root of the object graph: a workspace folder.
#include "utils/uri.h"

namespace quorin_project_detector::project_detector {

struct ProjectDetector {
  utils::uri::Uri workspace_folder;
};

// The detector of the workspace at `workspace_folder` (absolute URL text; else "file:///").
ProjectDetector make_project_detector(std::string_view workspace_folder);

}  // namespace quorin_project_detector::project_detector
