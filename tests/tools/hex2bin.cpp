// Turns a hand-written image description into its bytes.
//
//   XX        one byte, two hex digits
//   wXXXX     one little-endian word, four hex digits
//   @XXXX     asserts that the next byte lands at this offset
//   ...*N     repeats the byte or word N times (N in decimal)
//   # ...     comment to the end of the line
//
// Usage: hex2bin INPUT.hex OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Fail(const std::string& file, int line, const std::string& what)
{
    std::cerr << file << ":" << line << ": " << what << "\n";
    return false;
}

bool ParseHex(const std::string& digits, std::size_t count, unsigned long& value)
{
    if (digits.size() != count) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = std::stoul(digits, nullptr, 16);
    return true;
}

bool Translate(const std::string& name, std::istream& in, std::vector<unsigned char>& bytes)
{
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        std::istringstream words(text.substr(0, text.find('#')));
        for (std::string word; words >> word;) {
            std::size_t star = word.find('*');
            unsigned long repeat = 1;
            if (star != std::string::npos) {
                repeat = std::stoul(word.substr(star + 1));
                word.resize(star);
            }
            unsigned long value = 0;
            if (word[0] == '@') {
                if (!ParseHex(word.substr(1), 4, value)) return Fail(name, lineNumber, "bad offset " + word);
                if (value != bytes.size())
                    return Fail(name, lineNumber, word + " but the next byte is at " + std::to_string(bytes.size()));
            } else if (word[0] == 'w') {
                if (!ParseHex(word.substr(1), 4, value)) return Fail(name, lineNumber, "bad word " + word);
                for (unsigned long i = 0; i < repeat; ++i) {
                    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
                    bytes.push_back(static_cast<unsigned char>(value >> 8));
                }
            } else {
                if (!ParseHex(word, 2, value)) return Fail(name, lineNumber, "bad byte " + word);
                bytes.insert(bytes.end(), repeat, static_cast<unsigned char>(value));
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "Usage: hex2bin INPUT.hex OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!Translate(argv[1], in, bytes)) return 2;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 2;
}
