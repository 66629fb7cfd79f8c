/*
 * Formats a row's line into the buffer, ending it with a zero unless capacity is 0.
 */
#include "base/text_row.h"

#include <cstdarg>
#include <cstdio>

namespace ampleform {

void write_row_text(char* buffer, unsigned capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, capacity, format, args);
    va_end(args);
}

} // namespace ampleform
