#include "project.h"

#include "binding/classes.h"
#include "utils/fs.h"
#include "utils/path.h"
#include "utils/unicode.h"
#include "utils/walk.h"

namespace quorin_project_detector {
namespace {

using project::Project;
using project_detector::ProjectDetector;
using DetectorLink = binding::ParentLink<ProjectDetector>;

constexpr std::string_view profile_name = "build-profile.json5";

std::optional<Project> make_project(std::string_view folder, const DetectorLink& detector) {
  utils::uri::Uri uri = utils::uri::Uri::file(folder);
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  std::optional<build_profile::BuildProfile> profile = build_profile::load(uri, build_profile::ProfileKind::Project);
  if (!profile) return std::nullopt;
  return Project{std::move(uri), std::move(*profile), detector};
}

// The folder holding a file path: everything before its last "/", or "/" for a top-level file.
std::string_view parent_folder(std::string_view file_path) {
  std::size_t slash = file_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : file_path.substr(0, slash);
}

bool is_profile_entry(const utils::walk::WalkEntry& entry) {
  return entry.type == utils::fs::FileType::Regular && utils::path::last_component(entry.path) == profile_name;
}

// A candidate of the search is opened again the way the walk reached it, so a folder swapped
// for a link since then is not read through. A folder outside the walk's tree (that of a root
// which is itself a profile file) is made by its path like any other.
std::optional<Project> make_found_project(std::string_view root, std::string_view folder, const DetectorLink& detector) {
  utils::uri::Uri uri = utils::uri::Uri::file(folder);
  const std::string path = uri.fs_path_text();
  if (!utils::walk::lies_below(root, path)) return make_project(folder, detector);
  std::optional<utils::fs::Directory> directory = utils::walk::open_below(root, path);
  if (!directory) return std::nullopt;
  std::optional<build_profile::BuildProfile> profile =
      build_profile::load_in(uri, *directory, build_profile::ProfileKind::Project);
  if (!profile) return std::nullopt;
  return Project{std::move(uri), std::move(*profile), detector};
}

std::optional<Project> create(DetectorLink detector, std::string location) { return make_project(location, detector); }

std::vector<Project> find_all(DetectorLink detector) {
  std::vector<Project> projects;
  std::string root = detector->workspace_folder.fs_path_text();
  if (root.empty()) return projects;
  // The whole walk runs before any candidate is examined.
  std::vector<utils::walk::WalkEntry> entries = utils::walk::walk(root);
  for (const utils::walk::WalkEntry& entry : entries) {
    if (!is_profile_entry(entry)) continue;
    std::string folder = utils::utf8_lossy(parent_folder(entry.path));
    if (std::optional<Project> project = make_found_project(root, folder, detector)) projects.push_back(std::move(*project));
  }
  return projects;
}

utils::uri::Uri get_uri(const Project& self) { return self.uri; }
binding::ParentInstance get_project_detector(const Project& self) { return binding::parent_instance(self.project_detector); }

}  // namespace

binding::ClassSpec project_class() {
  return {binding::ClassId::Project,
          {
              binding::static_method<&create>("create"),
              binding::static_method<&find_all>("findAll"),
              binding::static_method<&build_profile::reload_owner<Project>>("reload"),
              binding::method<&build_profile::profile_content<Project>>("getBuildProfileContent"),
              binding::method<&build_profile::profile_uri<Project>>("getBuildProfileUri"),
              binding::method<&build_profile::parsed_profile<Project>>("getParsedBuildProfile"),
              binding::method<&get_project_detector>("getProjectDetector"),
              binding::method<&get_uri>("getUri"),
          }};
}

}  // namespace quorin_project_detector
