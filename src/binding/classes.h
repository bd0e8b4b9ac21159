#pragma once
// Each exported class's members, defined in classes.cc, and the list of them in the order of
// the class table.
#include <array>
#include <vector>

#include "binding/class_table.h"
#include "binding/frame.h"

namespace quorin_project_detector::binding {

template <ClassId Id>
std::vector<PropertySpec> members();
#define QPD_DECLARE_MEMBERS(name, record, kind, native) \
  template <>                                           \
  std::vector<PropertySpec> members<ClassId::name>();
QPD_EXPORTED_CLASSES(QPD_DECLARE_MEMBERS)
#undef QPD_DECLARE_MEMBERS

inline constexpr std::array<std::vector<PropertySpec> (*)(), class_count> member_lists = {
#define QPD_MEMBER_LIST(name, record, kind, native) &members<ClassId::name>,
    QPD_EXPORTED_CLASSES(QPD_MEMBER_LIST)
#undef QPD_MEMBER_LIST
};

}  // namespace quorin_project_detector::binding
