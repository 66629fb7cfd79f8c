/*
 * Parses a small subset of XML by recursive descent and refuses what breaks its rules. One Reader
 * walks the text once with a single position: document() takes an optional declaration, then the
 * root element, and element() calls itself for each child. Steps that can fail return false, and
 * the first failure's message is kept until document() turns it into a result with a byte
 * position. Searching the finished tree by element name is a separate recursive walk.
 */
#include "xml_checker.h"

#include <cstdint>

namespace ampleform::testing {
namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names pass without being decoded. The cast is
// needed because char may be signed, which would make those bytes negative.
bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Holds only a view of the text, which must outlive it, and serves for one document, since at_ is
// not set back to the start.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    XmlResult document() {
        XmlResult result;
        if (take("<?xml")) {
            if (!skip_past("?>"))
                return fail("the declaration is not closed");
        }
        skip_misc();
        XmlElement root;
        if (!element(root))
            return fail(error_);
        skip_misc();
        // Only one root is allowed: in <a/><b/> the reader stands at byte 4 of 8 here, so the
        // document is refused.
        if (at_ < text_.size())
            return fail("something after the root element");
        result.root = std::move(root);
        return result;
    }

  private:
    XmlResult fail(std::string what) const {
        // The byte is where reading stopped, which can lie after the mistake: an unknown entity is
        // reported from just past its semicolon.
        return {std::nullopt, what + " at byte " + std::to_string(at_)};
    }

    // Keeps the first message, which is the most exact. An unknown entity in an attribute also
    // makes attribute() report a value not closed, and that later message is dropped. The result
    // is false so that callers can return it directly.
    bool failed(std::string what) {
        if (error_.empty())
            error_ = std::move(what);
        return false;
    }

    // Moves forward only on a full match, so callers can try one piece of markup after another
    // from the same place. At the end of the text substr gives an empty view, which simply does
    // not match.
    bool take(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected)
            return false;
        at_ += expected.size();
        return true;
    }

    bool skip_past(std::string_view end) {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string_view::npos)
            return false;
        at_ = found + end.size();
        return true;
    }

    void skip_spaces() {
        while (at_ < text_.size() && is_space(text_[at_]))
            ++at_;
    }

    // White space and comments around the root.
    void skip_misc() {
        for (;;) {
            skip_spaces();
            if (!take("<!--") || !skip_past("-->"))
                return;
        }
    }

    bool name(std::string& out) {
        if (at_ >= text_.size() || !is_name_start(text_[at_]))
            return failed("a name was expected");
        const std::size_t start = at_;
        while (at_ < text_.size() && is_name_char(text_[at_]))
            ++at_;
        out = std::string(text_.substr(start, at_ - start));
        return true;
    }

    // Expects at_ to be on the ampersand and leaves it after the semicolon. For &#65; the part
    // between them is #65, the digits are 65, and A is added.
    bool entity(std::string& out) {
        const std::size_t end = text_.find(';', at_);
        if (end == std::string_view::npos)
            return failed("an entity without ';'");
        const std::string_view entity = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        static const std::map<std::string_view, char> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto found = named.find(entity); found != named.end()) {
            out += found->second;
            return true;
        }
        if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string digits(entity.substr(hex ? 2 : 1));
            if (!digits.empty() &&
                digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
                    std::string::npos) {
                const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
                // A code outside ASCII becomes a question mark instead of being encoded, so a test
                // cannot compare such a character by its value.
                out += code < 0x80 ? static_cast<char>(code) : '?';
                return true;
            }
        }
        return failed("an unknown entity &" + std::string(entity) + ";");
    }

    // Character data up to the next '<' (or, in an attribute, its quote).
    bool characters(std::string& out, char stop) {
        // Stops in front of the stop character without taking it, or at the end of the text; the
        // caller has to find out which.
        while (at_ < text_.size() && text_[at_] != stop) {
            const char c = text_[at_];
            if (c == '&') {
                if (!entity(out))
                    return false;
                // entity() has already moved past the semicolon, so advancing again would lose a
                // character.
                continue;
            }
            // Reached only inside an attribute, because for an element's text '<' is the stop
            // character and ends the loop.
            if (c == '<')
                return failed("a '<' inside an attribute");
            if (static_cast<unsigned char>(c) < 0x20 && !is_space(c))
                return failed("a control character");
            out += c;
            ++at_;
        }
        return true;
    }

    bool attribute(XmlElement& element) {
        std::string key;
        if (!name(key))
            return false;
        skip_spaces();
        if (!take("="))
            return failed("an attribute without '='");
        skip_spaces();
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
            return failed("an attribute value without quotes");
        const char quote = text_[at_++];
        std::string value;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside. The view is given a length of 1 because a lone char has no terminating null.
        if (!characters(value, quote) || !take(std::string_view(&quote, 1)))
            return failed("an attribute value not closed");
        // emplace leaves an existing key alone and reports false, which is how a repeated
        // attribute is noticed.
        if (!element.attributes.emplace(key, value).second)
            return failed("the attribute " + key + " given twice");
        return true;
    }

    bool element(XmlElement& element) {
        if (!take("<"))
            return failed("an element was expected");
        if (!name(element.name))
            return false;
        for (;;) {
            // Noted before the spaces are skipped, and tested only once both tag endings have been
            // ruled out: <a/> needs no space, but x="1"y="2" is refused.
            const bool spaced = at_ < text_.size() && is_space(text_[at_]);
            skip_spaces();
            if (take("/>"))
                return true;
            if (take(">"))
                break;
            if (!spaced)
                return failed("attributes must be parted by white space");
            if (!attribute(element))
                return false;
        }
        for (;;) {
            // Text before, between and after the children is joined into one string: <a>x<b/>y</a>
            // gives xy for a.
            if (!characters(element.text, '<'))
                return false;
            if (at_ >= text_.size())
                return failed("the element " + element.name + " is not closed");
            // A closing tag and a comment must be tried before a child, since element() would take
            // their '<' and then fail on the name. Other markup that begins with '<!' or '<?'
            // fails in just that way.
            if (take("</")) {
                std::string closing;
                if (!name(closing))
                    return false;
                skip_spaces();
                if (closing != element.name || !take(">"))
                    return failed("</" + closing + "> closes <" + element.name + ">");
                return true;
            }
            if (take("<!--")) {
                if (!skip_past("-->"))
                    return failed("a comment is not closed");
                continue;
            }
            XmlElement child;
            // The parameter hides the method of the same name, hence this->.
            if (!this->element(child))
                return false;
            element.children.push_back(std::move(child));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

// Adds a match before looking inside it, which gives document order, and never adds the element it
// starts from.
void collect(const XmlElement& element, std::string_view name,
             std::vector<const XmlElement*>& found) {
    for (const XmlElement& child : element.children) {
        if (child.name == name)
            found.push_back(&child);
        collect(child, name, found);
    }
}

} // namespace

// The pointers lead into this element's own tree, so they hold only while that tree is alive and
// unchanged.
std::vector<const XmlElement*> XmlElement::all(std::string_view element_name) const {
    std::vector<const XmlElement*> found;
    collect(*this, element_name, found);
    return found;
}

// The elements own copies of their strings, so the document need not outlive the call.
XmlResult parse_xml(std::string_view document) {
    return Reader(document).document();
}

} // namespace ampleform::testing
