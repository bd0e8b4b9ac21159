#include "project_detector.h"

#include "binding/classes.h"

namespace quorin_project_detector {
namespace {

using project_detector::ProjectDetector;

ProjectDetector create(std::string workspace_folder) { return {utils::uri::Uri::parse(workspace_folder)}; }

utils::uri::Uri get_workspace_folder(const ProjectDetector& self) { return self.workspace_folder; }

}  // namespace

binding::ClassSpec project_detector_class() {
  return {binding::ClassId::ProjectDetector,
          {
              binding::static_method<&create>("create"),
              binding::method<&get_workspace_folder>("getWorkspaceFolder"),
          }};
}

}  // namespace quorin_project_detector
