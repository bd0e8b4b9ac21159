// The members of every exported class: each entry names a core function, a member of the
// record, or (for a parent getter) the class whose parent it returns. The binding sorts them.
#include "binding/classes.h"

#include <string>
#include <utility>

#include "utils/qualifier/utils_impl.h"

namespace quorin_project_detector::binding {
namespace {

using element_directory::ElementDirectory;
using files::element_json_file::ElementJsonFile;
using module::Module;
using product::Product;
using project::Project;
using project_detector::ProjectDetector;
using references::element_json_file_reference::ElementJsonFileReference;
using resource::Resource;
using resource_directory::ResourceDirectory;
using utils::JsonValue;
using utils::uri::Uri;

}  // namespace

// define_class puts the static entries on the constructor and the others on the prototype. The
// strings are the names JavaScript sees, so changing one changes the public interface even if the
// C++ function keeps its name.
template <>
std::vector<PropertySpec> members<ClassId::ProjectDetector>() {
  // The chain of parents ends at this class: it has no parent_of entry, while getProjectDetector
  // on Project leads back to it.
  return {
      static_method<&project_detector::make_project_detector>("create"),
      method<&ProjectDetector::workspace_folder>("getWorkspaceFolder"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::Project>() {
  // The build_profile functions are templates over the owning record and are bound for Module too,
  // so a change to one of them shows in both classes.
  return {
      static_method<&project::make_project, linked_to<0>>("create"),
      static_method<&project::find_projects, linked_to<0>>("findAll"),
      static_method<&build_profile::reload_owner<Project>>("reload"),
      method<&build_profile::profile_content<Project>>("getBuildProfileContent"),
      method<&build_profile::profile_uri<Project>>("getBuildProfileUri"),
      method<&build_profile::parsed_profile<Project>>("getParsedBuildProfile"),
      parent_of<Project>("getProjectDetector"),
      method<&Project::uri>("getUri"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::Module>() {
  // parent_of takes the class that has the parent, not the one returned: Module here, although the
  // getter hands out a Project.
  return {
      static_method<&module::make_module, linked_to<0>>("create"),
      static_method<&module::find_modules, linked_to<0>>("findAll"),
      static_method<&build_profile::reload_owner<Module>>("reload"),
      method<&build_profile::profile_content<Module>>("getBuildProfileContent"),
      method<&build_profile::profile_uri<Module>>("getBuildProfileUri"),
      method<&Module::name>("getModuleName"),
      method<&build_profile::parsed_profile<Module>>("getParsedBuildProfile"),
      parent_of<Module>("getProject"),
      method<&Module::uri>("getUri"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::Product>() {
  // Products come from findAll alone; this list has no create and no reload. The target config and
  // the directory lists are bound to free functions, whereas getName is bound to a member of the
  // record.
  return {
      static_method<&product::find_products, linked_to<0>>("findAll"),
      method<&product::current_target_config>("getCurrentTargetConfig"),
      parent_of<Product>("getModule"),
      method<&Product::name>("getName"),
      method<&product::resource_directories>("getResourceDirectories"),
      method<&product::source_directories>("getSourceDirectories"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::Resource>() {
  return {
      static_method<&resource::make_resource, linked_to<0>>("create"),
      static_method<&resource::find_resources, linked_to<0>>("findAll"),
      parent_of<Resource>("getProduct"),
      method<&Resource::uri>("getUri"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::ResourceDirectory>() {
  // getQualifiers is bound to a free function and getUri to a member of the record; method<> takes
  // both forms.
  return {
      static_method<&resource_directory::make_resource_directory, linked_to<0>>("create"),
      static_method<&resource_directory::find_resource_directories, linked_to<0>>("findAll"),
      method<&resource_directory::qualifiers>("getQualifiers"),
      parent_of<ResourceDirectory>("getResource"),
      method<&ResourceDirectory::uri>("getUri"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::ElementDirectory>() {
  // The only factory here is exported as from, so scripts find neither create nor findAll on this
  // class.
  return {
      static_method<&element_directory::element_directory_of, linked_to<0>>("from"),
      parent_of<ElementDirectory>("getResourceDirectory"),
      method<&ElementDirectory::uri>("getUri"),
  };
}

namespace {

// A text that is not JSON5 is reported to the caller with the reader's position and reason
// rather than as a value that looks like content.
Result<JsonValue> parse_element_json_file(const ElementJsonFile& file) {
  // The result holds either a value or an error position. The error fields are read only once the
  // value is known to be absent.
  utils::json5::ParseResult parsed = files::element_json_file::parse_content(file);
  // Moves the parsed tree out of the local result, which is not used again, so a large document is
  // not copied.
  if (parsed.value) return std::move(*parsed.value);
  return AddonError{napi_generic_failure, "Failed to parse `" + file.file_path() + "` as JSON5 at line " +
                                              std::to_string(parsed.error.line) + ", column " +
                                              std::to_string(parsed.error.column) + ": " + parsed.error.reason};
}

}  // namespace

template <>
std::vector<PropertySpec> members<ClassId::ElementJsonFile>() {
  // parse is bound to the wrapper above instead of parse_content, because a Result can carry an
  // AddonError whose message names the file, line and column. getContent hands out the text
  // without parsing it, so it also works for a file that is not valid JSON5.
  return {
      static_method<&files::element_json_file::make_element_json_file, linked_to<0>>("create"),
      static_method<&files::element_json_file::find_element_json_files, linked_to<0>>("findAll"),
      method<&ElementJsonFile::text>("getContent"),
      parent_of<ElementJsonFile>("getElementDirectory"),
      method<&ElementJsonFile::uri>("getUri"),
      method<&parse_element_json_file>("parse"),
      static_method<&files::element_json_file::reload_content>("reload"),
  };
}

template <>
std::vector<PropertySpec> members<ClassId::ElementJsonFileReference>() {
  namespace references = references::element_json_file_reference;
  using Reference = ElementJsonFileReference;
  // The class table marks this class as a Leaf, which matches the lists here: no parent getter
  // returns a reference. A new class with references as its parents would need that kind changed
  // to Parent.
  return {
      static_method<&references::find_references, linked_to<0>>("findAll"),
      parent_of<Reference>("getElementJsonFile"),
      method<&Reference::element_type_text>("getElementType"),
      method<&Reference::full_element_type>("getFullElementType"),
      method<&Reference::name_end>("getNameEnd"),
      method<&Reference::name_full_text>("getNameFullText"),
      method<&Reference::name_start>("getNameStart"),
      method<&Reference::name_text>("getNameText"),
      method<&Reference::value_end>("getValueEnd"),
      method<&Reference::value_full_text>("getValueFullText"),
      method<&Reference::value_start>("getValueStart"),
      method<&Reference::value_text>("getValueText"),
      method<&references::to_json_format>("toJsonFormat"),
      method<&references::to_vex_format>("toVexFormat"),
  };
}

namespace {

// The getters read the URL's parts; an absent part reads as "" (a port as 0).
std::string uri_fragment(const Uri& self) { return self.url.fragment.value_or(std::string()); }
// The reference points into the record, so it is valid only as long as self is. The other
// accessors that return a reference follow the same rule.
const std::string& uri_host(const Uri& self) { return self.url.host; }
const std::string& uri_password(const Uri& self) { return self.url.password; }
const std::string& uri_path(const Uri& self) { return self.url.path; }
// A port given as 0 and a missing port read the same, so a caller cannot tell them apart through
// this getter.
uint16_t uri_port(const Uri& self) { return self.url.port.value_or(0); }
// Returned by value because value_or creates a new string; a reference to it would dangle. A query
// that is present but empty cannot be told from an absent one.
std::string uri_query(const Uri& self) { return self.url.query.value_or(std::string()); }
const std::string& uri_scheme(const Uri& self) { return self.url.scheme; }
const std::string& uri_username(const Uri& self) { return self.url.username; }

}  // namespace

template <>
std::vector<PropertySpec> members<ClassId::Uri>() {
  // The getter entries are read as properties, as in uri.path, while the method entries have to be
  // called, as in uri.toString(). Turning one into the other breaks existing scripts.
  return {
      static_method<&utils::uri::basename>("basename"),
      static_method<&utils::uri::dirname>("dirname"),
      static_method<&Uri::file>("file"),
      static_method<&Uri::parse>("parse"),
      getter<&uri_fragment>("fragment"),
      getter<&Uri::fs_path_text>("fsPath"),
      getter<&uri_host>("host"),
      method<&utils::uri::is_equal>("isEqual"),
      getter<&uri_password>("password"),
      getter<&uri_path>("path"),
      getter<&uri_port>("port"),
      getter<&uri_query>("query"),
      getter<&uri_scheme>("scheme"),
      method<&Uri::to_string>("toString"),
      getter<&uri_username>("username"),
  };
}

namespace {

// Converts the core's qualifiers into an array of plain objects, in the order the core returns
// them. When there are none, the loop does not run and the array is empty.
JsonValue analyze_qualifier(std::string_view name) {
  namespace q = utils::qualifier;
  utils::JsonArray items;
  // The loop variable is a non-const reference so that each value can be moved out; the list is a
  // temporary that lives until the loop ends.
  for (q::Qualifier& qualifier : q::analyze_qualifier(name)) {
    items.push_back(JsonValue::from_members({
        {"qualifierType", JsonValue::from_text(std::string(q::qualifier_type_name(qualifier.type)))},
        {"qualifierValue", JsonValue::from_text(std::move(qualifier.value))},
    }));
  }
  return JsonValue::from_array(std::move(items));
}

}  // namespace

template <>
std::vector<PropertySpec> members<ClassId::QualifierUtils>() {
  namespace q = utils::qualifier;
  // Every entry is static, which fits the empty record this class has in the class table.
  // analyzeQualifier goes through the wrapper above to get a JSON value, while the checks are
  // bound to the core functions directly.
  return {
      static_method<&analyze_qualifier>("analyzeQualifier"),
      static_method<&q::is_color_mode>("isColorMode"),
      static_method<&q::is_device_type>("isDeviceType"),
      static_method<&q::is_language_code>("isLanguageCode"),
      static_method<&q::is_mcc>("isMcc"),
      static_method<&q::is_mcc_code>("isMccCode"),
      static_method<&q::is_mnc>("isMnc"),
      static_method<&q::is_mnc_code>("isMncCode"),
      static_method<&q::is_orientation>("isOrientation"),
      static_method<&q::is_region_code>("isRegionCode"),
      static_method<&q::is_screen_density>("isScreenDensity"),
  };
}

}  // namespace quorin_project_detector::binding
