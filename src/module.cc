#include "module.h"

#include "binding/classes.h"
#include "utils/path.h"

namespace quorin_project_detector {
namespace {

using module::Module;
using project::Project;
using ProjectLink = binding::ParentLink<Project>;

std::optional<Module> make_module(std::string_view location, const ProjectLink& project) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  // The folder itself is not tested: a missing folder simply has no readable profile.
  std::optional<build_profile::BuildProfile> profile = build_profile::load(uri, build_profile::ProfileKind::Module);
  if (!profile) return std::nullopt;
  std::string name = profile->parsed.text_or_empty("name");
  return Module{std::move(name), std::move(uri), std::move(*profile), project};
}

std::optional<Module> create(ProjectLink project, std::string location) { return make_module(location, project); }

std::vector<Module> find_all(ProjectLink project) {
  std::vector<Module> modules;
  const utils::JsonValue* entries = project->build_profile.parsed.find_array("modules");
  if (entries == nullptr) return modules;
  const std::string base = project->uri.fs_path_text();
  for (const utils::JsonValue& entry : entries->items) {
    const std::string source = entry.text_or_empty("srcPath");
    const std::string folder = utils::path::clean(utils::path::join(base, source));
    const std::string location = utils::uri::Uri::file(folder).to_string();
    if (std::optional<Module> module = make_module(location, project)) modules.push_back(std::move(*module));
  }
  return modules;
}

const std::string& get_module_name(const Module& self) { return self.name; }
utils::uri::Uri get_uri(const Module& self) { return self.uri; }
binding::ParentInstance get_project(const Module& self) { return binding::parent_instance(self.project); }

}  // namespace

binding::ClassSpec module_class() {
  return {binding::ClassId::Module,
          {
              binding::static_method<&create>("create"),
              binding::static_method<&find_all>("findAll"),
              binding::static_method<&build_profile::reload_owner<Module>>("reload"),
              binding::method<&build_profile::profile_content<Module>>("getBuildProfileContent"),
              binding::method<&build_profile::profile_uri<Module>>("getBuildProfileUri"),
              binding::method<&get_module_name>("getModuleName"),
              binding::method<&build_profile::parsed_profile<Module>>("getParsedBuildProfile"),
              binding::method<&get_project>("getProject"),
              binding::method<&get_uri>("getUri"),
          }};
}

}  // namespace quorin_project_detector
