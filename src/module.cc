/*
 * Builds module records from a project's profile. find_modules reads the "modules" array, turns
 * each entry's path into a location and hands it to make_module, which loads the profile there and
 * gives either a full record or nothing. Each record keeps a share of the project, so the project
 * stays alive as long as one of its modules does.
 */
#include "module.h"

#include "utils/path.h"

namespace quorin_project_detector::module {

using ProjectShare = std::shared_ptr<const project::Project>;

std::optional<Module> make_module(const ProjectShare& project, std::string_view location) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  // The folder itself is not tested: a missing folder simply has no readable profile.
  std::optional<build_profile::BuildProfile> profile = build_profile::load(uri, build_profile::ProfileKind::Module);
  if (!profile) return std::nullopt;
  // The name is copied out first, because the return below moves the profile into the record.
  std::string name = profile->parsed.text_or_empty("name");
  return Module{std::move(name), std::move(uri), std::move(*profile), project};
}

std::vector<Module> find_modules(const ProjectShare& project) {
  std::vector<Module> modules;
  const utils::JsonValue* entries = project->build_profile.parsed.find_array("modules");
  if (entries == nullptr) return modules;
  const std::string base = project->uri.fs_path_text();
  for (const utils::JsonValue& entry : entries->items) {
    const std::string source = entry.text_or_empty("srcPath");
    const std::string folder = utils::path::clean(utils::path::join(base, source));
    const std::string location = utils::uri::Uri::file(folder).to_string();
    if (std::optional<Module> module = make_module(project, location)) modules.push_back(std::move(*module));
  }
  return modules;
}

}  // namespace quorin_project_detector::module
