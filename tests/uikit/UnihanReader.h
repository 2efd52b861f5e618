// The tests' own reader of Unihan_Readings.txt.bz2: the kMandarin field of chosen code points,
// with its tone marks turned into tone digits. Written apart from the build's table generator
// so that the two check each other.
#pragma once

#include <map>
#include <set>
#include <string>

namespace kvguitest {

// Code point -> first kMandarin reading in tone-digit notation ("zhong1"). Empty and `error`
// set when the file cannot be read.
std::map<unsigned long, std::string> readMandarin(const std::string& path,
                                                  const std::set<unsigned long>& wanted, std::string* error);

// "zhōng" -> "zhong1", "lǚ" -> "lu:3", "le" -> "le5"; empty for a mark it does not know.
std::string toneDigits(const std::string& marked);

}  // namespace kvguitest
