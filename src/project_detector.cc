#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec project_detector_class() { return {binding::ClassId::ProjectDetector, {}}; }

}  // namespace quorin_project_detector
