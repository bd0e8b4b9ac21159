#include "references/element_json_file_reference.h"

#include "binding/classes.h"

namespace quorin_project_detector {
namespace references::element_json_file_reference {

using binding::ParentLink;
using files::element_json_file::ElementJsonFile;

std::vector<ElementJsonFileReference> find_references(const ParentLink<ElementJsonFile>& file) {
  // The scan holds its own share of the text and of the parser, so neither a reload nor the
  // file's finalization can pull them away mid-scan; the references keep the text they cut.
  const std::shared_ptr<const std::string> text = file->content;
  const std::shared_ptr<files::JsonParser> parser = file->parser;
  if (text == nullptr || parser == nullptr) return {};
  const std::vector<ScannedEntry> entries = scan_element_text(*text, *parser);
  std::vector<ElementJsonFileReference> found;
  found.reserve(entries.size());
  for (const ScannedEntry& entry : entries) {
    found.push_back(ElementJsonFileReference{text, file, entry.element_type, entry.name, entry.value, entry.name_start,
                                             entry.name_end, entry.value_start, entry.value_end});
  }
  return found;
}

std::string_view without_quotes(std::string_view literal) {
  if (!literal.empty() && literal.front() == '"') literal.remove_prefix(1);
  if (!literal.empty() && literal.back() == '"') literal.remove_suffix(1);
  return literal;
}

std::string to_vex_format(const ElementJsonFileReference& reference) {
  std::string text = "app.";
  text.append(without_quotes(reference.full_element_type())).append(".").append(without_quotes(reference.name_full_text()));
  return text;
}

std::string to_json_format(const ElementJsonFileReference& reference) {
  std::string text = "$";
  text.append(without_quotes(reference.full_element_type())).append(":").append(without_quotes(reference.name_full_text()));
  return text;
}

namespace {

using Reference = ElementJsonFileReference;

std::vector<Reference> find_all(ParentLink<ElementJsonFile> file) { return find_references(file); }

binding::ParentInstance get_element_json_file(const Reference& self) {
  return binding::parent_instance(self.element_json_file);
}
std::string_view get_element_type(const Reference& self) { return without_quotes(self.full_element_type()); }
std::string_view get_full_element_type(const Reference& self) { return self.full_element_type(); }
uint32_t get_name_end(const Reference& self) { return self.name_end; }
std::string_view get_name_full_text(const Reference& self) { return self.name_full_text(); }
uint32_t get_name_start(const Reference& self) { return self.name_start; }
std::string_view get_name_text(const Reference& self) { return without_quotes(self.name_full_text()); }
uint32_t get_value_end(const Reference& self) { return self.value_end; }
std::string_view get_value_full_text(const Reference& self) { return self.value_full_text(); }
uint32_t get_value_start(const Reference& self) { return self.value_start; }
std::string_view get_value_text(const Reference& self) { return without_quotes(self.value_full_text()); }
std::string get_json_format(const Reference& self) { return to_json_format(self); }
std::string get_vex_format(const Reference& self) { return to_vex_format(self); }

}  // namespace
}  // namespace references::element_json_file_reference

binding::ClassSpec element_json_file_reference_class() {
  using namespace references::element_json_file_reference;
  return {binding::ClassId::ElementJsonFileReference,
          {
              binding::static_method<&find_all>("findAll"),
              binding::method<&get_element_json_file>("getElementJsonFile"),
              binding::method<&get_element_type>("getElementType"),
              binding::method<&get_full_element_type>("getFullElementType"),
              binding::method<&get_name_end>("getNameEnd"),
              binding::method<&get_name_full_text>("getNameFullText"),
              binding::method<&get_name_start>("getNameStart"),
              binding::method<&get_name_text>("getNameText"),
              binding::method<&get_value_end>("getValueEnd"),
              binding::method<&get_value_full_text>("getValueFullText"),
              binding::method<&get_value_start>("getValueStart"),
              binding::method<&get_value_text>("getValueText"),
              binding::method<&get_json_format>("toJsonFormat"),
              binding::method<&get_vex_format>("toVexFormat"),
          }};
}

}  // namespace quorin_project_detector
