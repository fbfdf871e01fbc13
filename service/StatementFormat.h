#pragma once

#include <cstddef>

// Writes `format` with each "%d" replaced by the next of `first` and
// `second` in decimal, as UTF-16 units (the statements are ASCII). Gives the
// length, or -1 when the text and a terminator need more than `capacity`
// units, as swprintf does.
int formatStatement(const wchar_t* format, int first, int second, char16_t* out,
                    std::size_t capacity);
