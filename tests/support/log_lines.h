// Looking through the log lines a test's host recorded: whether a line was
// logged, how often, and which lines, matched by the whole line, its start or
// a part of it.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ampleform::testing {

// Matches recorded log lines against a text by one of three rules. A LineMatch holds the text and
// the rule: a plain string converts to one that wants the whole line, while starting_with and
// containing build the other two. The four functions after it hand it to a standard algorithm as
// the predicate over a span of lines.
class LineMatch {
  public:
    // The whole line.
    LineMatch(std::string line) : text_(std::move(line)) {}
    // Lets a string literal stand where a LineMatch is asked for: through std::string it would
    // need two user-defined conversions, and only one is applied implicitly.
    LineMatch(const char* line) : text_(line) {}

    friend LineMatch starting_with(std::string start);
    friend LineMatch containing(std::string part);

    // An empty text matches every line under starts and contains, but only an empty line under
    // whole.
    bool operator()(std::string_view line) const {
        switch (rule_) {
        case Rule::starts:
            return line.starts_with(text_);
        case Rule::contains:
            return line.find(text_) != std::string_view::npos;
        case Rule::whole:
            break;
        }
        return line == text_;
    }

  private:
    enum class Rule { whole, starts, contains };
    // Private, so a rule other than whole comes only through the two friends.
    LineMatch(Rule rule, std::string text) : rule_(rule), text_(std::move(text)) {}

    Rule rule_ = Rule::whole;
    std::string text_;
};

inline LineMatch starting_with(std::string start) {
    return {LineMatch::Rule::starts, std::move(start)};
}
inline LineMatch containing(std::string part) {
    return {LineMatch::Rule::contains, std::move(part)};
}

inline long count_lines(std::span<const std::string> lines, const LineMatch& match) {
    return static_cast<long>(std::ranges::count_if(lines, match));
}

inline bool has_line(std::span<const std::string> lines, const LineMatch& match) {
    return std::ranges::any_of(lines, match);
}

inline std::vector<std::string> lines_matching(std::span<const std::string> lines,
                                               const LineMatch& match) {
    std::vector<std::string> picked;
    std::ranges::copy_if(lines, std::back_inserter(picked), match);
    return picked;
}

inline std::optional<std::string> first_line(std::span<const std::string> lines,
                                             const LineMatch& match) {
    const auto found = std::ranges::find_if(lines, match);
    // The line is copied, so the result stays valid after the log changes.
    return found != lines.end() ? std::optional<std::string>(*found) : std::nullopt;
}

} // namespace ampleform::testing
