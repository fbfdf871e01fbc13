#pragma once

#include <QString>
#include <string>

// A QString's UTF-8 bytes.
std::string qstringToStdString(const QString& text);
// A QString's characters as a wide string (UTF-32 here: a surrogate pair
// becomes one character).
std::wstring qstringToStdWString(const QString& text);
