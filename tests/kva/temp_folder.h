// Test helper: a fresh folder per test, removed afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kva-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside `pattern` itself, so it needs the writable buffer.
        // The result points into that buffer and is copied to path_ before `pattern` goes away.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal here, where it is dropped, so that the
        // destructor does not throw.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // reader can open the file at once.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
