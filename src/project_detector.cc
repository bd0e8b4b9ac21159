/*
 * Makes the detector record, whose workspace folder is parsed from URL text.
 */
#include "project_detector.h"

namespace quorin_project_detector::project_detector {

ProjectDetector make_project_detector(std::string_view workspace_folder) {
  return {utils::uri::Uri::parse(workspace_folder)};
}

}  // namespace quorin_project_detector::project_detector
