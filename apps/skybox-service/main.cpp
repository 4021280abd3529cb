#include <cstdio>
#include <string>
#include "service/painting_files.hpp"
int main(int argc, char** argv) {
    std::string prompt = argv[1];
    std::string out = argv[2];
    int width = argc > 3 ? std::stoi(argv[3]) : 2048;
    std::fputs(service::WritePaintingFiles(prompt, width, 1234, out).c_str(), stdout);
}
