// Writes a C++ source that holds the given files as one byte blob, back to
// back with nothing between them, and a table of (type, id, offset, size).
// Usage: embed_assets_tool OUTPUT TYPE FILE [TYPE FILE ...]
// The id is the number at the start of the file's name.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s OUTPUT TYPE FILE [TYPE FILE ...]\n", argv[0]);
        return 2;
    }
    std::string blob;
    std::ostringstream table;
    std::set<int> ids;  // unique across both types: the store looks up by ID
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string type = argv[i];
        std::string path = argv[i + 1];
        std::string name = path.substr(path.find_last_of('/') + 1);
        int id = std::atoi(name.c_str());
        if (!ids.insert(id).second) {
            std::fprintf(stderr, "embed_assets_tool: asset ID %d used twice (%s)\n", id, path.c_str());
            return 1;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "embed_assets_tool: cannot read %s\n", path.c_str());
            return 1;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        table << "    {\"" << type << "\", " << id << ", " << blob.size() << "u, " << bytes.size() << "u},\n";
        blob += bytes;
    }
    std::ostringstream out;
    out << "// Generated at build time from shaders/ and assets/. Do not edit.\n"
        << "#include \"gl/asset_store.h\"\n\n"
        << "static const unsigned char assetBlob[" << (blob.empty() ? 1 : blob.size()) << "] = {";
    for (size_t i = 0; i < blob.size(); ++i) {
        if (i % 24 == 0) out << "\n";
        out << unsigned(static_cast<unsigned char>(blob[i])) << ",";
    }
    out << "\n};\n\nconst unsigned char* const embeddedBlob = assetBlob;\n"
        << "const EmbeddedAsset embeddedAssets[] = {\n" << table.str()
        << "    {nullptr, 0, 0u, 0u},\n};\n";
    std::string text = out.str();
    std::ifstream old(argv[1], std::ios::binary);
    std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous != text) {
        std::ofstream file(argv[1], std::ios::binary);
        file << text;
        if (!file) return 1;
    }
    return 0;
}
