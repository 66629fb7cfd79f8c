/*
 * Takes the command line apart and passes it to the preview or the check, whose result becomes the
 * exit status. Help goes to out with status 0; whatever matches no command, or has arguments that
 * do not fit, falls through to the usage on err with status 2.
 */
#include "run_tool.h"

#include "check.h"
#include "preview.h"

#include <optional>

namespace ampleform::tool {
namespace {

constexpr const char* kUsage =
    "usage: ampleform-tool preview SHAPE_FILE [--character jason|lucia] [--out FILE.svg]\n"
    "       ampleform-tool check [DATA_FOLDER]\n"
    "preview: the body a shape file gives at each of the fourteen stages, as a table and\n"
    "         an SVG chart (by default the file's name with .svg, in this folder)\n"
    "check:   every file the plug-in reads from its data folder (by default Ampleform\n"
    "         in this folder), line by line: what the plug-in will do with each problem.\n"
    "         Exit status 0: every file is taken as written; 1: something would be\n"
    "         changed or skipped; 2: the folder cannot be read.\n";

constexpr int kUsageError = 2;

// Matches the whole word, case included.
std::optional<Character> character_named(const std::string& word) {
    for (const Character character : kCharacters)
        if (word == character_word(character))
            return character;
    return std::nullopt;
}

// Gives nothing for an unknown option, an unknown character, a second shape file or none at all.
// Options may stand before or after the file, and a repeated one takes its last value.
std::optional<PreviewRequest> preview_request(std::span<const std::string> args) {
    PreviewRequest request;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // An option at the very end has no value, fails both option branches and, beginning with
        // "--", is refused as a file name too.
        const bool has_value = at + 1 < args.size();
        if (arg == "--character" && has_value) {
            // Moves on to the value, so the loop does not read it again as the shape file.
            request.character = character_named(args[++at]);
            if (!request.character)
                return std::nullopt;
        } else if (arg == "--out" && has_value) {
            request.chart_file = args[++at];
        } else if (request.shape_file.empty() && !arg.starts_with("--")) {
            request.shape_file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (request.shape_file.empty())
        return std::nullopt;
    return request;
}

} // namespace

int run_tool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kUsage;
        return 0;
    }
    if (!args.empty() && args[0] == "check" && args.size() <= 2)
        return run_check(args.size() == 2 ? args[1] : std::string(), out, err);
    if (!args.empty() && args[0] == "preview") {
        if (const std::optional<PreviewRequest> request = preview_request(args.subspan(1)))
            return run_preview(*request, out, err);
    }
    err << kUsage;
    return kUsageError;
}

} // namespace ampleform::tool
