// A second process for the single-instance tests. Like the console at its
// single-instance check, it runs without a Qt application object.
//
//   hold NAME [HANDLE]       waits for a line on stdin, creates the object and
//                            prints "AlreadyExists" or "Failed", or, once
//                            it holds the object and has written HANDLE into
//                            the view, "Created"; then holds it until stdin ends
//   iswindow NAME HANDLE     exit code 0 when isWindow says true, else 1
//   post NAME HANDLE MESSAGE exit code 0 when postMessage delivered, else 1
#include "platform/SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

std::uint64_t number(const char* text) {
    return std::strtoull(text, nullptr, 0);
}

int hold(const char* name, const char* handle) {
    std::string line;
    std::getline(std::cin, line);
    platform::InstanceMapping mapping{QString::fromUtf8(name)};
    switch (mapping.create()) {
        case platform::InstanceMapping::Status::Created:
            break;
        case platform::InstanceMapping::Status::AlreadyExists:
            std::cout << "AlreadyExists" << std::endl;
            return 1;
        case platform::InstanceMapping::Status::Failed:
            std::cout << "Failed" << std::endl;
            return 2;
    }
    if (handle && !(mapping.mapView() && mapping.writeHandle(number(handle)))) {
        std::cout << "ViewFailed" << std::endl;
        return 3;
    }
    std::cout << "Created" << std::endl;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) {
        return hold(argv[2], argc >= 4 ? argv[3] : nullptr);
    }
    if (argc == 4 && std::strcmp(argv[1], "iswindow") == 0) {
        const platform::InstanceMapping mapping{QString::fromUtf8(argv[2])};
        return platform::isWindow(mapping, number(argv[3])) ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "post") == 0) {
        const platform::InstanceMapping mapping{QString::fromUtf8(argv[2])};
        const auto message = static_cast<std::uint32_t>(number(argv[4]));
        return platform::postMessage(mapping, number(argv[3]), message) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: hold|iswindow|post NAME ...\n");
    return 64;
}
