#pragma once

#include <ostream>

// Ready-made callbacks for CreateLogger and colour manipulators for the wide
// standard output. Colours are terminal escape sequences, written only when
// the standard output is a terminal.
namespace liblog {

// The line to the standard wide output stream.
void StdoutSink(int level, const wchar_t* line);
// The line to the standard wide error stream (the debugger output here).
void DebugOutputSink(int level, const wchar_t* line);
// The line to the standard wide output stream in the level's colour: Debug
// bright cyan, Info bright green, Warning bright yellow, Error bright red,
// anything else white; white again afterwards. Serialised across threads.
void ColorConsoleSink(int level, const wchar_t* line);

std::wostream& ConsoleCyan(std::wostream& os);    // bright cyan
std::wostream& ConsoleRed(std::wostream& os);     // bright red
std::wostream& ConsoleGreen(std::wostream& os);   // bright green
std::wostream& ConsoleYellow(std::wostream& os);  // bright yellow
// The console's own colour, white on the console this was made for; here the
// terminal's default, so that light themes stay readable.
std::wostream& ConsoleWhite(std::wostream& os);

}  // namespace liblog
