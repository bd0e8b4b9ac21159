/*
 * Resolves a ClassId to its two names through one constexpr switch, usable at compile time and at
 * run time. The views returned point at string literals, so they stay valid for the whole program
 * and nobody has to free them.
 */
#pragma once
// Identity of every exported class: its JavaScript name and the native type name that the
// binding's messages quote. Model records name their class through `class_id`.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorin_project_detector::binding {

// Values run without gaps from 0 for ProjectDetector to 10 for QualifierUtils, so each can index
// an array of class_count slots.
enum class ClassId : uint8_t {
  ProjectDetector,
  Project,
  Module,
  Product,
  Resource,
  ResourceDirectory,
  ElementDirectory,
  ElementJsonFile,
  ElementJsonFileReference,
  Uri,
  QualifierUtils,
};
// Written by hand: a twelfth enumerator needs 12 here as well as its own case in class_names.
inline constexpr std::size_t class_count = 11;

struct ClassNames {
  std::string_view js;
  std::string_view native;
};

constexpr ClassNames class_names(ClassId id) {
  switch (id) {
    case ClassId::ProjectDetector:
      return {"ProjectDetector", "quorin_project_detector::project_detector::ProjectDetector"};
    case ClassId::Project: return {"Project", "quorin_project_detector::project::Project"};
    case ClassId::Module: return {"Module", "quorin_project_detector::module::Module"};
    case ClassId::Product: return {"Product", "quorin_project_detector::product::Product"};
    case ClassId::Resource: return {"Resource", "quorin_project_detector::resource::Resource"};
    case ClassId::ResourceDirectory:
      return {"ResourceDirectory", "quorin_project_detector::resource_directory::ResourceDirectory"};
    case ClassId::ElementDirectory:
      return {"ElementDirectory", "quorin_project_detector::element_directory::ElementDirectory"};
    case ClassId::ElementJsonFile:
      return {"ElementJsonFile", "quorin_project_detector::files::element_json_file::ElementJsonFile"};
    case ClassId::ElementJsonFileReference:
      return {"ElementJsonFileReference",
              "quorin_project_detector::references::element_json_file_reference::ElementJsonFileReference"};
    case ClassId::Uri: return {"Uri", "quorin_project_detector::utils::uri::Uri"};
    case ClassId::QualifierUtils:
      return {"QualifierUtils", "quorin_project_detector::utils::qualifier::QualifierUtils"};
  }
  // Reached for a value outside the enumerators, such as static_cast<ClassId>(11); both names are
  // then empty.
  return {"", ""};
}

}  // namespace quorin_project_detector::binding
