// make_faces PATH: writes faces.bin for the stand-in game's faces to PATH.
#include "face_models.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_faces PATH\n");
        return 2;
    }
    const std::string bytes = standin::faces_file();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "make_faces: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
