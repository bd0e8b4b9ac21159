#pragma once
// The root of the object graph: a workspace folder.
//
// The model, on plain C++ values: each record (ProjectDetector, Project, Module, Product,
// Resource, ResourceDirectory, ElementDirectory, ElementJsonFile, ElementJsonFileReference) holds
// its fields and shares its parent's record (std::shared_ptr<const Parent>). The free functions
// make_* and find_* take the parent's share and return records by value; a problem is an empty
// optional or vector, never an exception. They keep no state of their own, so they run on any
// thread; the only change to a shared record is a reload (build_profile::reload_owner,
// reload_content), which callers must not run while another thread reads that record.
#include "utils/uri.h"

namespace quorin_project_detector::project_detector {

struct ProjectDetector {
  utils::uri::Uri workspace_folder;
};

// The detector of the workspace at `workspace_folder` (absolute URL text; else "file:///").
ProjectDetector make_project_detector(std::string_view workspace_folder);

}  // namespace quorin_project_detector::project_detector
