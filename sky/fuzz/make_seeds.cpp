// Writes the seed inputs of the catalogue fuzz target: each shipped catalogue it loads, behind
// the byte that picks it.
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* const files[] = {"ST_RAM.DAT", "ST_SPH.DAT", "NS_RAM.DAT", "NS_SPH.DAT",
                                 "CS_PAT.DAT", "CS_BOUN.DAT", "CS_INFO.DAT"};
    for (char k = 0; k < static_cast<char>(std::size(files)); ++k) {
        std::ifstream in(std::string(argv[1]) + "/" + files[static_cast<int>(k)], std::ios::binary);
        if (!in) return 1;
        std::ofstream(std::string(argv[2]) + "/" + files[static_cast<int>(k)], std::ios::binary)
            << k << std::string(std::istreambuf_iterator<char>(in), {});
    }
    return 0;
}
