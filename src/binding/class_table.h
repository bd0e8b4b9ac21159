#pragma once
// The one table of exported classes. Its order is the registration order and the ClassId order;
// each line gives the JavaScript name, the core record that an instance holds, whether links
// ever point at its instances (Parent) or never do (Leaf), and the native type name that the
// binding's messages quote. Adding a class is a line here and its member list in classes.cc.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "element_directory.h"
#include "files/element_json_file.h"
#include "module.h"
#include "product.h"
#include "project.h"
#include "project_detector.h"
#include "references/element_json_file_reference.h"
#include "resource.h"
#include "resource_directory.h"
#include "utils/uri.h"

namespace quorin_project_detector::binding {

// QualifierUtils has static members only; no instance ever holds one of these.
struct QualifierUtilsStatics {};

#define QPD_EXPORTED_CLASSES(CLASS)                                                                              \
  CLASS(ProjectDetector, project_detector::ProjectDetector, Parent,                                             \
        "quorin_project_detector::project_detector::ProjectDetector")                                           \
  CLASS(Project, project::Project, Parent, "quorin_project_detector::project::Project")                          \
  CLASS(Module, module::Module, Parent, "quorin_project_detector::module::Module")                              \
  CLASS(Product, product::Product, Parent, "quorin_project_detector::product::Product")                         \
  CLASS(Resource, resource::Resource, Parent, "quorin_project_detector::resource::Resource")                    \
  CLASS(ResourceDirectory, resource_directory::ResourceDirectory, Parent,                                       \
        "quorin_project_detector::resource_directory::ResourceDirectory")                                       \
  CLASS(ElementDirectory, element_directory::ElementDirectory, Parent,                                          \
        "quorin_project_detector::element_directory::ElementDirectory")                                         \
  CLASS(ElementJsonFile, files::element_json_file::ElementJsonFile, Parent,                                     \
        "quorin_project_detector::files::element_json_file::ElementJsonFile")                                   \
  CLASS(ElementJsonFileReference, references::element_json_file_reference::ElementJsonFileReference, Leaf,      \
        "quorin_project_detector::references::element_json_file_reference::ElementJsonFileReference")           \
  CLASS(Uri, utils::uri::Uri, Leaf, "quorin_project_detector::utils::uri::Uri")                                 \
  CLASS(QualifierUtils, QualifierUtilsStatics, Leaf, "quorin_project_detector::utils::qualifier::QualifierUtils")

enum class ClassId : uint8_t {
#define QPD_CLASS_ID(name, record, kind, native) name,
  QPD_EXPORTED_CLASSES(QPD_CLASS_ID)
#undef QPD_CLASS_ID
};

// Parent instances get a wrap reference that links count on; leaves get none.
enum class ClassKind : uint8_t { Parent, Leaf };

struct ClassInfo {
  std::string_view js;
  std::string_view native;
  ClassKind kind;
};

inline constexpr ClassInfo class_table[] = {
#define QPD_CLASS_INFO(name, record, kind, native) {#name, native, ClassKind::kind},
    QPD_EXPORTED_CLASSES(QPD_CLASS_INFO)
#undef QPD_CLASS_INFO
};
inline constexpr std::size_t class_count = std::size(class_table);

constexpr const ClassInfo& class_info(ClassId id) { return class_table[static_cast<std::size_t>(id)]; }
constexpr bool linkable(ClassId id) { return class_info(id).kind == ClassKind::Parent; }

// The class whose instances hold a T.
template <class T>
struct ClassOf;
#define QPD_CLASS_OF(name, record, kind, native) \
  template <>                                    \
  struct ClassOf<record> {                       \
    static constexpr ClassId id = ClassId::name; \
  };
QPD_EXPORTED_CLASSES(QPD_CLASS_OF)
#undef QPD_CLASS_OF

template <class T>
concept Record = requires { ClassOf<T>::id; };

template <Record T>
inline constexpr ClassId class_id_of = ClassOf<T>::id;

}  // namespace quorin_project_detector::binding
