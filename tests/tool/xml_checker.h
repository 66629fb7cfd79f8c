// A small XML reader for the tests: it takes a document only when it is
// well-formed (one root, tags that nest and close, quoted attributes given
// once, known entities, no stray markup) and hands back its elements.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampleform::testing {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes; // entities replaced
    std::string text;                              // its own character data, entities replaced
    std::vector<XmlElement> children;

    // Every element below this one (at any depth) with the name, in document order.
    std::vector<const XmlElement*> all(std::string_view element_name) const;
};

struct XmlResult {
    std::optional<XmlElement> root; // none when the document is not well-formed
    std::string error;              // what is wrong and at which byte
};

XmlResult parse_xml(std::string_view document);

} // namespace ampleform::testing
