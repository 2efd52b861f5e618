/*
 * Turns a bzip2-compressed, tab-separated text into a map from code point to its first Mandarin
 * reading in tone-digit form. The archive is unpacked whole into memory, then read line by line,
 * and a line survives only if it starts with "U+", has kMandarin as its second field and names a
 * wanted code point. The reading is rewritten from a table of two-byte UTF-8 vowels. A file that
 * cannot be opened sets the caller's error text and yields an empty map.
 */
#include "UnihanReader.h"

#include <bzlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace kvguitest {

namespace {

// One two-byte UTF-8 vowel with the plain letters that replace it and its tone digit. A tone of
// '5' means the vowel carries no tone mark of its own, as for ü.
struct Marked {
    const char* utf8;
    const char* base;
    char tone;
};

// Every marked vowel of the Mandarin readings of the common characters, and ü.
const Marked kMarked[] = {
    {"\xC4\x81", "a", '1'},  {"\xC3\xA1", "a", '2'},  {"\xC7\x8E", "a", '3'},  {"\xC3\xA0", "a", '4'},
    {"\xC4\x93", "e", '1'},  {"\xC3\xA9", "e", '2'},  {"\xC4\x9B", "e", '3'},  {"\xC3\xA8", "e", '4'},
    {"\xC4\xAB", "i", '1'},  {"\xC3\xAD", "i", '2'},  {"\xC7\x90", "i", '3'},  {"\xC3\xAC", "i", '4'},
    {"\xC5\x8D", "o", '1'},  {"\xC3\xB3", "o", '2'},  {"\xC7\x92", "o", '3'},  {"\xC3\xB2", "o", '4'},
    {"\xC5\xAB", "u", '1'},  {"\xC3\xBA", "u", '2'},  {"\xC7\x94", "u", '3'},  {"\xC3\xB9", "u", '4'},
    {"\xC7\x96", "u:", '1'}, {"\xC7\x98", "u:", '2'}, {"\xC7\x9A", "u:", '3'}, {"\xC7\x9C", "u:", '4'},
    {"\xC3\xBC", "u:", '5'},
};

std::string decompress(const std::string& path, std::string* error) {
    // The unique_ptr owns the FILE, because BZ2_bzReadClose ends only the bzip2 side and leaves
    // the underlying file open.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        *error = "cannot open " + path;
        return {};
    }
    int status = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&status, file.get(), 0, 0, nullptr, 0);
    if (status != BZ_OK) {
        *error = "not a bzip2 file: " + path;
        return {};
    }
    std::string text;
    std::vector<char> chunk(1 << 16);
    while (status == BZ_OK) {
        const int n = BZ2_bzRead(&status, bz, chunk.data(), int(chunk.size()));
        // Appended before the loop tests the status again, since the last bytes arrive together
        // with BZ_STREAM_END.
        if (n > 0) text.append(chunk.data(), std::size_t(n));
    }
    BZ2_bzReadClose(&status, bz);
    return text;
}

}  // namespace

std::string toneDigits(const std::string& marked) {
    std::string letters;
    // A syllable without a tone mark keeps the neutral tone 5.
    char tone = '5';
    for (std::size_t i = 0; i < marked.size();) {
        const unsigned char c = static_cast<unsigned char>(marked[i]);
        if (c < 0x80) {
            letters += char(c);
            ++i;
            continue;
        }
        const Marked* found = nullptr;
        for (const Marked& m : kMarked) {
            // Compares exactly two bytes, the length of each table entry. A lone lead byte at the
            // end of the text matches nothing.
            if (marked.compare(i, 2, m.utf8) == 0) found = &m;
        }
        if (!found) return {};
        letters += found->base;
        // An unmarked ü must not overwrite a tone already found elsewhere in the syllable. For
        // "lǚ" the letters grow from "l" to "lu:" and the tone becomes 3, giving "lu:3".
        if (found->tone != '5') tone = found->tone;
        i += 2;
    }
    return letters + tone;
}

std::map<unsigned long, std::string> readMandarin(const std::string& path,
                                                  const std::set<unsigned long>& wanted, std::string* error) {
    std::map<unsigned long, std::string> out;
    const std::string text = decompress(path, error);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // "U+4E2D<TAB>kMandarin<TAB>zhōng"
        const std::size_t tab1 = line.find('\t');
        if (line.rfind("U+", 0) != 0 || tab1 == std::string::npos) continue;
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.compare(tab1 + 1, tab2 - tab1 - 1, "kMandarin") != 0) continue;
        // Parsing starts after "U+" and stops at the tab, so "U+4E2D" gives 0x4E2D.
        const unsigned long codePoint = std::strtoul(line.c_str() + 2, nullptr, 16);
        if (!wanted.count(codePoint)) continue;
        const std::string value = line.substr(tab2 + 1);
        // Only the reading before the first space is kept; without a space, find gives npos and
        // substr takes the whole value. A reading with an unknown mark is still entered, as an
        // empty string.
        out[codePoint] = toneDigits(value.substr(0, value.find(' ')));
    }
    return out;
}

}  // namespace kvguitest
