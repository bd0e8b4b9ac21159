/*
 * Finds the projects of a workspace and builds their records. find_projects walks the workspace
 * folder, project_candidates reduces the walk's entries to the folders that hold a profile file,
 * and make_found_project opens each of these again and loads its profile. make_project does the
 * same for a single location given directly, by its path. A candidate that fails to open or load
 * is left out, and the search goes on with the next one.
 */
#include "project.h"

#include "utils/fs.h"
#include "utils/path.h"
#include "utils/unicode.h"
#include "utils/walk.h"

namespace quorin_project_detector::project {
namespace {

using project_detector::ProjectDetector;
using DetectorShare = std::shared_ptr<const ProjectDetector>;

// The folder holding a file path: everything before its last "/", or "/" for a top-level file.
std::string_view parent_folder(std::string_view file_path) {
  // "/ws/app/build-profile.json5" gives "/ws/app" and "/build-profile.json5" gives "/"; a bare
  // file name has no slash and gives ".".
  std::size_t slash = file_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : file_path.substr(0, slash);
}

// The type counts as well as the name, so a directory that bears the profile's file name makes no
// candidate.
bool is_profile_entry(const utils::walk::WalkEntry& entry) {
  return entry.type == utils::fs::FileType::Regular && utils::path::last_component(entry.path) == build_profile::file_name;
}

}  // namespace

std::optional<Project> make_project(const DetectorShare& detector, std::string_view location) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  std::optional<build_profile::BuildProfile> profile = build_profile::load(uri, build_profile::ProfileKind::Project);
  if (!profile) return std::nullopt;
  // The uri is moved only here, after the directory test and the load have used it.
  return Project{std::move(uri), std::move(*profile), detector};
}

std::optional<Project> make_found_project(const DetectorShare& detector, std::string_view root, std::string_view folder) {
  utils::uri::Uri uri = utils::uri::Uri::file(folder);
  const std::string path = uri.fs_path_text();
  if (!utils::walk::lies_below(root, path)) return make_project(detector, folder);
  std::optional<utils::fs::Directory> directory = utils::walk::open_below(root, path);
  if (!directory) return std::nullopt;
  // The profile is read through the directory just opened, not by looking the path up again; the
  // uri still names the folder in the record.
  std::optional<build_profile::BuildProfile> profile =
      build_profile::load_in(uri, *directory, build_profile::ProfileKind::Project);
  if (!profile) return std::nullopt;
  return Project{std::move(uri), std::move(*profile), detector};
}

std::vector<Project> find_projects(const DetectorShare& detector) {
  std::vector<Project> projects;
  std::string root = detector->workspace_folder.fs_path_text();
  if (root.empty()) return projects;
  // The whole walk runs before any candidate is examined.
  for (const std::string& folder : project_candidates(utils::walk::walk(root))) {
    if (std::optional<Project> project = make_found_project(detector, root, folder)) projects.push_back(std::move(*project));
  }
  return projects;
}

std::vector<std::string> project_candidates(const std::vector<utils::walk::WalkEntry>& entries) {
  std::vector<std::string> folders;
  for (const utils::walk::WalkEntry& entry : entries) {
    if (is_profile_entry(entry)) folders.push_back(utils::utf8_lossy(parent_folder(entry.path)));
  }
  return folders;
}

}  // namespace quorin_project_detector::project
