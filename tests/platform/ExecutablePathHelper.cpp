// A process whose executable the test replaces while it runs. It prints
// "ready", and after a line on stdin prints executablePath() and
// executableDir(), one line each; it asks for neither before.
#include "platform/ModulePath.h"

#include <iostream>
#include <string>

int main() {
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    std::cout << platform::executablePath() << '\n' << platform::executableDir() << std::endl;
    return 0;
}
